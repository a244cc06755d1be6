#include "cli/link_sources.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/text.h"
#include "sources/binary_file_kind.h"
#include "sources/bookmark_stores.h"
#include "sources/import_document.h"
#include "sources/import_worker.h"
#include "sources/text_file_links.h"

namespace zarvel::cli {

namespace {

void AddTextLinks(LinkList& links, std::string_view text)
{
    for (const std::string& link : SplitTextFileLinks(text))
        links.AddTextLink(link);
}

// A picture or an archive given as a link list would become hundreds of garbage links.
std::string NotTextMessage(std::string_view name, std::string_view kind)
{
    return std::string(name) + ": not a text file 不是文本文件 (" + std::string(kind) + ")";
}

void HandOver(LinkList& links, const std::vector<BookmarkEntry>& entries)
{
    for (const BookmarkEntry& entry : entries)
        links.OnAddLink(&entry);
}

// All of standard input, or what came before `interrupted` was raised. A terminal or a pipe
// that stays open must not hold an interrupt back, so the wait looks at the flag between
// short polls instead of blocking in read.
std::string ReadStandardInput(const CancelFlag* interrupted)
{
    std::string text;
    std::array<char, 65536> chunk{};
    for (;;) {
        if (IsCancelled(interrupted))
            return text;
        pollfd entry{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(kCancelPollInterval.count()));
        if (ready < 0 && errno != EINTR)
            return text;
        if (ready <= 0)
            continue;
        const ssize_t count = read(STDIN_FILENO, chunk.data(), chunk.size());
        if (count == 0)
            return text;
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return text;
        }
        text.append(chunk.data(), static_cast<size_t>(count));
    }
}

// A missing store is an error that names every place searched; a store without web links
// only earns a note.
bool AddBookmarks(const std::string& selector, LinkList& links, std::string& error)
{
    const BookmarkRead read = ReadBookmarkStore(selector, links);
    switch (read.outcome) {
    case BookmarkReadOutcome::NotFound:
        error = "no bookmarks of '" + selector + "' found; places searched:";
        for (const std::filesystem::path& place : read.searched)
            error += "\n  " + place.string();
        return false;
    case BookmarkReadOutcome::Unreadable:
        error = "cannot read the bookmarks of " + read.storeName;
        return false;
    case BookmarkReadOutcome::Read:
        if (read.webLinks == 0)
            std::cerr << "zarvel-check: note: the bookmarks of " << read.storeName << " hold no web links\n";
        return true;
    }
    return true;
}

}  // namespace

bool AddLinksFromSources(const std::vector<LinkSource>& sources, LinkList& links, const CancelFlag* interrupted,
                         std::string& error, std::shared_ptr<const RequestOptions> request)
{
    for (const LinkSource& source : sources) {
        if (IsCancelled(interrupted))
            return true;
        switch (source.kind) {
        case LinkSourceKind::Argument:
            // The whole argument is the link; only text read from files is cut into words.
            links.AddTextLink(LocalTextToUtf8(source.value));
            break;
        case LinkSourceKind::StandardInput: {
            const std::string text = ReadStandardInput(interrupted);
            if (const std::optional<std::string_view> kind = BinaryFileKind(text)) {
                error = NotTextMessage("standard input", *kind);
                return false;
            }
            AddTextLinks(links, text);
            break;
        }
        case LinkSourceKind::TextFile: {
            const TextFileRead read =
                ReadTextFileLinks(source.value, [&](const std::string& link) { links.AddTextLink(link); });
            if (read.outcome == TextFileRead::Outcome::NotText) {
                error = NotTextMessage(source.value, read.binaryKind);
                return false;
            }
            if (!read) {
                error = "cannot read " + source.value;
                return false;
            }
            break;
        }
        case LinkSourceKind::HtmlFile: {
            const auto entries = ReadLinksFromHtmlFile(source.value);
            if (!entries) {
                error = "Load " + source.value + " Failed.";
                return false;
            }
            HandOver(links, *entries);
            break;
        }
        case LinkSourceKind::WebPage: {
            const auto entries = ReadLinksFromPage(source.value, interrupted, request);
            if (IsCancelled(interrupted))
                return true;
            if (!entries) {
                error = "Download " + source.value + " Failed.";
                return false;
            }
            HandOver(links, *entries);
            break;
        }
        case LinkSourceKind::Bookmarks:
            if (!AddBookmarks(source.value, links, error))
                return false;
            break;
        case LinkSourceKind::Crawl:
            break;  // the crawl finds its links while the run goes on

        }
    }
    return true;
}

}  // namespace zarvel::cli
