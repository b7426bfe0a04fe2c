/*
 * Suggests label.pdf in the documents folder if that path is a folder at the time of the call,
 * otherwise in the home folder, which is not checked.
 */
#include "platform/OutputFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString suggestedOutputFile(const QString& documentsFolder, const QString& homeFolder)
{
    const QString folder =
        !documentsFolder.isEmpty() && QFileInfo(documentsFolder).isDir() ? documentsFolder : homeFolder;
    return QDir(folder).filePath(QStringLiteral("label.pdf"));
}

QString suggestedOutputFile()
{
    return suggestedOutputFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath());
}
