/*
 * Turns the bytes of a served sitemap into a list of locations. Compressed bytes are inflated
 * first, so the size and DTD checks see the plain text; a streaming reader then walks the nodes,
 * where the root element decides the kind and the text between a loc's start and end tags becomes
 * one location. The result starts out as Unreadable, so a refusal before the root needs to set
 * only the problem. ReadLinks reshapes the same result into links.
 */
#include "crawl/sitemap_reader.h"

#include <libxml/xmlreader.h>

#include <memory>

#include "http/inflate_body.h"

namespace zarvel {

namespace {

// Lets unique_ptr free the reader on every one of the returns inside the node loop.
struct ReaderDeleter {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};

// Errors are not printed: a bad sitemap is a result, not a message on the terminal.
void IgnoreStructuredError(void*, xmlErrorPtr) {}

// The local name drops a namespace prefix, so a root written as sm:urlset still compares equal to
// "urlset". The view points at text the reader owns and must not outlive it.
std::string_view NameOf(xmlTextReaderPtr reader)
{
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    return name != nullptr ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view{};
}

std::string Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

SitemapRead ReadSitemap(std::string_view bytes, std::vector<int>* lines)
{
    SitemapRead result;
    std::string inflated;
    // 1f 8b opens a gzip stream; anything else is taken as plain text.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
        static_cast<unsigned char>(bytes[1]) == 0x8b) {
        const std::int64_t count =
            InflateBody(bytes.data(), bytes.size(), inflated, InflateFormat::GzipOrZlib, kSitemapMostBytes);
        // A count of 0 is refused along with the negative ones; -4 is the one reported as passing
        // the size limit.
        if (count <= 0) {
            result.problem = count == -4 ? "larger than 50 MiB once uncompressed" : "not readable gzip data";
            return result;
        }
        // From here on bytes is a view into inflated, which therefore has to live until the
        // function returns.
        bytes = inflated;
    }
    if (bytes.size() > kSitemapMostBytes) {
        result.problem = "larger than 50 MiB";
        return result;
    }
    // A DTD could declare entities that expand without end or name outside files: refused.
    if (bytes.find("<!DOCTYPE") != std::string_view::npos || bytes.find("<!ENTITY") != std::string_view::npos) {
        result.problem = "declares a DTD";
        return result;
    }
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return result;

    // NOCDATA hands CDATA sections over as ordinary text, and NONET forbids fetching anything.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    const std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    if (!reader) {
        result.problem = "not XML";
        return result;
    }
    xmlTextReaderSetStructuredErrorHandler(reader.get(), IgnoreStructuredError, nullptr);

    bool inLoc = false;
    // Stays -1 until the root element has been met, so only the first element is tested for the
    // sitemap kind.
    int depth = -1;
    std::string location;
    int locationLine = 0;
    int status = 0;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        // The byte search above matches only ASCII-compatible text; a DOCTYPE in a UTF-16 document
        // first shows up here, as a node.
        if (type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE) {
            result = {};
            result.problem = "declares a DTD";
            return result;
        }
        if (type == XML_READER_TYPE_ELEMENT) {
            const std::string_view name = NameOf(reader.get());
            if (depth < 0) {
                depth = xmlTextReaderDepth(reader.get());
                if (name == "urlset")
                    result.kind = SitemapKind::UrlSet;
                else if (name == "sitemapindex")
                    result.kind = SitemapKind::Index;
                else {
                    result.problem = "not a sitemap";
                    return result;
                }
            } else if (name == "loc" && xmlTextReaderIsEmptyElement(reader.get()) == 0) {
                // An empty loc element produces no end-element node, which is why it must not get
                // this far: inLoc would stay set and collect text that follows it.
                inLoc = true;
                location.clear();
                locationLine = static_cast<int>(xmlGetLineNo(xmlTextReaderCurrentNode(reader.get())));
            }
        } else if (inLoc && (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                             type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)) {
            // Appended, not assigned, because a comment inside the loc splits its text into
            // several nodes.
            if (const xmlChar* value = xmlTextReaderConstValue(reader.get()))
                location += reinterpret_cast<const char*>(value);
        } else if (inLoc && type == XML_READER_TYPE_END_ELEMENT) {
            inLoc = false;
            std::string url = Trimmed(location);
            if (!url.empty()) {
                // Exactly 50,000 locations pass without a problem; the next non-empty one stops
                // the reading, and the kind and the locations so far stand.
                if (result.locations.size() >= kSitemapMostLocations) {
                    result.problem = "more than 50,000 locations; the rest is left out";
                    return result;
                }
                result.locations.push_back(std::move(url));
                // Added only together with a location, so blank ones leave no gap. The vector is
                // not cleared first: it must come in empty for the indexes to match.
                if (lines != nullptr)
                    lines->push_back(locationLine);
            }
        }
    }
    // The root may already have set the kind, as in a urlset cut off before its first loc, so it
    // is put back to Unreadable.
    if (status < 0 && result.locations.empty()) {
        result.kind = SitemapKind::Unreadable;
        result.problem = "malformed XML";
    } else if (status < 0) {
        result.problem = "malformed XML; the locations before the fault are kept";
    }
    return result;
}

std::vector<FoundLink> SitemapLinkReader::ReadLinks(std::string_view text, const LinkOrigin& origin) const
{
    std::vector<int> lines;
    SitemapRead read = ReadSitemap(text, &lines);
    std::vector<FoundLink> links;
    for (std::size_t i = 0; i < read.locations.size(); ++i)
        links.push_back({std::move(read.locations[i]), origin.location, i < lines.size() ? lines[i] : 0, 0, {}});
    return links;
}

}  // namespace zarvel
