#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <mutex>

// Where a drive's worker hands its answers: a queued call on the receiver's thread, or nothing once the
// receiver has gone (closed first, under the same lock the worker posts under, so no answer can reach an
// object that no longer exists).
class ReplyBox {
public:
    explicit ReplyBox(QObject* receiver) : m_receiver(receiver) {}
    /// Runs reply on the receiver's thread, after the events already waiting there; dropped when closed.
    template <typename Reply> void post(Reply&& reply)
    {
        std::lock_guard lock(m_mutex);
        if (m_receiver)
            QMetaObject::invokeMethod(m_receiver, std::forward<Reply>(reply), Qt::QueuedConnection);
    }
    /// No answer is delivered from now on.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_receiver = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject* m_receiver;
};
