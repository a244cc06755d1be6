// Label: threaded
// Archived copies: the availability question and the reading of its answer, the gate that
// spaces questions, lookups against a loopback fake of the service (found, busy, garbage,
// slow, cancelled), and the row's record and session key that keep a copy.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_lookup.h"
#include "archive/archive_question_queue.h"
#include "store/session_record_keys.h"
#include "support/http_test_server.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using testing::HttpTestConnection;
using testing::HttpTestServer;

// The 14 digits in the path are the same as the timestamp field in FoundJson, so both can be
// compared with one literal.
constexpr std::string_view kCopyUrl = "http://web.archive.org/web/20130919044612/http://example.com/a";

// There is no Content-Length, so the body ends where the server closes the connection.
std::string Answer(std::string_view json)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + std::string(json);
}

// The complete answer for an archived page. It is spliced from raw strings around kCopyUrl, and
// other cases cut it short to get broken JSON.
std::string FoundJson()
{
    return R"({"url":"example.com/a","archived_snapshots":{"closest":{"status":"200","available":true,"url":")" +
           std::string(kCopyUrl) + R"(","timestamp":"20130919044612"}}})";
}

// The link travels as one query value, so its own ?, & and = have to be escaped, and é becomes its
// two UTF-8 bytes, %C3%A9. A base address that already has a query gets the link appended with &
// instead of ?.
TEST(AvailabilityQuestion, LinkEncodedAndTimestampOnlyWhenDigits)
{
    EXPECT_EQ(AvailabilityQuestionUrl("https://archive.org/wayback/available", "http://a.b/x y?q=1&r=é", "20240101"),
              "https://archive.org/wayback/available?url=http%3A%2F%2Fa.b%2Fx%20y%3Fq%3D1%26r%3D%C3%A9"
              "&timestamp=20240101");
    EXPECT_EQ(AvailabilityQuestionUrl("http://127.0.0.1:1/av?key=1", "x", ""), "http://127.0.0.1:1/av?key=1&url=x");
    // A timestamp with anything but digits is dropped whole, so it cannot add a second url
    // parameter to the question.
    EXPECT_EQ(AvailabilityQuestionUrl("http://h/av", "x", "2024&url=evil"), "http://h/av?url=x");
    EXPECT_EQ(AvailabilityQuestionUrl("http://h/av", "x", "202401011200001"), "http://h/av?url=x");  // 15 digits
}

TEST(AvailabilityAnswer, CopiesNoCopiesAndAnswersNotUnderstood)
{
    struct Case {
        const char* name;
        std::string body;
        AvailabilityReading reading;
    };
    // NoCopy needs a well-formed answer that offers no usable copy, which includes a copy whose
    // own status is 404. Wrong types, a link that is not http, a control character in the link or
    // a timestamp with a dash make the answer BadAnswer instead. The over_long body would read as
    // NoCopy if it were short, so only its size of more than 70000 bytes can turn it into
    // BadAnswer.
    const std::vector<Case> cases = {
        {"found", FoundJson(), AvailabilityReading::Copy},
        {"nothing_archived", R"({"url":"x","archived_snapshots":{}})", AvailabilityReading::NoCopy},
        {"not_available", R"({"archived_snapshots":{"closest":{"available":false}}})", AvailabilityReading::NoCopy},
        {"copy_of_an_error", R"({"archived_snapshots":{"closest":{"available":true,"status":"404","url":"http://w/x","timestamp":"2013"}}})",
         AvailabilityReading::NoCopy},
        {"html", "<html><body>Service unavailable</body></html>", AvailabilityReading::BadAnswer},
        {"empty", "", AvailabilityReading::BadAnswer},
        {"array", "[1,2]", AvailabilityReading::BadAnswer},
        {"truncated", FoundJson().substr(0, 60), AvailabilityReading::BadAnswer},
        {"no_snapshots", R"({"url":"x"})", AvailabilityReading::BadAnswer},
        {"available_as_text", R"({"archived_snapshots":{"closest":{"available":"true","url":"http://w/x","timestamp":"2013"}}})",
         AvailabilityReading::BadAnswer},
        {"script_url", R"({"archived_snapshots":{"closest":{"available":true,"url":"javascript:alert","timestamp":"2013"}}})",
         AvailabilityReading::BadAnswer},
        {"url_with_a_line_break", R"({"archived_snapshots":{"closest":{"available":true,"url":"http://w/x\r\nX: y","timestamp":"2013"}}})",
         AvailabilityReading::BadAnswer},
        {"timestamp_not_digits", R"({"archived_snapshots":{"closest":{"available":true,"url":"http://w/x","timestamp":"2013-09"}}})",
         AvailabilityReading::BadAnswer},
        {"over_long", R"({"archived_snapshots":{},"pad":")" + std::string(70000, 'x') + "\"}",
         AvailabilityReading::BadAnswer},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const AvailabilityAnswer answer = ReadAvailabilityAnswer(test.body);
        EXPECT_EQ(answer.reading, test.reading);
        // A copy is present exactly when the reading is Copy, so callers may test either one.
        EXPECT_EQ(answer.copy.has_value(), test.reading == AvailabilityReading::Copy);
    }
    const AvailabilityAnswer found = ReadAvailabilityAnswer(FoundJson());
    ASSERT_TRUE(found.copy);
    EXPECT_EQ(found.copy->url, kCopyUrl);
    EXPECT_EQ(found.copy->timestamp, "20130919044612");
    EXPECT_EQ(ShowArchiveTimestamp("20130919044612"), "2013-09-19 04:46:12");
    // A shorter timestamp shows only the parts it has: six digits give year and month.
    EXPECT_EQ(ShowArchiveTimestamp("201309"), "2013-09");
}

