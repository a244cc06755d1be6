#pragma once
// The worker import of an HTML file or a web page: loads the document, hands each http link
// to the main window, then lets the window check what arrived.
//
// Threads: ImportLinks runs on its own worker thread. It touches the window (status line,
// command controls, the table through OnAddLink, the start of a check) only inside
// ImportOwner::CallOnWindowThread, which runs the work on the window thread and waits for it.
// The cancel flag is raised only when the window goes away; the import then ends without
// touching the window again.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/request_options.h"
#include "platform/cancel_flag.h"
#include "sources/bookmark_entry.h"
#include "sources/import_document.h"

namespace zarvel {

// Links handed to the window in one call; the window thread stays responsive between calls.
inline constexpr std::size_t kImportLinksPerCall = 256;
// Status texts are cut to fit this many bytes, as the status line's buffer holds no more.
inline constexpr std::size_t kImportStatusMaxBytes = 4095;

// What the worker import needs from the main window.
class ImportOwner : public AddLinkTarget {
public:
    // Any thread. Runs `work` on the window thread and returns once it has run. False when the
    // window is being torn down: the work did not run and the import ends at once.
    [[nodiscard]] virtual bool CallOnWindowThread(const std::function<void()>& work) = 0;

    // Window thread only.
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void EnableCommandControls(bool enable) = 0;
    // The import is over (called on every way out but the window's end); the check that
    // may follow is started after it.
    virtual void ImportFinished() = 0;
    // A check of the whole table from row 0, when the table has rows.
    virtual void StartCheckAfterImport() = 0;
};

// The status text for `format` with its one "%s" replaced by `text`, cut to
// kImportStatusMaxBytes and made valid UTF-8.
[[nodiscard]] std::string FormatImportStatus(std::string_view format, std::string_view text);

// The worker import from the start to the end (CZarvelDlg::ImportLinks on the import worker).
void RunLinkImport(ImportOwner& owner, ImportMode mode, const std::string& source, const CancelFlag* cancel);

// For callers without a window (the command line): the http links of a web page as the import
// hands them over (duplicates not yet dropped); nothing when the page could not be downloaded.
// `request`, when given, goes with the page's download (see RequestOptions).
[[nodiscard]] std::optional<std::vector<BookmarkEntry>> ReadLinksFromPage(
    const std::string& url, const CancelFlag* cancel = nullptr,
    std::shared_ptr<const RequestOptions> request = nullptr);

}  // namespace zarvel
