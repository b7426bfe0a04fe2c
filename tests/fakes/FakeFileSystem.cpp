/*
 * Passes file system queries on to m_real unless the test has planted a failure, fixed file facts
 * or a fixed free space. Failures are looked up first, so a failing path hides its fixed facts as
 * well. Paths are cleaned both when planted and when looked up, so /a/./b and /a/b match.
 */
#include "fakes/FakeFileSystem.h"

#include <QDir>

#include <cerrno>

void FakeFileSystem::failPath(const QString& path, const QString& message)
{
    m_failures.insert(QDir::cleanPath(path), message);
}

void FakeFileSystem::clearFailures()
{
    m_failures.clear();
}

void FakeFileSystem::setFreeBytes(std::optional<qint64> bytes)
{
    // A flag of its own is needed because nullopt is itself an answer a test can fix.
    m_freeBytesFixed = true;
    m_freeBytes = bytes;
}

void FakeFileSystem::setFileFacts(const QString& path, qint64 size, const QDateTime& modified)
{
    m_facts.insert(QDir::cleanPath(path), {size, modified});
}

QString FakeFileSystem::failureFor(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    for (auto it = m_failures.cbegin(); it != m_failures.cend(); ++it) {
        const QString& failing = it.key();
        // A failure covers its path and what lies below: /a/b covers /a/b/c but not /a/bc. The
        // root is tested apart, since no second slash follows its own. at() stays in range because
        // an equal path has matched already.
        if (clean == failing || failing == QLatin1String("/") ||
            (clean.startsWith(failing) && clean.at(failing.size()) == QLatin1Char('/')))
            return it.value();
    }
    return {};
}

bool FakeFileSystem::listFolders(const QString& path, QStringList& names, QString& error)
{
    error = failureFor(path);
    if (!error.isEmpty()) {
        names.clear();
        return false;
    }
    return m_real.listFolders(path, names, error);
}

bool FakeFileSystem::listFiles(const QString& path, QStringList& names, QString& error)
{
    // Counted before the failure check, so failed listings count too.
    ++m_listFilesCalls;
    error = failureFor(path);
    if (!error.isEmpty()) {
        names.clear();
        return false;
    }
    return m_real.listFiles(path, names, error);
}

bool FakeFileSystem::listFolder(const QString& path, FolderListing& listing, QString& error)
{
    ++m_listFilesCalls;
    error = failureFor(path);
    if (!error.isEmpty()) {
        listing.folders.clear();
        listing.files.clear();
        return false;
    }
    return m_real.listFolder(path, listing, error);
}

FileFacts FakeFileSystem::fileFacts(const QString& path)
{
    m_factQueries.append(path);
    if (!failureFor(path).isEmpty())
        return FileFacts::unreadable(EIO);
    const auto fixed = m_facts.constFind(QDir::cleanPath(path));
    if (fixed != m_facts.cend())
        return *fixed;
    return m_real.fileFacts(path);
}

std::optional<qint64> FakeFileSystem::freeBytes(const QString& path)
{
    if (!failureFor(path).isEmpty())
        return std::nullopt;
    if (m_freeBytesFixed)
        return m_freeBytes;
    return m_real.freeBytes(path);
}
