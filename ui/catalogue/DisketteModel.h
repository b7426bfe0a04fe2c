#pragma once

#include "catalogue/Catalogue.h"

#include <QAbstractTableModel>
#include <QList>
#include <QLocale>

#include <functional>

// The diskettes as the diskette list shows them: Title, Labels, Serial, Files, Seen. Either every diskette of
// the catalogue, fetched a stretch at a time as the list is scrolled down to its end, or a fixed set (the
// diskettes of a search's rows).
class DisketteModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Asks for the diskettes from offset on; the answer comes back through addStretch().
    using Fetch = std::function<void(qint64 offset)>;

    explicit DisketteModel(QObject* parent = nullptr);

    /// Shows these diskettes and no more.
    void setDiskettes(QList<DisketteSummary> diskettes);
    /// Shows every diskette: none until the first stretch, which fetch is asked for now.
    void showAll(Fetch fetch);
    /// A stretch fetched for offset, out of total diskettes; one for an offset no longer wanted is dropped.
    void addStretch(qint64 offset, const QList<DisketteSummary>& diskettes, qint64 total);
    /// A fetch that gave nothing: the list may ask again.
    void fetchFailed();

    const DisketteSummary* diskette(int row) const;
    /// The row of a diskette; -1 when it is not among those fetched.
    int rowOf(qint64 disketteId) const;
    /// Keeps a note typed for a diskette.
    void setNote(qint64 disketteId, const QString& note);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QList<DisketteSummary> m_diskettes;
    Fetch m_fetch; // empty: a fixed set
    qint64 m_total = 0;
    bool m_totalKnown = false;
    bool m_fetching = false;
    QLocale m_locale;
};
