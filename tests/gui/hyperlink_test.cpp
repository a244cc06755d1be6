/*
 * Checks a link label through its palette, font, geometry and clicks. The fixture gives each label
 * an opener that records the URL and returns a preset result, so a click can succeed or fail
 * without starting a browser. Clicks run under the pop-up helper, which tells a silent success
 * from a warning box. Hovering starts with a synthetic mouse event while the real cursor stays
 * parked away from the label, so the label's own timer can end it.
 */
#include "app/hyperlink.h"

#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "gui_test_support.h"


namespace zarvel::testing {
namespace {

const QColor kBlue(0, 0, 238);
const QColor kRed(255, 0, 0);
const QColor kPurple(85, 26, 139);

QColor TextColor(const CHyperLink& link)
{
    return link.palette().color(QPalette::WindowText);
}

void MoveMouseOver(CHyperLink& link)
{
    // Sent straight to the label, so the real cursor does not move; that is why the hover later
    // ends without another event.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), link.mapToGlobal(QPointF(2, 2)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&link, &move);
}

// Clicks the link and returns the text of the box that the click opened, if any.
std::optional<QString> ClickAndReadBox(CHyperLink& link)
{
    std::optional<QString> text;
    QString read;
    // The text is kept only when exactly one pop-up was answered, so an empty optional means that
    // no box opened, which differs from a box with an empty text.
    if (AnswerPopup([&] { QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2)); },
                    PressButton(QMessageBox::Ok, &read))) {
        text = read;
    }
    return text;
}

class HyperLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_parent.resize(400, 200);
        m_link = MakeLink();
        m_parent.show();
        // Keep the real cursor away from the label unless a test moves it there.
        QCursor::setPos(m_parent.mapToGlobal(QPoint(390, 190)));
    }

    // The label belongs to m_parent. Its opener reads m_openerSucceeds at the time of the click,
    // so a test can change the outcome after the label exists.
    CHyperLink* MakeLink()
    {
        auto* link = new CHyperLink(QStringLiteral("Powered By Korvath Studio"), &m_parent);
        link->setGeometry(10, 10, 300, 20);
        link->SetTarget(QStringLiteral("https://korvath.example/"));
        link->SetUrlOpener([this](const QUrl& url) {
            m_opened.push_back(url);
            return m_openerSucceeds;
        });
        link->show();
        return link;
    }

    // Declared first and so destroyed last; the label it owns goes with it.
    QWidget m_parent;
    CHyperLink* m_link = nullptr;
    std::vector<QUrl> m_opened;
    bool m_openerSucceeds = true;
};

// The colours and underlining through a whole visit, with the main window's settings and with
// the control's own defaults.
TEST_F(HyperLinkTest, ColoursAndUnderlineFollowHoverAndVisit)
{
    struct Case {
        const char* name;
        bool mainWindowSettings;
        QColor away, hover, visited;
        bool underlinedAway, underlinedHover;
    };
    const Case cases[] = {
        {"main window: blue, red under the mouse, blue after a visit, always underlined", true,
         kBlue, kRed, kBlue, true, true},
        {"defaults: blue, red under the mouse, purple after a visit, underlined on hover", false,
         kBlue, kRed, kPurple, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        // A fresh label for each case, since colours, underline mode and the visited state would
        // carry over. The unique_ptr deletes it before m_parent could, and a deleted child leaves
        // its parent's list, so it is not deleted twice.
        std::unique_ptr<CHyperLink> link(MakeLink());
        m_link = link.get();
        if (c.mainWindowSettings) {
            // These numbers hold red in the lowest byte and blue in the third: 0xEE0000 is
            // QColor(0, 0, 238), and 255 is QColor(255, 0, 0). The last argument is the hover
            // colour.
            m_link->SetColors(0xEE0000u, 0xEE0000u, 255u);
            m_link->SetUnderlineMode(CHyperLink::kUnderlineAlways);
        }
        EXPECT_EQ(TextColor(*m_link), c.away);
        EXPECT_EQ(m_link->font().underline(), c.underlinedAway);

        MoveMouseOver(*m_link);
        EXPECT_TRUE(m_link->IsHovering());
        EXPECT_EQ(TextColor(*m_link), c.hover);
        EXPECT_EQ(m_link->font().underline(), c.underlinedHover);

        // The hover timer notices that the cursor has left.
        ASSERT_TRUE(WaitUntil([&] { return !m_link->IsHovering(); }));
        EXPECT_EQ(TextColor(*m_link), c.away);
        EXPECT_EQ(m_link->font().underline(), c.underlinedAway);

        QTest::mouseClick(m_link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_opened[0], QUrl(QStringLiteral("https://korvath.example/")));
        EXPECT_TRUE(m_link->GetVisited());
        EXPECT_EQ(TextColor(*m_link), c.visited);
    }
}

TEST_F(HyperLinkTest, TooltipShowsTheTargetAndAClickOpensIt)
{
    m_link->SetTarget(QStringLiteral("https://korvath.example/home"));
    EXPECT_EQ(m_link->toolTip(), QStringLiteral("https://korvath.example/home"));
    EXPECT_EQ(m_link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(m_link->text(), QStringLiteral("Powered By Korvath Studio"));

    EXPECT_FALSE(ClickAndReadBox(*m_link).has_value());
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], QUrl(QStringLiteral("https://korvath.example/home")));
}

