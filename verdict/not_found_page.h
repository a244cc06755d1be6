#pragma once
// Dead pages that still answer 200 ("soft 404"). A page whose title or first words say that
// the page asked for is not there is only a suspect: many live pages mention "not found". It
// is dead when its host also answers a made-up path, which cannot exist, with 200 and a page
// of nearly the same text: the site shows one error page for everything.
//
// The phrases are a data file of the repository (verdict/data/not_found_phrases.txt), built
// into the program. Pages come from outside: any bytes, any size; the functions here read at
// most kNotFoundPageBytes of them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarvel {

// How much of a page's body is read and looked at.
inline constexpr size_t kNotFoundPageBytes = 64 * 1024;
// Pages whose texts share at least this much count as "the same page".
inline constexpr double kSameNotFoundPageShare = 0.9;

// The start of a page as the status probe read it, with what is needed to decode it.
struct PageStart {
    std::string_view body;         // at most kNotFoundPageBytes of it are used
    std::string_view contentType;  // the answer's Content-Type value, may be empty
};

// Where a page says that it is not there, and in which words.
struct NotFoundSign {
    std::string place;   // "title" or "text"
    std::string phrase;  // the phrase of the list that matched
    std::string shown;   // the title, or the first words of the text (short, valid UTF-8)
};

// The page's sign that it is not there, or nothing.
[[nodiscard]] std::optional<NotFoundSign> FindNotFoundSign(const PageStart& page);

// How much of their words two pages share, from 0 to 1 (1: the same words, in any order).
// Words of `ignoredUrlA` and `ignoredUrlB` are left out, so that an error page that repeats
// the path it was asked for still compares equal with the one for another path.
[[nodiscard]] double SharedPageText(const PageStart& a, const PageStart& b, std::string_view ignoredUrlA,
                                    std::string_view ignoredUrlB);

// The title and visible text of an HTML page (or the text of a plain one), as valid UTF-8,
// with runs of blanks made one space. The reading ends once the text holds `textLimit` bytes
// (the title seen so far is kept).
[[nodiscard]] std::string VisiblePageText(const PageStart& page, std::string* title = nullptr,
                                          size_t textLimit = kNotFoundPageBytes * 4);

// What the check found about a 200 page that says it is not there: the sign, and how its
// host answered a made-up path.
struct NotFoundPageFinding {
    NotFoundSign sign;
    std::string madeUpUrl;   // empty when no made-up path was asked (the run stopped, ...)
    int madeUpCode = -1;     // its status, -1 when no answer came
    double sharedText = 0;   // SharedPageText of the two pages (for a 200 answer)

    // Whether this makes the link dead.
    [[nodiscard]] bool IsDeadPage() const noexcept
    {
        return madeUpCode == 200 && sharedText >= kSameNotFoundPageShare;
    }
};

// True when the built-in phrase list is readable (a broken file makes the check do nothing).
[[nodiscard]] bool NotFoundPhrasesAvailable();

}  // namespace zarvel
