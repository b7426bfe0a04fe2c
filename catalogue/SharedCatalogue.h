#pragma once

#include "catalogue/CatalogueSource.h"
#include "catalogue/ServerAddress.h"

#include <QString>

#include <memory>
#include <optional>

// The shared catalogue: the same records and searches as the local Catalogue, in a PostgreSQL database that
// several computers write to at once. The program makes its tables (and migrates older ones) on first use;
// the pg_trgm extension it needs is created too when the user may. One object per thread, as with
// Catalogue: a connection belongs to the thread that opened it.
// How the shared catalogue's messages begin when its server cannot be reached.
inline constexpr char sharedUnreachableText[] = "The shared catalogue cannot be reached: ";

class SharedCatalogue final : public CatalogueSource {
public:
    /// Connects (waiting at most the address's connect_timeout) and makes or migrates the schema. When the
    /// server cannot be reached the object is still made: isOpen() is false and lastError() says why;
    /// every later call tries to connect again.
    explicit SharedCatalogue(const ServerAddress& address);
    /// The catalogue at an address as read from the settings: one that was refused never connects, and
    /// lastError() says why.
    explicit SharedCatalogue(const ServerAddressReading& reading);
    ~SharedCatalogue() override;
    SharedCatalogue(const SharedCatalogue&) = delete;
    SharedCatalogue& operator=(const SharedCatalogue&) = delete;

    bool isOpen() const override;
    QString lastError() const override;
    /// Connects again when not connected; whether the catalogue can be used now.
    bool connect() const;

    /// Records a diskette in one transaction in place of its earlier record, chosen as the local catalogue
    /// chooses it. Writers on other computers that record the same diskette at the same moment wait for
    /// each other (a lock on the diskette's identity), so it ends as one record; a conflict the server
    /// reports is tried again. note replaces the record's note unless empty. The record's id on the server.
    std::optional<qint64> record(const DisketteRecord& diskette, const QString& note = {});

    SearchResult search(const QString& query, int limit = foundRowLimit, FoundColumn sortBy = FoundColumn::Diskette,
                        Qt::SortOrder order = Qt::AscendingOrder) const override;
    /// The rows of search() alone: the matches need not all be counted.
    QList<FoundFile> firstMatches(const QString& query, int limit = foundRowLimit,
                                  FoundColumn sortBy = FoundColumn::Diskette,
                                  Qt::SortOrder order = Qt::AscendingOrder) const;
    /// The counts of search() alone, no rows.
    SearchResult matchCounts(const QString& query) const;
    bool searchAll(const QString& query, const std::function<bool(const FoundFile&)>& each,
                   FoundColumn sortBy = FoundColumn::Diskette, Qt::SortOrder order = Qt::AscendingOrder) const override;
    QList<DisketteSummary> diskettes() const override;
    std::optional<DisketteSummary> summary(qint64 disketteId) const override;
    std::optional<DisketteRecord> diskette(qint64 disketteId) const override;
    std::optional<qint64> findImage(const QString& sha256) const override;
    bool exportCsv(QIODevice& out) const override;
    bool setNote(qint64 disketteId, const QString& note) override;
    bool remove(qint64 disketteId) override;

private:
    SharedCatalogue(const ServerAddress& address, bool refused);
    struct Data;
    std::unique_ptr<Data> d;
};
