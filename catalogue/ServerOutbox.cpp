#include "catalogue/ServerOutbox.h"

#include "catalogue/Catalogue.h"
#include "catalogue/SharedCatalogue.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace {

QAtomicInteger<quint64> outboxCount;
constexpr int busyTimeoutMs = 5000;

} // namespace

struct ServerOutbox::Data {
    QString path;
    ServerAddress address;
    QString connection;
    std::unique_ptr<Catalogue> local;
    std::unique_ptr<SharedCatalogue> shared;

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
    // The local catalogue, opened (and its schema brought up to date, outbox and all) on first use.
    bool openLocal(QString& problem)
    {
        if (!local)
            local = std::make_unique<Catalogue>(path);
        if (!local->isOpen()) {
            problem = local->opening().problem;
            local.reset();
            return false;
        }
        QSqlDatabase database = db();
        if (database.isOpen())
            return true;
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (!database.open()) {
            problem = database.lastError().text();
            return false;
        }
        return true;
    }
    // Whether the local catalogue still holds the diskette; nothing when that cannot be told.
    std::optional<bool> recorded(qint64 disketteId, QString& problem) const
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM diskettes WHERE id = ?)"));
        q.addBindValue(disketteId);
        if (!q.exec() || !q.next()) {
            problem = q.lastError().text();
            return std::nullopt;
        }
        return q.value(0).toBool();
    }
    bool reopenLocal(QString& problem)
    {
        db().close();
        local.reset();
        return openLocal(problem);
    }
};

ServerOutbox::ServerOutbox(const QString& cataloguePath, const ServerAddress& address) : d(std::make_unique<Data>())
{
    d->path = cataloguePath;
    d->address = address;
    d->connection = QStringLiteral("lablix-outbox-%1").arg(++outboxCount);
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->connection);
}

ServerOutbox::~ServerOutbox()
{
    d->shared.reset();
    d->local.reset();
    {
        QSqlDatabase database = d->db();
        database.close();
    }
    QSqlDatabase::removeDatabase(d->connection);
}

int ServerOutbox::waiting() const
{
    QString problem;
    if (!d->openLocal(problem))
        return -1;
    QSqlQuery q(d->db());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM server_outbox")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

OutboxPass ServerOutbox::sendWaiting()
{
    OutboxPass pass;
    if (!d->openLocal(pass.problem)) {
        pass.waiting = -1;
        return pass;
    }
    struct Waiting {
        qint64 id;
        qint64 generation;
    };
    QList<Waiting> queue;
    // A connection kept open between passes can go stale while other connections rewrite the file (SQLite
    // then calls it malformed although the file is whole): it is opened afresh once before the pass gives up.
    for (int attempt = 0;; ++attempt) {
        QSqlQuery q(d->db());
        if (q.exec(QStringLiteral("SELECT diskette_id, generation FROM server_outbox ORDER BY rowid"))) {
            while (q.next())
                queue.append({q.value(0).toLongLong(), q.value(1).toLongLong()});
            if (q.lastError().type() == QSqlError::NoError)
                break;
        }
        pass.problem = q.lastError().text();
        q = QSqlQuery();
        queue.clear();
        if (attempt > 0 || !d->reopenLocal(pass.problem)) {
            pass.waiting = -1;
            return pass;
        }
        pass.problem.clear();
    }
    pass.waiting = int(queue.size());
    if (queue.isEmpty())
        return pass;
    if (!d->shared)
        d->shared = std::make_unique<SharedCatalogue>(d->address);
    for (const Waiting& waiting : std::as_const(queue)) {
        const std::optional<DisketteRecord> record = d->local->diskette(waiting.id);
        const std::optional<DisketteSummary> summary = record ? d->local->summary(waiting.id) : std::nullopt;
        if (!record || !summary) {
            // A record removed since it was queued has nothing to send; one that could not be read just now
            // (a busy or damaged file, a failing disk) waits for a later pass rather than being dropped.
            const std::optional<bool> kept = d->recorded(waiting.id, pass.problem);
            if (!kept || *kept) {
                if (kept)
                    pass.problem = d->local->lastError();
                if (pass.problem.isEmpty())
                    pass.problem =
                        QStringLiteral("a recorded diskette could not be read from this computer's catalogue");
                break;
            }
        } else if (!d->shared->record(*record, summary->note)) {
            pass.problem = d->shared->lastError();
            break;
        }
        QSqlQuery done(d->db());
        done.prepare(QStringLiteral("DELETE FROM server_outbox WHERE diskette_id = ? AND generation = ?"));
        done.addBindValue(waiting.id);
        done.addBindValue(waiting.generation);
        if (!done.exec()) {
            pass.problem = done.lastError().text();
            break;
        }
        ++pass.sent;
        if (done.numRowsAffected() > 0)
            --pass.waiting;
    }
    return pass;
}
