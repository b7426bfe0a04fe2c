#pragma once

#include "platform/FileSystem.h"

// A plain file system over QDir and QFileInfo, for tests that build their folders in a temporary directory.
// The free space is whatever the test sets.
class QDirFileSystem : public FileSystem {
public:
    bool listFolders(const QString& path, QStringList& names, QString& error) override;
    bool listFiles(const QString& path, QStringList& names, QString& error) override;
    std::optional<std::pair<qint64, QDateTime>> fileFacts(const QString& path) override;
    std::optional<qint64> freeBytes(const QString& path) override;

    void setFreeBytes(std::optional<qint64> bytes) { m_freeBytes = bytes; }
    /// Paths asked for with fileFacts(), in order.
    const QStringList& factQueries() const { return m_factQueries; }

private:
    std::optional<qint64> m_freeBytes;
    QStringList m_factQueries;
};
