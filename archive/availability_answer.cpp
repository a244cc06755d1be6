/*
 * Builds the question's URL and reads the service's JSON reply. Reading starts from BadAnswer and
 * changes to NoCopy or Copy only at the points that prove it, so every plain early return reports
 * a bad answer. The same timestamp test serves the question, the answer and the display.
 */
#include "archive/availability_answer.h"

#include "platform/hex_text.h"
#include "platform/json_value.h"
#include "platform/text.h"

namespace zarvel {

namespace {

// The most an answer may hold; the service's answers are a few hundred bytes.
constexpr size_t kMostAnswerBytes = 64 * 1024;
constexpr size_t kMostCopyUrlBytes = 4096;

bool IsDigits(std::string_view text) noexcept
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool IsTimestamp(std::string_view text) noexcept
{
    // Counts digits only and does not check the calendar, so "20139999" passes too.
    return IsDigits(text) && text.size() <= 14;
}

// A web address the table may show and a browser may open: http or https, no blanks,
// quotes or control bytes, valid UTF-8, not too long.
bool IsPlainWebAddress(std::string_view url) noexcept
{
    if (url.size() > kMostCopyUrlBytes || !IsValidUtf8(url))
        return false;
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return false;
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and be
    // taken for control bytes.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"')
            return false;
    return true;
}

// Leaves only letters, digits and "-._~" as they are. The link becomes one query value, and a bare
// "&" in it would end that value and start another parameter.
void AppendEncoded(std::string& out, std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            AppendPercentEncodedByte(out, byte);
        }
    }
}

}  // namespace

std::string AvailabilityQuestionUrl(std::string_view endpoint, std::string_view link, std::string_view timestamp)
{
    std::string url(endpoint);
    // An endpoint that already has a query gets the link as a further parameter.
    url += endpoint.find('?') == std::string_view::npos ? '?' : '&';
    url += "url=";
    AppendEncoded(url, link);
    if (IsTimestamp(timestamp)) {
        url += "&timestamp=";
        url += timestamp;
    }
    return url;
}

AvailabilityAnswer ReadAvailabilityAnswer(std::string_view body)
{
    AvailabilityAnswer answer;
    if (body.size() > kMostAnswerBytes)
        return answer;
    const std::optional<JsonValue> value = JsonValue::Parse(body);
    if (!value || !value->IsObject())
        return answer;
    const JsonValue* snapshots = value->Find("archived_snapshots");
    if (snapshots == nullptr || !snapshots->IsObject())
        return answer;
    const JsonValue* closest = snapshots->Find("closest");
    if (closest == nullptr) {
        answer.reading = AvailabilityReading::NoCopy;  // the service's "{}": nothing archived
        return answer;
    }
    if (!closest->IsObject())
        return answer;
    const JsonValue* available = closest->Find("available");
    // The value must be a JSON boolean; the string "false" does not count and ends as a bad answer
    // below.
    if (available != nullptr && available->kind() == JsonValue::Kind::Boolean && available->text() == "false") {
        answer.reading = AvailabilityReading::NoCopy;
        return answer;
    }
    if (available == nullptr || available->kind() != JsonValue::Kind::Boolean || available->text() != "true")
        return answer;
    // A copy the archive keeps of an error answer is no copy of the page.
    if (const JsonValue* status = closest->Find("status"); status != nullptr && status->IsString() &&
                                                           !status->text().empty() && status->text() != "200") {
        // Only a non-empty status string other than "200" leads here; a copy with no status, or
        // one that is not a string, is still considered.
        answer.reading = AvailabilityReading::NoCopy;
        return answer;
    }
    ArchivedCopy copy;
    copy.url = closest->StringMember("url");
    copy.timestamp = closest->StringMember("timestamp");
    // An empty timestamp fails as well, since IsDigits wants at least one digit.
    if (!IsPlainWebAddress(copy.url) || !IsTimestamp(copy.timestamp))
        return answer;
    answer.reading = AvailabilityReading::Copy;
    answer.copy = std::move(copy);
    return answer;
}

std::string ShowArchiveTimestamp(std::string_view timestamp)
{
    if (!IsTimestamp(timestamp))
        return std::string(timestamp);
    // YYYY-MM-DD hh:mm:ss, as far as the digits go.
    static constexpr size_t kCuts[] = {4, 6, 8, 10, 12, 14};
    static constexpr std::string_view kMarks[] = {"", "-", "-", " ", ":", ":"};
    std::string shown;
    size_t from = 0;
    // Each round adds a mark and the digits up to the next cut, and stops when they run out:
    // "201309" gives "2013", then "-09". An odd front such as "20130" gives "2013-0", because
    // substr stops at the end of the text.
    for (size_t i = 0; i < 6 && from < timestamp.size(); ++i) {
        shown += kMarks[i];
        shown += timestamp.substr(from, kCuts[i] - from);
        from = kCuts[i];
    }
    return shown;
}

}  // namespace zarvel
