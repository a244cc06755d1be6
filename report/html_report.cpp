/*
 * Builds the whole HTML page as one string from the results table. The summary, the problems and
 * an empty table of links are appended to a body in turn, while the rows of that table go as JSON
 * into a template element that the inline script reads when the table is opened. The C++ side and
 * the script are tied by element ids, by the order of the columns and by the positions in each
 * JSON row, so a change to one needs the same change in the other. One nonce is shared by the
 * policy, the style and the script, and texts are escaped where they are appended.
 */
#include "report/html_report.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <unordered_map>

#include "platform/json_string.h"
#include "platform/text.h"
#include "report/markup_text.h"
#include "report/report_rows.h"

namespace zarvel::report {

namespace {

// Up to this many links the table of every link is open when the page loads.
constexpr int kRowsOpenAtOnce = 1000;

// The colour classes (.ok, .broken and so on) are reached through the name of each ClassLabel,
// which the code below writes as a class on bar segments, swatches and badges. The widths of the
// bar's segments are not here, as they depend on the counts; AppendSummary makes them.
constexpr std::string_view kStyle = R"css(
body{font:14px/1.4 system-ui,sans-serif;margin:1.5em;color:#222;background:#fff}
h1{font-size:1.5em;margin:0 0 .3em}h2{font-size:1.2em;margin:1.5em 0 .5em}h3{font-size:1em;margin:1em 0 .2em;word-break:break-all}
.bar{display:flex;height:18px;border-radius:4px;overflow:hidden;background:#eee;max-width:60em}
.bar span{display:block;height:100%}
.swatch{display:inline-block;width:.9em;height:.9em;border-radius:2px;margin-right:.4em;vertical-align:-.1em}
.ok{background:#2e9e44}.redirect{background:#3b7dd8}.broken{background:#d93025}.blocked{background:#e37400}
.transient{background:#f2c230}.unknown{background:#8e8e8e}.unchecked{background:#c8c8c8}
table{border-collapse:collapse}td,th{padding:3px 8px;border-bottom:1px solid #ddd;text-align:left;vertical-align:top}
table.summary td.count{text-align:right;font-variant-numeric:tabular-nums}
#links{width:100%}#links td.url,#links td.found{word-break:break-all}
#links th{cursor:pointer;user-select:none;white-space:nowrap;background:#f4f4f4;position:sticky;top:0}
#links th[aria-sort=ascending]::after{content:" \25B2"}#links th[aria-sort=descending]::after{content:" \25BC"}
.badge{color:#fff;border-radius:3px;padding:0 5px;font-size:.85em;white-space:nowrap}
.badge.transient,.badge.unchecked{color:#222}
.controls{margin:.5em 0;display:flex;gap:.6em;align-items:center;flex-wrap:wrap}
.controls input{min-width:20em;padding:3px}
.places{margin:.2em 0 .4em 1.2em;padding:0}.muted{color:#666}
.problem-list{padding-left:2em}.problem-list li{word-break:break-all}
section{margin-bottom:1em}summary{cursor:pointer}section details{margin-left:1.2em}
)css";

// Three functions share rows and texts. build() makes the rows once, from the JSON; until then
// rows is null and applyFilter does nothing. texts caches each row's lower-case text by its index
// in rows, so sortBy must clear it after reordering. The hidden flag sits on the row element and
// moves with it, so sorting needs no new filtering. Equal keys keep their current order in either
// direction, which leaves an earlier sort as the second key. In a number column, a cell without a
// number counts as lower than all numbers.
constexpr std::string_view kScript = R"js(
(function () {
  'use strict';
  var holder = document.getElementById('all-links');
  var table = document.getElementById('links');
  var body = table.tBodies[0];
  var rows = null;
  var texts = null;
  var filter = document.getElementById('filter');
  var classFilter = document.getElementById('class-filter');
  var shown = document.getElementById('shown');
  // The same rule as the report's own: only http and https addresses become links.
  var webAddress = /^https?:\/\/[^\x00-\x20\x7f]*$/i;
  function grouped(count) { return String(count).replace(/\B(?=(\d{3})+(?!\d))/g, ','); }
  function address(text) {
    var node = document.createElement(webAddress.test(text) ? 'a' : 'span');
    if (node.tagName === 'A') { node.href = text; node.rel = 'noopener noreferrer'; }
    node.textContent = text;
    return node;
  }
  function muted(text) {
    var node = document.createElement('span');
    node.className = 'muted';
    node.textContent = text;
    return node;
  }
  function addCell(row, text, className) {
    var cell = row.insertCell();
    if (className) cell.className = className;
    if (text !== undefined) cell.textContent = text;
    return cell;
  }
  // Rows come as [class, code, length of the URL kept from the row before, rest of the URL,
  // Detail, first page or -1, its line, its link text, further places]; texts are indexes
  // into the strings.
  function build() {
    if (rows !== null) return;
    var data = JSON.parse(document.getElementById('link-rows').content.textContent);
    var strings = data.strings;
    var url = '';
    var fragment = document.createDocumentFragment();
    rows = data.rows.map(function (entry, index) {
      url = url.slice(0, entry[2]) + entry[3];
      var label = data.classes[entry[0]];
      var row = document.createElement('tr');
      row.setAttribute('data-class', label[0]);
      addCell(row, String(index + 1));
      var badge = document.createElement('span');
      badge.className = 'badge ' + label[0];
      badge.textContent = label[1];
      addCell(row).appendChild(badge);
      addCell(row, strings[entry[1]]);
      addCell(row, undefined, 'url').appendChild(address(url));
      addCell(row, strings[entry[4]]);
      var found = addCell(row, undefined, 'found');
      if (entry[5] >= 0) {
        var page = strings[entry[5]];
        found.setAttribute('data-sort', page);
        found.appendChild(address(page));
        if (entry[6] > 0) found.append(' ', muted('line ' + entry[6]));
        if (strings[entry[7]] !== '') found.append(' — “' + strings[entry[7]] + '”');
        if (entry[8] > 0) found.append(' ', muted('(+' + grouped(entry[8]) + ' more)'));
      }
      fragment.appendChild(row);
      return row;
    });
    body.appendChild(fragment);
    applyFilter();
  }
  function cellKey(row, column, numeric) {
    var text = row.cells[column].getAttribute('data-sort');
    if (text === null) text = row.cells[column].textContent;
    if (!numeric) return text.toLowerCase();
    var value = parseFloat(text);
    return isNaN(value) ? -Infinity : value;
  }
  function sortBy(header) {
    build();
    var column = header.cellIndex;
    var numeric = header.getAttribute('data-type') === 'number';
    var ascending = header.getAttribute('aria-sort') !== 'ascending';
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (cell) { cell.removeAttribute('aria-sort'); });
    header.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    var keyed = rows.map(function (row, index) { return [cellKey(row, column, numeric), index, row]; });
    keyed.sort(function (a, b) {
      if (a[0] < b[0]) return ascending ? -1 : 1;
      if (a[0] > b[0]) return ascending ? 1 : -1;
      return a[1] - b[1];
    });
    rows = keyed.map(function (entry) { return entry[2]; });
    texts = null;
    var fragment = document.createDocumentFragment();
    rows.forEach(function (row) { fragment.appendChild(row); });
    body.appendChild(fragment);
  }
  function applyFilter() {
    if (rows === null) return;
    if (texts === null) texts = rows.map(function (row) { return row.textContent.toLowerCase(); });
    var words = filter.value.toLowerCase().split(/\s+/).filter(function (word) { return word.length > 0; });
    var wanted = classFilter.value;
    var count = 0;
    rows.forEach(function (row, index) {
      var show = (wanted === '' || row.getAttribute('data-class') === wanted) &&
        words.every(function (word) { return texts[index].indexOf(word) >= 0; });
      row.hidden = !show;
      if (show) count++;
    });
    shown.textContent = count + ' of ' + rows.length + ' shown';
  }
  Array.prototype.forEach.call(table.tHead.rows[0].cells, function (header) {
    header.tabIndex = 0;
    header.addEventListener('click', function () { sortBy(header); });
    header.addEventListener('keydown', function (event) {
      if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); sortBy(header); }
    });
  });
  filter.addEventListener('input', applyFilter);
  classFilter.addEventListener('change', applyFilter);
  holder.addEventListener('toggle', function () { if (holder.open) build(); });
  if (holder.open) build();
})();
)js";

// Eight draws give four hex digits each, from the low 16 bits, so the nonce is 32 characters long
// and passes IsPlainNonce.
std::string RandomNonce()
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device device;
    std::string nonce;
    for (int i = 0; i < 8; ++i) {
        const unsigned value = device();
        for (int shift = 0; shift < 16; shift += 4)
            nonce += kDigits[(value >> shift) & 0xf];
    }
    return nonce;
}

// The nonce is written unescaped into attributes and between the single quotes of the policy. With
// letters and digits alone it cannot end either of them.
bool IsPlainNonce(std::string_view nonce)
{
    if (nonce.empty())
        return false;
    for (const char c : nonce)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// A link to a web address, or the text alone for anything else.
std::string AddressHtml(std::string_view url)
{
    // An address with another scheme, such as javascript: or file:, still shows its text but
    // cannot be clicked. The script's webAddress test applies this rule to the rows it makes, so
    // change both together.
    if (!IsWebAddress(url))
        return "<span>" + MarkupEscaped(url) + "</span>";
    // The same escaped text serves as the attribute value and as the visible text.
    const std::string escaped = MarkupEscaped(url);
    return "<a href=\"" + escaped + "\" rel=\"noopener noreferrer\">" + escaped + "</a>";
}

std::string Percent(int part, int whole)
{
    // Also keeps an empty table from dividing by zero.
    if (whole <= 0)
        return "0";
    // Tenths of a percent, written without the locale's help.
    const long long tenths = (static_cast<long long>(part) * 1000 + whole / 2) / whole;
    // Adding half of whole rounds to the nearest tenth: 2 of 3 gives (2000 + 1) / 3 = 667, written
    // "66.7". The product is taken in long long, as part * 1000 would overflow an int from about
    // 2.1 million links. The result is also used as a CSS width, where the decimal sign must be a
    // point.
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// A line of 0 means that none is known and is left out, as is an empty link text.
std::string PlaceHtml(const LinkPlace& place)
{
    std::string html = AddressHtml(place.page);
    if (place.line > 0)
        html += " <span class=\"muted\">line " + std::to_string(place.line) + "</span>";
    if (!place.text.empty())
        html += " — “" + MarkupEscaped(place.text) + "”";
    return html;
}

// Appends the bar and the table of counts to html, and the widths of the bar's segments to
// barStyle as CSS rules. The caller must put barStyle into the page's style element: the policy
// admits styles by nonce, and a style attribute on the segment cannot carry one, so the browser
// would ignore it.
void AppendSummary(std::string& html, const ResultsTable& table, const VerdictCounts& counts, std::string& barStyle)
{
    const int total = table.RowCount();
    html += "<div class=\"bar\" role=\"img\" aria-label=\"links by verdict\">";
    int segment = 0;
    for (const ClassLabel& label : ClassLabels()) {
        const int count = counts.Of(label.verdictClass);
        if (count == 0)
            continue;
        // Numbered by segments written, not by class, so a class without links leaves no gap: the
        // first is seg0, the next seg1. The second class on the span gives the colour.
        const std::string name = "seg" + std::to_string(segment++);
        barStyle += ".bar ." + name + "{width:" + Percent(count, total) + "%}\n";
        html += "<span class=\"" + name + " " + std::string(label.name) + "\" title=\"" + std::string(label.label) +
                ": " + GroupedCount(count) + "\"></span>";
    }
    html += "</div>\n<table class=\"summary\"><thead><tr><th>Verdict</th><th>Links</th><th>Share</th></tr></thead><tbody>\n";
    for (const ClassLabel& label : ClassLabels()) {
        const int count = counts.Of(label.verdictClass);
        // Unlike the bar, the table shows classes with a count of 0, so that a reader sees there
        // were none. Only the row for None is dropped when it is empty.
        if (count == 0 && label.verdictClass == VerdictClass::None)
            continue;
        html += "<tr><td><span class=\"swatch " + std::string(label.name) + "\"></span>" + std::string(label.label) +
                "</td><td class=\"count\">" + GroupedCount(count) + "</td><td class=\"count\">" +
                Percent(count, total) + " %</td></tr>\n";
    }
    html += "</tbody></table>\n";
}

// The rows of the table of every link, as compact JSON for the page's script: a texts table
// (verdict texts, pages and link texts repeat across thousands of rows) and each URL as what it
// keeps of the one before. Nothing in it can end its <template>: "<" and "&" are \u escapes.
void AppendJsonText(std::string& out, std::string_view text)
{
    for (const char c : JsonString(text)) {
        if (c == '<')
            out += "\\u003c";
        else if (c == '&')
            out += "\\u0026";
        else
            out += c;
    }
}

// How much of `url` repeats the start of `previous`, in ASCII characters only, so that the
// script's count of UTF-16 units is the same number.
size_t SharedAsciiFront(std::string_view previous, std::string_view url)
{
    size_t length = 0;
    while (length < previous.size() && length < url.size() && previous[length] == url[length] &&
           static_cast<unsigned char>(url[length]) < 0x80)
        ++length;
    return length;
}

// Walks the rows in table order, which the script must follow as well, since each URL is rebuilt
// from the one before it. Texts that repeat are written once into strings and referred to by
// index.
std::string LinkRowsJson(const ResultsTable& table)
{
    std::unordered_map<std::string, int> index;
    std::string strings;
    const auto stringIndex = [&](const std::string& text) {
        // The argument is taken before the insertion, so a new text gets the number of texts so
        // far: 0 for the first, 1 for the second. That is its position in the strings array,
        // because it is appended right away.
        auto [found, added] = index.try_emplace(text, static_cast<int>(index.size()));
        if (added) {
            // The new text is already counted here, so a size of 1 marks the first one, which
            // takes no comma before it.
            strings += index.size() == 1 ? "" : ",";
            AppendJsonText(strings, text);
        }
        return std::to_string(found->second);
    };
    std::string rows;
    std::string_view previous;
    for (int row = 0; row < table.RowCount(); ++row) {
        const RowRecord& record = table.Record(row);
        const std::string& url = table.Cell(row, ResultColumn::Url);
        // For the first row previous is empty, so nothing is shared and the URL is written whole.
        const size_t shared = SharedAsciiFront(previous, url);
        previous = url;
        // The position of the row's class in ClassLabels(). The classes array below is written in
        // the same order, so the script can use this number as an index into it.
        const auto classIndex = std::distance(ClassLabels().begin(),
                                              std::find_if(ClassLabels().begin(), ClassLabels().end(),
                                                           [&](const ClassLabel& label) {
                                                               return label.verdictClass == record.verdict.verdictClass;
                                                           }));
        rows += row == 0 ? "[" : ",[";
        rows += std::to_string(classIndex) + "," + stringIndex(table.Cell(row, ResultColumn::Code)) + "," +
                std::to_string(shared) + ",";
        AppendJsonText(rows, std::string_view(url).substr(shared));
        rows += "," + stringIndex(DetailOfRow(table, row));
        // Each row has nine entries, with or without a place. The script tests the page entry for
        // -1 and then skips the three zeros, so the zero in the position of the link text is never
        // looked up as a string.
        if (record.places.empty()) {
            rows += ",-1,0,0,0]";
            continue;
        }
        const LinkPlace& first = record.places.front();
        // The last entry counts the places beyond the first: a link found in 4 places gives 3,
        // shown as "(+3 more)", and one found in a single place gives 0 and no note. The two
        // stringIndex calls may run in either order, as each text takes its number at the moment
        // it is appended.
        rows += "," + stringIndex(first.page) + "," + std::to_string(first.line) + "," + stringIndex(first.text) + "," +
                std::to_string(record.places.size() - 1) + "]";
    }
    std::string classes;
    // Each class is a pair: the name, which the script uses for the badge's CSS class and the
    // row's data-class, then the label shown to the reader.
    for (const ClassLabel& label : ClassLabels()) {
        classes += classes.empty() ? "[" : ",[";
        AppendJsonText(classes, label.name);
        classes += ",";
        AppendJsonText(classes, label.label);
        classes += "]";
    }
    return "{\"classes\":[" + classes + "],\"strings\":[" + strings + "],\"rows\":[" + rows + "]}";
}

// Every link, in a part of its own that the page's script fills from the rows' JSON when it is
// opened: a large site's tens of thousands of rows never stand between the reader and the
// problems. A small table is open from the start.
void AppendLinkTable(std::string& html, const ResultsTable& table, const VerdictCounts& counts)
{
    html += "<h2 id=\"all\">All links</h2>\n<details id=\"all-links\"";
    // At 1000 rows the part is open and the script fills it on load; at 1001 it waits for the
    // reader to open it.
    if (table.RowCount() <= kRowsOpenAtOnce)
        html += " open";
    html += "><summary>Every link with its verdict (" + GroupedCount(table.RowCount()) +
            ")</summary>\n<div class=\"controls\">"
            "<input type=\"search\" id=\"filter\" placeholder=\"Filter 筛选\" aria-label=\"Filter the links\">"
            "<select id=\"class-filter\" aria-label=\"Verdict\"><option value=\"\">every verdict</option>";
    // The option's value is the class name that the script compares with a row's data-class; the
    // empty value of the first option lets every class through. Classes without links are left out
    // of the choice.
    for (const ClassLabel& label : ClassLabels()) {
        const int count = counts.Of(label.verdictClass);
        if (count > 0)
            html += "<option value=\"" + std::string(label.name) + "\">" + std::string(label.label) + " (" +
                    GroupedCount(count) + ")</option>";
    }
    // The script finds the table, its body and the count of shown rows by these ids and elements.
    // The header cells must stay in the order in which build() adds the cells of a row, because
    // sorting takes the column from the header's position. data-type="number" makes a column sort
    // by value, so that 9 comes before 10.
    html += "</select><span id=\"shown\" class=\"muted\"></span></div>\n"
            "<table id=\"links\"><thead><tr><th data-type=\"number\">#</th><th>Verdict</th>"
            "<th data-type=\"number\">Code</th><th>URL</th><th>Detail</th><th>Found on</th></tr></thead>"
            "<tbody></tbody></table>\n</details>\n";
}

std::string ProblemPlaceHtml(const ResultsTable& table, const ProblemPlace& place)
{
    // A null place stands for a link that was given directly. Its row supplies the address, since
    // there is no page to name.
    if (place.place == nullptr)
        return "<li><span class=\"muted\">given directly, on no page:</span> " +
               AddressHtml(table.Cell(place.row, ResultColumn::Url)) + "</li>";
    return "<li>" + PlaceHtml(*place.place) + "</li>";
}

// The problems first: a list of them, each linked to its part, then each with its Detail and
// first places, the rest of its places a click away.
void AppendProblems(std::string& html, const ResultsTable& table, const Problems& problems, const ReportOptions& options)
{
    if (problems.list.empty()) {
        html += "<p>No broken links.</p>\n";
        return;
    }
    html += "<h2>Problems</h2>\n<ol class=\"problem-list\">";
    // The entries here and the sections below are numbered from the same positions in the list,
    // starting at 1, so the link to #problem-1 leads to the section of the first problem. The
    // target is only escaped, not made a link of its own, because it already stands inside one.
    for (size_t i = 0; i < problems.list.size(); ++i) {
        const Problem& problem = problems.list[i];
        html += "<li><a href=\"#problem-" + std::to_string(i + 1) + "\">" + MarkupEscaped(problem.target) +
                "</a> <span class=\"muted\">" +
                (problem.kind == ProblemKind::MissingAnchor ? "missing anchor" : "broken link") + ", " +
                PlacesAndPages(problem) + "</span></li>";
    }
    html += "</ol>\n";
    for (size_t i = 0; i < problems.list.size(); ++i) {
        const Problem& problem = problems.list[i];
        // A heading is written wherever the kind changes from one problem to the next. This relies
        // on the list being grouped by kind; if kinds were mixed, a heading would come up again,
        // each time with the full count of its kind.
        if (i == 0 || problems.list[i - 1].kind != problem.kind)
            html += "<h2>" + std::string(KindHeading(problem.kind)) + " (" +
                    GroupedCount(problems.CountOf(problem.kind)) + ")</h2>\n";
        html += "<section id=\"problem-" + std::to_string(i + 1) + "\"><h3>" + AddressHtml(problem.target) +
                "</h3><div>" + MarkupEscaped(DetailOfRow(table, problem.firstRow)) + " <span class=\"muted\">— " +
                PlacesAndPages(problem) + "</span></div><ul class=\"places\">";
        // The places before this position are shown at once and the others go into a closed
        // details element. With 12 places and 5 listed, the summary reads "7 more places" and the
        // second loop starts at index 5.
        const size_t listed = PlacesListed(problem, options);
        for (size_t at = 0; at < listed; ++at)
            html += ProblemPlaceHtml(table, problem.places[at]);
        html += "</ul>";
        if (listed < problem.places.size()) {
            html += "<details><summary>" + GroupedCount(static_cast<int>(problem.places.size() - listed)) +
                    " more places</summary><ul class=\"places\">";
            for (size_t at = listed; at < problem.places.size(); ++at)
                html += ProblemPlaceHtml(table, problem.places[at]);
            html += "</ul></details>";
        }
        html += "</section>\n";
    }
}

}  // namespace

std::string BuildHtmlReport(const ResultsTable& table, std::string_view nonce)
{
    return BuildHtmlReport(table, ReportOptions{}, nonce);
}

std::string BuildHtmlReport(const ResultsTable& table, const ReportOptions& options, std::string_view nonce)
{
    // A nonce with any other character, such as "abc-1", is replaced by a random one without
    // notice, just like an empty one. With a usable nonce from the caller, nothing random goes
    // into the page here.
    const std::string ownNonce = IsPlainNonce(nonce) ? std::string(nonce) : RandomNonce();
    const VerdictCounts counts = CountVerdicts(table);
    const Problems problems = FindProblems(table);
    // Written into both the title and the h1 as it stands, without escaping, so it has to remain
    // plain text with no markup characters.
    const std::string heading = "Link check: " + ProblemsHeadline(problems) + " (" + GroupedCount(table.RowCount()) +
                                (table.RowCount() == 1 ? " link)" : " links)");

    // The body is built before the head, because AppendSummary fills barStyle and the head's style
    // element needs it.
    std::string barStyle;
    std::string body;
    AppendSummary(body, table, counts, barStyle);
    AppendProblems(body, table, problems, options);
    AppendLinkTable(body, table, counts);

    // The policy starts from 'none', so images, fonts and requests are refused and only the style
    // and script elements with this nonce apply. The order in the body matters: the script runs as
    // soon as the parser reaches it and looks up its elements at once, so the table and the
    // template must come before it.
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'nonce-" +
                       ownNonce + "'; script-src 'nonce-" + ownNonce +
                       "'; base-uri 'none'; form-action 'none'\">\n"
                       "<meta name=\"referrer\" content=\"no-referrer\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<meta name=\"generator\" content=\"zarvel-check\">\n<title>" +
                       heading + "</title>\n<style nonce=\"" + ownNonce + "\">" + std::string(kStyle) + barStyle +
                       "</style>\n</head>\n<body>\n<h1>" + heading + "</h1>\n" + body +
                       "<template id=\"link-rows\">" + LinkRowsJson(table) + "</template>\n<script nonce=\"" +
                       ownNonce + "\">" + std::string(kScript) + "</script>\n</body>\n</html>\n";
    return html;
}

}  // namespace zarvel::report
