#include "cli/link_sources.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "sources/bookmark_commands.h"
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

}  // namespace

bool AddLinksFromSources(const std::vector<LinkSource>& sources, LinkList& links, const CancelFlag* interrupted,
                         std::string& error)
{
    for (const LinkSource& source : sources) {
        if (IsCancelled(interrupted))
            return true;
        switch (source.kind) {
        case LinkSourceKind::Argument:
            AddTextLinks(links, source.value);
            break;
        case LinkSourceKind::StandardInput:
            AddTextLinks(links, ReadStandardInput(interrupted));
            break;
        case LinkSourceKind::TextFile:
            if (!ReadTextFileLinks(source.value, [&](const std::string& link) { links.AddTextLink(link); })) {
                error = "cannot read " + source.value;
                return false;
            }
            break;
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
            const auto entries = ReadLinksFromPage(source.value, interrupted);
            if (IsCancelled(interrupted))
                return true;
            if (!entries) {
                error = "Download " + source.value + " Failed.";
                return false;
            }
            HandOver(links, *entries);
            break;
        }
        case LinkSourceKind::Bookmarks: {
            // Unknown names were refused when the options were read.
            const std::unique_ptr<CFavorites> reader = CreateBookmarkReader(BookmarkCommandOfBrowser(source.value));
            (void)reader->GetFavorites(&links);
            break;
        }
        }
    }
    return true;
}

}  // namespace zarvel::cli
