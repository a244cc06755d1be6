/*
 * Turns HTML text into links and anchor names with the Gumbo parser. ReadHtmlLinks estimates the
 * nesting from the tags, has Flattened rewrite a page that is too deep, then parses the text and
 * lets a LinkCollector walk the tree, once for the base URL and once for the links.
 * CrawlHtmlLinkReader passes those links on as FoundLink, and FragmentMatchesAnchor compares a
 * fragment with collected anchor names. ScanNesting and Flattened share IsNameByte and
 * IsVoidOrLinkTag, so a change to either helper affects both the estimate and the rewriting.
 */
#include "crawl/html_links.h"

#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "net/url_resolver.h"

namespace zarvel {

namespace {

// Longer texts say nothing more in a report; a link inside a huge block stays readable.
constexpr size_t kMostLinkTextBytes = 200;

// Frees the tree with the default options. The parse changes only max_errors in its copy of them,
// so the memory functions are the same on both sides.
struct OutputDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};
using ParsedPage = std::unique_ptr<GumboOutput, OutputDeleter>;

// The returned text belongs to the parse tree and is valid only while the ParsedPage lives; null
// means that the attribute is missing.
const char* Attribute(const GumboElement& element, const char* name)
{
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute != nullptr ? attribute->value : nullptr;
}

// Matches whole words of a blank-separated list: "Preconnect stylesheet" contains "preconnect",
// but "preconnected" does not. Only the text is lowered, so the word must be given in lower case.
bool ContainsWordIgnoringCase(std::string_view text, std::string_view word)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    size_t start = 0;
    while (start < lower.size()) {
        // Without the cast, bytes of UTF-8 characters could be negative where char is signed and
        // would count as blanks.
        while (start < lower.size() && static_cast<unsigned char>(lower[start]) <= 0x20)
            ++start;
        size_t end = start;
        while (end < lower.size() && static_cast<unsigned char>(lower[end]) > 0x20)
            ++end;
        if (std::string_view(lower).substr(start, end - start) == word)
            return true;
        start = end;
    }
    return false;
}

// Looks at the end of what was collected so far, so a run of blanks collapses even across calls:
// "a " followed by " b" gives "a b". Blanks at the very start are dropped, and nothing is added
// once the limit is reached.
void AppendCollapsed(std::string& out, std::string_view text)
{
    for (const char c : text) {
        if (out.size() >= kMostLinkTextBytes)
            return;
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (blank) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
}

// The text of an element's subtree, blanks collapsed; an image inside counts by its alt text.
// Walked without recursion: a page may nest elements very deeply.
std::string TextOf(const GumboNode* root)
{
    std::string text;
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty() && text.size() < kMostLinkTextBytes) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
            AppendCollapsed(text, node->v.text.text);
        } else if (node->type == GUMBO_NODE_WHITESPACE) {
            AppendCollapsed(text, " ");
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            // An image adds its alt text and is not entered; without an alt it adds nothing.
            if (element.tag == GUMBO_TAG_IMG) {
                if (const char* alt = Attribute(element, "alt"))
                    AppendCollapsed(text, alt);
                continue;
            }
            // Pushed last to first, so that the first child is popped first and the text comes out
            // in document order.
            for (size_t i = element.children.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
        }
    }
    // At most one blank can be left at the end, from a run that no further text followed.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    return text;
}

// The URLs of a srcset attribute ("a.png 1x, b.png 2x"), as browsers split it.
std::vector<std::string> SrcsetUrls(std::string_view srcset)
{
    std::vector<std::string> urls;
    size_t at = 0;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (at < srcset.size()) {
        while (at < srcset.size() && (isBlank(srcset[at]) || srcset[at] == ','))
            ++at;
        const size_t start = at;
        // The URL runs to the next blank, not to the next comma, so "a.png?s=1,2 1x" keeps its
        // inner comma.
        while (at < srcset.size() && !isBlank(srcset[at]))
            ++at;
        std::string_view url = srcset.substr(start, at - start);
        bool descriptorsFollow = true;
        // A comma at the end of the URL closes the candidate without descriptors. In "a.png, b.png
        // 2x" the first piece read is "a.png,", which becomes "a.png"; looking for descriptors
        // after it would swallow "b.png 2x".
        if (url.ends_with(',')) {
            while (url.ends_with(','))
                url.remove_suffix(1);
            descriptorsFollow = false;
        }
        if (!url.empty())
            urls.emplace_back(url);
        if (descriptorsFollow) {
            // Skips descriptors up to the comma that ends the candidate; commas within parentheses
            // don't count.
            int depth = 0;
            while (at < srcset.size()) {
                const char c = srcset[at++];
                if (c == '(')
                    ++depth;
                else if (c == ')' && depth > 0)
                    --depth;
                else if (c == ',' && depth == 0)
                    break;
            }
        }
    }
    return urls;
}

