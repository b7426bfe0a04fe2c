/*
 * Builds a worker and a description store for a drive letter at its first request and hands out
 * the same pair afterwards. The idle and overdue checks look only at lanes made so far.
 */
#include "descriptions/DriveAccess.h"

#include "descriptions/DescriptionStore.h"

DriveAccess::DriveAccess(QString fixedStoreFolder, int codePage, int oemCodePage)
    : m_fixedStoreFolder(std::move(fixedStoreFolder)), m_codePage(codePage), m_oemCodePage(oemCodePage)
{
}

DriveAccess::~DriveAccess() = default;

DriveAccess::Lane DriveAccess::lane(QChar letter)
{
    const QChar key = letter.toLower();
    std::shared_ptr<Owned>& owned = m_lanes[key];
    if (!owned) {
        owned = std::make_shared<Owned>();
        owned->worker = std::make_unique<DriveWorker>(QString(key) + QLatin1Char(':'));
        owned->store = std::make_shared<DescriptionStore>(m_fixedStoreFolder, m_codePage, m_oemCodePage);
    }
    // The worker goes out as a plain pointer, valid only while this object keeps the lane; the
    // store is shared, so a holder can outlive it.
    return {owned->worker.get(), owned->store};
}

bool DriveAccess::allIdle() const
{
    for (const auto& owned : m_lanes) {
        if (!owned->worker->idle())
            return false;
    }
    return true;
}

bool DriveAccess::anyRunningLongerThan(qint64 ms) const
{
    for (const auto& owned : m_lanes) {
        if (owned->worker->runningMs() >= ms)
            return true;
    }
    return false;
}
