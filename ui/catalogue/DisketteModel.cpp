/*
 * Serves the diskette list from memory, either as a fixed set or as a growing prefix of the
 * catalogue. In the growing mode, showAll() asks for offset 0, addStretch() appends the answer,
 * and the view then calls canFetchMore() and fetchMore() to ask for the next offset, which equals
 * the number of rows held. m_fetching keeps a second request from starting while one is out, and
 * an empty m_fetch marks the fixed set.
 */
#include "ui/catalogue/DisketteModel.h"

#include "catalogue/DisketteText.h"
#include "printing/LabelJob.h"

namespace {
// The order here is the order on screen; ColumnTotal must stay last, since its value, 5, is the
// column count.
enum Column { Title, Labels, Serial, Files, Seen, ColumnTotal };
} // namespace

DisketteModel::DisketteModel(QObject* parent) : QAbstractTableModel(parent) {}

void DisketteModel::setDiskettes(QList<DisketteSummary> diskettes)
{
    beginResetModel();
    m_fetch = nullptr;
    m_diskettes = std::move(diskettes);
    // Read from the member, because the parameter has just been moved from.
    m_total = m_diskettes.size();
    m_totalKnown = true;
    m_fetching = false;
    endResetModel();
}

void DisketteModel::showAll(Fetch fetch)
{
    beginResetModel();
    m_fetch = std::move(fetch);
    m_diskettes.clear();
    m_total = 0;
    m_totalKnown = false;
    m_fetching = true;
    endResetModel();
    // Asked only after the reset has ended: an answer given within the call would insert rows,
    // which must not happen inside a reset.
    m_fetch(0);
}

void DisketteModel::addStretch(qint64 offset, const QList<DisketteSummary>& diskettes, qint64 total)
{
    // With 200 rows held, only an answer for offset 200 fits; a repeat of it no longer matches
    // once its rows are appended.
    if (!m_fetch || offset != m_diskettes.size())
        return;
    m_fetching = false;
    m_total = total;
    m_totalKnown = true;
    // An empty insertion would give a last row before the first, which beginInsertRows() does not
    // accept.
    if (diskettes.isEmpty())
        return;
    const int first = int(m_diskettes.size());
    // The last row is inclusive: 50 diskettes after 200 rows become rows 200 to 249.
    beginInsertRows({}, first, first + int(diskettes.size()) - 1);
    m_diskettes.append(diskettes);
    endInsertRows();
}

void DisketteModel::fetchFailed()
{
    m_fetching = false;
}

// The pointer goes into m_diskettes, so use it before the list next changes; a row out of range
// gives null.
const DisketteSummary* DisketteModel::diskette(int row) const
{
    return row >= 0 && row < m_diskettes.size() ? &m_diskettes.at(row) : nullptr;
}

int DisketteModel::rowOf(qint64 disketteId) const
{
    for (qsizetype row = 0; row < m_diskettes.size(); ++row)
        if (m_diskettes.at(row).id == disketteId)
            return int(row);
    return -1;
}

void DisketteModel::setNote(qint64 disketteId, const QString& note)
{
    const int row = rowOf(disketteId);
    // No dataChanged() is needed, as data() shows the note in no column.
    if (row >= 0)
        m_diskettes[row].note = note;
}

int DisketteModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_diskettes.size());
}

int DisketteModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnTotal;
}

QVariant DisketteModel::data(const QModelIndex& index, int role) const
{
    const DisketteSummary* shown = diskette(index.row());
    if (!shown)
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Files ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Title:
        return shown->title;
    case Labels:
        return labelsText(shown->identity);
    case Serial:
        return serialText(shown->identity);
    case Files:
        return groupedNumberText(shown->fileCount, m_locale);
    case Seen:
        return m_locale.toString(shown->seen.toLocalTime(), QLocale::ShortFormat);
    default:
        return {};
    }
}

QVariant DisketteModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Title:
        return QStringLiteral("Title");
    case Labels:
        return QStringLiteral("Labels");
    case Serial:
        return QStringLiteral("Serial");
    case Files:
        return QStringLiteral("Files");
    case Seen:
        return QStringLiteral("Seen");
    default:
        return {};
    }
}

bool DisketteModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_fetch && !m_fetching && m_totalKnown && m_diskettes.size() < m_total;
}

void DisketteModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // Set before the call, so that an answer arriving within it can clear the flag again.
    m_fetching = true;
    m_fetch(m_diskettes.size());
}
