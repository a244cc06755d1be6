#pragma once
// The fix store of a Chromium-family profile: its `Bookmarks` file (fix/chromium_bookmarks_file),
// written whole and renamed as the browser writes it, backed up byte for byte, and refused
// while the browser's `SingletonLock` names a running process.

#include "fix/fix_store.h"

namespace zarvel {

class ChromiumFixStore final : public FixStore {
public:
    [[nodiscard]] std::vector<FixTarget> Targets() const override;
    [[nodiscard]] std::optional<FixTarget> Find(const std::string& selector, bool& known,
                                                std::string& error) const override;
    [[nodiscard]] std::optional<FixStoreSnapshot> Snapshot(const FixTarget& target, std::string& error) const override;
    [[nodiscard]] StoreWrite Apply(const FixTarget& target, const FixStoreSnapshot& snapshot, const FixPlan& plan,
                                   std::int64_t unixNow, std::string& reason) const override;
    [[nodiscard]] bool WriteBackup(const FixTarget& target, const FixStoreSnapshot& snapshot,
                                   const std::filesystem::path& partial, std::string& error) const override;
    [[nodiscard]] BackupCheck CheckBackup(const std::filesystem::path& file) const override;
    [[nodiscard]] bool Restore(const FixTarget& target, const std::filesystem::path& backup,
                               std::string& error) const override;
    [[nodiscard]] std::string Holder(const FixTarget& target) const override;
    [[nodiscard]] std::string BrowserName(const FixTarget& target) const override;
};

}  // namespace zarvel
