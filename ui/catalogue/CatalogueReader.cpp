/*
 * Runs catalogue calls as jobs on one worker thread and hands their answers back through a reply
 * box tied to the reader object. A public call wraps its work in a closure and passes it to ask,
 * which posts the job; there the source is opened if need be, the work fills an answer, and the
 * caller's callback is posted with it. Jobs share the source and the reply box by shared pointer
 * instead of pointing at the reader, so they can outlive it. An answer carries either a value or
 * an error text.
 */
#include "ui/catalogue/CatalogueReader.h"

#include "catalogue/CatalogueSource.h"
#include "platform/DriveWorker.h"
#include "platform/ReplyBox.h"

#include <QCoreApplication>
#include <QSet>

namespace {
// A search in the worker's queue: a newer one replaces one not yet begun.
constexpr int searchSlot = 1;

// The local catalogue and its view as a source, kept together for as long as the source is used.
struct OwnedLocalCatalogue {
    explicit OwnedLocalCatalogue(const QString& path) : catalogue(path), source(catalogue) {}
    // Must stay declared before source, which is built from it: members are constructed in this
    // order and destroyed in reverse.
    Catalogue catalogue;
    LocalCatalogueSource source;
};

} // namespace

// The source as the worker's thread holds it: opened by the first call, closed by the last.
struct CatalogueReader::Reader {
    Opener opener;
    std::shared_ptr<CatalogueSource> source;

    // Gives a borrowed pointer that lasts until the source is reset, or null with error filled in.
    // A source that has since stopped being open counts as a failure too.
    CatalogueSource* open(QString& error)
    {
        if (!source)
            source = opener();
        if (!source || !source->isOpen()) {
            // The text is taken before the reset below, which may destroy the source that holds
            // it. An opener that made nothing gets the general sentence.
            error = source && !source->lastError().isEmpty() ? source->lastError()
                                                             : QStringLiteral("The catalogue could not be opened.");
            // Asked again next time: a server may be back, a folder may be writable by then.
            source.reset();
            return nullptr;
        }
        return source.get();
    }
};

CatalogueReader::Opener CatalogueReader::localCatalogue(const QString& path)
{
    // The path is captured by value because the opener runs later, on the worker's thread.
    return [path]() -> std::shared_ptr<CatalogueSource> {
        auto owned = std::make_shared<OwnedLocalCatalogue>(path);
        // Points at the inner source but shares ownership of the whole pair, so the catalogue
        // under it lives as long as the pointer does.
        return std::shared_ptr<CatalogueSource>(owned, &owned->source);
    };
}

CatalogueReader::CatalogueReader(Opener open, QObject* parent)
    : QObject(parent), m_reader(std::make_shared<Reader>()), m_replies(std::make_shared<ReplyBox>(this)),
      m_worker(std::make_unique<DriveWorker>(QStringLiteral("catalogue")))
{
    m_reader->opener = std::move(open);
}

CatalogueReader::~CatalogueReader()
{
    // Closed before the last job is posted: callbacks of calls still queued may point at a window
    // that is being destroyed.
    m_replies->close();
    // The database connection belongs to the worker's thread: it is closed there, after the calls before it.
    m_worker->post([reader = m_reader] { reader->source.reset(); });
}

