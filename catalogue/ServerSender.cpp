#include "catalogue/ServerSender.h"

#include "catalogue/ServerOutbox.h"
#include "platform/DriveWorker.h"

#include <QMutex>

namespace {

// Passes share one slot: a pass asked for while another waits to begin is the same pass.
constexpr int passSlot = 1;

} // namespace

struct ServerSender::State {
    QString path;
    ServerAddress address;
    std::unique_ptr<ServerOutbox> outbox;
    // The sender to tell, until it ends; the worker posts to it only under the lock, so never to one gone.
    QMutex senderLock;
    ServerSender* sender = nullptr;
};

ServerSender::ServerSender(const QString& cataloguePath, const ServerAddress& address, QObject* parent)
    : QObject(parent), m_state(std::make_shared<State>()),
      m_worker(std::make_unique<DriveWorker>(QStringLiteral("shared catalogue")))
{
    m_state->sender = this;
    m_state->path = cataloguePath;
    m_state->address = address;
    m_timer.setInterval(retryMs);
    connect(&m_timer, &QTimer::timeout, this, &ServerSender::wake);
    m_timer.start();
    wake();
}

ServerSender::~ServerSender()
{
    m_timer.stop();
    {
        const QMutexLocker lock(&m_state->senderLock);
        m_state->sender = nullptr;
    }
    // The connections belong to the worker's thread: closed there, after any pass still queued.
    m_worker->post([state = m_state] { state->outbox.reset(); });
}

void ServerSender::wake()
{
    m_worker->post(
        [state = m_state] {
            if (!state->outbox)
                state->outbox = std::make_unique<ServerOutbox>(state->path, state->address);
            const OutboxPass pass = state->outbox->sendWaiting();
            const QMutexLocker lock(&state->senderLock);
            if (ServerSender* sender = state->sender) {
                QMetaObject::invokeMethod(
                    sender, [sender, pass] { emit sender->passed(pass.sent, pass.waiting, pass.problem); },
                    Qt::QueuedConnection);
            }
        },
        passSlot);
}
