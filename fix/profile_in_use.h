#pragma once
// Whether a browser has a profile open right now. A browser that runs while its store is
// rewritten under it would overwrite the change (Chromium) or find its database changed behind
// its back (Firefox), so a fix refuses then. A lock left behind by a crash does not count.

#include <filesystem>
#include <string>

namespace zarvel {

// Firefox keeps an fcntl lock on `.parentlock` in the profile folder while it runs (and a
// `lock` symlink "IP:+PID"). Empty when no running process holds the profile, else what holds
// it ("process 1234").
[[nodiscard]] std::string FirefoxProfileHolder(const std::filesystem::path& profileFolder);

// Chromium's `SingletonLock` in the user-data folder is a symlink "HOST-PID". Empty when it is
// missing or names a process that no longer runs on this machine (or another machine), else
// what holds it ("process 1234").
[[nodiscard]] std::string ChromiumProfileHolder(const std::filesystem::path& userDataFolder);

}  // namespace zarvel
