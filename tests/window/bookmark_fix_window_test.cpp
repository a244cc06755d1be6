// The window's "修复浏览器书签 Fix Browser Bookmarks..." and "Undo 撤销", driven through the
// logic with a scripted window on a Chromium profile in a fixture home.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "fix/bookmark_fix_plan.h"
#include "support/bookmark_fixtures.h"
#include "support/fake_link_probe.h"
#include "support/fake_main_window.h"

namespace zarvel {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Answers the fix dialog with a scripted choice and keeps the preview it was shown.
class FixWindow : public testing::FakeMainWindow {
public:
    // Plays the user in the dialog: it requests the preview for the scripted choice and confirms
    // only if the preview allows applying, as a real dialog would with its button. An empty result
    // stands for cancelling.
    std::optional<BookmarkFixChoice> AskForBookmarkFix(const BookmarkFixRequest& request) override
    {
        profiles = request.profiles;
        if (choice)
            preview = request.preview(*choice);
        return preview && preview->canApply ? choice : std::nullopt;
    }

    std::optional<BookmarkFixChoice> choice;
    std::vector<std::string> profiles;
    // Stays empty until a preview was made, so the tests assert it before looking inside. That
    // also proves the menu command reached the dialog.
    std::optional<BookmarkFixPreview> preview;
};

class BookmarkFixWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The profile lies under the fixture home, so the fix works on this copy and not on the
        // bookmarks of whoever runs the tests.
        bookmarks = home.home() / ".config" / "chromium" / "Default" / "Bookmarks";
        // Kept to compare the whole file byte for byte, both after an undo and when nothing should
        // have been changed.
        original = ReadFile(std::filesystem::path(ZARVEL_FIXTURES_DIR) / "chromium" / "bookmarks_with_folders.json");
        WriteFile(bookmarks, original);
        dlg = std::make_unique<CZarvelDlg>(view, std::make_unique<testing::FakeLinkProbe>(), std::nullopt);
        AddRow("https://example.com/", VerdictClass::Broken);
        AddRow("http://deep.example/", VerdictClass::Blocked);
    }

    void AddRow(const std::string& url, VerdictClass verdictClass)
    {
        RowCells cells;
        // The number is taken before the row is appended, so the first row is "1". The preview
        // refers to rows by this number.
        cells[0] = std::to_string(dlg->Table().RowCount() + 1);
        cells[1] = url;
        cells[static_cast<int>(ResultColumn::Code)] = verdictClass == VerdictClass::Broken ? "404" : "403";
        const int row = dlg->Table().AppendRow(std::move(cells));
        RowRecord record;
        record.verdict.verdictClass = verdictClass;
        // Being broken is not enough for a link to be deleted without doubt, so these rows also
        // carry a confirmed proof. The blocked row keeps the default and serves as the one that
        // must survive.
        if (verdictClass == VerdictClass::Broken)
            record.verdict.proof = GoneProof::Confirmed;
        dlg->Table().SetRecord(row, std::move(record));
    }

    // Opens the menu with no choice scripted, so nothing is run, and looks the item up among those
    // the window was shown.
    const MenuItem& MenuItemOf(int commandId)
    {
        dlg->ShowContextMenu(0);
        for (const MenuItem& item : view.LastMenu())
            if (item.commandId == commandId)
                return item;
        // Static because the function returns a reference, which must remain valid after a failed
        // lookup.
        static const MenuItem none;
        ADD_FAILURE() << "no menu item " << commandId;
        return none;
    }

    void Choose(int commandId)
    {
        view.SetMenuChoice(commandId);
        dlg->ShowContextMenu(0);
        // Sets the choice back to nothing. Otherwise the next MenuItemOf, which opens the same
        // menu, would run the command a second time.
        view.SetMenuChoice(0);
    }

    // Declared first, so the fixture home is in place before the dialog is created and is removed
    // only after it has gone.
    testing::ScopedBookmarkHome home;
    std::filesystem::path bookmarks;
    std::string original;
    FixWindow view;
    std::unique_ptr<CZarvelDlg> dlg;
};

