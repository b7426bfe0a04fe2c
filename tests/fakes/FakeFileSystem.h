#pragma once

#include "platform/FileSystem.h"
#include "platform/LocalFileSystem.h"

#include <QHash>
#include <QMap>

// The real file system, scripted: switches make folders fail and fix free space and file facts, and
// counters tell what was asked.
// Tests run as root, so a failure such as "Permission denied" or a pulled-out diskette is set here.
class FakeFileSystem : public FileSystem {
public:
    /// Listing a folder at or below path fails with message; free space there gives nothing, and the facts of
    /// a file there could not be read (an input/output error).
    void failPath(const QString& path, const QString& message);
    /// Lets every path through to the real file system again.
    void clearFailures();
    /// Answers every free space query with bytes (nothing: the query fails); unset, the real answer.
    void setFreeBytes(std::optional<qint64> bytes);
    /// Answers the facts of one file with size and time instead of the real ones.
    void setFileFacts(const QString& path, qint64 size, const QDateTime& modified);
    /// How many times the files of a folder have been listed (listFiles and listFolder).
    int listFilesCalls() const { return m_listFilesCalls; }
    /// Paths asked for with fileFacts(), in order.
    const QStringList& factQueries() const { return m_factQueries; }

    bool listFolders(const QString& path, QStringList& names, QString& error) override;
    bool listFiles(const QString& path, QStringList& names, QString& error) override;
    bool listFolder(const QString& path, FolderListing& listing, QString& error) override;
    FileFacts fileFacts(const QString& path) override;
    std::optional<qint64> freeBytes(const QString& path) override;

private:
    /// The message of the failing path that holds path, empty when none does.
    QString failureFor(const QString& path) const;

    LocalFileSystem m_real;
    QMap<QString, QString> m_failures;
    bool m_freeBytesFixed = false;
    std::optional<qint64> m_freeBytes;
    QHash<QString, std::pair<qint64, QDateTime>> m_facts;
    int m_listFilesCalls = 0;
    QStringList m_factQueries;
};
