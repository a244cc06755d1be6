// The document imports of the main window: a text file (appended on the window thread), and an
// HTML file or a web page (on the import worker, whose first link replaces the table's rows).
// An import that finds nothing leaves the table as it was and says why in a message box.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/logic/zarvel_dlg.h"
#include "table/result_column.h"
#include "platform/text.h"
#include "sources/import_worker.h"
#include "sources/link_file_kinds.h"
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

// A regular file this process may read (a folder opens as a stream on Linux, but reads fail).
bool IsReadableFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const std::ifstream file(path, std::ios::binary);
    return file.is_open();
}

std::string NamedSource(std::string_view headline, const std::string& source)
{
    return std::string(headline) + "\n\n" + source;
}

// The main window as the worker import sees it.
class WindowImportOwner final : public ImportOwner {
public:
    WindowImportOwner(CZarvelDlg& window, int importMode, std::string importSource)
        : m_window(window), m_importMode(importMode), m_importSource(std::move(importSource))
    {
    }

    bool CallOnWindowThread(const std::function<void()>& work) override { return m_window.CallOnWindowThread(work); }
    void SetStatusText(const std::string& text) override
    {
        m_lastStatus = text;
        m_window.SetStatusText(text);
    }
    void EnableCommandControls(bool enable) override { m_window.EnableCommandControls(enable); }
    void ImportFinished() override
    {
        m_replacedTable = m_window.FinishDocumentImport(m_importMode, m_importSource, m_lastStatus);
    }
    // An import that found nothing left the old table, which is not its to check.
    void StartCheckAfterImport() override
    {
        if (m_replacedTable)
            m_window.StartCheckAfterImport();
    }
    void OnAddLink(const BookmarkEntry* entry) override { m_window.OnAddLink(entry); }

private:
    CZarvelDlg& m_window;
    const int m_importMode;
    const std::string m_importSource;
    std::string m_lastStatus;  // window thread
    bool m_replacedTable = false;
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
    bool anyLink = false;
    const TextFileRead read = ReadTextFileLinks(path, [&](std::string_view link) {
        anyLink = true;
        if (FindRowByUrl(link) >= 0)
            return;
        if (next == first)
            DropReplacedTable();  // a row added: the import before this one can no longer be undone
        RowCells cells;
        cells[ColumnIndex(ResultColumn::Id)] = std::to_string(next + 1);
        cells[ColumnIndex(ResultColumn::Url)] = std::string(link);
        m_listResults.InsertRow(next, std::move(cells));
        ++next;
    });
    if (read.outcome == TextFileRead::Outcome::NotText) {
        SetStatusText(FormatImportStatus("Load %s Failed.", path));
        TellImportFoundNothing(NamedSource("Not a text file 不是文本文件", path) + " (" + std::string(read.binaryKind) + ")",
                               ImportProblem::CannotRead);
        return;
    }
    if (!read) {
        SetStatusText(FormatImportStatus("Load %s Failed.", path));
        TellImportFoundNothing(NamedSource("Cannot read the file 无法读取文件", path), ImportProblem::CannotRead);
        return;
    }
    if (!anyLink) {
        TellImportFoundNothing(NamedSource("No links found in the file 文件中未找到链接", path),
                               ImportProblem::NothingFound);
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
    if (!IsReadableFile(path)) {
        SetStatusText(FormatImportStatus("Load %s Failed.", path));
        TellImportFoundNothing(NamedSource("Cannot read the file 无法读取文件", path), ImportProblem::CannotRead);
        return;
    }
    // A bookmark export is named as HTML, and the HTML import reads it as one.
    if (LinkFileKindOfName(path) == LinkFileKind::Html)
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
    m_nImportMode = importMode;
    m_strImportSource = importSource;
    // The table stays as it is until the first link comes (AddLinkOnWindowThread).
    m_replaceTableAtFirstLink = true;
    EnableCommandControls(false);
    // The worker works on copies, taken as it starts.
    if (!StartWorker([this, mode = m_nImportMode, source = m_strImportSource] { ImportLinks(mode, source); }))
        m_replaceTableAtFirstLink = false;
}

void CZarvelDlg::ImportLinks(int importMode, const std::string& importSource)
{
    WindowImportOwner owner(*this, importMode, importSource);
    RunLinkImport(owner, static_cast<ImportMode>(importMode), importSource, &m_exitRequested);
}

bool CZarvelDlg::FinishDocumentImport(int importMode, const std::string& importSource, const std::string& status)
{
    WorkerFinished();
    if (!std::exchange(m_replaceTableAtFirstLink, false))
        return true;
    const bool fromFile = static_cast<ImportMode>(importMode) == ImportMode::File;
    const std::string failed = FormatImportStatus(fromFile ? "Load %s Failed." : "Download %s Failed.", importSource);
    if (status == failed && (!fromFile || !IsReadableFile(importSource))) {
        TellImportFoundNothing(NamedSource(fromFile ? "Cannot read the file 无法读取文件" : "Cannot download the page 无法下载网页",
                                           importSource),
                               ImportProblem::CannotRead);
        return false;
    }
    // Read, but without a web link (an empty file counts as one without links).
    const std::string_view headline =
        fromFile ? "No links found in the file 文件中未找到链接" : "No links found on the page 网页中未找到链接";
    SetStatusText(std::string(headline));
    TellImportFoundNothing(NamedSource(headline, importSource), ImportProblem::NothingFound);
    return false;
}

}  // namespace zarvel
