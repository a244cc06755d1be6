#pragma once
// Figures of this process read from /proc/self: resident memory, threads, open descriptors.

#include <map>
#include <string>

namespace zarvel::bench {

// VmRSS in KiB and the thread count; 0 when /proc cannot be read.
struct ProcessStatus {
    long residentKib = 0;
    long threads = 0;
};
[[nodiscard]] ProcessStatus ReadProcessStatus();

// Open descriptors by kind ("socket", "pipe", "anon_inode:[eventpoll]", a file's path, ...),
// without the one this listing itself uses.
[[nodiscard]] std::map<std::string, int> OpenDescriptorsByKind();
[[nodiscard]] int CountOf(const std::map<std::string, int>& byKind);

// "socket +3, pipe -1": the kinds whose counts differ from `before` to `after`.
[[nodiscard]] std::string DescriptorDifference(const std::map<std::string, int>& before,
                                               const std::map<std::string, int>& after);

}  // namespace zarvel::bench
