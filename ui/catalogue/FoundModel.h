#pragma once

#include "catalogue/Catalogue.h"

#include <QAbstractTableModel>
#include <QList>
#include <QLocale>

// The files a search found, as the result table shows them: Diskette, Folder, File, Size, Date, Description.
// The catalogue sorts; the table only shows its order.
class FoundModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FoundModel(QObject* parent = nullptr);

    void setRows(QList<FoundFile> rows);
    const FoundFile* row(int index) const;
    /// The catalogue's sort column of a table column.
    static FoundColumn columnAt(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<FoundFile> m_rows;
    QLocale m_locale;
};
