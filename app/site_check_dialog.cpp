/*
 * Shows a form for the settings of a site check and returns them once the start URL has been
 * accepted. RunSiteCheckDialog fills the form from the initial choice and runs it. OK leads to the
 * accept override, which either reports a bad URL and keeps the dialog open, or stores the
 * completed URL and closes. Choice then combines that stored URL with the present values of the
 * other fields.
 */
#include "app/site_check_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/logic/site_check.h"
#include "sources/url_input_rules.h"

namespace zarvel {

namespace {

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The OK button starts as null because the button box that creates it is built last.
SiteCheckDialog::SiteCheckDialog(const SiteCheckChoice& initial, QWidget* parent)
    : QDialog(parent),
      m_url(new QLineEdit(this)),
      m_depth(new QSpinBox(this)),
      m_pages(new QSpinBox(this)),
      m_anchors(new QCheckBox(QStringLiteral("检查锚点 Check anchors (#fragments)"), this)),
      m_ok(nullptr)
{
    setWindowTitle(QString::fromUtf8(kCheckWholeSiteCaption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_url->setObjectName(QStringLiteral("siteUrlEdit"));
    m_url->setText(FromUtf8(initial.startUrl));
    m_url->setPlaceholderText(QStringLiteral("https://example.com/docs/"));
    m_url->setMinimumWidth(m_url->fontMetrics().averageCharWidth() * 60);
    form->addRow(QStringLiteral("起始网址 Start URL:"), m_url);

    // The lowest value stands for "no limit".
    m_depth->setObjectName(QStringLiteral("depthBox"));
    m_depth->setRange(-1, kMostSiteCheckDepth);
    m_depth->setSpecialValueText(QStringLiteral("不限 No limit"));
    // Any negative depth becomes -1, the minimum, at which the box shows its special text instead
    // of a number. So -5 turns into -1, 0 stays 0, and a depth above the maximum is cut to it.
    m_depth->setValue(initial.maxDepth < 0 ? -1 : std::min(initial.maxDepth, kMostSiteCheckDepth));
    m_depth->setToolTip(QStringLiteral("Links followed from the start page; 0 reads the start page only. "
                                       "从起始页跟随的链接层数；0 只读起始页。"));
    form->addRow(QStringLiteral("深度 Depth:"), m_depth);

    m_pages->setObjectName(QStringLiteral("pagesBox"));
    m_pages->setRange(1, kMostSiteCheckPages);
    m_pages->setGroupSeparatorShown(true);
    // Unlike the depth, the page count has no unlimited setting: 0 or a negative value becomes 1.
    m_pages->setValue(std::clamp(initial.maxPages, 1, kMostSiteCheckPages));
    m_pages->setToolTip(QStringLiteral("Pages of the site read for links at most. 最多读取的页面数。"));
    form->addRow(QStringLiteral("最多页面 Maximum pages:"), m_pages);

    m_anchors->setObjectName(QStringLiteral("anchorsBox"));
    m_anchors->setChecked(initial.checkFragments);
    form->addRow(QString(), m_anchors);

    auto* note = new QLabel(QStringLiteral("Pages in the start URL's folder are read for links; every link found is "
                                           "checked once. robots.txt and sitemaps are honoured.\n"
                                           "读取起始网址所在目录中的页面，其中的每个链接只检查一次；遵守robots.txt并读取网站地图。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QString::fromUtf8(kInputUrlOkText), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消 Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // OK has to pass the URL check before the dialog can close, while Cancel closes it without
    // looking at the fields.
    connect(buttons, &QDialogButtonBox::accepted, this, &SiteCheckDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_url->setFocus();
}

SiteCheckChoice SiteCheckDialog::Choice() const
{
    SiteCheckChoice choice;
    // The stored URL is empty until OK has succeeded; until then the text is returned as typed,
    // without completion.
    choice.startUrl = m_acceptedUrl.empty() ? m_url->text().toStdString() : m_acceptedUrl;
    choice.maxDepth = m_depth->value();
    choice.maxPages = m_pages->value();
    choice.checkFragments = m_anchors->isChecked();
    return choice;
}

void SiteCheckDialog::accept()
{
    const QByteArray typed = m_url->text().toUtf8();
    // The view points into the typed bytes, so they are kept in a local variable for the length of
    // the call.
    const std::optional<std::string> url = CompleteSiteStartUrl(std::string_view(typed.constData(), typed.size()));
    if (!url) {
        QMessageBox::critical(this, QString::fromUtf8(kInputUrlErrorCaption), QString::fromUtf8(kInputUrlErrorText));
        m_url->setFocus();
        // Returning without the base class call keeps the dialog open, with the typed text still
        // there to correct.
        return;
    }
    m_acceptedUrl = *url;
    m_url->setText(FromUtf8(m_acceptedUrl));
    // The base class call ends exec() with Accepted, so the URL must be stored before it.
    QDialog::accept();
}

std::optional<SiteCheckChoice> RunSiteCheckDialog(const SiteCheckChoice& initial, QWidget* parent)
{
    SiteCheckDialog dialog(initial, parent);
    // Cancel, Escape and closing the window all end here, and the caller gets no choice.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Choice();
}

}  // namespace zarvel
