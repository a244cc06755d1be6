/*
 * Turns a label into a clickable link with hover, visited and normal looks. Entering or moving the
 * mouse starts the hover state, and a timer polls the pointer until it has left. A left click goes
 * through Navigate, which lets only web addresses reach the opener or the desktop, and its result
 * code decides between the visited colour and an error box. The hover and visited flags are shared
 * state: after changing one, ApplyFont and ApplyTextColor must run to make it visible.
 */
#include "app/hyperlink.h"

#include <optional>
#include <string>

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>

#include "app/logic/web_address.h"

namespace zarvel {

// The lowest byte is red and the third is blue: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColorFromColorRef(ColorRef color)
{
    return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                  static_cast<int>((color >> 16) & 0xFFu));
}

CHyperLink::CHyperLink(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // A link text is never markup: whatever the label says is shown as it stands.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);

    if (m_strTarget.isEmpty()) {
        m_strTarget = this->text();
    }
    if (this->text().isEmpty()) {
        setText(m_strTarget);
    }
    // Both fonts are derived here once, and ApplyFont only switches between them. They must be set
    // before FitToText, which measures with the underlined one.
    m_plainFont = font();
    m_plainFont.setUnderline(false);
    m_linkFont = m_plainFont;
    m_linkFont.setUnderline(true);
    setFont(m_plainFont);

    m_crBackground = palette().color(QPalette::Window);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_crBackground);
    setPalette(pal);
    ApplyTextColor();

    FitToText();
    setToolTip(m_strTarget);

    m_hoverTimer.setInterval(kHoverTimerIntervalMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CHyperLink::OnHoverTimer);
}

CHyperLink::~CHyperLink()
{
    m_hoverTimer.stop();
}

void CHyperLink::SetTarget(const QString& url)
{
    m_strTarget = url;
    FitToText();
    setToolTip(m_strTarget);
}

void CHyperLink::SetColors(ColorRef link, ColorRef visited, ColorRef hover)
{
    m_crLinkColor = link;
    m_crVisitedColor = visited;
    m_crHoverColor = hover;
    ApplyTextColor();
}

// kSystemHighlightColor is a marker, not a colour to draw: it is resolved from the application
// palette on each call, so a changed palette counts the next time the colour is applied.
QColor CHyperLink::GetHoverColor() const
{
    if (m_crHoverColor == kSystemHighlightColor) {
        return QApplication::palette().color(QPalette::Highlight);
    }
    return ColorFromColorRef(m_crHoverColor);
}

void CHyperLink::SetVisited(bool visited)
{
    m_bVisited = visited;
    ApplyTextColor();
}

void CHyperLink::SetUnderlineMode(int mode)
{
    if (mode == m_nUnderline) {
        return;
    }
    m_nUnderline = mode;
    ApplyFont();
}

void CHyperLink::SetAutoSize(bool fitToText)
{
    m_bAdjustToFit = fitToText;
    FitToText();
}

// Resizes the label to its text and keeps in place the edge or centre that the alignment names. It
// runs only when called, so a changed text needs another call.
void CHyperLink::FitToText()
{
    if (!m_bAdjustToFit) {
        return;
    }
    const QRect window = geometry();
    const QRect client = contentsRect();
    // The space that frame and margins take, added back so that the text fits inside them.
    const QSize border(window.width() - client.width(), window.height() - client.height());
    const QSize extent = QFontMetrics(m_linkFont).size(Qt::TextSingleLine, text()) + border;

    QRect fitted = window;
    const Qt::Alignment align = alignment();
    if (align & Qt::AlignVCenter) {
        // Takes the same amount off both ends: a height of 20 with text 14 high loses 3 at the top
        // and 3 at the bottom. If the spare height is odd, the division drops a pixel and the
        // label stays one pixel taller than the text.
        const int shrink = (window.height() - extent.height()) / 2;
        fitted.setTop(window.top() + shrink);
        fitted.setBottom(window.bottom() - shrink);
    } else {
        fitted.setHeight(extent.height());
    }
    if (align & Qt::AlignHCenter) {
        const int shrink = (window.width() - extent.width()) / 2;
        fitted.setLeft(window.left() + shrink);
        fitted.setRight(window.right() - shrink);
    } else if (align & Qt::AlignRight) {
        // QRect's right edge is inclusive, hence the + 1: a label from 0 to 99 with text 60 wide
        // gets left = 40 and keeps 99 as its right edge.
        fitted.setLeft(window.right() + 1 - extent.width());
    } else {
        fitted.setWidth(extent.width());
    }
    setGeometry(fitted);
}

// An empty function hands opening back to QDesktopServices.
void CHyperLink::SetUrlOpener(UrlOpener opener)
{
    m_opener = std::move(opener);
}

