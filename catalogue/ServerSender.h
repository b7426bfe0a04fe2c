#pragma once

#include "catalogue/ServerAddress.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class DriveWorker;

// Sends the local catalogue's outbox to the shared catalogue on a worker thread of its own, never the
// window's: at once when started, after each diskette recorded (wake()), and every minute while records
// wait, so that what was recorded while the server could not be reached goes as soon as it can. Made and
// used on the window's thread.
class ServerSender : public QObject {
    Q_OBJECT

public:
    static constexpr int retryMs = 60 * 1000;

    ServerSender(const QString& cataloguePath, const ServerAddress& address, QObject* parent = nullptr);
    /// Lets a pass under way end on its own; what it has not sent stays queued for the next start.
    ~ServerSender() override;

    /// Sends what waits now (passes asked for while one is queued make one).
    void wake();

signals:
    /// A pass ended: how many records went, how many still wait, and why they wait (empty: none do).
    void passed(int sent, int waiting, const QString& problem);

private:
    struct State;
    std::shared_ptr<State> m_state; // the worker's, used only on its thread
    std::unique_ptr<DriveWorker> m_worker;
    QTimer m_timer;
};
