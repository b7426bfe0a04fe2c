#pragma once

#include "catalogue/Catalogue.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What a search gave the window: the rows and counts, and the diskettes those rows are on, in the order they
// first appear.
struct CatalogueFound {
    SearchResult result;
    QList<DisketteSummary> diskettes;
};

// A stretch of the list of every diskette, and how many there are in all.
struct DisketteStretch {
    QList<DisketteSummary> diskettes;
    qint64 total = 0;
};

// An answer from a catalogue: the value, or the catalogue's message of why there is none.
template <typename T> struct CatalogueAnswer {
    std::optional<T> value;
    QString error;
};

// Where the Catalogue window reads and changes diskettes and files: this computer's catalogue, or another
// plugged in beside it. Nothing waits: every call answers later on the window's thread through done, and a
// search replaced by a newer one before it began may never answer (latest wins). No answer comes once the
// source is destroyed.
class CatalogueAccess {
public:
    virtual ~CatalogueAccess() = default;
    /// Every word of query matches (the catalogue's search); an empty query finds nothing.
    virtual void search(const QString& query, FoundColumn sortBy, Qt::SortOrder order,
                        std::function<void(CatalogueAnswer<CatalogueFound>)> done) = 0;
    /// Up to count diskettes from the offset-th on, in the catalogue's order.
    virtual void diskettes(qint64 offset, int count, std::function<void(CatalogueAnswer<DisketteStretch>)> done) = 0;
    /// The whole record of one diskette, files included.
    virtual void diskette(qint64 disketteId, std::function<void(CatalogueAnswer<DisketteRecord>)> done) = 0;
    /// Keeps the note; notes of one diskette are written in the order given.
    virtual void setNote(qint64 disketteId, const QString& note, std::function<void(CatalogueAnswer<bool>)> done) = 0;
    virtual void remove(qint64 disketteId, std::function<void(CatalogueAnswer<bool>)> done) = 0;
    /// Writes every file of every diskette as CSV to the file at path.
    virtual void exportCsv(const QString& path, std::function<void(CatalogueAnswer<bool>)> done) = 0;
    /// Waits at most ms for the calls given so far and delivers their answers now: for tests, whose services
    /// wait for every answer. A source that cannot tell leaves its answers to the event loop.
    virtual void settle(int ms) { (void)ms; }
};
