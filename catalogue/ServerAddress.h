#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QSettings;
class QSqlDatabase;

// The settings key that names the shared catalogue's server (group Settings of Lablix.INI).
inline constexpr char catalogueServerKey[] = "CatalogueServer";
// Seconds a connection attempt to the shared catalogue may take when the address names no connect_timeout.
inline constexpr int defaultConnectTimeout = 5;

// Where the shared catalogue is: a PostgreSQL connection string taken apart, never pasted into anything.
struct ServerAddress {
    QString host;  // a name, an address, or a Unix socket folder (starts with '/'); empty: libpq's default
    int port = -1; // -1: libpq's default
    QString database;
    QString user;
    // Further libpq options, each checked against the ones allowed and kept as key and value.
    QList<std::pair<QString, QString>> options;

    /// The address to show: host, port, database and user, never a secret.
    QString displayText() const;
    /// Sets host, port, database, user and the options (a connect_timeout always among them) on db.
    void applyTo(QSqlDatabase& db) const;
};

// What reading a connection string gave: the address, or why it cannot be used.
struct ServerAddressReading {
    std::optional<ServerAddress> address;
    QString problem; // a sentence for the user when there is no address; it never repeats a password
};

/// Reads a libpq connection string: the URI form (postgresql://user@host:port/database?option=value, its
/// parts percent-encoded; a Unix socket folder as an encoded host, %2Ftmp%2Fsock, or as ?host=/path) or
/// the key=value form (host=... dbname=..., values in single quotes where they hold blanks). A string that
/// holds a password is refused: passwords belong in ~/.pgpass or PGPASSWORD.
ServerAddressReading readServerAddress(const QString& connection);

/// The shared catalogue's connection string as the settings hold it (Settings/CatalogueServer); empty: none.
QString catalogueServerSetting(QSettings& settings);
/// The same from this user's settings file, for the command line, which runs without the program's window.
/// Empty when none is set or the file cannot be read.
QString userCatalogueServerSetting();
