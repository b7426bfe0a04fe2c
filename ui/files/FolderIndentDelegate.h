#pragma once

#include <QStyledItemDelegate>

// Draws each entry of the folder list indented one step per level below the drive's root, so the open
// folders down to the current one and the current one's subfolders read as a tree.
class FolderIndentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int depthRole = Qt::UserRole + 1;
    static constexpr int pathRole = Qt::UserRole;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static int indent(const QModelIndex& index);
};
