#include "sources/import_worker.h"

#include <algorithm>
#include <exception>

#include "http/page_download.h"
#include "platform/document_charset.h"
#include "platform/text.h"
#include "sources/link_file_kinds.h"
#include "sources/netscape_bookmarks.h"

namespace zarvel {

namespace {

constexpr std::string_view kLoading = "Loading %s ...";
constexpr std::string_view kLoadFailed = "Load %s Failed.";
constexpr std::string_view kDownloading = "Downloading %s ...";
constexpr std::string_view kDownloadFailed = "Download %s Failed.";
constexpr std::string_view kAddUrl = "Add Url %s";
constexpr std::string_view kDone = "OK";

}  // namespace

std::string FormatImportStatus(std::string_view format, std::string_view text)
{
    const std::size_t marker = format.find("%s");
    if (marker == std::string_view::npos)
        return std::string(format);
    const std::string_view before = format.substr(0, marker);
    const std::string_view after = format.substr(marker + 2);
    const std::string valid = ToValidUtf8(text);
    const std::size_t room = kImportStatusMaxBytes - before.size() - after.size();
    std::string status;
    status.reserve(before.size() + std::min(valid.size(), room) + after.size());
    status.append(before).append(Utf8Front(valid, room)).append(after);
    return status;
}

void RunLinkImport(ImportOwner& owner, ImportMode mode, const std::string& source, const CancelFlag* cancel)
{
    // Ends the import on the window thread: the controls come back, the window learns that
    // the import is over, and only then may a check run start (one worker at a time).
    const auto finish = [&](const std::string& status, bool startCheck) {
        (void)owner.CallOnWindowThread([&] {
            owner.EnableCommandControls(true);
            owner.SetStatusText(status);
            owner.ImportFinished();
            if (startCheck)
                owner.StartCheckAfterImport();
        });
    };
    const auto showStatus = [&](std::string_view format) {
        const std::string status = FormatImportStatus(format, source);
        return owner.CallOnWindowThread([&] { owner.SetStatusText(status); });
    };

    std::string document;
    std::string contentType;
    if (mode == ImportMode::File) {
        const auto opened = [&] { return showStatus(kLoading); };
        if (ReadDocumentFile(source, document, cancel, opened) == DocumentLoad::Cancelled)
            return;
        if (document.empty()) {
            finish(FormatImportStatus(kLoadFailed, source), false);
            return;
        }
    } else {
        if (!showStatus(kDownloading))
            return;
        const bool downloaded = DownloadPageWithin(source, document, cancel, PageDownloadLimits{}, &contentType);
        if (IsCancelled(cancel))
            return;
        if (!downloaded || document.empty()) {
            finish(FormatImportStatus(kDownloadFailed, source), false);
            return;
        }
    }

    DecodeDeclaredCharset(document, contentType);
    // A browser's bookmark file brings titles and folders, not only addresses.
    if (mode == ImportMode::File && LinkFileKindOfHtml(document) == LinkFileKind::BookmarkFile) {
        const std::vector<BookmarkEntry> bookmarks = ReadNetscapeBookmarks(document);
        bool anyWebLink = false;
        for (size_t first = 0; first < bookmarks.size(); first += kImportLinksPerCall) {
            if (IsCancelled(cancel))
                return;
            const size_t end = std::min(bookmarks.size(), first + kImportLinksPerCall);
            const std::string status = FormatImportStatus(kAddUrl, bookmarks[end - 1].url);
            const bool ran = owner.CallOnWindowThread([&] {
                for (size_t i = first; i < end; ++i)
                    owner.OnAddLink(&bookmarks[i]);
                owner.SetStatusText(status);
            });
            if (!ran)
                return;
            for (size_t i = first; i < end; ++i)
                anyWebLink = anyWebLink || StartsWithIgnoreAsciiCase(bookmarks[i].url, "http");
        }
        finish(std::string(kDone), anyWebLink);
        return;
    }

    // Links go to the window in batches: one call per batch keeps a page of many thousand
    // links from costing a round trip each. The status line ends up showing the last link of
    // each batch, which is all the eye could follow anyway.
    bool added = false;
    bool windowGone = false;
    std::vector<std::string> batch;
    batch.reserve(kImportLinksPerCall);
    const auto handOver = [&] {
        if (batch.empty())
            return true;
        std::vector<std::string> urls;
        urls.swap(batch);
        batch.reserve(kImportLinksPerCall);
        const std::string status = FormatImportStatus(kAddUrl, urls.back());
        const bool ran = owner.CallOnWindowThread([&] {
            BookmarkEntry entry;
            for (std::string& url : urls) {
                entry.Clear();
                entry.url = std::move(url);
                owner.OnAddLink(&entry);
            }
            owner.SetStatusText(status);
        });
        if (!ran) {
            windowGone = true;
            return false;
        }
        added = true;
        return true;
    };
    LinkScan scan = LinkScan::EngineError;
    try {
        scan = ForEachImportLink(mode, source, document, [&](std::string_view url) {
            if (IsCancelled(cancel))
                return false;
            batch.emplace_back(url);
            return batch.size() < kImportLinksPerCall || handOver();
        });
    } catch (const std::exception&) {
        // Out of memory while matching: counts as a failed search.
        scan = LinkScan::EngineError;
    }
    if (windowGone || IsCancelled(cancel))
        return;
    // The links found before a failure were handed over as they came; so are these.
    try {
        if (!handOver())
            return;
    } catch (const std::exception&) {
        scan = LinkScan::EngineError;
    }
    // A failed search keeps what was handed over, but starts no check.
    if (scan != LinkScan::Complete)
        added = false;
    finish(std::string(kDone), added);
}

std::optional<std::vector<BookmarkEntry>> ReadLinksFromPage(const std::string& url, const CancelFlag* cancel,
                                                            std::shared_ptr<const RequestOptions> request)
{
    std::string document;
    std::string contentType;
    if (!DownloadPageWithin(url, document, cancel, PageDownloadLimits{}, &contentType, std::move(request)) ||
        document.empty())
        return std::nullopt;
    DecodeDeclaredCharset(document, contentType);
    std::vector<BookmarkEntry> entries;
    (void)ForEachImportLink(ImportMode::WebPage, url, document, [&](std::string_view link) {
        entries.push_back(BookmarkEntry{.title = {}, .url = std::string(link), .source = {}, .folder = {}});
        return !IsCancelled(cancel);
    });
    return entries;
}

}  // namespace zarvel
