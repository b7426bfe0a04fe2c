#pragma once

#include "catalogue/Catalogue.h"

#include <QList>
#include <QString>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;

// What the Catalogue window and the command line read and change in a catalogue, whichever it is: the
// local one in this computer's data folder, or the shared one on a server. One object per thread, as with
// Catalogue.
class CatalogueSource {
public:
    virtual ~CatalogueSource() = default;

    virtual bool isOpen() const = 0;
    /// Why the last call failed (or why the catalogue could not be opened).
    virtual QString lastError() const = 0;

    /// Every word of query must match, as Catalogue::search says.
    virtual SearchResult search(const QString& query, int limit = foundRowLimit,
                                FoundColumn sortBy = FoundColumn::Diskette,
                                Qt::SortOrder order = Qt::AscendingOrder) const = 0;
    /// Every match of the same search, handed to each as it is read (each returns whether to go on).
    virtual bool searchAll(const QString& query, const std::function<bool(const FoundFile&)>& each,
                           FoundColumn sortBy = FoundColumn::Diskette,
                           Qt::SortOrder order = Qt::AscendingOrder) const = 0;
    virtual QList<DisketteSummary> diskettes() const = 0;
    /// Up to count diskettes from the offset-th on, in the order of diskettes(), and how many there are in all
    /// (nothing when that could not be read). By default a stretch of diskettes(); a catalogue that can read a
    /// stretch alone does.
    virtual QList<DisketteSummary> disketteStretch(qint64 offset, int count, std::optional<qint64>& total) const
    {
        const QList<DisketteSummary> all = diskettes();
        total = all.size();
        return all.mid(offset, count);
    }
    virtual std::optional<DisketteSummary> summary(qint64 disketteId) const = 0;
    virtual std::optional<DisketteRecord> diskette(qint64 disketteId) const = 0;
    virtual std::optional<qint64> findImage(const QString& sha256) const = 0;
    virtual bool exportCsv(QIODevice& out) const = 0;
    virtual bool setNote(qint64 disketteId, const QString& note) = 0;
    virtual bool remove(qint64 disketteId) = 0;
};

/// Writes the catalogue's CSV to the file at path, whole or not at all: written beside it and renamed over it
/// once complete, so that a file there before stays until then. Empty when written, else why not.
QString exportCsvFile(const CatalogueSource& catalogue, const QString& path);

// The local catalogue seen as a source: each call goes to the Catalogue it is given, which it does not own.
class LocalCatalogueSource final : public CatalogueSource {
public:
    explicit LocalCatalogueSource(Catalogue& catalogue) : m_catalogue(catalogue) {}
    /// A source that owns its catalogue.
    explicit LocalCatalogueSource(std::unique_ptr<Catalogue> catalogue)
        : m_owned(std::move(catalogue)), m_catalogue(*m_owned)
    {
    }

    bool isOpen() const override { return m_catalogue.isOpen(); }
    QString lastError() const override;
    SearchResult search(const QString& query, int limit, FoundColumn sortBy, Qt::SortOrder order) const override
    {
        return m_catalogue.search(query, limit, sortBy, order);
    }
    bool searchAll(const QString& query, const std::function<bool(const FoundFile&)>& each, FoundColumn sortBy,
                   Qt::SortOrder order) const override
    {
        return m_catalogue.searchAll(query, each, sortBy, order);
    }
    QList<DisketteSummary> diskettes() const override { return m_catalogue.diskettes(); }
    QList<DisketteSummary> disketteStretch(qint64 offset, int count, std::optional<qint64>& total) const override
    {
        total = m_catalogue.disketteCount();
        return m_catalogue.diskettes(offset, count);
    }
    std::optional<DisketteSummary> summary(qint64 disketteId) const override { return m_catalogue.summary(disketteId); }
    std::optional<DisketteRecord> diskette(qint64 disketteId) const override
    {
        return m_catalogue.diskette(disketteId);
    }
    std::optional<qint64> findImage(const QString& sha256) const override { return m_catalogue.findImage(sha256); }
    bool exportCsv(QIODevice& out) const override { return m_catalogue.exportCsv(out); }
    bool setNote(qint64 disketteId, const QString& note) override { return m_catalogue.setNote(disketteId, note); }
    bool remove(qint64 disketteId) override { return m_catalogue.remove(disketteId); }

private:
    std::unique_ptr<Catalogue> m_owned;
    Catalogue& m_catalogue;
};
