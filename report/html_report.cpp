#include "report/html_report.h"

#include <random>

#include "platform/text.h"
#include "report/markup_text.h"
#include "report/report_rows.h"

namespace zarvel::report {

namespace {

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
.places{margin:.2em 0 .8em 1.2em;padding:0}.muted{color:#666}
)css";

constexpr std::string_view kScript = R"js(
(function () {
  'use strict';
  var table = document.getElementById('links');
  var body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows);
  var texts = null;
  var filter = document.getElementById('filter');
  var classFilter = document.getElementById('class-filter');
  var shown = document.getElementById('shown');
  function cellKey(row, column, numeric) {
    var text = row.cells[column].getAttribute('data-sort');
    if (text === null) text = row.cells[column].textContent;
    if (!numeric) return text.toLowerCase();
    var value = parseFloat(text);
    return isNaN(value) ? -Infinity : value;
  }
  function sortBy(header) {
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
  applyFilter();
})();
)js";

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
    if (!IsWebAddress(url))
        return "<span>" + MarkupEscaped(url) + "</span>";
    const std::string escaped = MarkupEscaped(url);
    return "<a href=\"" + escaped + "\" rel=\"noopener noreferrer\">" + escaped + "</a>";
}

std::string Percent(int part, int whole)
{
    if (whole <= 0)
        return "0";
    // Tenths of a percent, written without the locale's help.
    const long long tenths = (static_cast<long long>(part) * 1000 + whole / 2) / whole;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string PlaceHtml(const LinkPlace& place)
{
    std::string html = AddressHtml(place.page);
    if (place.line > 0)
        html += " <span class=\"muted\">line " + std::to_string(place.line) + "</span>";
    if (!place.text.empty())
        html += " — “" + MarkupEscaped(place.text) + "”";
    return html;
}

void AppendSummary(std::string& html, const ResultsTable& table, const VerdictCounts& counts, std::string& barStyle)
{
    const int total = table.RowCount();
    html += "<div class=\"bar\" role=\"img\" aria-label=\"links by verdict\">";
    int segment = 0;
    for (const ClassLabel& label : ClassLabels()) {
        const int count = counts.Of(label.verdictClass);
        if (count == 0)
            continue;
        const std::string name = "seg" + std::to_string(segment++);
        barStyle += ".bar ." + name + "{width:" + Percent(count, total) + "%}\n";
        html += "<span class=\"" + name + " " + std::string(label.name) + "\" title=\"" + std::string(label.label) +
                ": " + GroupedCount(count) + "\"></span>";
    }
    html += "</div>\n<table class=\"summary\"><thead><tr><th>Verdict</th><th>Links</th><th>Share</th></tr></thead><tbody>\n";
    for (const ClassLabel& label : ClassLabels()) {
        const int count = counts.Of(label.verdictClass);
        if (count == 0 && label.verdictClass == VerdictClass::None)
            continue;
        html += "<tr><td><span class=\"swatch " + std::string(label.name) + "\"></span>" + std::string(label.label) +
                "</td><td class=\"count\">" + GroupedCount(count) + "</td><td class=\"count\">" +
                Percent(count, total) + " %</td></tr>\n";
    }
    html += "</tbody></table>\n";
}

void AppendLinkTable(std::string& html, const ResultsTable& table, const VerdictCounts& counts)
{
    html += "<h2>All links</h2>\n<div class=\"controls\">"
            "<input type=\"search\" id=\"filter\" placeholder=\"Filter 筛选\" aria-label=\"Filter the links\">"
            "<select id=\"class-filter\" aria-label=\"Verdict\"><option value=\"\">every verdict</option>";
    for (const ClassLabel& label : ClassLabels()) {
        const int count = counts.Of(label.verdictClass);
        if (count > 0)
            html += "<option value=\"" + std::string(label.name) + "\">" + std::string(label.label) + " (" +
                    GroupedCount(count) + ")</option>";
    }
    html += "</select><span id=\"shown\" class=\"muted\"></span></div>\n"
            "<table id=\"links\"><thead><tr><th data-type=\"number\">#</th><th>Verdict</th>"
            "<th data-type=\"number\">Code</th><th>URL</th><th>Detail</th><th>Found on</th></tr></thead><tbody>\n";
    for (int row = 0; row < table.RowCount(); ++row) {
        const RowRecord& record = table.Record(row);
        const ClassLabel& label = LabelOf(record.verdict.verdictClass);
        html += "<tr data-class=\"" + std::string(label.name) + "\"><td>" + std::to_string(row + 1) +
                "</td><td><span class=\"badge " + std::string(label.name) + "\">" + std::string(label.label) +
                "</span></td><td>" + MarkupEscaped(table.Cell(row, ResultColumn::Code)) + "</td><td class=\"url\">" +
                AddressHtml(table.Cell(row, ResultColumn::Url)) + "</td><td>" + MarkupEscaped(DetailOfRow(table, row)) +
                "</td><td class=\"found\"";
        if (record.places.empty()) {
            html += "></td></tr>\n";
            continue;
        }
        html += " data-sort=\"" + MarkupEscaped(record.places.front().page) + "\">" + PlaceHtml(record.places.front());
        if (record.places.size() > 1)
            html += " <span class=\"muted\">(+" + GroupedCount(static_cast<int>(record.places.size() - 1)) +
                    " more)</span>";
        html += "</td></tr>\n";
    }
    html += "</tbody></table>\n";
}

void AppendBrokenLinks(std::string& html, const ResultsTable& table, int broken)
{
    if (broken == 0)
        return;
    html += "<h2>Broken links and the pages linking to them</h2>\n";
    for (int row = 0; row < table.RowCount(); ++row) {
        const RowRecord& record = table.Record(row);
        if (record.verdict.verdictClass != VerdictClass::Broken)
            continue;
        html += "<section><h3>" + AddressHtml(table.Cell(row, ResultColumn::Url)) + "</h3><div>" +
                MarkupEscaped(DetailOfRow(table, row)) + "</div>";
        if (record.places.empty()) {
            html += "<div class=\"muted\">given directly, on no page</div></section>\n";
            continue;
        }
        html += "<ul class=\"places\">";
        for (const LinkPlace& place : record.places)
            html += "<li>" + PlaceHtml(place) + "</li>";
        html += "</ul></section>\n";
    }
}

}  // namespace