// Collects the links and anchors of one tree. Walk is called first, then Take, which moves the
// result out and so is good for one call. References resolve against m_base, which stays the
// page's URL unless FindBase finds a usable base element.
class LinkCollector {
public:
    LinkCollector(std::string_view pageUrl) : m_pageUrl(pageUrl), m_base(pageUrl) {}

    void Walk(const GumboNode* root)
    {
        // The first <base href> counts for the whole page, also for links before it.
        FindBase(root);
        std::vector<const GumboNode*> stack{root};
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
                continue;
            // Visited when popped, before its children are pushed, which gives links and anchors
            // in document order.
            Visit(node);
            const GumboVector& children = node->v.element.children;
            for (size_t i = children.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
        }
    }

    HtmlPageLinks Take() { return std::move(m_result); }

private:
    // Takes the first base element in document order whose href resolves; one without an href, or
    // with one that doesn't resolve, is passed over. The href is resolved against the page's own
    // URL. The tree is walked with a stack of its own, so deep nesting can't exhaust the call
    // stack.
    void FindBase(const GumboNode* root)
    {
        std::vector<const GumboNode*> stack{root};
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
                continue;
            const GumboElement& element = node->v.element;
            if (element.tag == GUMBO_TAG_BASE && element.tag_namespace == GUMBO_NAMESPACE_HTML) {
                if (const char* href = Attribute(element, "href")) {
                    if (std::optional<std::string> base = ResolveReference(m_pageUrl, href)) {
                        m_base = std::move(*base);
                        return;
                    }
                }
            }
            for (size_t i = element.children.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
        }
    }

    // All links pass through here. A reference that is missing, has another scheme, can't be
    // resolved or leads to the page itself is dropped without notice, so callers can hand over an
    // attribute without testing it.
    void Add(const char* reference, int line, std::string text)
    {
        if (reference == nullptr)
            return;
        const std::string scheme = SchemeOf(reference);
        // An empty scheme passes, so that relative references get to be resolved.
        if (!scheme.empty() && scheme != "http" && scheme != "https")
            return;
        // Resolved against the base, but compared with the page below: when a base element points
        // elsewhere, an empty reference leads to that base and is kept.
        std::optional<std::string> url = ResolveReference(m_base, reference);
        if (!url)
            return;
        // An empty reference or a bare "#" leads back to the page itself: nothing to check.
        const std::optional<std::string_view> fragment = FragmentOf(*url);
        // On page "/a", the references "#" and "/a" are dropped while "#part" is kept, since its
        // fragment can be checked.
        if ((!fragment || fragment->empty()) && WithoutFragment(*url) == WithoutFragment(m_pageUrl))
            return;
        // With an empty fragment the URL ends in "#", so removing one character turns "/b#" into
        // "/b".
        if (fragment && fragment->empty())
            url->pop_back();
        m_result.links.push_back({std::move(*url), line, std::move(text)});
    }

    // Handles one element without its children. Every non-empty id becomes an anchor, whatever the
    // element's namespace, because a fragment can point into inline SVG as well; links are read
    // from HTML elements only.
    void Visit(const GumboNode* node)
    {
        const GumboElement& element = node->v.element;
        if (const char* id = Attribute(element, "id"); id != nullptr && *id != '\0')
            m_result.anchors.emplace_back(id);
        if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
            return;
        const int line = static_cast<int>(element.start_pos.line);
        switch (element.tag) {
        case GUMBO_TAG_A:
            if (const char* name = Attribute(element, "name"); name != nullptr && *name != '\0')
                m_result.anchors.emplace_back(name);
            // The text is gathered only when there is an href, since TextOf walks the whole
            // subtree.
            if (const char* href = Attribute(element, "href"))
                Add(href, line, TextOf(node));
            break;
        case GUMBO_TAG_AREA: {
            const char* alt = Attribute(element, "alt");
            Add(Attribute(element, "href"), line, alt != nullptr ? Collapsed(alt) : std::string());
            break;
        }
        case GUMBO_TAG_LINK: {
            const char* rel = Attribute(element, "rel");
            // The value of rel is a list of words, so a hint is found beside other words too. A
            // link element without rel is still read.
            if (rel != nullptr && (ContainsWordIgnoringCase(rel, "preconnect") ||
                                   ContainsWordIgnoringCase(rel, "dns-prefetch")))
                break;
            Add(Attribute(element, "href"), line, {});
            break;
        }
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_SOURCE: {
            const char* alt = Attribute(element, "alt");
            const std::string text = alt != nullptr ? Collapsed(alt) : std::string();
            Add(Attribute(element, "src"), line, text);
            // Each candidate becomes a link of its own beside src, with the same line and text; a
            // URL named in both comes twice.
            if (const char* srcset = Attribute(element, "srcset"))
                for (const std::string& url : SrcsetUrls(srcset))
                    Add(url.c_str(), line, text);
            break;
        }
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_EMBED:
            Add(Attribute(element, "src"), line, {});
            break;
        case GUMBO_TAG_VIDEO:
            Add(Attribute(element, "src"), line, {});
            Add(Attribute(element, "poster"), line, {});
            break;
        case GUMBO_TAG_FORM: {
            const char* method = Attribute(element, "method");
            // HTML treats a missing or empty method as GET. Other forms are left out, since their
            // action expects a submission.
            const bool isGet = method == nullptr || std::string_view(method).empty() ||
                               ContainsWordIgnoringCase(method, "get");
            const char* action = Attribute(element, "action");
            // A form without an action submits to its own page, which gives no new link.
            if (isGet && action != nullptr && *action != '\0')
                Add(action, line, {});
            break;
        }
        default:
            break;
        }
    }