TEST_F(HyperLinkTest, AFailedOpenShowsTheWarningBoxAndClearsVisited)
{
    struct Case {
        const char* name;
        const char* target;
        // True in the rows that must not reach the opener: if one did, the open would succeed, no
        // box would appear, and the row would fail.
        bool openerSucceeds;
        bool reachesOpener;
        const char* reason;
    };
    const Case cases[] = {
        {"the desktop cannot open it", "https://korvath.example/", false, true,
         "There is no application associated\nwith the given filename extension."},
        {"a local file is never handed over", "file:///etc/passwd", true, false,
         "The operating system denied\naccess to the specified file."},
        {"a program path is never handed over", "C:\\Windows\\notepad.exe", true, false,
         "The operating system denied\naccess to the specified file."},
        {"no target at all", "", true, false, "The specified file was not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        // Set beforehand, so that the false expected below proves that the failed open cleared it.
        m_link->SetVisited(true);
        m_link->SetTarget(QString::fromUtf8(c.target));
        m_openerSucceeds = c.openerSucceeds;
        const auto box = ClickAndReadBox(*m_link);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(*box, QStringLiteral("Unable to open hyperlink:\n\n") + QString::fromUtf8(c.reason));
        EXPECT_EQ(m_opened.size(), c.reachesOpener ? 1u : 0u);
        EXPECT_FALSE(m_link->GetVisited());
        EXPECT_EQ(TextColor(*m_link), kBlue);
    }
}

TEST(HyperLinkErrorText, KnownAndUnknownCodes)
{
    EXPECT_EQ(CHyperLink::NavigateErrorText(26),
              QStringLiteral("Unable to open hyperlink:\n\nA sharing violation occurred. "));
    EXPECT_EQ(CHyperLink::NavigateErrorText(0),
              QStringLiteral("Unable to open hyperlink:\n\nThe operating system is out\nof memory or resources."));
    // A code without a text of its own shows its number, sign included, while 0 has a text like
    // any other known code.
    EXPECT_EQ(CHyperLink::NavigateErrorText(1),
              QStringLiteral("Unable to open hyperlink:\n\nUnknown Error (1) occurred."));
    EXPECT_EQ(CHyperLink::NavigateErrorText(-7),
              QStringLiteral("Unable to open hyperlink:\n\nUnknown Error (-7) occurred."));
}

TEST_F(HyperLinkTest, FitsToItsTextKeepingTheAlignedEdge)
{
    struct Case {
        const char* name;
        Qt::Alignment alignment;
        QRect before;
    };
    const Case cases[] = {
        {"left aligned, too wide", Qt::AlignLeft | Qt::AlignTop, QRect(20, 30, 360, 40)},
        {"left aligned, too narrow", Qt::AlignLeft | Qt::AlignTop, QRect(20, 30, 10, 4)},
        {"right aligned", Qt::AlignRight | Qt::AlignTop, QRect(20, 30, 360, 40)},
        {"centred both ways", Qt::AlignCenter, QRect(20, 30, 360, 40)},
    };
    // The expected size comes from an underlined copy of the font, although with the default
    // settings the label is underlined only on hover.
    const QFontMetrics metrics([&] {
        QFont f = m_link->font();
        f.setUnderline(true);
        return f;
    }());
    const QSize extent = metrics.size(Qt::TextSingleLine, m_link->text());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_link->setAlignment(c.alignment);
        m_link->setGeometry(c.before);
        // The geometry is read right after this call, so the label must have refitted itself by
        // then, without waiting for the event loop. Alignment and starting rectangle have to be in
        // place before it.
        m_link->SetTarget(QStringLiteral("https://korvath.example/"));
        const QRect after = m_link->geometry();
        // Centring shrinks each side by half the difference, rounded toward zero.
        EXPECT_NEAR(after.width(), extent.width(), (c.alignment & Qt::AlignHCenter) ? 1 : 0);
        if (c.alignment & Qt::AlignRight) {
            // QRect::right() is left + width - 1, here 20 + 360 - 1 = 379. With a text 160 wide,
            // the left edge has to move to 220.
            EXPECT_EQ(after.right(), c.before.right());
        } else if (c.alignment & Qt::AlignHCenter) {
            // Both sides must move in by the same amount, give or take a pixel. From 360 to a text
            // of 161 the difference is 199, so each side gives up 99 and the width ends at 162,
            // one more than the text.
            EXPECT_LE(std::abs((after.left() - c.before.left()) - (c.before.right() - after.right())), 1);
        } else {
            // Holds for growing as well: the rectangle 10 wide keeps its left edge at 20 and
            // extends to the right.
            EXPECT_EQ(after.left(), c.before.left());
        }
        if (c.alignment & Qt::AlignVCenter) {
            EXPECT_LE(std::abs((after.top() - c.before.top()) - (c.before.bottom() - after.bottom())), 1);
        } else {
            EXPECT_EQ(after.top(), c.before.top());
            EXPECT_EQ(after.height(), extent.height());
        }
    }
}

}  // namespace
}  // namespace zarvel::testing
