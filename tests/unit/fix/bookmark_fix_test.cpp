// Fixing bookmarks where the browsers keep them: which bookmarks a fix touches, Chromium's
// Bookmarks file and Firefox's places.sqlite changed as the browsers change them, and the
// safety around it (a running browser, a store changed since the check, backups and undo).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fix/bookmark_fix_plan.h"
#include "fix/bookmark_fixer.h"
#include "fix/chromium_bookmarks_file.h"
#include "fix/firefox_places_store.h"
#include "fix/profile_in_use.h"
#include "fix/store_backups.h"
#include "support/bookmark_fixtures.h"
#include "support/file_size_limit.h"
#include "support/firefox_places_fixture.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Fixed so that everything derived from the clock, such as folder stamps, backup names and the
// "worked recently" rule, can be compared exactly. It counts in seconds: the cases below subtract
// 3600 for an hour and 86400 for a day.
constexpr CheckTime kNow = 1'800'000'000;
const std::filesystem::path kFixtures = std::filesystem::path(ZARVEL_FIXTURES_DIR) / "chromium";

// Builds the verdict that the planner sees for one URL. The default code of -1 stands for a link
// that gave no HTTP status. A Broken verdict gets Confirmed proof here, since without proof the
// planner keeps a bookmark where it is, and most cases below are about something else.
LinkFacts Facts(VerdictClass verdictClass, int code = -1, std::string redirect = {},
                std::optional<CheckTime> lastOk = std::nullopt)
{
    LinkFacts facts;
    facts.row = 0;
    facts.verdictClass = verdictClass;
    facts.code = code;
    facts.redirect = std::move(redirect);
    facts.lastOk = lastOk;
    // A broken link here is a dead page a second request confirmed, unless a case says otherwise.
    if (verdictClass == VerdictClass::Broken)
        facts.proof = GoneProof::Confirmed;
    return facts;
}

// Undoes the proof that Facts hands to a Broken verdict, so a case can say exactly how much is
// known about a dead link. With the default GoneProof::None the link is broken and nothing backs
// up that the page is gone.
LinkFacts Unproven(int code, GoneProof proof = GoneProof::None)
{
    LinkFacts facts = Facts(VerdictClass::Broken, code);
    facts.proof = proof;
    return facts;
}

// Runs the planner with a map in place of stored check results. A URL that is not in the map
// yields nullopt, meaning the link has no verdict, which is different from a verdict of None. The
// lookup matches the URL text exactly, so a key has to be spelled as the bookmark is. It holds the
// map by reference, which is enough for the temporaries that callers pass, as those live until the
// call has returned.
FixPlan Plan(const std::vector<StoreBookmark>& bookmarks, const std::map<std::string, LinkFacts>& facts,
             unsigned actions, bool networkDown = false, bool archived = false)
{
    FixPlanInput input;
    input.actions = actions;
    input.networkSeemedDown = networkDown;
    input.now = kNow;
    input.useArchivedCopies = archived;
    return PlanBookmarkFixes(bookmarks, input, [&facts](const std::string& url) -> std::optional<LinkFacts> {
        const auto found = facts.find(url);
        return found == facts.end() ? std::nullopt : std::optional<LinkFacts>(found->second);
    });
}

// ---- which bookmarks a fix touches ----

TEST(BookmarkFixPlan, OnlyLinksBrokenNowAndNotWorkingRecentlyAreMovedOrDeleted)
{
    struct Case {
        const char* name;
        LinkFacts facts;
        bool touched;
    };
    // The two cases with a last success bracket the grace period: a link that worked 172800
    // seconds ago may be touched, one that worked 3600 seconds ago may not. The exact limit is
    // left open. The other verdict classes must leave the bookmark alone whatever code came with
    // them.
    const Case cases[] = {
        {"broken", Facts(VerdictClass::Broken, 404), true},
        {"broken, worked 2 days ago", Facts(VerdictClass::Broken, 404, {}, kNow - 2 * 86400), true},
        {"broken, worked an hour ago", Facts(VerdictClass::Broken, 404, {}, kNow - 3600), false},
        {"blocked", Facts(VerdictClass::Blocked, 403), false},
        {"transient", Facts(VerdictClass::Transient, 503), false},
        {"unknown", Facts(VerdictClass::Unknown, 999), false},
        {"unchecked", Facts(VerdictClass::None), false},
        {"ok", Facts(VerdictClass::Ok, 200), false},
    };
    for (const Case& c : cases) {
        const std::vector<StoreBookmark> bookmarks{{"7", "http://a.example/", "A", "Bookmarks bar/News"}};
        // Moving and deleting are planned separately because both have to obey the same rule; a
        // check made in just one of the two branches would show up here.
        for (const unsigned action : {unsigned(kFixMoveBroken), unsigned(kFixDeleteBroken)}) {
            const FixPlan plan = Plan(bookmarks, {{"http://a.example/", c.facts}}, action);
            // The case name is printed on failure, and EXPECT lets the loop go on, so one run
            // reports each case that went wrong.
            EXPECT_EQ(plan.changes.size(), c.touched ? 1u : 0u) << c.name;
        }
    }
    const std::vector<StoreBookmark> bookmarks{{"7", "http://a.example/", "A", "Bookmarks bar/News"}};
    const FixPlan moved = Plan(bookmarks, {{"http://a.example/", Facts(VerdictClass::Broken, 404)}}, kFixMoveBroken);
    ASSERT_EQ(moved.changes.size(), 1u);
    EXPECT_EQ(moved.changes[0].kind, FixChangeKind::Move);
    // The old path becomes a single folder name, with " › " in place of the slash. The move
    // therefore creates one folder per origin under the broken-links folder, not a copy of the
    // whole tree.
    EXPECT_EQ(moved.changes[0].targetFolder, "Bookmarks bar › News");
    // A bookmark already in the broken-links folder stays where it is.
    const std::vector<StoreBookmark> inside{
        {"8", "http://a.example/", "A", "Other bookmarks/Broken links 失效链接/Bookmarks bar › News"}};
    // Without this exception a second fix would move the bookmark again, into a folder named after
    // the broken-links folder itself.
    EXPECT_TRUE(Plan(inside, {{"http://a.example/", Facts(VerdictClass::Broken, 404)}}, kFixMoveBroken).changes.empty());
}

