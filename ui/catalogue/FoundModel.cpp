/*
 * Presents search results as a flat, read-only table. setRows() replaces the whole result within a
 * model reset, and the view then reads cells through data(). Both data() and headerData() turn a
 * column number into a FoundColumn through columnAt(), so cells and headings follow the same
 * order.
 */
#include "ui/catalogue/FoundModel.h"

#include "printing/LabelJob.h"

namespace {
// The position in this array is the table column: column 3 is Size. Reordering it moves headings
// and cells together, and changes what columnAt() tells its callers.
constexpr FoundColumn columns[] = {FoundColumn::Diskette, FoundColumn::Folder, FoundColumn::File,
                                   FoundColumn::Size,     FoundColumn::Date,   FoundColumn::Description};
constexpr int columnTotal = int(std::size(columns));
} // namespace

FoundModel::FoundModel(QObject* parent) : QAbstractTableModel(parent) {}

void FoundModel::setRows(QList<FoundFile> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The pointer stays good only until setRows() replaces the list; an index out of range gives null.
const FoundFile* FoundModel::row(int index) const
{
    return index >= 0 && index < m_rows.size() ? &m_rows.at(index) : nullptr;
}

FoundColumn FoundModel::columnAt(int column)
{
    // A column outside 0 to 5, such as -1 for no column, counts as Diskette, so the array is never
    // read out of bounds.
    return column >= 0 && column < columnTotal ? columns[column] : FoundColumn::Diskette;
}

int FoundModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has none; only the root holds the results.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FoundModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnTotal;
}

QVariant FoundModel::data(const QModelIndex& index, int role) const
{
    const FoundFile* found = row(index.row());
    if (!found || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
        return {};
    const FoundColumn column = columnAt(index.column());
    // Sizes are aligned right so their digits line up; the other columns keep the view's default.
    if (role == Qt::TextAlignmentRole)
        return column == FoundColumn::Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    switch (column) {
    case FoundColumn::Diskette:
        return found->disketteTitle;
    case FoundColumn::Folder:
        return found->file.folder;
    case FoundColumn::File:
        return found->file.name;
    case FoundColumn::Size:
        return sizeText(found->file.size, m_locale);
    case FoundColumn::Date:
        return generalDateText(found->file.modified, m_locale);
    case FoundColumn::Description:
        return found->file.description;
    }
    return {};
}

QVariant FoundModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (columnAt(section)) {
    case FoundColumn::Diskette:
        return QStringLiteral("Diskette");
    case FoundColumn::Folder:
        return QStringLiteral("Folder");
    case FoundColumn::File:
        return QStringLiteral("File");
    case FoundColumn::Size:
        return QStringLiteral("Size");
    case FoundColumn::Date:
        return QStringLiteral("Date");
    case FoundColumn::Description:
        return QStringLiteral("Description");
    }
    return {};
}
