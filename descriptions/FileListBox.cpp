/*
 * Shows names in a read-only list with single selection, kept in a string list model that the
 * widget owns. Rows serve as indexes, and -1 means that nothing is selected.
 */
#include "descriptions/FileListBox.h"

#include <QStringListModel>

FileListBox::FileListBox(QWidget* parent) : QListView(parent), m_model(new QStringListModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every name is one line of the same font: a folder of many files need not measure each.
    setUniformItemSizes(true);
    // Must follow setModel(), which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileListBox::selectionChangedByAnyone);
}

void FileListBox::setNames(const QStringList& names)
{
    // This resets the model, which drops the selection without emitting selectionChanged.
    m_model->setStringList(names);
}

QStringList FileListBox::names() const
{
    return m_model->stringList();
}

int FileListBox::count() const
{
    return m_model->rowCount();
}

QString FileListBox::name(int index) const
{
    return m_model->data(m_model->index(index, 0)).toString();
}

int FileListBox::selectedIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void FileListBox::setSelectedIndex(int index)
{
    if (index < 0 || index >= count()) {
        // Any index out of range, such as -1, deselects; the current index stays where it was.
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
