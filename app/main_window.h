#pragma once
// The main window: the URL box, the command buttons, the results list, the progress bar, the
// status line and the "Powered By" link, laid out in dialog units and anchored for resizing.
// It is the Qt face of CZarvelDlg: every button, menu and list event goes to the logic, and
// the logic reaches the widgets and the desktop through the MainWindowView it implements.
//
// Threads: everything here runs on the GUI thread, except PostToWindowThread, which workers
// call to have a task run on it (they wait for it in the logic's call bridge, never here).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include "app/anchor_layout.h"
#include "app/elided_label.h"
#include "app/file_chooser.h"
#include "app/results_filter_model.h"
#include "app/logic/main_window_view.h"

class QItemSelection;
class QLabel;
class QSettings;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zarvel {

class CHyperLink;
class CZarvelDlg;
class LinkProbe;
class ResultsListView;
class ResultsModel;

class MainWindow : public QDialog, private MainWindowView {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Velmora";
    static constexpr const char* kAboutItemText = "About QANT(&A)...";
    // How many links a check run checks at once (kept in the user's settings file).
    static constexpr const char* kLinksAtOnceItemText = "Links Checked at Once 同时检查的链接数...";
    static constexpr const char* kLinksAtOnceCaption = "Tips 提示";
    static constexpr const char* kLinksAtOnceLabel = "Links checked at once (1 = one after another) 同时检查的链接数:";
    static constexpr const char* kMakerHomePage = "https://korvath.example/";

    // Hands a web address to the desktop; true when the desktop took it.
    using UrlOpener = std::function<bool(const QUrl&)>;

    // `probe` checks the links; the session is loaded from and saved to `sessionPath`
    // (nothing: no session file).
    MainWindow(std::unique_ptr<LinkProbe> probe, std::optional<std::filesystem::path> sessionPath,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] CZarvelDlg& Logic() const { return *m_logic; }
    // What the list shows (filtered and sorted rows); SourceModel() has the table's rows.
    [[nodiscard]] ResultsFilterModel& Model() const { return *m_filter; }
    [[nodiscard]] ResultsModel& SourceModel() const { return *m_model; }
    QLabel* Legend() const { return m_legend; }
    // "440 of 5,000 shown 显示440/5000行" beside the legend while the list shows only some rows.
    QLabel* ShownCount() const { return m_shownCount; }
    QLineEdit* UrlBox() const { return m_urlEdit; }
    QPushButton* ImportButton() const { return m_importButton; }
    ResultsListView* ResultsList() const { return m_listResults; }
    QProgressBar* Progress() const { return m_progress; }
    ElidedLabel* StatusLine() const { return m_status; }
    CHyperLink* Link() const { return m_link; }

    // Replaces the desktop's URL handler for the Open command (tests use it).
    void SetUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

    // Shows the About box.
    void ShowAbout();
    // Asks how many links a check run checks at once; keeps the answer for later starts.
    void AskForLinksAtOnce();

    // The process was asked to end (SIGTERM and the like): closes any box or menu that is
    // open, then exits as the Exit button does (the run is cancelled, the session saved).
    void CloseForTermination();

    // Restores the window's size and place, the columns' widths (and which are hidden), the
    // sort and the choice of rows shown from `settings`, and keeps them there when the window
    // closes. The program passes the user's settings file; without a call nothing is kept.
    void RememberLayoutIn(std::unique_ptr<QSettings> settings);
    // Writes what RememberLayoutIn keeps, now (the window does it itself when it closes).
    void SaveLayout();

    // The table rows the list shows, in the list's order.
    [[nodiscard]] std::vector<int> ShownTableRows() const;
    // "Copy 拷贝本行" and the CSV export, of exactly the rows the list shows.
    void CopyShownRows();
    void ExportShownRows();

public slots:
    // Esc and the close box: the logic's Exit, which closes the window once it is done.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    void SetUpList();
    void SetUpLink();
    void AnchorControls();
    void ConnectCommands();