TEST(BookmarkFixPlan, OnlyProofThatAPageIsGoneMovesOrDeletesIt)
{
    struct Case {
        const char* name;
        LinkFacts facts;
        const char* kept;  // the plan's reason, or null when the bookmark is changed
    };
    // The reason follows from the code and the proof together. With no proof, -1 reads as no
    // answer from the server, while a real status such as 500, or even a 404 read from a session,
    // reads as no proof. A 404 seen once has its own reason because a second request could still
    // settle it. Connection refused and a TLS failure reach the planner as the same facts, so they
    // must get the same reason.
    const Case cases[] = {
        {"404 confirmed", Unproven(404, GoneProof::Confirmed), nullptr},
        {"domain not registered", Unproven(-1, GoneProof::Authoritative), nullptr},
        {"404 asked once", Unproven(404, GoneProof::Unconfirmed), "kept: not confirmed by a second request"},
        {"connection refused", Unproven(-1), "kept: no answer from the server"},
        {"TLS failure", Unproven(-1), "kept: no answer from the server"},
        {"500", Unproven(500), "kept: no proof that the page is gone"},
        {"read from a session", Unproven(404), "kept: no proof that the page is gone"},
    };
    // The two working links keep an unanswered one in the minority, 1 of 3. On its own it would be
    // the whole set, and a store where most links got no answer has its fix refused outright, as
    // the next test shows; then there would be no kept entry to look at.
    const std::vector<StoreBookmark> bookmarks{{"7", "http://a.example/", "A", "Bookmarks bar"},
                                               {"8", "http://ok.example/", "B", "Bookmarks bar"},
                                               {"9", "http://ok.example/two", "C", "Bookmarks bar"}};
    for (const Case& c : cases) {
        for (const unsigned action : {unsigned(kFixMoveBroken), unsigned(kFixDeleteBroken)}) {
            const FixPlan plan = Plan(bookmarks,
                                      {{"http://a.example/", c.facts},
                                       {"http://ok.example/", Facts(VerdictClass::Ok, 200)},
                                       {"http://ok.example/two", Facts(VerdictClass::Ok, 200)}},
                                      action);
            EXPECT_EQ(plan.changes.size(), c.kept ? 0u : 1u) << c.name;
            // This has to be an ASSERT: the lines below index kept[0] and would read past the end
            // of an empty vector.
            ASSERT_EQ(plan.kept.size(), c.kept ? 1u : 0u) << c.name;
            if (c.kept) {
                EXPECT_EQ(plan.kept[0].reason, c.kept);
                // Plan lines are tab-separated, with the kept bookmark first here and the summary
                // last. The words about links kept without proof belong to the summary when there
                // are such links; a plan with none ends after the replaced count, as the dedupe
                // test expects.
                EXPECT_EQ(FixPlanLines(plan).front(), "keep\t1\thttp://a.example/\t" + std::string(c.kept));
                EXPECT_EQ(FixPlanLines(plan).back(), "0 moved, 0 deleted (0 duplicates), 0 replaced, 1 broken kept without proof");
            }
        }
    }
}

TEST(BookmarkFixPlan, MostLinksWithoutAnAnswerRefuseTheWholeFix)
{
    // A laptop offline with bookmarks by IP address: nothing answers, a registry's answer aside.
    const std::vector<StoreBookmark> bookmarks{{"1", "http://192.168.1.1/", "Router", "Bookmarks bar"},
                                               {"2", "http://10.0.0.5/nas", "NAS", "Bookmarks bar"},
                                               {"3", "http://gone.example/", "Gone", "Bookmarks bar"},
                                               {"4", "https://dup.example/", "A", "Bookmarks bar"},
                                               {"5", "https://dup.example/", "B", "Bookmarks bar"}};
    // The dup.example bookmarks have no facts yet, so among the links with a verdict two of three
    // got no answer. The Authoritative one is also -1, but its proof came from somewhere, so it
    // does not count as silence.
    std::map<std::string, LinkFacts> facts{{"http://192.168.1.1/", Unproven(-1)},
                                           {"http://10.0.0.5/nas", Unproven(-1)},
                                           {"http://gone.example/", Unproven(-1, GoneProof::Authoritative)}};
    // Dedupe needs no verdicts and could go ahead offline, yet it is refused along with the
    // deletions. A refusal covers the whole plan, so a caller is not left with half of the chosen
    // actions.
    const FixPlan refused = Plan(bookmarks, facts, kFixDeleteBroken | kFixDedupe);
    EXPECT_TRUE(refused.changes.empty());
    EXPECT_NE(refused.refusal.find("most links got no answer"), std::string::npos);
    // Two working links turn the balance: now one link of four, the router, got no answer. The
    // plan goes ahead, and the router is the single entry in kept, being broken without proof.
    facts["https://dup.example/"] = Facts(VerdictClass::Ok, 200);
    facts["http://10.0.0.5/nas"] = Facts(VerdictClass::Ok, 200);
    const FixPlan planned = Plan(bookmarks, facts, kFixDeleteBroken | kFixDedupe);
    EXPECT_TRUE(planned.refusal.empty());
    EXPECT_EQ(planned.deletions, 2);  // the unregistered domain and the second copy
    EXPECT_EQ(planned.kept.size(), 1u);
}

// Applies a plan to a Chromium file in memory and reads its bookmarks back.
std::vector<StoreBookmark> Applied(std::string& text, const FixPlan& plan)
{
    // Replaces the caller's text with the changed text, so the result can be fed into another
    // round. The checks are EXPECT because gtest's ASSERT macros return void and cannot be used in
    // a function with a result. That is why a failed Apply falls back to the old text through
    // value_or, and the reload below still has something to read.
    ChromiumBookmarksFile file;
    std::string error;
    EXPECT_TRUE(file.Load(text, error)) << error;
    const std::optional<std::string> changed = file.Apply(plan, kNow, error);
    EXPECT_TRUE(changed) << error;
    text = changed.value_or(text);
    ChromiumBookmarksFile again;
    EXPECT_TRUE(again.Load(text, error)) << error;
    return again.Bookmarks();
}

TEST(BookmarkFixPlan, TheSameFixAgainOnTheSameVerdictsChangesNothing)
{
    std::string text = ReadFile(kFixtures / "bookmarks_with_folders.json");
    ChromiumBookmarksFile file;
    std::string error;
    ASSERT_TRUE(file.Load(text, error)) << error;
    const std::vector<StoreBookmark> original = file.Bookmarks();
    ASSERT_GE(original.size(), 2u);
    // Every other link of the store broken, the rest redirected.
    std::map<std::string, LinkFacts> facts;
    // The map is keyed by URL, so if two bookmarks share one, the later index decides the verdict
    // for both. The redirect targets get "moved" appended, which gives them addresses that have no
    // entry in the map; once applied, such a bookmark counts as unchecked in the second plan.
    for (size_t i = 0; i < original.size(); ++i)
        facts[original[i].url] = i % 2 == 0 ? Facts(VerdictClass::Broken, 404)
                                            : Facts(VerdictClass::Redirect, 301, original[i].url + "moved");
    // The combinations matter more than the single actions, because one action can create work for
    // another: a replaced URL may become a duplicate, and a moved bookmark still has a duplicate
    // elsewhere. Each set has to settle in one pass.
    const unsigned actionSets[] = {kFixMoveBroken | kFixDedupe, kFixMoveBroken | kFixDedupe | kFixApplyRedirects,
                                   kFixDeleteBroken | kFixDedupe, kFixApplyRedirects | kFixDedupe};
    for (const unsigned actions : actionSets) {
        // Each action set starts from the unchanged fixture. Applied overwrites its argument, and
        // without the copy the second set would run on a store that was already fixed.
        std::string store = text;
        FixPlan plan = Plan(original, facts, actions);
        ASSERT_FALSE(plan.changes.empty()) << actions;
        const std::vector<StoreBookmark> after = Applied(store, plan);
        // Planned from the bookmarks as reread, not from the first plan's view of them, so the
        // broken-links folder has to be recognised from the folder path alone.
        const FixPlan again = Plan(after, facts, actions);
        EXPECT_TRUE(again.changes.empty()) << actions << ": " << FixPlanLines(again).front();
    }
}

