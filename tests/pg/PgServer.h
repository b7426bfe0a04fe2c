#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUrl>

#include <unistd.h>

// A real PostgreSQL server for a test or benchmark, started by tests/pg/pgserver.sh in a folder of its own
// and stopped when this ends (and by the script itself should this process die first).
class PgServer {
public:
    static constexpr char user[] = "lablix";
    static constexpr char password[] = "lablix-test"; // for loopback TCP; the socket is trusted

    /// Starts the server whose cluster lies in folder, making the cluster when the folder holds none.
    PgServer(const QString& script, const QString& folder) : m_script(script), m_folder(folder)
    {
        if (geteuid() == 0) {
            // The server runs as nobody, who must pass through the folder that holds its own (a temporary
            // folder made for it, or the build tree).
            const QString parent = QFileInfo(folder).absolutePath();
            QFile::setPermissions(parent, QFile::permissions(parent) | QFile::ExeOther);
        }
        QProcess start;
        start.start(QStringLiteral("bash"),
                    {m_script, QStringLiteral("start"), m_folder, QString::number(QCoreApplication::applicationPid())});
        if (!start.waitForFinished(120000)) {
            m_problem = QStringLiteral("pgserver.sh did not end");
            return;
        }
        m_missing = start.exitCode() == 77;
        const QStringList answer = QString::fromUtf8(start.readAllStandardOutput()).split(QLatin1Char(' '));
        if (start.exitCode() != 0 || answer.size() != 2) {
            m_problem = QString::fromUtf8(start.readAllStandardError());
            return;
        }
        m_port = answer[0].toInt();
        m_socketFolder = answer[1].trimmed();
    }
    ~PgServer() { stop(); }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool started() const { return m_port > 0; }
    /// Whether the server's programs are not installed (the test is then skipped).
    bool missing() const { return m_missing; }
    QString problem() const { return m_problem; }
    int port() const { return m_port; }
    QString socketFolder() const { return m_socketFolder; }

    void stop()
    {
        if (m_port > 0)
            QProcess::execute(QStringLiteral("bash"), {m_script, QStringLiteral("stop"), m_folder});
    }
    /// Starts it again after stop(), on the same port (a client's address stays right).
    bool restart()
    {
        QProcess start;
        start.start(QStringLiteral("bash"),
                    {m_script, QStringLiteral("start"), m_folder, QString::number(QCoreApplication::applicationPid()),
                     QString::number(m_port)});
        return start.waitForFinished(60000) && start.exitCode() == 0;
    }

    /// The database over the Unix socket, as a connection string with the folder percent-encoded.
    QString socketUri(const QString& database) const
    {
        return QStringLiteral("postgresql://%1@%2:%3/%4")
            .arg(QLatin1String(user), QString::fromLatin1(QUrl::toPercentEncoding(m_socketFolder)),
                 QString::number(m_port), database);
    }
    QString tcpUri(const QString& database) const
    {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(QLatin1String(user)).arg(m_port).arg(database);
    }

    /// Runs one statement as the superuser in database (e.g. CREATE DATABASE in "postgres"); the server's
    /// message when it failed, else empty.
    QString run(const QString& database, const QString& statement) const
    {
        QString problem;
        const QString name = QStringLiteral("pgserver-admin");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(m_socketFolder);
            db.setPort(m_port);
            db.setUserName(QLatin1String(user));
            db.setDatabaseName(database);
            if (!db.open()) {
                problem = db.lastError().text();
            } else {
                QSqlQuery q(db);
                if (!q.exec(statement))
                    problem = q.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return problem;
    }

private:
    QString m_script;
    QString m_folder;
    QString m_problem;
    QString m_socketFolder;
    int m_port = 0;
    bool m_missing = false;
};
