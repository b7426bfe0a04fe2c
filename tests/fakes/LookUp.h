#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QObject>
#include <QStringList>

// Look-ups the widget tests share: a control by its name, and what a list or a selector shows.

/// The child of root with that object name; ends the test run when there is none, since every
/// later step would only fail more obscurely.
template <typename T> T* namedChild(const QObject* root, const char* name)
{
    T* found = root->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

/// The rows of a list as shown.
inline QStringList textsOf(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

/// The entries of a drop-down list or drive selector as shown.
inline QStringList comboEntries(const QComboBox* box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries.append(box->itemText(i));
    return entries;
}

/// As the user picks the entry that starts with letter from the open selector: it gets the focus, shows
/// the entry and reports it activated. False when there is no such entry.
inline bool pickEntry(QComboBox* box, QChar letter)
{
    box->setFocus();
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(letter)) {
            box->setCurrentIndex(i);
            emit box->activated(i);
            return true;
        }
    return false;
}