TEST(BookmarkFixPlan, AMovedBookmarkCountsAsTheCopyKeptSoItsDuplicatesGoAtOnce)
{
    const std::vector<StoreBookmark> bookmarks{{"1", "http://dead.example/", "one", "Bookmarks bar"},
                                               {"2", "http://dead.example/", "two", "Bookmarks bar/News"}};
    // If both copies were moved, the duplicate would be found only by the next fix, and one fix
    // would no longer be enough. The move comes first because the bookmark that stays is the first
    // in the browser's order.
    const FixPlan first = Plan(bookmarks, {{"http://dead.example/", Facts(VerdictClass::Broken, 404)}},
                               kFixMoveBroken | kFixDedupe);
    ASSERT_EQ(first.changes.size(), 2u);
    EXPECT_EQ(first.changes[0].kind, FixChangeKind::Move);
    EXPECT_EQ(first.changes[1].kind, FixChangeKind::Delete);
    EXPECT_EQ(first.changes[1].reason, "duplicate");
}

TEST(BookmarkFixPlan, RedirectsAreAppliedOnlyWhenPermanentOrAnHttpsUpgrade)
{
    struct Case {
        int code;
        const char* from;
        const char* to;
        bool replaced;
    };
    // Codes 301 and 308 may lead to another host or path. For a temporary code the target has to
    // be the same page with https in place of http: query and all must match, an explicit port 80
    // counts as the default, but another path or an added www makes it a different page. The last
    // case shows that a permanent code is not enough either, since a javascript: target is
    // refused.
    const Case cases[] = {
        {301, "http://a.example/old", "https://b.example/new", true},
        {308, "http://a.example/old", "http://a.example/new", true},
        {302, "http://a.example/old", "https://b.example/new", false},
        {307, "http://a.example/page?q=1", "https://a.example/page?q=1", true},
        {302, "http://a.example:80/page", "https://a.example/page", true},
        {302, "http://a.example/page", "https://a.example/other", false},
        {302, "http://a.example/page", "https://www.a.example/page", false},
        {301, "http://a.example/", "javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        const std::vector<StoreBookmark> bookmarks{{"3", c.from, "T", "Bookmarks bar"}};
        const FixPlan plan = Plan(bookmarks, {{c.from, Facts(VerdictClass::Redirect, c.code, c.to)}}, kFixApplyRedirects);
        ASSERT_EQ(plan.changes.size(), c.replaced ? 1u : 0u) << c.code << " " << c.from << " → " << c.to;
        if (c.replaced) {
            EXPECT_EQ(plan.changes[0].newUrl, c.to);
        }
    }
}

TEST(BookmarkFixPlan, DedupeKeepsTheFirstInTheBrowsersOrderAndNetworkDownRefusesEverything)
{
    // Bookmark 1 differs from 2 and 4 in the case of the host, which does not make it another
    // address, so all three are copies of one link. The dead link sits between them to show that
    // deletions for different reasons come out in bookmark order.
    const std::vector<StoreBookmark> bookmarks{
        {"1", "https://Example.com/", "first", "Bookmarks bar"},
        {"2", "https://example.com/", "second", "Bookmarks bar/News"},
        {"3", "http://dead.example/", "dead", "Other bookmarks"},
        {"4", "https://example.com/", "third", "Mobile bookmarks"},
    };
    const std::map<std::string, LinkFacts> facts{{"http://dead.example/", Facts(VerdictClass::Broken, 404)}};
    const FixPlan plan = Plan(bookmarks, facts, kFixDedupe | kFixDeleteBroken);
    std::vector<std::string> deleted;
    for (const FixChange& change : plan.changes) {
        EXPECT_EQ(change.kind, FixChangeKind::Delete);
        deleted.push_back(change.bookmarkId);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"2", "3", "4"}));
    // The dead link is a deletion but no duplicate, hence 2 of the 3 deletions here, and the same
    // split in the summary line.
    EXPECT_EQ(plan.duplicates, 2);
    EXPECT_EQ(FixPlanLines(plan).back(), "0 moved, 3 deleted (2 duplicates), 0 replaced");

    // The bookmarks and verdicts are unchanged, just the network flag differs, so the refusal
    // comes from the flag. It stops dedupe as well as the verdict-based deletions.
    const FixPlan down = Plan(bookmarks, facts, kFixDedupe | kFixDeleteBroken, true);
    EXPECT_TRUE(down.changes.empty());
    EXPECT_FALSE(down.refusal.empty());
}

TEST(BookmarkFixPlan, AnArchivedCopyReplacesABrokenLinkOnlyWhenChosen)
{
    const std::vector<StoreBookmark> bookmarks{{"5", "http://gone.example/", "Gone", "Bookmarks bar"}};
    LinkFacts facts = Facts(VerdictClass::Broken, 404);
    facts.archived = ArchivedCopy{"https://web.archive.org/web/20200101000000/http://gone.example/", "20200101000000"};
    // Both actions could claim this link, and it must not be changed twice. With archived copies
    // chosen the replacement wins and the bookmark stays in its folder, so the size check of 1 is
    // as important as the kind.
    const FixPlan chosen = Plan(bookmarks, {{"http://gone.example/", facts}}, kFixApplyRedirects | kFixMoveBroken, false, true);
    ASSERT_EQ(chosen.changes.size(), 1u);
    EXPECT_EQ(chosen.changes[0].kind, FixChangeKind::Replace);
    EXPECT_EQ(chosen.changes[0].newUrl, facts.archived->url);
    // The facts still carry the archived copy here. Leaving out the last argument is what makes
    // the planner ignore it and fall back to the move.
    const FixPlan notChosen = Plan(bookmarks, {{"http://gone.example/", facts}}, kFixApplyRedirects | kFixMoveBroken);
    ASSERT_EQ(notChosen.changes.size(), 1u);
    EXPECT_EQ(notChosen.changes[0].kind, FixChangeKind::Move);
}