    // Gives attribute texts the same form and length limit as TextOf gives element texts.
    static std::string Collapsed(std::string_view text)
    {
        std::string out;
        AppendCollapsed(out, text);
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        if (!out.empty() && out.front() == ' ')
            out.erase(0, 1);
        return out;
    }

    std::string m_pageUrl;
    std::string m_base;
    HtmlPageLinks m_result;
};

// Hyphen and colon belong to names, so "my-card" is read as one name and not as "my".
bool IsNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

std::string LowerName(std::string_view text)
{
    std::string name;
    for (const char c : text)
        name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return name;
}

// Expects a lower-case name. Void elements have no end tag and would raise the depth count for
// good; the other names carry links, hold raw text or shape the document. ScanNesting doesn't
// count their start tags, and Flattened doesn't turn them into spans, so a name added here changes
// both.
bool IsVoidOrLinkTag(std::string_view name)
{
    static constexpr std::string_view kNames[] = {
        "a",    "area",  "base",  "br",    "col",   "embed", "hr",     "img",  "input", "link",  "meta",
        "param", "source", "track", "wbr", "script", "iframe", "video", "audio", "form", "style", "title",
        "textarea", "template", "html", "head", "body"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Where the raw text of a <script>, <style>, <textarea> or <title> ends (its end tag), or npos.
size_t RawTextEnd(std::string_view html, size_t from, std::string_view name)
{
    // Compares lower-cased text of the name's length after each "</", so "</SCRIPT>" ends a script
    // while a "<" or another end tag inside it does not.
    for (size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2))
        if (LowerName(html.substr(at + 2, name.size())) == name)
            return at;
    return std::string_view::npos;
}

struct TagScan {
    size_t deepest = 0;  // open elements at the deepest point, roughly (end tags matched by count)
};

// The nesting a page builds up, estimated from its tags alone, without the tree.
TagScan ScanNesting(std::string_view html)
{
    TagScan scan;
    // For "<div><p></p><i>" the depth goes 1, 2, 1, 2, so the deepest point is 2.
    size_t depth = 0;
    size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        // Tags inside a comment open nothing. An unclosed comment takes the rest of the page.
        if (html.substr(at, 4) == "<!--") {
            const size_t end = html.find("-->", at + 4);
            at = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        size_t nameEnd = at + (closing ? 2 : 1);
        while (nameEnd < html.size() && IsNameByte(html[nameEnd]))
            ++nameEnd;
        const std::string name = LowerName(html.substr(at + (closing ? 2 : 1), nameEnd - at - (closing ? 2 : 1)));
        at = nameEnd;
        // A "<" with no name after it, as in "a < b" or before a doctype, opens nothing. The
        // position has already moved past it, so the loop goes on.
        if (name.empty())
            continue;
        if (closing) {
            // A stray end tag at depth 0 is ignored; the unsigned count would otherwise wrap to a
            // huge value.
            if (depth > 0)
                --depth;
            continue;
        }
        // The content of these elements is text, so a "<div>" in a script's string must not count.
        if (name == "script" || name == "style" || name == "textarea" || name == "title") {
            const size_t end = RawTextEnd(html, at, name);
            at = end == std::string_view::npos ? html.size() : end;
            continue;
        }
        if (!IsVoidOrLinkTag(name))
            scan.deepest = std::max(scan.deepest, ++depth);
    }
    return scan;
}

// The page without its nesting: every start tag but those that carry links becomes an empty
// <span> with the same attributes, and their end tags go. Ids, links, texts and line breaks
// stay where they were; only the tree, which a parser builds in time that grows with the square
// of its depth, is gone.
std::string Flattened(std::string_view html)
{
    std::string out;
    // Rewriting lengthens the page a little: "<div></div>" has 11 bytes and "<span></span>" has
    // 13. The extra eighth avoids most regrowth and is no limit.
    out.reserve(html.size() + html.size() / 8);
    size_t at = 0;
    while (at < html.size()) {
        const size_t open = html.find('<', at);
        if (open == std::string_view::npos) {
            out.append(html.substr(at));
            break;
        }
        out.append(html.substr(at, open - at));
        at = open;
        // Comments are copied whole, so tags inside them are not rewritten.
        if (html.substr(at, 4) == "<!--") {
            const size_t end = html.find("-->", at + 4);
            const size_t stop = end == std::string_view::npos ? html.size() : end + 3;
            out.append(html.substr(at, stop - at));
            at = stop;
            continue;
        }
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        size_t nameEnd = at + (closing ? 2 : 1);
        while (nameEnd < html.size() && IsNameByte(html[nameEnd]))
            ++nameEnd;
        const std::string name = LowerName(html.substr(at + (closing ? 2 : 1), nameEnd - at - (closing ? 2 : 1)));
        // Only the "<" is copied here; the rest of the tag follows as plain text in the next
        // round. This also covers a "<" without a name.
        if (name.empty() || IsVoidOrLinkTag(name)) {
            out += '<';
            at += 1;
            if (name == "script" || name == "style" || name == "textarea" || name == "title") {
                const size_t end = RawTextEnd(html, nameEnd, name);
                const size_t stop = end == std::string_view::npos ? html.size() : end;
                out.append(html.substr(at, stop - at));
                at = stop;
            }
            continue;
        }
        // A tag that is never closed takes the rest of the page.
        size_t tagEnd = html.find('>', nameEnd);
        tagEnd = tagEnd == std::string_view::npos ? html.size() : tagEnd + 1;
        if (closing) {
            // The end tag goes; its line breaks stay.
            for (size_t i = at; i < tagEnd; ++i)
                if (html[i] == '\n')
                    out += '\n';
        } else {
            // Starts right after the name, so the blank before the first attribute is included.
            // The closing ">" and a self-closing "/" are cut off, because the span gets its own
            // ending.
            std::string_view attributes = html.substr(nameEnd, tagEnd - nameEnd);
            if (attributes.ends_with('>'))
                attributes.remove_suffix(1);
            if (attributes.ends_with('/'))
                attributes.remove_suffix(1);
            // The span is closed at once, so what was inside the element now follows it as a
            // sibling. Its id still reaches Visit, which reads ids from any element.
            out += "<span";
            out.append(attributes);
            out += "></span>";
        }
        at = tagEnd;
    }
    return out;
}

}  // namespace

