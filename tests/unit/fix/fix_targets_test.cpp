// Which fix store a selector names: each store claims its own browsers, in the registry's order, and says why when none fits.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fix/bookmark_fixer.h"
#include "support/bookmark_fixtures.h"

namespace zarvel {
namespace {

using testing::WriteFile;

// Selectors resolve against a home holding one Firefox profile and one Chromium profile. Brave is
// a known name here but has no files, while netscape is no known browser at all, so the two must
// fail with different messages.
TEST(FixTargets, EachSelectorReachesItsStoreOrSaysWhyNot)
{
    testing::ScopedBookmarkHome home;
    // IsRelative=1 makes Path relative to the folder of profiles.ini. Name and Path differ, so the
    // cases can select the same profile by either one.
    WriteFile(home.home() / ".mozilla" / "firefox" / "profiles.ini",
              "[Profile0]\nName=default-esr\nIsRelative=1\nPath=abcd.default-esr\nDefault=1\n");
    // An empty places.sqlite is enough for the profile to be found.
    WriteFile(home.home() / ".mozilla" / "firefox" / "abcd.default-esr" / "places.sqlite", "");
    WriteFile(home.home() / ".config" / "chromium" / "Default" / "Bookmarks", "{}");

    struct Case {
        const char* selector;
        const char* found;  // the target's selector, or null
        const char* error;
    };
    const Case cases[] = {
        {"firefox", "firefox:abcd.default-esr", ""},
        {"FIREFOX:default-esr", "firefox:abcd.default-esr", ""},
        {"firefox:abcd.default-esr", "firefox:abcd.default-esr", ""},
        {"firefox:other", nullptr, "no Firefox profile 'other' with bookmarks found"},
        {"chromium", "chromium:Default", ""},
        {"brave", nullptr, "no bookmarks of 'brave' found"},
        {"netscape", nullptr,
         "'netscape' names no browser whose bookmarks can be fixed (firefox, or a Chromium-family browser)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.selector);
        std::string error;
        const std::optional<FixTarget> target = FindFixTarget(test.selector, error);
        // An assertion, because a target found where test.found is null would otherwise be
        // compared with a null string below.
        ASSERT_EQ(target.has_value(), test.found != nullptr) << error;
        if (target) {
            EXPECT_EQ(target->selector, test.found);
            EXPECT_EQ(target->kind, target->selector.starts_with("firefox") ? FixStoreKind::Firefox
                                                                            : FixStoreKind::Chromium);
        } else {
            EXPECT_EQ(error, test.error);
        }
    }

    // Listing without a selector gives Firefox before Chromium, and nothing for Brave.
    std::vector<std::string> names;
    for (const FixTarget& target : FixTargets())
        names.push_back(target.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Firefox — abcd.default-esr", "Chromium — Default"}));
}

}  // namespace
}  // namespace zarvel