TEST(BookmarkFixPlan, ActionNamesParse)
{
    EXPECT_EQ(ParseFixActions("move-broken,apply-redirects"), kFixMoveBroken | kFixApplyRedirects);
    EXPECT_EQ(ParseFixActions("dedupe"), unsigned(kFixDedupe));
    std::string unknown;
    // One bad name rejects the whole list, although delete-broken comes first and is valid:
    // running part of what was asked for could delete bookmarks under a command the user mistyped.
    // The second argument reports the name and may be left out, as in the other calls.
    EXPECT_FALSE(ParseFixActions("delete-broken,shred", &unknown));
    EXPECT_EQ(unknown, "shred");
    EXPECT_FALSE(ParseFixActions(""));
}

// ---- Chromium's Bookmarks file ----

std::string ChromiumFixture()
{
    return ReadFile(kFixtures / "bookmarks_with_folders.json");
}

// Every object of the parsed text, as its exact bytes, by id.
void CollectNodes(std::string_view text, const JsonValue& node, std::map<std::string, std::string>& out)
{
    // The positions in a node are offsets into the text it was parsed from, so text must be that
    // same string. A folder's bytes include its children, which means that a change deep down also
    // changes the bytes of each folder above it.
    if (const std::string id = node.StringMember("id"); !id.empty())
        out[id] = std::string(text.substr(node.sourceBegin(), node.sourceEnd() - node.sourceBegin()));
    for (const auto& [name, member] : node.members())
        CollectNodes(text, member, out);
    for (const JsonValue& element : node.elements())
        CollectNodes(text, element, out);
}

std::map<std::string, std::string> NodesById(const std::string& text)
{
    std::map<std::string, std::string> nodes;
    // Text that does not parse gives an empty map. Tests that look up an id with at() then fail
    // through its exception, where operator[] would quietly insert an empty string.
    const std::optional<JsonValue> document = ParseBookmarksJson(text);
    if (document)
        CollectNodes(text, *document, nodes);
    return nodes;
}

// A member of every object with an id: id → that member's text.
void CollectMember(const JsonValue& node, std::string_view name, std::map<std::string, std::string>& out)
{
    // The entry is made for each object with an id, whatever the named member holds. Looking up an
    // id therefore tells whether the object exists, which the test for the new folder ids relies
    // on.
    if (const std::string id = node.StringMember("id"); !id.empty())
        out[id] = node.StringMember(name);
    for (const auto& [memberName, member] : node.members())
        CollectMember(member, name, out);
    for (const JsonValue& element : node.elements())
        CollectMember(element, name, out);
}

std::map<std::string, std::string> MemberById(const std::string& text, std::string_view name)
{
    std::map<std::string, std::string> values;
    if (const std::optional<JsonValue> document = ParseBookmarksJson(text))
        CollectMember(*document, name, values);
    return values;
}

std::string StoredChecksum(const std::string& text)
{
    const std::optional<JsonValue> document = ParseBookmarksJson(text);
    return document ? document->StringMember("checksum") : std::string();
}

TEST(ChromiumBookmarksFile, ChecksumIsTheOneChromiumWrote)
{
    const std::string text = ChromiumFixture();
    const std::optional<JsonValue> document = ParseBookmarksJson(text);
    ASSERT_TRUE(document);
    // This anchors the later checksum checks. They compare a written checksum with the result of
    // this same function, which proves little unless the function is known to agree with a file
    // from the browser.
    EXPECT_EQ(ChromiumBookmarksChecksum(*document), StoredChecksum(text));
}

TEST(ChromiumBookmarksFile, MoveDeleteAndReplaceChangeOnlyThoseBookmarksAndTheirFolders)
{
    // An unknown key at the top, one in a bookmark, and sync's data, all to be kept as they are.
    std::string text = ChromiumFixture();
    // Replacing zero characters inserts before the match. The three leading spaces are part of the
    // search so that the top-level key is hit, and not a key of the same name nested deeper.
    text.replace(text.find("   \"roots\""), 0, "   \"future_key\": {\"a\":[1,2,{\"b\":null}]},\n");
    text.replace(text.rfind("   \"version\""), 0, "   \"sync_metadata\": \"CgQIARAB\",\n");
    ChromiumBookmarksFile file;
    std::string error;
    ASSERT_TRUE(file.Load(text, error)) << error;
    const std::vector<StoreBookmark> bookmarks = file.Bookmarks();
    ASSERT_EQ(bookmarks.size(), 7u);
    EXPECT_EQ(bookmarks[1].folderPath, "Bookmarks bar/News");

    // The ftp link has no status, yet it is moved, because Facts marks it as confirmed gone.
    // Bookmarks that are not listed have no verdict and may be touched by dedupe alone.
    const std::map<std::string, LinkFacts> facts{
        {"http://news.example/daily?a=1&b=2", Facts(VerdictClass::Broken, 404)},  // id 4, in News
        {"http://deep.example/", Facts(VerdictClass::Broken, 410)},                // id 6, in News/Deep
        {"http://emoji.example/", Facts(VerdictClass::Redirect, 301, "https://emoji.example/new")},  // id 7
        {"ftp://files.example/", Facts(VerdictClass::Broken, -1)},                 // id 10, in Other
    };
    FixPlan plan = Plan(bookmarks, facts, kFixMoveBroken | kFixApplyRedirects | kFixDedupe);
    // The file's "Again" (id 11) is a duplicate of id 2.
    ASSERT_EQ(plan.moves, 3);
    ASSERT_EQ(plan.replacements, 1);
    ASSERT_EQ(plan.duplicates, 1);
    const std::optional<std::string> written = file.Apply(plan, kNow, error);
    ASSERT_TRUE(written) << error;

    const std::optional<JsonValue> document = ParseBookmarksJson(*written);
    ASSERT_TRUE(document);
    // Two checks are needed: the stored checksum must fit the new content, and it must differ from
    // the old one. The first alone could not tell a recomputed checksum from one that happens to
    // ignore the changes.
    EXPECT_EQ(StoredChecksum(*written), ChromiumBookmarksChecksum(*document));
    EXPECT_NE(StoredChecksum(*written), StoredChecksum(text));
    EXPECT_NE(written->find("\"future_key\": {\"a\":[1,2,{\"b\":null}]},\n"), std::string::npos);
    EXPECT_NE(written->find("\"sync_metadata\": \"CgQIARAB\""), std::string::npos);

    const std::map<std::string, std::string> before = NodesById(text);
    const std::map<std::string, std::string> after = NodesById(*written);
    // Untouched bookmarks and the folder whose content did not change: byte for byte.
    for (const char* id : {"2", "8", "12"})
        EXPECT_EQ(after.at(id), before.at(id)) << id;
    EXPECT_FALSE(after.contains("11"));
    // The moved bookmarks are the same objects, one level deeper.
    ChromiumBookmarksFile reread;
    // Folder paths are not stored in the file, they follow from the nesting. Loading the written
    // text again is thus what shows where the bookmarks ended up.
    ASSERT_TRUE(reread.Load(*written, error));
    std::map<std::string, StoreBookmark> byId;
    for (const StoreBookmark& bookmark : reread.Bookmarks())
        byId[bookmark.id] = bookmark;
    EXPECT_EQ(byId.at("4").folderPath, "Other bookmarks/Broken links 失效链接/Bookmarks bar › News");
    EXPECT_EQ(byId.at("4").title, "Daily \"quoted\" & <b>");
    EXPECT_EQ(byId.at("6").folderPath, "Other bookmarks/Broken links 失效链接/Bookmarks bar › News › Deep");
    EXPECT_EQ(byId.at("10").folderPath, "Other bookmarks/Broken links 失效链接/Other bookmarks");
    EXPECT_EQ(byId.at("7").url, "https://emoji.example/new");
    // A move must carry the whole object over. A bookmark rebuilt from its title and URL would
    // lose the date it was added and any keys this code does not know.
    EXPECT_NE(after.at("4").find("\"date_added\": \"13300000000000000\""), std::string::npos);
    // Changed folders get the new time, the untouched root does not; new ids follow the largest.
    const std::string stamp = std::to_string(ChromiumTimeOf(kNow));
    const std::map<std::string, std::string> modified = MemberById(*written, "date_modified");
    EXPECT_EQ(modified.at("3"), stamp);                // News lost a child
    EXPECT_EQ(modified.at("5"), stamp);                // so did Deep
    EXPECT_EQ(modified.at("9"), stamp);                // Other bookmarks gained the new folder
    EXPECT_EQ(modified.at("1"), "13300000000000000");  // the bar only changed below
    const std::map<std::string, std::string> names = MemberById(*written, "name");
    // The fixture's largest id is 12. The fix needs four folders, the broken-links folder and one
    // for each of three origins, so they take 13 to 16 and an id 17 would mean that a folder was
    // created twice.
    EXPECT_EQ(names.at("13"), "Broken links 失效链接");
    EXPECT_EQ(names.at("14"), "Bookmarks bar › News");
    EXPECT_FALSE(names.contains("17"));

    // A second move puts new broken links into the existing folders.
    ChromiumBookmarksFile again;
    ASSERT_TRUE(again.Load(*written, error));
    // The first fix removed the duplicate, so id 2 is the bookmark meant here. It sat directly in
    // the bar, an origin with no subfolder so far: the broken-links folder has to be reused while
    // a subfolder "Bookmarks bar" is added to it.
    const FixPlan second = Plan(again.Bookmarks(), {{"https://example.com/", Facts(VerdictClass::Broken, 404)}}, kFixMoveBroken);
    const std::optional<std::string> twice = again.Apply(second, kNow + 60, error);
    ASSERT_TRUE(twice) << error;
    ChromiumBookmarksFile third;
    ASSERT_TRUE(third.Load(*twice, error));
    int brokenFolders = 0;
    // Counting by name over the whole file finds a second broken-links folder wherever it was put,
    // not just beside the first one.
    for (const auto& [id, name] : MemberById(*twice, "name"))
        brokenFolders += name == kBrokenLinksFolderName ? 1 : 0;
    EXPECT_EQ(brokenFolders, 1);
    for (const StoreBookmark& bookmark : third.Bookmarks())
        if (bookmark.id == "2") {
            EXPECT_EQ(bookmark.folderPath, "Other bookmarks/Broken links 失效链接/Bookmarks bar");
        }
}

