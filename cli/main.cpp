// zarvel-check: checks links from the command line and prints one CSV line per link.
//
//   zarvel-check URL...     check the given links
//   zarvel-check -          check the links on standard input, one per line
//
// Exit status: 0 when every link answered with a code below 400, 1 when any did not (or
// gave no answer), 2 for a usage error.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_url.h"

namespace {

constexpr std::string_view kUsage =
    "usage: zarvel-check URL...\n"
    "       zarvel-check -            (read the links from standard input, one per line)\n"
    "\n"
    "Sends each link a GET that does not follow redirects and prints a CSV line:\n"
    "the link, the HTTP status code (-1 when no answer came), its reason phrase and,\n"
    "for redirects, the absolute target.\n"
    "\n"
    "Exit status: 0 when every link answered below 400, 1 when any did not, 2 for a usage error.\n";

constexpr std::string_view kNoAnswer = "连接失败";

// One CSV field: quoted when it holds a comma, a quote, a line break or blanks at its ends,
// with quotes inside doubled.
std::string CsvField(std::string_view text)
{
    const bool needsQuotes = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                             (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!needsQuotes)
        return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    field += '"';
    return field;
}

// The links named by the arguments, or false when an argument is not understood.
bool CollectLinks(const std::vector<std::string_view>& arguments, std::vector<std::string>& links)
{
    for (const std::string_view argument : arguments) {
        if (argument == "-") {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.find_first_not_of(" \t") != std::string::npos)
                    links.push_back(line);
            }
        } else if (argument.starts_with('-')) {
            std::cerr << "zarvel-check: unknown option " << argument << "\n";
            return false;
        } else {
            links.emplace_back(argument);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    std::vector<std::string> links;
    if (arguments.empty() || !CollectLinks(arguments, links)) {
        std::cerr << kUsage;
        return 2;
    }

    const zarvel::CCheckUrl check;
    bool allAnswered = true;
    std::cout << "Url,Code,Status,Redirect\n";
    for (const std::string& link : links) {
        std::string redirect;
        const int code = check.ProbeStatus(link, redirect);
        const std::string status = code == -1 ? std::string(kNoAnswer) : zarvel::CCheckUrl::GetReasonPhrase(code);
        allAnswered = allAnswered && code >= 0 && code < 400;
        std::cout << CsvField(link) << ',' << code << ',' << CsvField(status) << ',' << CsvField(redirect) << std::endl;
    }
    return allAnswered ? 0 : 1;
}
