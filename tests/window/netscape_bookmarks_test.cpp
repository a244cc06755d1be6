// Netscape bookmark files: reading the files browsers export, writing files they import, the
// rows an export takes, and the round trip table -> file -> table.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "platform/text.h"
#include "sources/bookmark_export.h"
#include "sources/import_document.h"
#include "sources/import_worker.h"
#include "sources/netscape_bookmarks.h"
#include "support/fake_link_probe.h"
#include "support/fake_main_window.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::ScopedTempDir;

using Triples = std::vector<std::vector<std::string>>;  // title, url, folder path

Triples TriplesOf(const std::vector<BookmarkEntry>& entries)
{
    Triples triples;
    for (const BookmarkEntry& entry : entries) {
        EXPECT_TRUE(IsValidUtf8(entry.title) && IsValidUtf8(entry.url) && IsValidUtf8(entry.source));
        triples.push_back({entry.title, entry.url, entry.source});
    }
    return triples;
}

// The shape Chromium exports.
const char* const kChromiumExport = R"HTML(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file.
     It will be read and overwritten.
     DO NOT EDIT! -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks</H1>
<DL><p>
    <DT><H3 ADD_DATE="1700000000" LAST_MODIFIED="1700000001" PERSONAL_TOOLBAR_FOLDER="true">Bookmarks bar</H3>
    <DL><p>
        <DT><A HREF="https://example.com/" ADD_DATE="1700000002" ICON="data:image/png;base64,iVBO">Example 中文</A>
        <DT><H3 ADD_DATE="1700000003">News</H3>
        <DL><p>
            <DT><A HREF="http://news.example/daily?a=1&amp;b=2" ADD_DATE="1700000004">Daily &quot;quoted&quot; &amp; &lt;b&gt;</A>
        </DL><p>
        <DT><A HREF="javascript:alert(1)">Script</A>
    </DL><p>
    <DT><A HREF="ftp://files.example/">Files</A>
</DL><p>
)HTML";

// The shape Firefox exports: a separator, a description, the toolbar folder inside the menu.
const char* const kFirefoxExport = R"HTML(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file. -->
<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">
<meta http-equiv="Content-Security-Policy"
      content="default-src 'self'; script-src 'none'; img-src data: *; object-src 'none'"></meta>
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>

<DL><p>
    <DT><A HREF="https://www.mozilla.org/" ADD_DATE="1" LAST_MODIFIED="2">Mozilla</A>
    <HR>
    <DT><H3 ADD_DATE="1" LAST_MODIFIED="2" PERSONAL_TOOLBAR_FOLDER="true">Bookmarks Toolbar</H3>
    <DL><p>
        <DT><A HREF="http://toolbar.example/" ADD_DATE="1" TAGS="a,b">Toolbar &#20013;&#x6587;</A>
        <DD>A description that is not a title
    </DL><p>
</DL>
)HTML";

TEST(NetscapeBookmarks, ReadsWhatBrowsersExport)
{
    EXPECT_EQ(TriplesOf(ReadNetscapeBookmarks(kChromiumExport)),
              (Triples{{"Example 中文", "https://example.com/", "Bookmarks bar"},
                       {"Daily \"quoted\" & <b>", "http://news.example/daily?a=1&b=2", "Bookmarks bar/News"},
                       {"Script", "javascript:alert(1)", "Bookmarks bar"},
                       {"Files", "ftp://files.example/", ""}}));
    EXPECT_EQ(TriplesOf(ReadNetscapeBookmarks(kFirefoxExport)),
              (Triples{{"Mozilla", "https://www.mozilla.org/", ""},
                       {"Toolbar 中文", "http://toolbar.example/", "Bookmarks Toolbar"}}));
}