TEST(ChromiumBookmarksFile, DeepNestingOddTitlesAndTheMobileRootAreHandled)
{
    // 200 folders deep, a title with control characters, a broken bookmark in the mobile root.
    std::string deep = "{\"children\": [ {\"id\": \"900\", \"name\": \"deep\\u0001\\ttab\", \"type\": \"url\", "
                       "\"url\": \"http://deep.example/\"} ], \"id\": \"500\", \"name\": \"f\", \"type\": \"folder\"}";
    // The innermost folder has id 500 and the loop wraps it 199 times with ids 501 to 699, which
    // makes 200 folders. The ids stay clear of the bookmark's 900 and of the roots' 1, 2 and 4, as
    // a change is found by id.
    for (int i = 0; i < 199; ++i)
        deep = "{\"children\": [ " + deep + " ], \"id\": \"" + std::to_string(501 + i) +
               "\", \"name\": \"f\", \"type\": \"folder\"}";
    // The stored checksum "0" does not fit the content, and Load accepts it all the same. It also
    // makes the check after the fix stronger, since a checksum merely carried over would be
    // noticed.
    const std::string text =
        "{\"checksum\": \"0\", \"roots\": {\"bookmark_bar\": {\"children\": [ " + deep +
        " ], \"id\": \"1\", \"name\": \"Bookmarks bar\", \"type\": \"folder\"}, \"other\": {\"children\": [  ], "
        "\"id\": \"2\", \"name\": \"Other bookmarks\", \"type\": \"folder\"}, \"synced\": {\"children\": [ "
        "{\"id\": \"3\", \"name\": \"m\", \"type\": \"url\", \"url\": \"http://mobile.example/\"} ], \"id\": \"4\", "
        "\"name\": \"Mobile bookmarks\", \"type\": \"folder\"}}, \"version\": 1}";
    ChromiumBookmarksFile file;
    std::string error;
    ASSERT_TRUE(file.Load(text, error)) << error;
    const std::vector<StoreBookmark> bookmarks = file.Bookmarks();
    ASSERT_EQ(bookmarks.size(), 2u);
    EXPECT_EQ(bookmarks[0].title, "deep\x01\ttab");
    // Both links are broken, but they answered with 404. The refusal for a dead network looks at
    // missing answers, not at how many links are broken, so emptying the whole store is allowed
    // here.
    const FixPlan plan = Plan(bookmarks,
                              {{"http://deep.example/", Facts(VerdictClass::Broken, 404)},
                               {"http://mobile.example/", Facts(VerdictClass::Broken, 404)}},
                              kFixDeleteBroken);
    const std::optional<std::string> written = file.Apply(plan, kNow, error);
    ASSERT_TRUE(written) << error;
    ChromiumBookmarksFile reread;
    ASSERT_TRUE(reread.Load(*written, error));
    EXPECT_TRUE(reread.Bookmarks().empty());
    const std::optional<JsonValue> document = ParseBookmarksJson(*written);
    EXPECT_EQ(StoredChecksum(*written), ChromiumBookmarksChecksum(*document));

    // A change that names a bookmark the file does not hold writes nothing.
    FixPlan stale;
    // The fields are filled by position, so a new field in the middle of FixChange would shift
    // these values. Id 77 is in neither the roots nor the folders above; Apply has to fail as a
    // whole and say why, not skip the change.
    stale.changes.push_back({FixChangeKind::Delete, "77", -1, "http://x/", "", "", "", "", "broken"});
    EXPECT_FALSE(file.Apply(stale, kNow, error));
    EXPECT_FALSE(error.empty());
    // Not a bookmark file, and nesting no browser writes: refused, not a crash.
    EXPECT_FALSE(ChromiumBookmarksFile().Load("{\"roots\": [", error));
    // A parser that recursed without a limit would run out of stack on 100000 open brackets. The
    // limit must still leave room for the 200 folders above, where each folder costs two levels,
    // its object and its children array.
    EXPECT_FALSE(ChromiumBookmarksFile().Load("{\"roots\": " + std::string(100000, '[') + std::string(100000, ']') + "}", error));
}