TEST(ArchiveQuestionGate, TurnsAreOneIntervalApart)
{
    ArchiveQuestionGate gate(1000ms);
    // The times are made up and passed in, and TakeTurn returns the moment of the turn instead of
    // sleeping, so these checks take no real time. The turns fall at 100 s, 101 s and 102 s; the
    // question at 110 s comes after the next free turn at 103 s and so keeps its own time.
    const auto start = ArchiveQuestionGate::Clock::time_point{} + 100s;
    EXPECT_EQ(gate.TakeTurn(start), start);
    EXPECT_EQ(gate.TakeTurn(start), start + 1s);           // asked at once: waits
    EXPECT_EQ(gate.TakeTurn(start + 500ms), start + 2s);   // behind the one before
    EXPECT_EQ(gate.TakeTurn(start + 10s), start + 10s);    // long after: at once
    // A cancelled wait takes no question through.
    CancelFlag cancel;
    cancel.Raise();
    // The turn taken now puts the next one a minute away, so a quick false can only come from the
    // raised flag.
    ArchiveQuestionGate busy(60000ms);
    (void)busy.TakeTurn(ArchiveQuestionGate::Clock::now());
    EXPECT_FALSE(busy.WaitForTurn(&cancel));
}

// Asks one fixed question through a gate without an interval, so that no lookup waits for the one
// before it. The link and the timestamp are constant, which lets callers compare the request
// target with a literal.
ArchiveLookupResult Ask(const HttpTestServer& service, const CancelFlag* cancel = nullptr,
                        std::chrono::milliseconds limit = kArchiveQuestionLimit)
{
    ArchiveQuestionGate gate(0ms);
    ArchiveLookup lookup(service.Url("/wayback/available"), cancel, &gate, limit);
    return lookup.Find("http://dead.example/page", "20200102");
}

