#pragma once

#include <QString>

#include <functional>
#include <memory>

// One drive's spindle: a thread of its own that runs the drive's file-system requests one after another,
// in the order they were given, so that the window never waits for a slow or failing medium. A request
// hands its result back to the window itself (a queued call on the window's thread); the worker only
// keeps the order and tells how long the request in hand has run.
class DriveWorker {
public:
    using Job = std::function<void()>;
    /// A request with a slot replaces one of the same slot that is queued and not yet begun: the user has
    /// moved past it (latest wins).
    static constexpr int noSlot = -1;

    explicit DriveWorker(QString name);
    /// Drops the queued requests that have a slot (reads), lets the others (saves) and the one in hand
    /// finish; what has not finished within a second is left to end on its own (the thread is let go), so
    /// that the program can quit.
    ~DriveWorker();
    DriveWorker(const DriveWorker&) = delete;
    DriveWorker& operator=(const DriveWorker&) = delete;

    /// Queues job to run after every request given before it.
    void post(Job job, int slot = noSlot);
    /// Drops the queued requests of the slot that have not begun.
    void dropQueued(int slot);
    /// Waits at most ms for every request given so far to have ended; whether they had.
    bool waitIdle(int ms);
    /// How long the request in hand has been running, in milliseconds; -1 when none is.
    qint64 runningMs() const;
    /// Whether nothing is queued or running.
    bool idle() const;
    QString name() const { return m_name; }

private:
    struct Queue;
    QString m_name;
    std::shared_ptr<Queue> m_queue; // shared with the thread, which may outlive this when let go
};
