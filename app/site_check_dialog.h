#pragma once
// The dialog "检查网站 Check a Whole Site": the start URL, how deep the crawl goes (no limit by
// default), how many pages it reads at most, and whether "#fragment" links must name an anchor
// of their page. OK completes the URL as the web-page dialog does and refuses, with the same
// error box, a text that names no http or https site.

#include <QDialog>

#include <optional>

#include "app/logic/main_window_view.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zarvel {

class SiteCheckDialog : public QDialog {
    Q_OBJECT

public:
    explicit SiteCheckDialog(const SiteCheckChoice& initial, QWidget* parent = nullptr);

    // The choice accepted by OK (its URL completed); before that, what the dialog shows.
    [[nodiscard]] SiteCheckChoice Choice() const;

    [[nodiscard]] QLineEdit* UrlEdit() const noexcept { return m_url; }
    [[nodiscard]] QSpinBox* DepthBox() const noexcept { return m_depth; }
    [[nodiscard]] QSpinBox* PagesBox() const noexcept { return m_pages; }
    [[nodiscard]] QCheckBox* AnchorsBox() const noexcept { return m_anchors; }
    [[nodiscard]] QPushButton* OkButton() const noexcept { return m_ok; }

public slots:
    void accept() override;

private:
    QLineEdit* m_url;
    QSpinBox* m_depth;
    QSpinBox* m_pages;
    QCheckBox* m_anchors;
    QPushButton* m_ok;
    std::string m_acceptedUrl;
};

// Runs the dialog modally; the choice when it ended with OK.
[[nodiscard]] std::optional<SiteCheckChoice> RunSiteCheckDialog(const SiteCheckChoice& initial, QWidget* parent);

}  // namespace zarvel