TEST(NetscapeBookmarks, DamagedMarkupGivesWhatCanBeRead)
{
    struct Case {
        const char* name;
        std::string document;
        Triples expected;
    };
    const Case cases[] = {
        {"unquoted and single-quoted values, > inside quotes",
         "<DL><DT><A HREF=http://a/ X='1>2'>A</A><DT><a href='http://b/'>B</a></DL>",
         {{"A", "http://a/", ""}, {"B", "http://b/", ""}}},
        {"more </DL> than <DL>", "</DL></DL><DL><DT><H3>F</H3><DL><DT><A HREF=\"http://a/\">A</A></DL></DL></DL>"
                                  "<DT><A HREF=\"http://b/\">B</A>",
         {{"A", "http://a/", "F"}, {"B", "http://b/", ""}}},
        {"lists never closed", "<DL><DT><H3>F</H3><DL><DT><H3>G</H3><DL><DT><A HREF=\"http://a/\">A",
         {{"A", "http://a/", "F/G"}}},
        {"a heading without a list of its own names nothing",
         "<DL><DT><H3>Lost</H3><DT><A HREF=\"http://a/\">A</A></DL>", {{"A", "http://a/", ""}}},
        {"a link in a comment is none", "<!-- <A HREF=\"http://hidden/\">x</A> --><A HREF=\"http://a/\">A</A>",
         {{"A", "http://a/", ""}}},
        {"an anchor without HREF is skipped", "<A NAME=\"x\">x</A><A HREF=\"\">empty</A>", {{"empty", "", ""}}},
        {"text in GB18030", "<A HREF=\"http://a/\">\xD6\xD0\xCE\xC4</A>", {{"中文", "http://a/", ""}}},
        {"references past Unicode and cut ones",
         "<A HREF=\"http://a/\">&#9999999; &#xD800; &#0; &amp &unknown; &#x;</A>",
         {{"\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD &amp &unknown; &#x;", "http://a/", ""}}},
        {"cut inside a quoted value", "<DL><DT><A HREF=\"http://a/", {{"", "http://a/", ""}}},
        {"a lone <", "a < b <A HREF=\"http://a/\">A</A>", {{"A", "http://a/", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TriplesOf(ReadNetscapeBookmarks(c.document)), c.expected);
    }

    // Nesting far deeper than any collection: the path stops growing, the reader does not.
    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += "<DT><H3>f</H3><DL>";
    deep += "<A HREF=\"http://deep/\">deep</A>";
    const auto entries = ReadNetscapeBookmarks(deep);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::count(entries[0].source.begin(), entries[0].source.end(), '/'), 99);
}

TEST(NetscapeBookmarks, TheDoctypeMarksTheFormat)
{
    const std::pair<std::string, bool> cases[] = {
        {"<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL>", true},
        {"\xEF\xBB\xBF  \r\n<!doctype netscape-bookmark-file-1>", true},
        {"<!DOCTYPE html>\n<!DOCTYPE NETSCAPE-Bookmark-file-1>", false},
        {"<html><a href=\"http://a/\">a</a>", false},
        {"<!DOCTYPE NETSCAPE-Bookmark-file", false},
        {"", false},
    };
    for (const auto& [document, expected] : cases) {
        SCOPED_TRACE(document);
        EXPECT_EQ(IsNetscapeBookmarkFile(document), expected);
    }
}

const std::vector<BookmarkEntry> kAwkwardEntries = {
    {"Top", "http://top.example/", "", ""},
    {"Quotes \" & <tags> 'single'", "http://a.example/?q=\"x\"&y=<1>", "Brave/Bookmarks bar/News", ""},
    {"", "https://untitled.example/", "Brave/Bookmarks bar", ""},
    {"Line\nbreak\r", "http://b.example/", "firefox", ""},
    {"中文 😀", "http://中文.example/路径", "文件夹/子 &amp; 夹", ""},
    {"Second in News", "http://c.example/", "Brave/Bookmarks bar/News", ""},
};

TEST(NetscapeBookmarks, WhatIsWrittenReadsBackTheSame)
{
    const std::string file = WriteNetscapeBookmarks(kAwkwardEntries);
    EXPECT_TRUE(IsNetscapeBookmarkFile(file));
    // Folders group their bookmarks in the order each folder first appears.
    EXPECT_EQ(TriplesOf(ReadNetscapeBookmarks(file)),
              (Triples{{"Top", "http://top.example/", ""},
                       {"Quotes \" & <tags> 'single'", "http://a.example/?q=\"x\"&y=<1>", "Brave/Bookmarks bar/News"},
                       {"Second in News", "http://c.example/", "Brave/Bookmarks bar/News"},
                       {"", "https://untitled.example/", "Brave/Bookmarks bar"},
                       {"Line\nbreak\r", "http://b.example/", "firefox"},
                       {"中文 😀", "http://中文.example/路径", "文件夹/子 &amp; 夹"}}));
    // Line-based importers (Chromium's) need each bookmark and folder on a line of its own.
    size_t lines = 0;
    for (const char c : file)
        lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, 7u + 2u + 3u * 6u + 6u);  // header, the top list, six folders, six bookmarks
    EXPECT_TRUE(WriteNetscapeBookmarks({}).ends_with("<DL><p>\n</DL><p>\n"));
}