// ---- the fix around the store: locks, the store changed meanwhile, backups and undo ----

class ChromiumFixTest : public ::testing::Test {
protected:
    // Takes the same path as a real fix: find the browser's store under the home folder, read it,
    // then plan from that snapshot. The file must exist before FindFixTarget looks for it. A fatal
    // failure here makes gtest skip the test body, so the tests can use target, snapshot and plan
    // without checking them again.
    void SetUp() override
    {
        userData = home.home() / ".config" / "chromium";
        bookmarksFile = userData / "Default" / "Bookmarks";
        WriteFile(bookmarksFile, ChromiumFixture());
        std::string error;
        const std::optional<FixTarget> found = FindFixTarget("chromium", error);
        ASSERT_TRUE(found) << error;
        target = *found;
        const std::optional<FixStoreSnapshot> read = ReadFixStore(target, error);
        ASSERT_TRUE(read) << error;
        snapshot = *read;
        plan = Plan(snapshot.bookmarks, {{"http://deep.example/", Facts(VerdictClass::Broken, 404)}}, kFixDeleteBroken);
        ASSERT_EQ(plan.changes.size(), 1u);
    }

    // Keeps the order in which ListStoreBackups returns them; the undo test relies on the newest
    // being at the front.
    std::vector<std::filesystem::path> Backups() const
    {
        std::vector<std::filesystem::path> paths;
        for (const StoreBackup& backup : ListStoreBackups(target))
            paths.push_back(backup.path);
        return paths;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    // SetUp places the browser's files below it.
    testing::ScopedBookmarkHome home;
    std::filesystem::path userData;
    std::filesystem::path bookmarksFile;
    FixTarget target;
    // The store as it was when the plan was made. Applying compares it with the file on disk, so
    // after a successful fix it is out of date and another fix needs a new one.
    FixStoreSnapshot snapshot;
    FixPlan plan;
};

std::string HostName()
{
    // One byte is held back from gethostname, so the buffer ends in a NUL even if the name is cut
    // short. The find below thus has a result, and resize does not receive npos.
    std::string name(256, '\0');
    gethostname(name.data(), name.size() - 1);
    name.resize(name.find('\0'));
    return name;
}

TEST_F(ChromiumFixTest, ARunningBrowserIsRefusedAStaleLockIsNot)
{
    // The link is read for its text, host name and process id, and points to no real file. Using
    // this test's own id guarantees a process that is running while the fix is tried.
    std::filesystem::create_symlink(HostName() + "-" + std::to_string(getpid()), userData / "SingletonLock");
    const FixResult refused = ApplyBookmarkFix(target, snapshot, plan, kNow);
    EXPECT_EQ(refused.outcome, FixOutcome::BrowserRunning);
    EXPECT_NE(refused.message.find("close it first"), std::string::npos);
    // Undo writes to the same file, so it is held back by the same lock. The browser check also
    // comes before the backup, which is why none may exist afterwards.
    EXPECT_EQ(RestoreStoreBackup(target).outcome, FixOutcome::BrowserRunning);
    EXPECT_EQ(ReadFile(bookmarksFile), ChromiumFixture());
    EXPECT_TRUE(Backups().empty());

    // A crash leaves the link naming a process that is gone.
    std::filesystem::remove(userData / "SingletonLock");
    // The host is the same as before, so just the process id differs. Linux hands out ids up to
    // 4194304 at most, which means 999999999 cannot belong to a running process.
    std::filesystem::create_symlink(HostName() + "-999999999", userData / "SingletonLock");
    const FixResult applied = ApplyBookmarkFix(target, snapshot, plan, kNow);
    EXPECT_EQ(applied.outcome, FixOutcome::Applied) << applied.message;
}

TEST_F(ChromiumFixTest, AStoreChangedSinceTheCheckIsNotWritten)
{
    // The extra space changes no bookmark and the file still parses. It must count as a change
    // anyway: the test is whether the file is the one that was read, not whether its bookmarks
    // look alike.
    const std::string changed = ChromiumFixture() + " ";
    WriteFile(bookmarksFile, changed);
    const FixResult result = ApplyBookmarkFix(target, snapshot, plan, kNow);
    EXPECT_EQ(result.outcome, FixOutcome::StoreChanged);
    EXPECT_EQ(ReadFile(bookmarksFile), changed);
    EXPECT_TRUE(Backups().empty());
}

TEST_F(ChromiumFixTest, TheBackupIsWholeAndUndoPutsItBack)
{
    const FixResult result = ApplyBookmarkFix(target, snapshot, plan, kNow);
    ASSERT_EQ(result.outcome, FixOutcome::Applied) << result.message;
    EXPECT_EQ(result.backup.filename().string(), "Bookmarks.zarvel-" + BackupTimeText(kNow));
    EXPECT_EQ(ReadFile(result.backup), ChromiumFixture());
    EXPECT_EQ(ReadFile(bookmarksFile).find("deep.example"), std::string::npos);
    // A second fix in the same second gets a backup of its own.
    std::string error;
    // The first fix has changed the file, so the old snapshot would be refused as StoreChanged.
    // Passing kNow again makes the second backup want the name that the first one already has.
    const std::optional<FixStoreSnapshot> now = ReadFixStore(target, error);
    const FixPlan more = Plan(now->bookmarks, {{"https://example.com/", Facts(VerdictClass::Broken, 404)}}, kFixDeleteBroken);
    const FixResult second = ApplyBookmarkFix(target, *now, more, kNow);
    ASSERT_EQ(second.outcome, FixOutcome::Applied) << second.message;
    EXPECT_NE(second.backup, result.backup);
    EXPECT_EQ(Backups().front(), second.backup);

    // With no backup named, undo takes the newest one. That is the state between the two fixes, so
    // the expected text is the snapshot taken after the first fix and not the fixture.
    EXPECT_EQ(RestoreStoreBackup(target).outcome, FixOutcome::Applied);
    EXPECT_EQ(ReadFile(bookmarksFile), now->chromiumText);
}

TEST_F(ChromiumFixTest, ADiskThatFillsDuringTheBackupChangesNothing)
{
    FixResult result;
    {
        // The block confines the limit to the fix itself, and result is declared outside so that
        // it can be checked afterwards. Active is asserted because without a working limit the fix
        // would succeed and the test would show nothing about a full disk.
        const testing::FileSizeLimit full(100);
        ASSERT_TRUE(full.Active());
        result = ApplyBookmarkFix(target, snapshot, plan, kNow);
    }
    EXPECT_EQ(result.outcome, FixOutcome::BackupFailed);
    EXPECT_NE(result.message.find("nothing was written"), std::string::npos);
    EXPECT_EQ(ReadFile(bookmarksFile), ChromiumFixture());
    EXPECT_TRUE(Backups().empty());
    // Counts the entries of the profile folder. Just the Bookmarks file may be there, so this also
    // catches a half-written backup or temporary file that the backup list would not show.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bookmarksFile.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(FirefoxProfileLock, OnlyALockHeldByARunningProcessCounts)
{
    ScopedTempDir profile;
    // Left by a crash: the lock file nobody holds, and a symlink naming a process that is gone.
    WriteFile(profile.Path() / ".parentlock", "");
    std::filesystem::create_symlink("127.0.0.1:+999999999", profile.Path() / "lock");
    EXPECT_EQ(FirefoxProfileHolder(profile.Path()), "");

    // A running Firefox holds an fcntl lock on the file; here a child process does.
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    // An fcntl lock belongs to a process, and a process does not conflict with its own locks. If
    // the test took the lock itself, asking who holds the file would find nobody, so another
    // process is needed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open((profile.Path() / ".parentlock").c_str(), O_RDWR);
        // Zeroed start and length mean the whole file. F_SETLK returns at once if the lock cannot
        // be had, so a failure is reported as 'n' and does not leave the parent waiting.
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char status = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &status, 1);
        // Blocks with the file still open. Closing it or exiting would release the lock before the
        // parent has asked for the holder.
        char ignored = 0;
        (void)!read(done[0], &ignored, 1);
        // _exit skips destructors and exit handlers. The child has a copy of the temporary folder
        // object, and a normal end could remove the folder while the parent is still using it, or
        // run gtest's own closing steps twice.
        _exit(0);
    }
    char status = 0;
    ASSERT_EQ(read(ready[0], &status, 1), 1);
    EXPECT_EQ(status, 'y');
    EXPECT_EQ(FirefoxProfileHolder(profile.Path()), "process " + std::to_string(child));
    (void)!write(done[1], "x", 1);
    // Once the child has been waited for, its lock is gone for certain. Without this the check
    // below could still find it holding the file.
    waitpid(child, nullptr, 0);
    for (const int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
    EXPECT_EQ(FirefoxProfileHolder(profile.Path()), "");

    // Without the lock file, a symlink naming a running process counts.
    std::filesystem::remove(profile.Path() / ".parentlock");
    std::filesystem::remove(profile.Path() / "lock");
    // A symlink is judged by the process it names, not by a kernel lock, so here the test's own
    // process will do.
    std::filesystem::create_symlink("127.0.0.1:+" + std::to_string(getpid()), profile.Path() / "lock");
    EXPECT_EQ(FirefoxProfileHolder(profile.Path()), "process " + std::to_string(getpid()));
}

// ---- Firefox's places.sqlite ----

// The tables and columns Firefox's bookmark code uses, as firefox-esr creates them.

class FirefoxFixTest : public ::testing::Test {
protected:
    // Each test gets a new database in its own folder, since the tests change it. The bookmark and
    // place ids used below come from this fixture.
    void SetUp() override
    {
        places = dir.Path() / "places.sqlite";
        std::string error;
        ASSERT_TRUE(testing::MakeFirefoxPlaces(places, error)) << error;
    }