std::string BuildHtmlReport(const ResultsTable& table, std::string_view nonce)
{
    const std::string ownNonce = IsPlainNonce(nonce) ? std::string(nonce) : RandomNonce();
    const VerdictCounts counts = CountVerdicts(table);
    const int broken = counts.Of(VerdictClass::Broken);
    const std::string heading = "Link check: " + GroupedCount(broken) + " broken of " +
                                GroupedCount(table.RowCount()) + (table.RowCount() == 1 ? " link" : " links");

    std::string barStyle;
    std::string body;
    AppendSummary(body, table, counts, barStyle);
    AppendLinkTable(body, table, counts);
    AppendBrokenLinks(body, table, broken);

    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'nonce-" +
                       ownNonce + "'; script-src 'nonce-" + ownNonce +
                       "'; base-uri 'none'; form-action 'none'\">\n"
                       "<meta name=\"referrer\" content=\"no-referrer\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<meta name=\"generator\" content=\"zarvel-check\">\n<title>" +
                       heading + "</title>\n<style nonce=\"" + ownNonce + "\">" + std::string(kStyle) + barStyle +
                       "</style>\n</head>\n<body>\n<h1>" + heading + "</h1>\n" + body + "<script nonce=\"" +
                       ownNonce + "\">" + std::string(kScript) + "</script>\n</body>\n</html>\n";
    return html;
}

}  // namespace zarvel::report