TEST(ArchiveLookup, AnswersOfTheServiceBecomeClearResults)
{
    struct Case {
        const char* name;
        std::string answer;
        ArchiveLookupStatus status;
        const char* text;  // the result's text holds this
    };
    // Each row pairs a raw response with the status and a piece of the text shown to the user. A
    // 429 is kept apart as Busy, while a 500 is a BadAnswer that still names its HTTP code. The
    // last row does not even start with an HTTP status line.
    const std::vector<Case> cases = {
        {"found", Answer(FoundJson()), ArchiveLookupStatus::Found, "Archived copy 存档: http://web.archive.org/"},
        {"nothing", Answer(R"({"archived_snapshots":{}})"), ArchiveLookupStatus::NotArchived, "No archived copy 无存档"},
        {"too_many_questions", "HTTP/1.0 429 Too Many Requests\r\nRetry-After: 60\r\n\r\n", ArchiveLookupStatus::Busy,
         "(HTTP 429)"},
        {"server_error", "HTTP/1.0 500 Oops\r\n\r\n", ArchiveLookupStatus::BadAnswer, "(HTTP 500)"},
        {"garbage", Answer("\x01\x02garbage{{{"), ArchiveLookupStatus::BadAnswer, "not understood"},
        {"not_http", "SSH-2.0-OpenSSH\r\n", ArchiveLookupStatus::BadAnswer, "not understood"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh server for each case, so that Requests() holds this case's question alone.
        HttpTestServer service;
        service.SetAnswer(test.answer);
        const ArchiveLookupResult result = Ask(service);
        EXPECT_EQ(result.status, test.status);
        EXPECT_NE(ArchiveLookupText(result).find(test.text), std::string::npos) << ArchiveLookupText(result);
        // Exactly one request also shows that Busy and BadAnswer do not make the lookup ask again
        // by itself.
        ASSERT_EQ(service.Requests().size(), 1u);
        EXPECT_EQ(service.Requests()[0].Target(),
                  "/wayback/available?url=http%3A%2F%2Fdead.example%2Fpage&timestamp=20200102");
    }
}

TEST(ArchiveLookup, ASlowOrSilentServiceEndsWithinTheLimitAndCancelEndsItAtOnce)
{
    HttpTestServer endless;
    // This lookup keeps the default time limit and still expects BadAnswer, not NoAnswer: the size
    // of the body ends it, not the clock.
    endless.SetHandler([](HttpTestConnection& connection) {
        // Headers, then a body without end: read up to the most an answer may hold.
        if (connection.Send("HTTP/1.0 200 OK\r\n\r\n{"))
            connection.SendForever(" ");
    });
    EXPECT_EQ(Ask(endless).status, ArchiveLookupStatus::BadAnswer);

    HttpTestServer headersOnly;
    headersOnly.SetHandler([](HttpTestConnection& connection) {
        // Headers, then silence: the body never comes.
        if (connection.Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n{"))
            connection.WaitForClientToClose();
    });
    // One of the 100 promised bytes arrives, so the lookup is still reading the body when the 300
    // ms run out.
    const ArchiveLookupResult cut = Ask(headersOnly, nullptr, 300ms);
    EXPECT_EQ(cut.status, ArchiveLookupStatus::NoAnswer);
    EXPECT_NE(ArchiveLookupText(cut).find("Archive not reachable"), std::string::npos);

    HttpTestServer quiet;
    quiet.SetHandler([](HttpTestConnection& connection) { connection.WaitForClientToClose(); });
    // Here not even a status line comes, and the result is the same as for a body that stops.
    EXPECT_EQ(Ask(quiet, nullptr, 300ms).status, ArchiveLookupStatus::NoAnswer);

    HttpTestServer silent;
    CancelFlag cancel;
    silent.SetHandler([&](HttpTestConnection& connection) {
        // Raised from inside the handler, so the connection is certainly open when the cancel
        // comes.
        cancel.Raise();  // the user cancels while the service keeps quiet
        connection.WaitForClientToClose();
    });
    EXPECT_EQ(Ask(silent, &cancel).status, ArchiveLookupStatus::Cancelled);
}

TEST(ArchiveQuestionQueue, AsksInOrderBesideTheCallerAndACancelAnswersTheRestAtOnce)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    // One entry for each request the service handled: true when the release came in time, false
    // when the 25 seconds ran out first.
    std::vector<bool> heldUntilReleased;
    HttpTestServer service;
    service.SetHandler([&](HttpTestConnection& connection) {
        {
            // Bounded, so that a queue that makes its caller wait fails instead of hanging.
            std::unique_lock lock(mutex);
            // The first request blocks here until the test sets released. Later ones find it
            // already true and pass at once.
            heldUntilReleased.push_back(changed.wait_for(lock, 25s, [&] { return released; }));
        }
        connection.Send(Answer(R"({"archived_snapshots":{}})"));
    });
    CancelFlag cancel;
    ArchiveQuestionGate gate(0ms);
    ArchiveLookup lookup(service.Url("/wayback/available"), &cancel, &gate);
    // Written by the queue's callbacks under the same mutex the handler uses.
    std::vector<std::pair<std::string, ArchiveLookupStatus>> answered;
    bool answeredOnTheCallersThread = false;
    const std::thread::id caller = std::this_thread::get_id();
    {
        // The inner block ends the queue before the collected results are read below without the
        // lock.
        ArchiveQuestionQueue queue(lookup);
        const auto ask = [&](const std::string& name) {
            // The name is captured by value because the callback can run after ask has returned;
            // the rest outlives the queue and is captured by reference.
            queue.Ask("http://dead.example/" + name, {}, [&, name](const ArchiveLookupResult& result) {
                const std::lock_guard lock(mutex);
                answered.emplace_back(name, result.status);
                answeredOnTheCallersThread |= std::this_thread::get_id() == caller;
            });
        };
        for (const char* name : {"a", "b", "c"})
            ask(name);
        {
            // Every Ask returned while the service holds its first answer.
            const std::lock_guard lock(mutex);
            // If Ask waited for its answer, this line would be reached only after the handler's
            // wait had run out, and heldUntilReleased would hold a false.
            released = true;
        }
        changed.notify_all();
        queue.WaitUntilAnswered();
        // The first three are answered by now, so the cancel can touch only the question asked
        // after it.
        cancel.Raise();
        ask("d");
        queue.WaitUntilAnswered();
    }
    // Three entries for four questions: the handler never ran for the cancelled one.
    EXPECT_EQ(heldUntilReleased, std::vector<bool>(3, true));
    const std::vector<std::pair<std::string, ArchiveLookupStatus>> expected = {
        {"a", ArchiveLookupStatus::NotArchived},
        {"b", ArchiveLookupStatus::NotArchived},
        {"c", ArchiveLookupStatus::NotArchived},
        {"d", ArchiveLookupStatus::Cancelled}};
    // The order is checked along with the statuses, so the answers must come in the order of
    // asking.
    EXPECT_EQ(answered, expected);
    EXPECT_FALSE(answeredOnTheCallersThread);
    const std::vector<testing::HttpTestRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 3u);  // the cancelled question was not sent
    // The questions carried an empty timestamp, so the targets end with the link and have no
    // timestamp parameter.
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].Target(), std::string("/wayback/available?url=http%3A%2F%2Fdead.example%2F") +
                                            expected[i].first);
}

