/*
 * Turns native paths into drive-letter text: both paths are cleaned, the root is cut off and
 * slashes become backslashes. The current-folder form is built from the displayed one.
 */
#include "descriptions/FolderText.h"

#include <QDir>

QString displayPath(const Drive& drive, const QString& nativePath)
{
    if (drive.root.isEmpty() || nativePath.isEmpty())
        return {};
    const QString root = QDir::cleanPath(drive.root);
    const QString path = QDir::cleanPath(nativePath);

    QString below;
    if (path == root) {
        // the root itself
    } else if (root == QLatin1String("/")) {
        if (!path.startsWith(QLatin1Char('/')))
            return {};
        below = path.mid(1);
    } else if (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/')) {
        // Only a whole-segment prefix is below the root: /media/floppy2 is not on /media/floppy.
        below = path.mid(root.size() + 1);
    } else {
        return {};
    }
    below.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return drive.designation() + QLatin1Char('\\') + below;
}

QString currentFolderText(const Drive& drive, const QString& nativePath)
{
    QString text = displayPath(drive, nativePath).toLower();
    if (text.isEmpty())
        return {};
    // The root's text "a:\" already ends in a backslash, while "a:\sub" gains one.
    if (!text.endsWith(QLatin1Char('\\')))
        text += QLatin1Char('\\');
    return text;
}