TEST_F(BookmarkFixWindowTest, PreviewApplyAndUndo)
{
    EXPECT_EQ(MenuItemOf(command::kFixBrowserBookmarks).text, "修复浏览器书签 Fix Browser Bookmarks...");
    // There is nothing to undo before a fix was applied.
    EXPECT_FALSE(MenuItemOf(command::kUndoBookmarkFix).enabled);

    view.choice = BookmarkFixChoice{0, kFixDeleteBroken, false};
    Choose(command::kFixBrowserBookmarks);
    EXPECT_EQ(view.profiles, (std::vector<std::string>{"Chromium — Default"}));
    ASSERT_TRUE(view.preview);
    // Both bookmarks of the broken link go; the blocked one stays.
    ASSERT_EQ(view.preview->lines.size(), 2u);
    EXPECT_EQ(view.preview->lines[0].row, "1");
    EXPECT_EQ(view.preview->lines[0].oldLink, "https://example.com/");
    EXPECT_EQ(view.preview->lines[0].change, "delete");
    // The fixture holds the broken link twice. Both count as deleted for being broken, and neither
    // as a duplicate.
    EXPECT_EQ(view.preview->counts, "0 moved, 2 deleted (0 duplicates), 0 replaced");
    // Read again from the disk, since the result that matters is the browser's file and not the
    // preview.
    const std::string fixed = ReadFile(bookmarks);
    EXPECT_EQ(fixed.find("https://example.com/"), std::string::npos);
    EXPECT_NE(fixed.find("http://deep.example/"), std::string::npos);

    EXPECT_TRUE(MenuItemOf(command::kUndoBookmarkFix).enabled);
    Choose(command::kUndoBookmarkFix);
    EXPECT_EQ(ReadFile(bookmarks), original);
    // One undo uses up the fix, so the item is disabled again.
    EXPECT_FALSE(MenuItemOf(command::kUndoBookmarkFix).enabled);
    EXPECT_EQ(view.UnexpectedQuestions(), 0);
}

TEST_F(BookmarkFixWindowTest, ARunningBrowserIsNamedInThePreviewAndNothingIsApplied)
{
    // One byte less than the buffer is offered to gethostname, so the last one stays zero and the
    // search for the end of the name always finds it, even if the name was cut short.
    std::string host(256, '\0');
    gethostname(host.data(), host.size() - 1);
    host.resize(host.find('\0'));
    // Chromium marks a profile folder in use with a symbolic link whose target reads host-pid, for
    // example "box-42". The target is not a real file. This process's own pid is used because it
    // is certain to be running on this host.
    std::filesystem::create_symlink(host + "-" + std::to_string(getpid()),
                                    home.home() / ".config" / "chromium" / "SingletonLock");
    view.choice = BookmarkFixChoice{0, kFixDeleteBroken, false};
    Choose(command::kFixBrowserBookmarks);
    ASSERT_TRUE(view.preview);
    // The preview can still be shown, but it must refuse to apply, as a running Chromium would
    // write its own bookmarks over the change.
    EXPECT_FALSE(view.preview->canApply);
    EXPECT_NE(view.preview->notice.find("Chromium is running"), std::string::npos) << view.preview->notice;
    EXPECT_EQ(ReadFile(bookmarks), original);
    EXPECT_FALSE(MenuItemOf(command::kUndoBookmarkFix).enabled);
}

TEST_F(BookmarkFixWindowTest, NothingIsAppliedOnARunThatFoundTheNetworkDown)
{
    // The rows stay as they are, one of them broken with a confirmed proof. The flag on the table
    // alone has to stop the fix, because failures seen while the network was down say nothing
    // about the links.
    dlg->Table().SetNetworkSeemedDown(true);
    view.choice = BookmarkFixChoice{0, kFixDeleteBroken, false};
    Choose(command::kFixBrowserBookmarks);
    ASSERT_TRUE(view.preview);
    EXPECT_FALSE(view.preview->canApply);
    // No change is even proposed, and the notice gives the network as the reason.
    EXPECT_TRUE(view.preview->lines.empty());
    EXPECT_NE(view.preview->notice.find("network"), std::string::npos);
    EXPECT_EQ(ReadFile(bookmarks), original);
}

}  // namespace
}  // namespace zarvel
