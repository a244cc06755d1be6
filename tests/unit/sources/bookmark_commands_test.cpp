// The bookmark commands of the import menu and the readers they run.

#include <gtest/gtest.h>

#include <memory>

#include "sources/bookmark_commands.h"
#include "sources/get_firefox_favorites.h"
#include "sources/get_google_favorites.h"
#include "sources/get_ie_favorites.h"
#include "sources/get_opera_favoritrd.h"
#include "support/bookmark_fixtures.h"
#include "support/recording_link_target.h"

namespace zarvel {
namespace {

// The cast fails on a null pointer as well as on a reader of another type, so an id without a
// reader gives false. The unique_ptr is only borrowed and still deletes the reader.
template <typename Reader>
bool Is(const std::unique_ptr<CFavorites>& reader)
{
    return dynamic_cast<Reader*>(reader.get()) != nullptr;
}

TEST(BookmarkCommands, EachIdHasItsMenuTextAndReader)
{
    // An ASSERT, because the indexing below would run past the end of a shorter table.
    ASSERT_EQ(kBookmarkCommands.size(), 4u);
    EXPECT_EQ(kBookmarkCommands[0].id, 1225);
    EXPECT_EQ(kBookmarkCommands[0].menuText, "导入 Internet Explorer 书签");
    EXPECT_EQ(kBookmarkCommands[1].id, 1226);
    EXPECT_EQ(kBookmarkCommands[1].menuText, "导入 Mozilla Firefox 书签");
    EXPECT_EQ(kBookmarkCommands[2].id, 1227);
    EXPECT_EQ(kBookmarkCommands[2].menuText, "导入 Opera 书签");
    EXPECT_EQ(kBookmarkCommands[3].id, 1229);
    EXPECT_EQ(kBookmarkCommands[3].menuText, "导入 Google Chrome 书签");

    EXPECT_TRUE(Is<CGetIEFavorites>(CreateBookmarkReader(1225)));
    EXPECT_TRUE(Is<CGetFirefoxFavorites>(CreateBookmarkReader(1226)));
    EXPECT_TRUE(Is<CGetOperaFavoritrd>(CreateBookmarkReader(1227)));
    EXPECT_TRUE(Is<CGetGoogleFavorites>(CreateBookmarkReader(1229)));
    // 1228 is a gap inside the range, between 1227 and 1229, so the lookup cannot be a plain range
    // check.
    for (const int other : {0, 1224, 1228, 1230})
        EXPECT_EQ(CreateBookmarkReader(other), nullptr) << other;
}

TEST(BookmarkCommands, WithNoBrowserInstalledEveryReaderSendsNothing)
{
    testing::ScopedBookmarkHome home;
    for (const BookmarkCommand& command : kBookmarkCommands) {
        SCOPED_TRACE(command.id);
        testing::RecordingLinkTarget target;
        // The reader is used without a null check, which relies on every id in the table having
        // one.
        EXPECT_FALSE(CreateBookmarkReader(command.id)->GetFavorites(&target));
        EXPECT_TRUE(target.entries.empty());
    }
    // Finding no browser must also leave no trace, neither a folder in the home nor a private copy
    // folder.
    EXPECT_TRUE(std::filesystem::is_empty(home.home()));
    EXPECT_TRUE(std::filesystem::is_empty(home.temporary()));
}

}  // namespace
}  // namespace zarvel
