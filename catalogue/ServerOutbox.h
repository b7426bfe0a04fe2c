#pragma once

#include "catalogue/ServerAddress.h"

#include <QString>

#include <memory>

class SharedCatalogue;

// What one pass over the outbox did.
struct OutboxPass {
    int sent = 0;
    int waiting = 0; // records still waiting after the pass
    QString problem; // why the rest could not go (the server cannot be reached, ...); empty when all went
};

// The records of the local catalogue that wait for the shared one. The local catalogue's schema keeps the
// outbox: recording or changing a diskette queues it in the same transaction, so a record is never written
// locally without being queued, and the queue outlives the program. A pass sends each waiting record whole
// (as the local catalogue has it now, note included) and lets it go once the server has committed it; a
// record changed meanwhile stays queued. One object per thread (it holds database connections).
class ServerOutbox {
public:
    ServerOutbox(const QString& cataloguePath, const ServerAddress& address);
    ~ServerOutbox();
    ServerOutbox(const ServerOutbox&) = delete;
    ServerOutbox& operator=(const ServerOutbox&) = delete;

    /// Sends what waits, oldest first, until done or the server fails.
    OutboxPass sendWaiting();
    /// How many records wait; -1 when the local catalogue cannot be read.
    int waiting() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};