    void OnViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnTableSelectionChanged(int first, int last);
    void SyncSelectionFromTable();
    void OnListContextMenu(const QPoint& position);
    void OnHeaderContextMenu(const QPoint& position);
    void UpdateLegend();
    // Places the status text, the count of shown rows and the legend (or a notice in its
    // place) in the status area, so that each can be read: the legend takes its short form
    // and the count its short form before the status text is shortened with "…".
    void LayOutStatusArea();
    // A red notice shown in the legend's place while it has a text (the whole message as its
    // tooltip); the first one shown of those made wins.
    QLabel* AddLegendPlaceNotice(const char* name);
    [[nodiscard]] QLabel* ShownNotice() const;
    void UpdateShownCount();
    void ScheduleShownCountUpdate();
    // After a new choice of rows or a new order: the selected row in view, else the top.
    void RevealAfterArrangementChange();
    void RestoreLayout();
    // The table row a row of the list shows, and back (-1 for none).
    [[nodiscard]] int TableRowOfListRow(int listRow) const;

    // MainWindowView.
    void SetStatusText(const std::string& text) override;
    void ShowSaveProblem(const std::string& text) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPosition(int position) override;
    void EnableCommandControls(bool enable) override;
    [[nodiscard]] std::string UrlBoxText() override;
    void SetUrlBoxText(const std::string& text) override;
    MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
    [[nodiscard]] std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) override;
    [[nodiscard]] std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override;
    [[nodiscard]] std::optional<FileChoice> ChooseSaveFileAndType(const FileDialogRequest& request) override;
    [[nodiscard]] std::optional<std::string> AskForPageUrl() override;
    [[nodiscard]] std::optional<BookmarkFixChoice> AskForBookmarkFix(const BookmarkFixRequest& request) override;
    [[nodiscard]] std::optional<SiteCheckChoice> AskForSiteCheck(const SiteCheckChoice& initial) override;
    void ShowPagesLinkingHere(const PagesLinkingHereRequest& request) override;
    void SetClipboardText(const std::string& text) override;
    void OpenUrl(const std::string& url) override;
    int ShowPopupMenu(const std::vector<MenuItem>& items, MenuPlacement placement) override;
    void PostToWindowThread(std::function<void()> task) override;
    void CloseWindow() override;

    std::optional<FileChoice> ChooseFile(const FileDialogRequest& request, FileChooserMode mode);

    QLineEdit* m_urlEdit = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_recheckButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    ResultsListView* m_listResults = nullptr;
    QLabel* m_urlLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    CHyperLink* m_link = nullptr;
    ElidedLabel* m_status = nullptr;
    QLabel* m_legend = nullptr;
    QLabel* m_shownCount = nullptr;
    QLabel* m_saveProblem = nullptr;
    std::vector<QLabel*> m_legendPlaceNotices;
    // The legend's two forms; the label shows the one that fits.
    QString m_legendFull;
    QString m_legendShort;
    QString m_legendPacked;
    bool m_shownCountPending = false;
    std::unique_ptr<QSettings> m_layoutSettings;
    bool m_layoutSaved = false;
    AnchorLayout m_anchors;

    std::unique_ptr<CZarvelDlg> m_logic;
    ResultsModel* m_model = nullptr;
    ResultsFilterModel* m_filter = nullptr;
    UrlOpener m_urlOpener;
    // Qt shows a range of 0 … 0 as a busy indicator; the logic means an empty bar by it.
    bool m_progressEmpty = true;
    // Guards against feeding a selection change back to where it came from.
    bool m_syncingFromView = false;
    bool m_syncingFromTable = false;
    bool m_selectionSyncPending = false;
    // Where the focus was before the command controls were disabled, and where Qt moved it.
    QPointer<QWidget> m_focusBeforeDisable;
    QPointer<QWidget> m_focusAfterDisable;
};

}  // namespace zarvel
