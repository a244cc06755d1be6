/*
 * Keeps the process-wide probe settings as one immutable object behind a mutex. A reader gets its
 * own shared_ptr, so a probe already running keeps its values when an override swaps the pointer.
 * Nested overrides must end in reverse order, because each puts back the pointer it replaced.
 */
#include "probe/host_probe_settings.h"

#include <mutex>
#include <utility>

namespace zarvel {

namespace {

std::mutex g_settingsMutex;

// Hands out a reference to the shared pointer itself, so callers hold g_settingsMutex while using
// it.
std::shared_ptr<const HostProbeSettings>& SettingsInForce()
{
    static std::shared_ptr<const HostProbeSettings> settings = std::make_shared<const HostProbeSettings>();
    return settings;
}

}  // namespace

std::shared_ptr<const HostProbeSettings> CurrentHostProbeSettings()
{
    const std::lock_guard lock(g_settingsMutex);
    return SettingsInForce();
}

ScopedHostProbeSettings::ScopedHostProbeSettings(HostProbeSettings settings)
{
    auto replacement = std::make_shared<const HostProbeSettings>(std::move(settings));
    const std::lock_guard lock(g_settingsMutex);
    m_previous = std::exchange(SettingsInForce(), std::move(replacement));
}

ScopedHostProbeSettings::~ScopedHostProbeSettings()
{
    const std::lock_guard lock(g_settingsMutex);
    SettingsInForce() = std::move(m_previous);
}

}  // namespace zarvel