// Python's own HTML parser walks the file: every tag it reports must be known, <DL> and </DL>
// must balance, each <A> must carry HREF, and the texts must come back unchanged.
const char* const kPythonChecker = R"PY(
import sys
from html.parser import HTMLParser

class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.depth = 0
        self.links = []
        self.text = None
    def handle_starttag(self, tag, attrs):
        assert tag in ("dl", "p", "dt", "h3", "a", "meta", "title", "h1"), tag
        if tag == "dl":
            self.depth += 1
        if tag == "a":
            self.links.append(dict(attrs)["href"])
            self.text = ""
    def handle_endtag(self, tag):
        if tag == "dl":
            self.depth -= 1
            assert self.depth >= 0
        if tag == "a":
            self.links[-1] += " " + self.text
            self.text = None
    def handle_data(self, data):
        if self.text is not None:
            self.text += data

checker = Checker()
checker.feed(open(sys.argv[1], encoding="utf-8").read())
checker.close()
assert checker.depth == 0, checker.depth
for link in checker.links:
    print(link)
)PY";

TEST(NetscapeBookmarks, PythonsHtmlParserReadsTheFileAsWellFormed)
{
    ScopedTempDir folder;
    const auto file = folder.WriteFile("bookmarks.html", WriteNetscapeBookmarks(kAwkwardEntries));
    const auto checker = folder.WriteFile("check.py", kPythonChecker);
    const testing::ProgramResult run = testing::RunProgram({"python3", checker.string(), file.string()});
    ASSERT_EQ(run.exitStatus, 0) << "python3 is needed (scripts/deps)\n" << run.errors;
    EXPECT_EQ(run.output, "http://top.example/ Top\n"
                     "http://a.example/?q=\"x\"&y=<1> Quotes \" & <tags> 'single'\n"
                     "http://c.example/ Second in News\n"
                     "https://untitled.example/ \n"
                     "http://b.example/ Line\nbreak\r\n"
                     "http://中文.example/路径 中文 😀\n");
}

// A table whose rows cover every kind of result.
void FillTable(ResultsTable& table)
{
    const std::vector<std::vector<std::string>> rows = {
        // url, code, redirection, title, referer
        {"http://ok.example/", "200", "", "Ok", "Chrome"},
        {"http://moved.example/", "301", "https://moved.example/new", "Moved", "Brave/Bookmarks bar"},
        {"http://gone.example/", "404", "", "Gone", ""},
        {"http://dead.example/", "-1", "", "Dead", ""},
        {"http://unchecked.example/", "", "", "", ""},
        {"http://created.example/", "204", "", "No content", "Brave/Bookmarks bar/News"},
        {"http://moved-nowhere.example/", "302", "", "Nowhere", ""},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        RowCells cells;
        cells[ColumnIndex(ResultColumn::Id)] = std::to_string(i + 1);
        cells[ColumnIndex(ResultColumn::Url)] = rows[i][0];
        cells[ColumnIndex(ResultColumn::Code)] = rows[i][1];
        cells[ColumnIndex(ResultColumn::Redirection)] = rows[i][2];
        cells[ColumnIndex(ResultColumn::Title)] = rows[i][3];
        cells[ColumnIndex(ResultColumn::Referer)] = rows[i][4];
        table.AppendRow(std::move(cells));
    }
}

std::vector<std::string> UrlsOf(const std::vector<BookmarkEntry>& entries)
{
    std::vector<std::string> urls;
    for (const BookmarkEntry& entry : entries)
        urls.push_back(entry.url);
    return urls;
}

