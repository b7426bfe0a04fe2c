/*
 * Keeps two parallel lists, the names as listed and the texts the model displays, so that a row
 * number taken from the selection also indexes the listed names. Replacing the names resets both
 * together. Selection state lives only in the view's selection model.
 */
#include "ui/widgets/FileListBox.h"

#include <QStringListModel>

FileListBox::FileListBox(QWidget* parent) : QListView(parent), m_model(new QStringListModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every name is one line of the same font: a folder of many files need not measure each.
    setUniformItemSizes(true);
    // This must follow setModel(), which gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileListBox::selectionChangedByAnyone);
}

void FileListBox::setNames(const QStringList& names, const QStringList& shown)
{
    m_names = names;
    // Shown texts of a different count would break the row match, so the names replace them. The
    // model reset drops the selection without emitting selectionChanged.
    m_model->setStringList(shown.size() == names.size() ? shown : names);
}

QStringList FileListBox::names() const
{
    return m_names;
}

QStringList FileListBox::shownNames() const
{
    return m_model->stringList();
}

int FileListBox::count() const
{
    return m_model->rowCount();
}

QString FileListBox::name(int index) const
{
    return index >= 0 && index < m_names.size() ? m_names.at(index) : QString();
}

int FileListBox::selectedIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void FileListBox::setSelectedIndex(int index)
{
    if (index < 0 || index >= count()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(m_model->index(index, 0), QItemSelectionModel::ClearAndSelect);
}

QString FileListBox::selectedName() const
{
    const int index = selectedIndex();
    return index < 0 ? QString() : name(index);
}
