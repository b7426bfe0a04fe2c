#pragma once

#include <QListView>

class QStringListModel;

// A list of file names with at most one selected, read by count, selected index and the name at an
// index. The names are held once, shared with any copy. A name is
// kept as listed (it leads back to the file's bytes) and shown as the store keys it.
class FileListBox : public QListView {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    /// Shows these names, none selected; shown holds the text shown for each (the names themselves when empty).
    void setNames(const QStringList& names, const QStringList& shown = {});
    /// The names as listed.
    QStringList names() const;
    /// The names as shown.
    QStringList shownNames() const;
    int count() const;
    QString name(int index) const;
    /// Index of the selected file; -1 when none is.
    int selectedIndex() const;
    /// Selects the file at index (and makes it current); -1 selects none.
    void setSelectedIndex(int index);
    /// Name of the selected file; empty when none is.
    QString selectedName() const;

signals:
    /// The selection changed, by the user or the program.
    void selectionChangedByAnyone();

private:
    QStringListModel* m_model; // the names as shown
    QStringList m_names;       // the names as listed
};