    // Takes the path and not an open connection, so a test sees what was committed to the file, as
    // another program would.
    std::vector<std::vector<std::string>> Query(const char* sql) const { return testing::QueryRows(places, sql); }

    ScopedTempDir dir;
    std::filesystem::path places;
};

TEST(FirefoxUrlHash, IsFirefoxsOwn)
{
    // Values firefox-esr stored for these URLs.
    EXPECT_EQ(FirefoxUrlHash("https://alive.example/"), 47356946116747u);
    EXPECT_EQ(FirefoxUrlHash("http://dead.example/two"), 125510810164514u);
    EXPECT_EQ(FirefoxUrlHash("https://support.mozilla.org/products/firefox"), 47358327123126u);
}

TEST_F(FirefoxFixTest, ChangesFollowFirefoxsBookmarkRules)
{
    std::string error;
    const std::optional<FirefoxPlacesRead> read = ReadFirefoxPlaces(places, error);
    ASSERT_TRUE(read) << error;
    std::vector<std::string> listed;
    for (const StoreBookmark& bookmark : read->bookmarks)
        listed.push_back(bookmark.folderPath + ":" + bookmark.title);
    // Tags are no bookmarks; the order is Firefox's: menu, toolbar, other, mobile.
    EXPECT_EQ(listed, (std::vector<std::string>{"Bookmarks Menu:Alive again", "Bookmarks Toolbar:Alive",
                                                 "Bookmarks Toolbar:Dead synced", "Bookmarks Toolbar/News:Visited dead",
                                                 "Bookmarks Toolbar:Moved", "Mobile Bookmarks:Mobile dead"}));
    EXPECT_TRUE(read->syncSignedIn);

    // The redirect leads to an address that the database already holds as place 100, so the
    // replacement has to reuse that row. The next test covers a target that is new.
    const FixPlan plan = Plan(read->bookmarks,
                              {{"http://dead.example/one", Facts(VerdictClass::Broken, 404)},
                               {"http://dead.example/two", Facts(VerdictClass::Broken, 404)},
                               {"http://dead.example/mobile", Facts(VerdictClass::Broken, 404)},
                               {"http://moved.example/old", Facts(VerdictClass::Redirect, 301, "https://alive.example/")}},
                              kFixDeleteBroken | kFixApplyRedirects);
    ASSERT_EQ(plan.deletions, 3);
    ASSERT_EQ(plan.replacements, 1);
    // The fingerprint from the read goes back in, so the write can tell whether the database is
    // still the one the plan was made for.
    ASSERT_EQ(ApplyFirefoxPlan(places, plan, read->fingerprint, kNow, error), FirefoxApplyOutcome::Applied) << error;

    // Positions closed up; the parents' lastModified and change counters raised.
    EXPECT_EQ(Query("SELECT id, position FROM moz_bookmarks WHERE parent = 3 ORDER BY position"),
              (std::vector<std::vector<std::string>>{{"10", "0"}, {"12", "1"}, {"15", "2"}}));
    // Firefox stores times as microseconds since the Unix epoch, so unlike Chromium's they need no
    // shift, just the factor.
    const std::string now = std::to_string(kNow * 1000000);
    EXPECT_EQ(Query("SELECT lastModified, syncChangeCounter FROM moz_bookmarks WHERE id IN (3, 6, 12) ORDER BY id"),
              (std::vector<std::vector<std::string>>{{now, "2"}, {now, "2"}, {now, "1"}}));
    // Tombstones only for what sync had seen (syncStatus NORMAL).
    EXPECT_EQ(Query("SELECT guid FROM moz_bookmarks_deleted"), (std::vector<std::vector<std::string>>{{"bbbbbbbbbbbb"}}));
    // dead/one is still used by a tag entry; dead/two has history; dead/mobile and moved/old are unused now.
    EXPECT_EQ(Query("SELECT id, foreign_count FROM moz_places ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"100", "3"}, {"101", "1"}, {"102", "0"}}));
    // The bookmark is pointed at another place. Rewriting the URL in its old place row would
    // change that address for anything else that refers to the row, such as tags or history.
    EXPECT_EQ(Query("SELECT fk, syncChangeCounter FROM moz_bookmarks WHERE id = 15"),
              (std::vector<std::vector<std::string>>{{"100", "1"}}));
    // The tag entry is untouched.
    EXPECT_EQ(Query("SELECT parent, fk FROM moz_bookmarks WHERE id = 18"), (std::vector<std::vector<std::string>>{{"17", "101"}}));
}

TEST_F(FirefoxFixTest, MovedBookmarksGoToOneFolderUnderOtherBookmarksAndNewPlacesGetTheirHash)
{
    std::string error;
    const std::optional<FirefoxPlacesRead> read = ReadFirefoxPlaces(places, error);
    ASSERT_TRUE(read) << error;
    const FixPlan plan = Plan(read->bookmarks,
                              {{"http://dead.example/one", Facts(VerdictClass::Broken, 404)},
                               {"http://dead.example/two", Facts(VerdictClass::Broken, 404)},
                               {"http://moved.example/old", Facts(VerdictClass::Redirect, 308, "https://new.example/x")}},
                              kFixMoveBroken | kFixApplyRedirects);
    ASSERT_EQ(ApplyFirefoxPlan(places, plan, read->fingerprint, kNow, error), FirefoxApplyOutcome::Applied) << error;
    const std::optional<FirefoxPlacesRead> after = ReadFirefoxPlaces(places, error);
    ASSERT_TRUE(after) << error;
    std::map<std::string, std::string> where;
    for (const StoreBookmark& bookmark : after->bookmarks)
        where[bookmark.title] = bookmark.folderPath;
    EXPECT_EQ(where.at("Dead synced"), "Other Bookmarks/Broken links 失效链接/Bookmarks Toolbar");
    EXPECT_EQ(where.at("Visited dead"), "Other Bookmarks/Broken links 失效链接/Bookmarks Toolbar › News");
    // New folders are new to sync; every folder's positions run 0..n-1.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM moz_bookmarks WHERE type = 2 AND syncStatus = 1 AND id > 18"),
              (std::vector<std::vector<std::string>>{{"3"}}));
    // A position must equal the number of siblings before it. With positions 0, 1 and 3, the last
    // row has two siblings before it, so it would be listed.
    EXPECT_TRUE(Query("SELECT parent FROM moz_bookmarks b WHERE position <> (SELECT COUNT(*) FROM moz_bookmarks s "
                      "WHERE s.parent = b.parent AND s.position < b.position) AND parent > 0")
                    .empty());
    // Firefox keeps the host reversed with a dot at the end, so new.example becomes
    // "elpmaxe.wen.". The count of 1 is the replaced bookmark, and the single row shows that the
    // place was inserted once.
    EXPECT_EQ(Query("SELECT url_hash, rev_host, foreign_count, origin_id IS NOT NULL FROM moz_places WHERE url = 'https://new.example/x'"),
              (std::vector<std::vector<std::string>>{{std::to_string(FirefoxUrlHash("https://new.example/x")), "elpmaxe.wen.", "1", "1"}}));
    // A tombstone tells sync that an item was deleted. Moved bookmarks still exist, and a
    // tombstone would remove them from the user's other devices.
    EXPECT_TRUE(Query("SELECT moz_bookmarks_deleted.guid FROM moz_bookmarks_deleted").empty());
}

TEST_F(FirefoxFixTest, AChangedOrBusyDatabaseIsLeftAlone)
{
    std::string error;
    const std::optional<FirefoxPlacesRead> read = ReadFirefoxPlaces(places, error);
    ASSERT_TRUE(read);
    const FixPlan plan = Plan(read->bookmarks, {{"http://dead.example/one", Facts(VerdictClass::Broken, 404)}}, kFixDeleteBroken);
    const auto before = Query("SELECT * FROM moz_bookmarks");

    // Another writer holds the database (Firefox started meanwhile).
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(places.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once, though nothing has been written. The fix must give
    // up with Failed and not Changed, because at this point the content is still what was checked.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(ApplyFirefoxPlan(places, plan, read->fingerprint, kNow, error), FirefoxApplyOutcome::Failed);
    EXPECT_NE(error.find("in use"), std::string::npos);
    // It renames a bookmark and lets go: the store is no longer the one checked.
    ASSERT_EQ(sqlite3_exec(other, "UPDATE moz_bookmarks SET title = 'renamed' WHERE id = 10; COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Taken after the other connection has committed, as this is the state that the refused fix
    // has to leave in place. The renamed bookmark is not part of the plan, so a change anywhere in
    // the bookmarks is enough to refuse.
    const auto renamed = Query("SELECT * FROM moz_bookmarks");
    EXPECT_EQ(ApplyFirefoxPlan(places, plan, read->fingerprint, kNow, error), FirefoxApplyOutcome::Changed);
    EXPECT_EQ(Query("SELECT * FROM moz_bookmarks"), renamed);
    // Shows that the rename really went through; otherwise the comparison above could pass on a
    // database that nobody had changed.
    EXPECT_NE(renamed, before);
}

TEST_F(FirefoxFixTest, BackupIsACompleteDatabaseAndRestoreBringsItBack)
{
    const std::filesystem::path backup = dir.Path() / "places.sqlite.zarvel-x";
    std::string error;
    ASSERT_TRUE(BackUpSqliteDatabase(places, backup, error)) << error;
    // The copy is complete under its final name and the working name is gone, so a file with the
    // final name can be taken for a whole backup.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "places.sqlite.zarvel-x.partial"));
    const auto before = Query("SELECT * FROM moz_bookmarks");
    const std::optional<FirefoxPlacesRead> read = ReadFirefoxPlaces(places, error);
    const FixPlan plan = Plan(read->bookmarks, {{"http://dead.example/one", Facts(VerdictClass::Broken, 404)}}, kFixDeleteBroken);
    ASSERT_EQ(ApplyFirefoxPlan(places, plan, read->fingerprint, kNow, error), FirefoxApplyOutcome::Applied);
    // Makes sure that there is something to undo. If the fix had changed nothing, the comparison
    // after the restore would hold even if restoring did nothing.
    EXPECT_NE(Query("SELECT * FROM moz_bookmarks"), before);
    ASSERT_TRUE(RestoreSqliteDatabase(backup, places, error)) << error;
    EXPECT_EQ(Query("SELECT * FROM moz_bookmarks"), before);
    // A backup that cannot be written leaves no partial file behind.
    EXPECT_FALSE(BackUpSqliteDatabase(places, dir.Path() / "missing-folder" / "x", error));
}

}  // namespace
}  // namespace zarvel
