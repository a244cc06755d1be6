/*
 * Reads and writes the check-run limits through default-constructed QSettings objects, so the
 * application's and organization's names must be set before any call here. Loading checks each
 * count and the endpoint and replaces an unusable value by its default. Saving writes the job
 * count, the per-host count and the retry flag; the other two keys are only read, so a value put
 * there by hand survives a save.
 */
#include "app/check_run_settings.h"

#include <QSettings>

namespace zarvel {

namespace {

constexpr const char* kJobsKey = "check/linksAtOnce";
constexpr const char* kPerHostKey = "check/linksPerHost";
constexpr const char* kRetryFailedKey = "check/retryFailed";
// Dead pages that answer 200, and the archive's availability service (set by hand).
constexpr const char* kNotFoundPagesKey = "check/notFoundPages";
constexpr const char* kArchiveEndpointKey = "archive/endpoint";

int ReadCount(const QSettings& settings, const char* key, int fallback, int most)
{
    bool ok = false;
    const int value = settings.value(QString::fromLatin1(key), fallback).toInt(&ok);
    // A bad value is replaced, not clamped: with a limit of 1'000'000, both 0 and 1'000'001 give
    // the fallback, as does text that is no number.
    return ok && value >= 1 && value <= most ? value : fallback;
}

}  // namespace

CheckRunLimits LoadCheckRunSettings()
{
    const QSettings settings;
    CheckRunLimits limits;
    limits.jobs = ReadCount(settings, kJobsKey, kDefaultCheckJobs, kMostCheckJobs);
    limits.perHost = ReadCount(settings, kPerHostKey, kDefaultChecksPerHost, 1'000'000);
    limits.retryFailed = settings.value(QString::fromLatin1(kRetryFailedKey), true).toBool();
    limits.notFoundPages = settings.value(QString::fromLatin1(kNotFoundPagesKey), true).toBool();
    return limits;
}

std::string LoadArchiveEndpointSetting()
{
    const QSettings settings;
    const std::string endpoint =
        settings.value(QString::fromLatin1(kArchiveEndpointKey)).toString().trimmed().toStdString();
    const bool web = endpoint.starts_with("http://") || endpoint.starts_with("https://");
    return web ? endpoint : std::string(kDefaultArchiveEndpoint);
}

void SaveCheckRunSettings(const CheckRunLimits& limits)
{
    QSettings settings;
    settings.setValue(QString::fromLatin1(kJobsKey), limits.jobs);
    settings.setValue(QString::fromLatin1(kPerHostKey), limits.perHost);
    settings.setValue(QString::fromLatin1(kRetryFailedKey), limits.retryFailed);
}

}  // namespace zarvel
