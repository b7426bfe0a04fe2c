/*
 * Shifts an entry's rectangle by its stored depth before the standard painting, and widens its
 * size hint by the same amount.
 */
#include "ui/files/FolderIndentDelegate.h"

int FolderIndentDelegate::indent(const QModelIndex& index)
{
    // Depth 3 gives 30 pixels; an entry with no depth stored gives 0.
    return index.data(depthRole).toInt() * 10;
}

void FolderIndentDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem shifted(option);
    shifted.rect.setLeft(shifted.rect.left() + indent(index));
    QStyledItemDelegate::paint(painter, shifted, index);
}

QSize FolderIndentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(index), 0);
}
