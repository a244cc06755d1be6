/*
 * Turns the text and links under /proc/self into plain numbers on Linux. Descriptors are counted
 * by link target, with all sockets under one key and all pipes under another, so two such maps
 * taken at different times can be summed or compared.
 */
#include "process_figures.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace zarvel::bench {

namespace {

long FieldKib(const std::string& line)
{
    // "VmRSS:   5120 kB" gives 5120: extraction skips the blanks and stops at the unit. Without a
    // colon, npos + 1 wraps to 0 and the whole line is parsed.
    std::istringstream value(line.substr(line.find(':') + 1));
    long number = 0;
    value >> number;
    return number;
}

// "socket:[12345]" and "pipe:[678]" name one object each; the kind is what counts here.
std::string KindOfTarget(const std::string& target)
{
    for (const char* kind : {"socket:", "pipe:"}) {
        if (target.starts_with(kind)) {
            // The - 1 drops the colon, so "socket:[12345]" becomes "socket".
            return std::string(kind, std::char_traits<char>::length(kind) - 1);
        }
    }
    return target;
}

}  // namespace

ProcessStatus ReadProcessStatus()
{
    ProcessStatus status;
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with("VmRSS:")) {
            status.residentKib = FieldKib(line);
        } else if (line.starts_with("Threads:")) {
            status.threads = FieldKib(line);
        }
    }
    return status;
}

std::map<std::string, int> OpenDescriptorsByKind()
{
    // /proc/self links to the process's numbered directory, and descriptor links show that
    // resolved path, so the comparison below needs it.
    const std::filesystem::path self = std::filesystem::canonical("/proc/self");
    std::map<std::string, int> byKind;
    std::error_code error;
    // If the directory can't be opened, the iterator equals the end and the map stays empty.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code readError;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), readError);
        if (readError) {
            continue;  // closed meanwhile, or the listing's own descriptor already gone
        }
        // The directory stream of this very listing.
        if (target == self / "fd" || target == "/proc/self/fd") {
            continue;
        }
        ++byKind[KindOfTarget(target.string())];
    }
    return byKind;
}

int CountOf(const std::map<std::string, int>& byKind)
{
    int count = 0;
    for (const auto& [kind, number] : byKind) {
        count += number;
    }
    return count;
}

std::string DescriptorDifference(const std::map<std::string, int>& before, const std::map<std::string, int>& after)
{
    // The union catches kinds present on one side only; the set also fixes the output order.
    std::set<std::string> kinds;
    for (const auto& [kind, number] : before) {
        kinds.insert(kind);
    }
    for (const auto& [kind, number] : after) {
        kinds.insert(kind);
    }
    std::string text;
    for (const std::string& kind : kinds) {
        const auto was = before.find(kind);
        const auto now = after.find(kind);
        // A missing kind counts as 0: {pipe 2} against {pipe 1, socket 3} gives "pipe -1, socket
        // +3".
        const int difference = (now == after.end() ? 0 : now->second) - (was == before.end() ? 0 : was->second);
        if (difference != 0) {
            // to_string writes the minus itself, so only increases need a sign added.
            text += (text.empty() ? "" : ", ") + kind + (difference > 0 ? " +" : " ") + std::to_string(difference);
        }
    }
    return text.empty() ? "none" : text;
}

}  // namespace zarvel::bench
