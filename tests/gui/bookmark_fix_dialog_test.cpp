// The dialog "修复浏览器书签 Fix Browser Bookmarks": its preview follows every choice, moving
// and deleting exclude each other, and Apply is offered only when the logic says it may.

#include "app/bookmark_fix_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>

#include "fix/bookmark_fix_plan.h"
#include "gui_test_support.h"

namespace zarvel {
namespace {

using testing::Utf8;

// The text must equal the box's label exactly, both languages included. If none does, the failure
// names the text before null is returned.
QCheckBox* Box(const BookmarkFixDialog& dialog, const char* text)
{
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        if (box->text() == Utf8(text))
            return box;
    ADD_FAILURE() << "no check box " << text;
    return nullptr;
}

TEST(BookmarkFixDialog, ThePreviewFollowsTheChoices)
{
    // Every choice the dialog asks a preview for, in order. It is declared before the dialog
    // because the callback holds a reference to it.
    std::vector<BookmarkFixChoice> asked;
    BookmarkFixRequest request;
    request.profiles = {"Firefox — a.default", "Chromium — Default"};
    // Stands in for the logic: one line if deleting is chosen, otherwise none, and Apply is
    // allowed only with a line. Moving alone therefore keeps the button disabled.
    request.preview = [&asked](const BookmarkFixChoice& choice) {
        asked.push_back(choice);
        BookmarkFixPreview preview;
        if (choice.actions & kFixDeleteBroken)
            preview.lines.push_back({"3", "http://dead.example/", "delete"});
        preview.counts = std::to_string(preview.lines.size()) + " changes";
        preview.canApply = !preview.lines.empty();
        return preview;
    };
    BookmarkFixDialog dialog(request);
    // The dialog must ask once before any click; back() on an empty vector would be undefined.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().actions, unsigned(kFixMoveBroken));  // moving is the default
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
    EXPECT_EQ(dialog.PreviewTable()->rowCount(), 0);

    Box(dialog, "删除失效书签 Delete broken")->setChecked(true);
    EXPECT_FALSE(Box(dialog, "移动失效书签 Move broken")->isChecked());
    EXPECT_EQ(asked.back().actions, unsigned(kFixDeleteBroken));
    // Stops here if the row is missing, as item() would return null.
    ASSERT_EQ(dialog.PreviewTable()->rowCount(), 1);
    EXPECT_EQ(dialog.PreviewTable()->item(0, 1)->text(), Utf8("http://dead.example/"));
    EXPECT_EQ(dialog.PreviewTable()->item(0, 2)->text(), Utf8("delete"));
    EXPECT_TRUE(dialog.ApplyButton()->isEnabled());

    Box(dialog, "删除重复 Remove duplicates")->setChecked(true);
    // Removing duplicates joins the chosen action instead of replacing it.
    EXPECT_EQ(dialog.Choice().actions, unsigned(kFixDeleteBroken | kFixDedupe));
    // Untouched, the choice is the first profile.
    EXPECT_EQ(dialog.Choice().profile, 0);
}

}  // namespace
}  // namespace zarvel
