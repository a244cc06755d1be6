#include "app/check_run_settings.h"

#include <QSettings>

namespace zarvel {

namespace {

constexpr const char* kJobsKey = "check/linksAtOnce";
constexpr const char* kPerHostKey = "check/linksPerHost";
constexpr const char* kRetryFailedKey = "check/retryFailed";

int ReadCount(const QSettings& settings, const char* key, int fallback, int most)
{
    bool ok = false;
    const int value = settings.value(QString::fromLatin1(key), fallback).toInt(&ok);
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
    return limits;
}

void SaveCheckRunSettings(const CheckRunLimits& limits)
{
    QSettings settings;
    settings.setValue(QString::fromLatin1(kJobsKey), limits.jobs);
    settings.setValue(QString::fromLatin1(kPerHostKey), limits.perHost);
    settings.setValue(QString::fromLatin1(kRetryFailedKey), limits.retryFailed);
}

}  // namespace zarvel
