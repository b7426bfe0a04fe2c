#pragma once

#include "platform/DriveWorker.h"

#include <QChar>
#include <QHash>
#include <QString>

#include <memory>

class DescriptionStore;

// How long a drive's request may go unanswered: after the first the window shows the wait, after the
// second the drive is not responding.
inline constexpr qint64 waitShownAfterMs = 300;
inline constexpr qint64 notRespondingAfterMs = 15000;

// What each drive's requests run with: the drive's worker (one spindle, its requests in order) and the
// store its look-ups and saves go through, which only that worker touches. Made on the window's thread,
// one lane per drive letter as it is first asked for.
class DriveAccess {
public:
    struct Lane {
        DriveWorker* worker = nullptr;
        std::shared_ptr<DescriptionStore> store;
    };

    /// fixedStoreFolder, codePage and oemCodePage as DescriptionStore takes them.
    DriveAccess(QString fixedStoreFolder, int codePage, int oemCodePage = 0);
    ~DriveAccess();
    DriveAccess(const DriveAccess&) = delete;
    DriveAccess& operator=(const DriveAccess&) = delete;

    /// The lane of a drive letter, made when first asked for.
    Lane lane(QChar letter);
    /// Whether a request to the drive has run past the time a drive may take without answering; new
    /// requests are then answered at once instead of being queued behind it.
    bool notResponding(QChar letter) const { return m_notResponding.value(letter.toLower(), false); }
    void setNotResponding(QChar letter, bool stuck) { m_notResponding.insert(letter.toLower(), stuck); }
    /// The letters that have a lane.
    QList<QChar> letters() const { return m_lanes.keys(); }
    /// Whether every lane's worker has nothing queued or running.
    bool allIdle() const;
    /// Whether some lane's worker is running a request that has not answered for ms or longer.
    bool anyRunningLongerThan(qint64 ms) const;

private:
    struct Owned {
        std::unique_ptr<DriveWorker> worker;
        std::shared_ptr<DescriptionStore> store;
    };
    QString m_fixedStoreFolder;
    int m_codePage;
    int m_oemCodePage;
    QHash<QChar, std::shared_ptr<Owned>> m_lanes;
    QHash<QChar, bool> m_notResponding;
};