TEST(BookmarkExport, ChoosesTheRows)
{
    ResultsTable table;
    FillTable(table);
    struct Case {
        const char* name;
        ExportRows rows;
        RedirectTargets redirects;
        std::vector<int> onlyRows;  // empty for every row
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        {"all rows", ExportRows::All, RedirectTargets::Keep, {},
         {"http://ok.example/", "http://moved.example/", "http://gone.example/", "http://dead.example/",
          "http://unchecked.example/", "http://created.example/", "http://moved-nowhere.example/"}},
        {"OK rows", ExportRows::OkOnly, RedirectTargets::Keep, {}, {"http://ok.example/", "http://created.example/"}},
        {"OK rows with redirect targets", ExportRows::OkOnly, RedirectTargets::Use, {},
         {"http://ok.example/", "https://moved.example/new", "http://created.example/"}},
        {"given rows with redirect targets", ExportRows::All, RedirectTargets::Use, {1, 2},
         {"https://moved.example/new", "http://gone.example/"}},
        {"the rows a filter shows, in its order, rows out of range ignored", ExportRows::OkOnly,
         RedirectTargets::Keep, {5, -1, 2, 0, 99}, {"http://created.example/", "http://ok.example/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookmarkExportChoice choice;
        choice.rows = c.rows;
        choice.redirects = c.redirects;
        if (!c.onlyRows.empty())
            choice.onlyRows = c.onlyRows;
        EXPECT_EQ(UrlsOf(RowsForBookmarkExport(table, choice)), c.urls);
    }
}

// The window's command writes the file; the HTML-file import reads it back into the same rows.
TEST(BookmarkExport, AnExportedFileReimportsWithTheSameRows)
{
    testing::FakeMainWindow view;
    CZarvelDlg dlg(view, std::make_unique<testing::FakeLinkProbe>(), std::nullopt);
    FillTable(dlg.Table());
    ScopedTempDir folder;
    const std::string path = (folder.Path() / "exported.html").string();

    view.SetSaveFileChoice(path);
    dlg.OnCommand(command::kExportBookmarksAll);
    ASSERT_TRUE(view.LastSaveRequest());
    EXPECT_EQ(view.LastSaveRequest()->defaultExtension, "html");

    const auto entries = ReadLinksFromHtmlFile(path);
    ASSERT_TRUE(entries);
    ResultsTable& table = dlg.Table();
    ASSERT_EQ(entries->size(), static_cast<size_t>(table.RowCount()));
    // Rows of one folder come together; this table's rows are grouped already but one.
    std::vector<std::vector<std::string>> exported;
    for (int row = 0; row < table.RowCount(); ++row)
        exported.push_back({table.Cell(row, ResultColumn::Title), table.Cell(row, ResultColumn::Url),
                            table.Cell(row, ResultColumn::Referer)});
    Triples reimported = TriplesOf(*entries);
    std::sort(exported.begin(), exported.end());
    std::sort(reimported.begin(), reimported.end());
    EXPECT_EQ(reimported, exported);

    view.SetSaveFileChoice(path);
    dlg.OnCommand(command::kExportBookmarksOkRedirected);
    EXPECT_EQ(UrlsOf(*ReadLinksFromHtmlFile(path)),
              (std::vector<std::string>{"http://ok.example/", "https://moved.example/new", "http://created.example/"}));

    // A file that cannot be written is said in the status line.
    view.SetSaveFileChoice((folder.Path() / "no-such-folder" / "x.html").string());
    dlg.OnCommand(command::kExportBookmarksOk);
    EXPECT_NE(view.StatusText().find("Failed"), std::string::npos);
}

// The import worker hands a bookmark file's links over with their titles and folders.
class CollectingOwner : public ImportOwner {
public:
    std::vector<BookmarkEntry> entries;
    bool checkStarted = false;
    bool CallOnWindowThread(const std::function<void()>& work) override
    {
        work();
        return true;
    }
    void SetStatusText(const std::string&) override {}
    void EnableCommandControls(bool) override {}
    void ImportFinished() override {}
    void StartCheckAfterImport() override { checkStarted = true; }
    void OnAddLink(const BookmarkEntry* entry) override { entries.push_back(*entry); }
};

TEST(NetscapeBookmarks, TheHtmlFileImportReadsABookmarkFileWithTitlesAndFolders)
{
    ScopedTempDir folder;
    CollectingOwner owner;
    RunLinkImport(owner, ImportMode::File, folder.WriteFile("b.html", kChromiumExport).string(), nullptr);
    EXPECT_EQ(TriplesOf(owner.entries), TriplesOf(ReadNetscapeBookmarks(kChromiumExport)));
    EXPECT_TRUE(owner.checkStarted);

    // Other HTML keeps the href/src import, titles and folders empty.
    CollectingOwner plain;
    RunLinkImport(plain, ImportMode::File,
                  folder.WriteFile("p.html", "<DL><DT><A HREF=\"http://a/\">A</A></DL>").string(), nullptr);
    EXPECT_EQ(TriplesOf(plain.entries), (Triples{{"", "http://a/", ""}}));
}

}  // namespace
}  // namespace zarvel
