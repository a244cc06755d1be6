#pragma once
// What a verdict means to the user (its class) and how a check counts in the link's history
// (its outcome). Kept apart from the verdict itself so that the table of verdict kinds can
// name them without the whole verdict.

#include <string_view>

namespace zarvel {

enum class VerdictClass {
    None,       // not checked (yet)
    Ok,
    Redirect,
    Broken,     // the link is dead: fix or remove it
    Blocked,    // the server turned the checker away; a browser may well get through
    Transient,  // failed in a way that often passes (time-out, 503, the machine's resolver)
    Unknown,    // an answer the checker cannot judge
};

// Every class a check can give, in the order the legend and the filter list them.
inline constexpr VerdictClass kVerdictClasses[] = {VerdictClass::Ok, VerdictClass::Broken, VerdictClass::Blocked,
                                                   VerdictClass::Transient, VerdictClass::Redirect,
                                                   VerdictClass::Unknown};

// How a check counts in the link's history.
enum class CheckOutcome { Success, Failure, Inconclusive };

// "ok", "redirect", "broken", "blocked", "transient", "unknown"; empty for None.
[[nodiscard]] std::string_view VerdictClassName(VerdictClass verdictClass) noexcept;
// The class of such a name, or None.
[[nodiscard]] VerdictClass VerdictClassOfName(std::string_view name) noexcept;

}  // namespace zarvel
