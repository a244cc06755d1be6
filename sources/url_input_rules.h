#pragma once
// What the web-page dialog makes of the text the user typed.

#include <optional>
#include <string>
#include <string_view>

namespace zarvel {

// The URL to download for a typed text, or nothing for an empty text (the dialog then shows
// its error box and stays open). A text without "://", or with a "/" before its first "://",
// gets "http://" in front; any other text that does not begin with "http" (ASCII case ignored)
// gets "http" in front, so "://host" becomes "http://host" and "ftp://host" "httpftp://host".
[[nodiscard]] std::optional<std::string> ApplyUrlInputRules(std::string_view typed);

// The texts of the dialog, shared by its widget and by tests.
inline constexpr const char* kInputUrlCaption = "从网页中提取网址";
inline constexpr const char* kInputUrlOkText = "确定";
inline constexpr const char* kInputUrlErrorCaption = "错误";
inline constexpr const char* kInputUrlErrorText = "请输入一个有效的URL";

}  // namespace zarvel
