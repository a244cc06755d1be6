// The document imports of the main window: a text file (appended on the window thread), and an
// HTML file or a web page (on the import worker, which replaces the table's rows).

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "app/logic/zarvel_dlg.h"
#include "table/result_column.h"
#include "platform/text.h"
#include "sources/import_worker.h"
#include "sources/text_file_links.h"

namespace zarvel {

namespace {

FileDialogRequest TextFileDialog()
{
    FileDialogRequest request;
    request.filters = {{"文本文件(*.txt)", "*.txt"}, {"全部文件(*.*)", "*.*"}};
    request.defaultExtension = "txt";
    return request;
}

// A name typed without an extension is opened as typed: an HTML file may carry any name.
FileDialogRequest HtmlFileDialog()
{
    FileDialogRequest request;
    request.filters = {{"HTML 文件(*.html)", "*.html"}, {"全部文件(*.*)", "*.*"}};
    return request;
}

bool HasHtmlFileName(const std::string& path)
{
    const std::string extension = AsciiLowerCopy(std::filesystem::path(path).extension().string());
    return extension == ".html" || extension == ".htm" || extension == ".shtml" || extension == ".xhtml";
}

// A regular file this process may read (a folder opens as a stream on Linux, but reads fail).
bool IsReadableFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const std::ifstream file(path, std::ios::binary);
    return file.is_open();
}

// The main window as the worker import sees it.
class WindowImportOwner final : public ImportOwner {
public:
    explicit WindowImportOwner(CZarvelDlg& window) : m_window(window) {}

    bool CallOnWindowThread(const std::function<void()>& work) override { return m_window.CallOnWindowThread(work); }
    void SetStatusText(const std::string& text) override { m_window.SetStatusText(text); }
    void EnableCommandControls(bool enable) override { m_window.EnableCommandControls(enable); }
    void ImportFinished() override { m_window.WorkerFinished(); }
    void StartCheckAfterImport() override { m_window.StartCheckAfterImport(); }
    void OnAddLink(const BookmarkEntry* entry) override { m_window.OnAddLink(entry); }

private:
    CZarvelDlg& m_window;
};

}  // namespace

void CZarvelDlg::OnImportTextFile()
{
    const std::optional<std::string> path = m_view.ChooseOpenFile(TextFileDialog());
    if (!path)
        return;
    ImportTextFile(*path);
}

void CZarvelDlg::ImportTextFile(const std::string& path)
{
    const int first = m_listResults.RowCount();
    int next = first;
    const bool read = static_cast<bool>(ReadTextFileLinks(path, [&](std::string_view link) {
        if (FindRowByUrl(link) >= 0)
            return;
        RowCells cells;
        cells[ColumnIndex(ResultColumn::Id)] = std::to_string(next + 1);
        cells[ColumnIndex(ResultColumn::Url)] = std::string(link);
        m_listResults.InsertRow(next, std::move(cells));
        ++next;
    }));
    if (!read) {
        SetStatusText(FormatImportStatus("Load %s Failed.", path));
        return;
    }
    AutosaveSession();
    // One new row is not checked on its own; two or more are, from the first of them.
    if (m_listResults.RowCount() > first + 1)
        StartCheckFromRow(first);
}

void CZarvelDlg::StartCheckFromRow(int firstRow)
{
    if (m_bWorkerActive || m_bClosing)
        return;
    m_task = CheckTask{this, firstRow, {}};
    m_nResumeRow = firstRow;
    m_bSelectedOnly = false;
    m_nContextRow = -1;
    m_bRunFinished = true;
    StartCheckWorker();
}

void CZarvelDlg::OnImportHtmlFile()
{
    const std::optional<std::string> path = m_view.ChooseOpenFile(HtmlFileDialog());
    if (!path)
        return;
    StartImportWorker(static_cast<int>(ImportMode::File), *path);
}

void CZarvelDlg::OpenFileAtStart(const std::string& path)
{
    if (m_bWorkerActive || m_bClosing)
        return;
    // Checked before anything is touched: the HTML import empties the table first.
    if (!IsReadableFile(path)) {
        SetStatusText(FormatImportStatus("Load %s Failed.", path));
        return;
    }
    if (HasHtmlFileName(path))
        StartImportWorker(static_cast<int>(ImportMode::File), path);
    else
        ImportTextFile(path);
}

void CZarvelDlg::OnImportWebPage()
{
    const std::optional<std::string> url = m_view.AskForPageUrl();
    if (!url || url->empty())
        return;
    StartImportWorker(static_cast<int>(ImportMode::WebPage), *url);
}

void CZarvelDlg::OnImportContextRowPage()
{
    if (m_nContextRow < 0 || !m_listResults.IsValidRow(m_nContextRow))
        return;
    // The row's text is taken as it stands, without the URL dialog's rules.
    const std::string url = m_listResults.Cell(m_nContextRow, ResultColumn::Url);
    StartImportWorker(static_cast<int>(ImportMode::WebPage), url);
}

void CZarvelDlg::StartImportWorker(int importMode, const std::string& importSource)
{
    if (m_bWorkerActive || m_bClosing)
        return;
    m_listResults.DeleteAllRows();
    m_nImportMode = importMode;
    m_strImportSource = importSource;
    EnableCommandControls(false);
    // The worker works on copies, taken as it starts.
    (void)StartWorker([this, mode = m_nImportMode, source = m_strImportSource] { ImportLinks(mode, source); });
}

void CZarvelDlg::ImportLinks(int importMode, const std::string& importSource)
{
    WindowImportOwner owner(*this);
    RunLinkImport(owner, static_cast<ImportMode>(importMode), importSource, &m_exitRequested);
}

}  // namespace zarvel