void CatalogueReader::settle(int ms)
{
    // When the worker is not idle in time nothing is delivered here, and the answers come later
    // through the event loop. Zero or less means no waiting.
    if (ms > 0 && m_worker->waitIdle(ms))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

template <typename T>
void CatalogueReader::ask(std::function<CatalogueAnswer<T>(CatalogueSource&)> work,
                          std::function<void(CatalogueAnswer<T>)> done, int slot)
{
    m_worker->post(
        [reader = m_reader, replies = m_replies, work = std::move(work), done = std::move(done)]() mutable {
            CatalogueAnswer<T> answer;
            // When the source cannot be opened the work is skipped, but the answer, with open's
            // error in it, is still posted below.
            if (CatalogueSource* catalogue = reader->open(answer.error))
                answer = work(*catalogue);
            replies->post([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
        },
        slot);
}

void CatalogueReader::search(const QString& query, FoundColumn sortBy, Qt::SortOrder order,
                             std::function<void(CatalogueAnswer<CatalogueFound>)> done)
{
    ask<CatalogueFound>(
        [query, sortBy, order](CatalogueSource& catalogue) {
            CatalogueAnswer<CatalogueFound> answer;
            CatalogueFound found;
            // A blank query gives an empty result that still counts as a value, so the caller does
            // not take it for a failure.
            if (!query.trimmed().isEmpty())
                found.result = catalogue.search(query, foundRowLimit, sortBy, order);
            // The diskettes of the rows shown, each once: never the whole catalogue's.
            QSet<qint64> seen;
            for (const FoundFile& row : std::as_const(found.result.rows)) {
                if (seen.contains(row.disketteId))
                    continue;
                // Marked before the summary is asked for, so a diskette without one is not asked
                // for again. Rows of diskettes 7, 7 and 9 lead to two lookups, 7 then 9.
                seen.insert(row.disketteId);
                if (std::optional<DisketteSummary> summary = catalogue.summary(row.disketteId))
                    found.diskettes.append(*summary);
            }
            answer.value = std::move(found);
            return answer;
        },
        std::move(done), searchSlot);
}

void CatalogueReader::diskettes(qint64 offset, int count, std::function<void(CatalogueAnswer<DisketteStretch>)> done)
{
    ask<DisketteStretch>(
        [offset, count](CatalogueSource& catalogue) {
            CatalogueAnswer<DisketteStretch> answer;
            std::optional<qint64> total;
            DisketteStretch stretch;
            stretch.diskettes = catalogue.disketteStretch(offset, count, total);
            // The total tells failure from emptiness: an empty catalogue has a total of 0 and is a
            // proper answer, while an unset total means the read failed.
            if (!total) {
                answer.error = catalogue.lastError();
                return answer;
            }
            stretch.total = *total;
            answer.value = std::move(stretch);
            return answer;
        },
        std::move(done), DriveWorker::noSlot);
}

void CatalogueReader::diskette(qint64 disketteId, std::function<void(CatalogueAnswer<DisketteRecord>)> done)
{
    ask<DisketteRecord>(
        [disketteId](CatalogueSource& catalogue) {
            CatalogueAnswer<DisketteRecord> answer;
            answer.value = catalogue.diskette(disketteId);
            // A missing record with no error text means the diskette is gone; with one, the read
            // itself failed.
            if (!answer.value)
                answer.error = catalogue.lastError().isEmpty() ? QStringLiteral("The diskette is no longer catalogued.")
                                                               : catalogue.lastError();
            return answer;
        },
        std::move(done), DriveWorker::noSlot);
}

namespace {
// The operation has already run when this is called, as its result is the first argument, so
// lastError is read after it.
CatalogueAnswer<bool> doneOrError(bool ok, const CatalogueSource& catalogue)
{
    CatalogueAnswer<bool> answer;
    if (ok)
        answer.value = true;
    else
        answer.error = catalogue.lastError();
    return answer;
}
} // namespace

void CatalogueReader::setNote(qint64 disketteId, const QString& note, std::function<void(CatalogueAnswer<bool>)> done)
{
    ask<bool>([disketteId, note](
                  CatalogueSource& catalogue) { return doneOrError(catalogue.setNote(disketteId, note), catalogue); },
              std::move(done), DriveWorker::noSlot);
}

void CatalogueReader::remove(qint64 disketteId, std::function<void(CatalogueAnswer<bool>)> done)
{
    ask<bool>([disketteId](CatalogueSource& catalogue) { return doneOrError(catalogue.remove(disketteId), catalogue); },
              std::move(done), DriveWorker::noSlot);
}

void CatalogueReader::exportCsv(const QString& path, std::function<void(CatalogueAnswer<bool>)> done)
{
    ask<bool>(
        [path](CatalogueSource& catalogue) {
            CatalogueAnswer<bool> answer;
            // The export reports by text, and an empty one means success. It runs as a single job,
            // so calls posted later wait until it is done.
            answer.error = exportCsvFile(catalogue, path);
            if (answer.error.isEmpty())
                answer.value = true;
            return answer;
        },
        std::move(done), DriveWorker::noSlot);
}
