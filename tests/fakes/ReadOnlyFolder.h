#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

// Makes a folder unwritable even for root (immutable attribute) while it lives; chmod is tried first.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString path) : m_path(std::move(path))
    {
        ::chmod(QFile::encodeName(m_path).constData(), 0555);
        if (::geteuid() == 0)
            m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        ::chmod(QFile::encodeName(m_path).constData(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    /// Whether a new file can still be made in it (then the test cannot show anything).
    bool stillWritable() const
    {
        const QString probe = m_path + QStringLiteral("/probe");
        QFile file(probe);
        const bool writable = file.open(QIODevice::WriteOnly);
        file.close();
        QFile::remove(probe);
        return writable;
    }

private:
    QString m_path;
    bool m_immutable = false;
};