// Returns a code and changes no state; OnClicked takes codes above 32 as success. What is opened
// is the address WebAddressToOpen returns, not the raw text.
int CHyperLink::Navigate(const QString& url) const
{
    if (url.trimmed().isEmpty()) {
        return kNavigateNotFound;
    }
    // Only web addresses go to the desktop: a local path or another scheme is never opened.
    const std::optional<std::string> address = WebAddressToOpen(url.toStdString());
    if (!address) {
        return kNavigateAccessDenied;
    }
    const QUrl webUrl(QString::fromStdString(*address), QUrl::TolerantMode);
    if (!webUrl.isValid()) {
        return kNavigateAccessDenied;
    }
    const bool opened = m_opener ? m_opener(webUrl) : QDesktopServices::openUrl(webUrl);
    return opened ? kNavigateSucceeded : kNavigateNoAssociation;
}

// Codes without a case of their own are shown by number: 4 gives "Unknown Error (4) occurred."
QString CHyperLink::NavigateErrorText(int code)
{
    QString reason;
    switch (code) {
    case 0: reason = QStringLiteral("The operating system is out\nof memory or resources."); break;
    case 2: reason = QStringLiteral("The specified file was not found."); break;
    case 3: reason = QStringLiteral("The specified path was not found."); break;
    case 5: reason = QStringLiteral("The operating system denied\naccess to the specified file."); break;
    case 8: reason = QStringLiteral("There was not enough memory to complete the operation."); break;
    case 11:
        reason = QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
        break;
    case 26: reason = QStringLiteral("A sharing violation occurred. "); break;
    case 27: reason = QStringLiteral("The filename association is\nincomplete or invalid."); break;
    case 28:
        reason = QStringLiteral(
            "The DDE transaction could not\nbe completed because the request timed out.");
        break;
    case 29: reason = QStringLiteral("The DDE transaction failed."); break;
    case 30:
        reason = QStringLiteral("The DDE transaction could not\nbe completed because other DDE "
                                "transactions\nwere being processed.");
        break;
    case 31:
        reason = QStringLiteral("There is no application associated\nwith the given filename extension.");
        break;
    case 32: reason = QStringLiteral("The specified dynamic-link library was not found."); break;
    default: reason = QStringLiteral("Unknown Error (%1) occurred.").arg(code); break;
    }
    return QStringLiteral("Unable to open hyperlink:\n\n") + reason;
}

void CHyperLink::ShowNavigateError(int code)
{
    // The application's own title: its main window's caption.
    QMessageBox::warning(window(), window()->windowTitle(), NavigateErrorText(code));
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    StartHover();
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    StartHover();
    QLabel::enterEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Releasing the button outside the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        OnClicked();
    }
}

void CHyperLink::StartHover()
{
    // Enter and move events both come here, so the flag makes repeated calls cheap. Moves are
    // needed as well: after a click has ended the hover state with the pointer still inside, no
    // new enter event comes, and the next move starts it again.
    if (m_bOverControl) {
        return;
    }
    m_bOverControl = true;
    ApplyFont();
    ApplyTextColor();
    m_hoverTimer.start();
}

void CHyperLink::OnHoverTimer()
{
    // The global pointer position is mapped into the label, so the timer keeps running while the
    // pointer is inside and stops at the first tick that finds it outside.
    if (rect().contains(mapFromGlobal(QCursor::pos()))) {
        return;
    }
    m_bOverControl = false;
    m_hoverTimer.stop();
    ApplyFont();
    ApplyTextColor();
}

void CHyperLink::OnClicked()
{
    // Hover ends before navigating, so that neither the timer nor the hover look lasts while the
    // modal error box is open.
    m_bOverControl = false;
    m_hoverTimer.stop();
    ApplyFont();
    const int result = Navigate(m_strTarget);
    // A failed attempt also clears the visited mark of an earlier success.
    m_bVisited = result > 32;
    if (m_bVisited) {
        SetVisited(true);
    } else {
        // The hover colour is still set at this point, so it has to be replaced before the error
        // box blocks.
        ApplyTextColor();
        QApplication::beep();
        ShowNavigateError(result);
    }
}

void CHyperLink::ApplyFont()
{
    const bool underline =
        m_nUnderline == kUnderlineAlways || (m_nUnderline == kUnderlineHover && m_bOverControl);
    setFont(underline ? m_linkFont : m_plainFont);
    update();
}

void CHyperLink::ApplyTextColor()
{
    QColor color;
    // Hover wins over visited, and visited over the normal colour.
    if (m_bOverControl) {
        color = GetHoverColor();
    } else if (m_bVisited) {
        color = GetVisitedColor();
    } else {
        color = GetLinkColor();
    }
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    update();
}

}  // namespace zarvel
