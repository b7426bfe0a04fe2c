#include "platform/DataFolder.h"

#include "platform/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString folderName = QStringLiteral("KVT Lablix");

} // namespace

QString userDataFolder(const QString& genericDataFolder)
{
    const QString folder = QDir(genericDataFolder).filePath(folderName);
    const QString oldFolder = QDir(folder).filePath(folderName);
    const QFileInfo oldStore(QDir(oldFolder).filePath(QLatin1String(storeFileName)));
    const QFileInfo store(QDir(folder).filePath(QLatin1String(storeFileName)));
    // Only a plain file is taken over, and never over one the program already keeps (nor a link to
    // nowhere in its place): the old file then stays where it is, for the user to look at.
    if (oldStore.isFile() && !oldStore.isSymLink() && !store.exists() && !store.isSymLink()) {
        // One rename within the same folder tree: the bytes, times and permissions stay as they were.
        if (QFile::rename(oldStore.filePath(), store.filePath()))
            QDir(folder).rmdir(folderName); // only when nothing else is left in it
    }
    return folder;
}
