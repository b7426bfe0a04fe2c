/*
 * Reads real folders through QDir and file facts through QFileInfo, while free space is a preset
 * value whatever the path. Both listings share listEntries() and differ only in their filter.
 */
#include "fakes/QDirFileSystem.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

bool listEntries(const QString& path, QDir::Filters filters, QStringList& names, QString& error)
{
    const QDir dir(path);
    // Checked first because entryList() gives an empty list on failure too; names stays untouched
    // then.
    if (!dir.exists() || !QFileInfo(path).isReadable()) {
        error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    names = dir.entryList(filters);
    // Names equal but for case are ordered by character code, so "A" comes before "a".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return true;
}

} // namespace

bool QDirFileSystem::listFolders(const QString& path, QStringList& names, QString& error)
{
    return listEntries(path, QDir::Dirs | QDir::NoDotAndDotDot, names, error);
}

bool QDirFileSystem::listFiles(const QString& path, QStringList& names, QString& error)
{
    return listEntries(path, QDir::Files, names, error);
}

std::optional<std::pair<qint64, QDateTime>> QDirFileSystem::fileFacts(const QString& path)
{
    // Recorded before the check, so queries for missing files count too.
    m_factQueries.append(path);
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return std::make_pair(info.size(), info.lastModified());
}

std::optional<qint64> QDirFileSystem::freeBytes(const QString&)
{
    return m_freeBytes;
}