HtmlPageLinks ReadHtmlLinks(std::string_view html, std::string_view pageUrl)
{
    // Declared out here because html may become a view of it, and it must last through the parse
    // and the walk.
    std::string flat;
    // A page estimated at exactly the limit is still parsed as it stands.
    if (ScanNesting(html).deepest > kMostHtmlNesting) {
        flat = Flattened(html);
        html = flat;
    }
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // parse errors are not looked at; recording them only costs memory
    const ParsedPage page(gumbo_parse_with_options(&options, html.data(), html.size()));
    if (!page || page->root == nullptr)
        return {};
    // The collector copies what it keeps into strings of its own, so its result outlives the tree,
    // which is freed on return.
    LinkCollector collector(pageUrl);
    collector.Walk(page->root);
    return collector.Take();
}

bool FragmentMatchesAnchor(std::string_view fragment, const std::vector<std::string>& anchors)
{
    // Expects the fragment without its "#". Both forms are tried because ids may themselves
    // contain escapes: "a%20b" matches an anchor "a b" as well as one written "a%20b". Apart from
    // "top", upper and lower case must agree.
    const std::string decoded = PercentDecoded(fragment);
    // "#top" leads to the top of any page that has no anchor of that name.
    std::string lower = decoded;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower == "top")
        return true;
    return std::any_of(anchors.begin(), anchors.end(),
                       [&](const std::string& anchor) { return anchor == fragment || anchor == decoded; });
}

std::vector<FoundLink> CrawlHtmlLinkReader::ReadLinks(std::string_view text, const LinkOrigin& origin) const
{
    // The base URL serves only to resolve references; the links below still name the origin's
    // location as the place where they were found.
    HtmlPageLinks page = ReadHtmlLinks(text, origin.baseUrl.empty() ? origin.location : origin.baseUrl);
    std::vector<FoundLink> links;
    links.reserve(page.links.size());
    // The URL and text are moved out of the page's links, which are not used again.
    for (HtmlLink& link : page.links)
        links.push_back({std::move(link.url), origin.location, link.line, 0, std::move(link.text)});
    return links;
}

}  // namespace zarvel