TEST(ArchiveLookup, TheRecordKeepsTheCopyAndTheSessionKeyCarriesIt)
{
    RowRecord record;
    record.verdict.verdictClass = VerdictClass::Broken;
    record.verdict.detail = "Not found 页面不存在";
    ArchiveLookupResult busy;
    busy.status = ArchiveLookupStatus::Busy;
    busy.fact = "HTTP 429";
    // A lookup without a copy may note its outcome in the detail text but must leave the archived
    // field empty.
    NoteArchiveLookup(record, busy);
    EXPECT_FALSE(record.archived);
    ArchiveLookupResult found;
    found.status = ArchiveLookupStatus::Found;
    found.copy = ArchivedCopy{std::string(kCopyUrl), "20130919044612"};
    NoteArchiveLookup(record, found);  // replaces the earlier note
    // Compared as a whole, so any rest of the Busy note would fail here, while the verdict's own
    // text has to stay in front.
    EXPECT_EQ(record.verdict.detail, "Not found 页面不存在 · Archived copy 存档: " + std::string(kCopyUrl) +
                                         " (2013-09-19 04:46:12)");
    ASSERT_TRUE(record.archived);

    // Written after the keys a record had before, read back the same; a section without it,
    // or with a value that is no copy, reads as none.
    IniWriter writer;
    writer.Section("1");
    WriteRecordKeys(writer, record);
    const std::string text = writer.Text();
    // The value is the timestamp, one space and the link. ends_with pins it as the last key of the
    // section.
    EXPECT_TRUE(text.ends_with("Archived=\"20130919044612 " + std::string(kCopyUrl) + "\"\r\n")) << text;
    // Section 2 has neither a timestamp of digits nor an http link, and section 3 has a space
    // inside its link. Sections are read by position, so at(1) is [2] and at(2) is [3].
    const IniDocument document(text + "[2]\r\nArchived=\"x javascript:1\"\r\n[3]\r\nArchived=\"2013 http://a b\"\r\n");
    const RowRecord back = ReadRecordKeys(document, document.Sections().at(0));
    ASSERT_TRUE(back.archived);
    EXPECT_EQ(back.archived->url, kCopyUrl);
    EXPECT_EQ(back.archived->timestamp, "20130919044612");
    EXPECT_FALSE(ReadRecordKeys(document, document.Sections().at(1)).archived);
    EXPECT_FALSE(ReadRecordKeys(document, document.Sections().at(2)).archived);
}

}  // namespace
}  // namespace zarvel
