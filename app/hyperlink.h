#pragma once
// A label that acts as a web link: coloured and underlined text, a pointing-hand cursor, a
// tooltip with the target address, another colour while the mouse is over it, and a click that
// opens the target with the desktop's URL handler (a warning box when that fails).

#include <cstdint>
#include <functional>

#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QUrl>

namespace zarvel {

// A colour in the 0x00BBGGRR layout (red in the low byte), as the callers give it.
using ColorRef = std::uint32_t;
// Stands for the desktop's highlight colour where a hover colour is expected.
inline constexpr ColorRef kSystemHighlightColor = 0xFFFFFFFFu;

[[nodiscard]] QColor ColorFromColorRef(ColorRef color);

class CHyperLink : public QLabel {
    Q_OBJECT

public:
    // Underline modes.
    static constexpr int kUnderlineNever = 0;
    static constexpr int kUnderlineAlways = 1;
    static constexpr int kUnderlineHover = -1;

    // Results of Navigate above this value mean success; the others are the failure codes
    // whose texts ShowNavigateError knows.
    static constexpr int kNavigateSucceeded = 33;
    static constexpr int kNavigateNotFound = 2;         // the target is empty or unreadable
    static constexpr int kNavigateAccessDenied = 5;     // not a web address: refused
    static constexpr int kNavigateNoAssociation = 31;   // the desktop could not open it

    // Hands a web address to the desktop; true when the desktop took it.
    using UrlOpener = std::function<bool(const QUrl&)>;

    static constexpr int kHoverTimerIntervalMs = 100;

    explicit CHyperLink(const QString& text = {}, QWidget* parent = nullptr);
    ~CHyperLink() override;

    void SetTarget(const QString& url);
    [[nodiscard]] const QString& GetTarget() const { return m_strTarget; }

    void SetColors(ColorRef link, ColorRef visited, ColorRef hover = kSystemHighlightColor);
    [[nodiscard]] QColor GetLinkColor() const { return ColorFromColorRef(m_crLinkColor); }
    [[nodiscard]] QColor GetVisitedColor() const { return ColorFromColorRef(m_crVisitedColor); }
    [[nodiscard]] QColor GetHoverColor() const;

    void SetVisited(bool visited);
    [[nodiscard]] bool GetVisited() const { return m_bVisited; }

    void SetUnderlineMode(int mode);
    [[nodiscard]] int GetUnderlineMode() const { return m_nUnderline; }

    void SetAutoSize(bool fitToText);
    [[nodiscard]] bool GetAutoSize() const { return m_bAdjustToFit; }
    // Resizes the control to the extent of its text in the link font, keeping the edge that
    // its alignment names.
    void FitToText();

    [[nodiscard]] bool IsHovering() const { return m_bOverControl; }

    // Replaces the desktop's URL handler (tests use it); an empty opener restores it.
    void SetUrlOpener(UrlOpener opener);

    // Opens a URL; a result above 32 means success, otherwise one of the failure codes.
    [[nodiscard]] int Navigate(const QString& url) const;
    // "Unable to open hyperlink:", an empty line and the text that goes with the code.
    [[nodiscard]] static QString NavigateErrorText(int code);
    void ShowNavigateError(int code);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnHoverTimer();
    void OnClicked();
    void StartHover();
    void ApplyFont();
    void ApplyTextColor();

    ColorRef m_crLinkColor = 0xEE0000u;
    ColorRef m_crVisitedColor = 0x8B1A55u;
    ColorRef m_crHoverColor = 0x0000FFu;
    QColor m_crBackground;
    bool m_bOverControl = false;
    bool m_bVisited = false;
    int m_nUnderline = kUnderlineHover;
    bool m_bAdjustToFit = true;
    QString m_strTarget;
    QFont m_linkFont;
    QFont m_plainFont;
    QTimer m_hoverTimer;
    UrlOpener m_opener;
};

}  // namespace zarvel
