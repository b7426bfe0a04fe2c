/*
 * Reads the text address of a shared PostgreSQL catalogue and hands the result to a Qt database
 * connection. The text is either a URI or a list of key=value settings. Each form has its own
 * parser, and both send options through one check that sorts them into the address's fields or
 * refuses them. The first problem ends the reading, and the caller gets a message in place of an
 * address. A finished address can be shown as short text or applied to a QSqlDatabase, which has
 * to happen before the connection is opened.
 */
#include "catalogue/ServerAddress.h"

#include "platform/ProgramInfo.h"
#include "platform/SettingsFile.h"
#include "platform/SettingsGroups.h"

#include <QByteArray>
#include <QSettings>
#include <QSqlDatabase>

#include <cctype>

namespace {

const QString passwordProblem =
    QStringLiteral("The shared catalogue's address holds a password. Passwords are not kept in the settings: put it in "
                   "~/.pgpass (or PGPASSWORD) and give the address without it.");

// The libpq options an address may carry besides host, port, dbname and user. Anything else (a password,
// an option this program does not know) is refused rather than passed on.
const QStringList allowedOptions = {QStringLiteral("connect_timeout"),
                                    QStringLiteral("application_name"),
                                    QStringLiteral("sslmode"),
                                    QStringLiteral("sslcert"),
                                    QStringLiteral("sslkey"),
                                    QStringLiteral("sslrootcert"),
                                    QStringLiteral("sslcrl"),
                                    QStringLiteral("sslcompression"),
                                    QStringLiteral("requiressl"),
                                    QStringLiteral("gssencmode"),
                                    QStringLiteral("krbsrvname"),
                                    QStringLiteral("passfile"),
                                    QStringLiteral("keepalives"),
                                    QStringLiteral("keepalives_idle"),
                                    QStringLiteral("keepalives_interval"),
                                    QStringLiteral("keepalives_count"),
                                    QStringLiteral("tcp_user_timeout"),
                                    QStringLiteral("hostaddr"),
                                    QStringLiteral("target_session_attrs"),
                                    QStringLiteral("client_encoding"),
                                    QStringLiteral("service")};

ServerAddressReading refused(const QString& why)
{
    // A missing address marks the refusal; a successful reading pairs its address with an empty
    // message instead.
    return {std::nullopt, why};
}

// Percent-decoding that refuses a broken escape and a NUL, as libpq does.
std::optional<QString> percentDecoded(const QString& text)
{
    // Works on UTF-8 bytes, since one character may be spread over several escapes: %C3%A9 becomes
    // two bytes and only then a single é.
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            out += bytes[i];
            continue;
        }
        // Both digits must be present: in "ab%4" the '%' is at 2 and the size is 4, so 2 + 2 >= 4
        // refuses it. The cast to uchar is needed because isxdigit is undefined for negative char
        // values.
        if (i + 2 >= bytes.size() || !isxdigit(uchar(bytes[i + 1])) || !isxdigit(uchar(bytes[i + 2])))
            return std::nullopt;
        const int value = bytes.mid(i + 1, 2).toInt(nullptr, 16);
        if (value == 0)
            return std::nullopt;
        out += char(value);
        // Moves to the second digit; the loop's own ++i then steps past it.
        i += 2;
    }
    return QString::fromUtf8(out);
}

// libpq's quoting for a key=value string: backslash and quote escaped, the value in single quotes.
QString quotedOption(const QString& value)
{
    QString escaped = value;
    // Backslashes go first. In the other order, the backslash put before each quote would itself
    // be doubled, and the quote would end the value early.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// One key and value of the address, from either form: the four fields, or a checked option.
std::optional<QString> take(ServerAddress& address, const QString& key, const QString& value)
{
    // An empty return means the pair was accepted; a returned text is the reason for refusal. A
    // password gets its own message here, before the general one for unknown options.
    if (key == QLatin1String("password"))
        return passwordProblem;
    // Tested before the key is looked at, so it covers host, dbname and user given as settings as
    // well as the options that applyTo joins with ';'.
    if (value.contains(QLatin1Char(';')) || value.contains(QChar(0)))
        return QStringLiteral("The shared catalogue's address has a ';' in its %1, which cannot be passed on.")
            .arg(key);
    if (key == QLatin1String("host")) {
        // Sees the decoded value, so it also catches a comma written as %2C, which the URI
        // reader's own test on the raw text lets by.
        if (value.contains(QLatin1Char(',')))
            return QStringLiteral("The shared catalogue's address names more than one host; give one.");
        address.host = value;
    } else if (key == QLatin1String("port")) {
        bool ok = false;
        const int port = value.toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return QStringLiteral("The shared catalogue's address has a port that is not a number from 1 to 65535.");
        address.port = port;
    } else if (key == QLatin1String("dbname")) {
        address.database = value;
    } else if (key == QLatin1String("user")) {
        address.user = value;
    } else if (allowedOptions.contains(key)) {
        // A repeated option replaces the earlier value in place, so each key is held once:
        // sslmode=disable followed by sslmode=require leaves only require.
        for (auto& option : address.options) {
            if (option.first == key) {
                option.second = value;
                return std::nullopt;
            }
        }
        address.options.append({key, value});
    } else {
        return QStringLiteral("The shared catalogue's address has an option this program does not know: %1.").arg(key);
    }
    return std::nullopt;
}

ServerAddressReading readUri(const QString& connection, qsizetype schemeLength)
{
    ServerAddress address;
    QString rest = connection.mid(schemeLength);
    QString query;
    // The query goes first, because a '/' or '@' inside an option's value would otherwise be taken
    // for the start of the path or the end of the user.
    if (const qsizetype mark = rest.indexOf(QLatin1Char('?')); mark >= 0) {
        query = rest.mid(mark + 1);
        rest.truncate(mark);
    }
    QString path;
    if (const qsizetype slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        path = rest.mid(slash + 1);
        rest.truncate(slash);
    }
    // The user part ends at the last '@' before the path; a ':' in it brings a password.
    if (const qsizetype at = rest.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userPart = rest.left(at);
        rest = rest.mid(at + 1);
        if (userPart.contains(QLatin1Char(':')))
            return refused(passwordProblem);
        const auto user = percentDecoded(userPart);
        if (!user)
            return refused(QStringLiteral("The shared catalogue's address has a broken %-escape in its user."));
        address.user = *user;
    }
    if (rest.contains(QLatin1Char(',')))
        return refused(QStringLiteral("The shared catalogue's address names more than one host; give one."));
    QString hostPart = rest;
    QString portPart;
    // Brackets keep an IPv6 host's colons apart from the port's. For [::1]:5433 the ']' is at 4,
    // so the host is the 3 characters "::1" and the rest is ":5433", whose colon is dropped below.
    if (hostPart.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPart.indexOf(QLatin1Char(']'));
        if (close < 0)
            return refused(QStringLiteral("The shared catalogue's address has a '[' without its ']'."));
        portPart = hostPart.mid(close + 1);
        hostPart = hostPart.mid(1, close - 1);
        if (!portPart.isEmpty() && !portPart.startsWith(QLatin1Char(':')))
            return refused(QStringLiteral("The shared catalogue's address has text after its host's ']'."));
        portPart = portPart.mid(1);
    } else if (const qsizetype colon = hostPart.indexOf(QLatin1Char(':')); colon >= 0) {
        // Without brackets the first colon splits, so a bare ::1 gives an empty host and the port
        // ":1", which is then refused as not a number.
        portPart = hostPart.mid(colon + 1);
        hostPart.truncate(colon);
    }
    const auto host = percentDecoded(hostPart);
    const auto database = percentDecoded(path);
    if (!host || !database)
        return refused(QStringLiteral("The shared catalogue's address has a broken %-escape."));
    if (auto problem = take(address, QStringLiteral("host"), *host))
        return refused(*problem);
    // A colon with nothing after it counts as no port given.
    if (!portPart.isEmpty()) {
        if (auto problem = take(address, QStringLiteral("port"), portPart))
            return refused(*problem);
    }
    address.database = *database;
    // Read after the other parts, so a host, port, dbname or user among the options replaces the
    // one before the '?': /disks?dbname=other ends with "other".
    if (!query.isEmpty()) {
        for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            // Only the first '=' divides the pair; later ones belong to the value.
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            if (equals < 0)
                return refused(QStringLiteral("The shared catalogue's address has an option without '='."));
            const auto key = percentDecoded(pair.left(equals));
            const auto value = percentDecoded(pair.mid(equals + 1));
            if (!key || !value)
                return refused(QStringLiteral("The shared catalogue's address has a broken %-escape."));
            if (auto problem = take(address, *key, *value))
                return refused(*problem);
        }
    }
    return {address, {}};
}

// One index walks the text, and each round reads a key, its '=' and a value, with blanks allowed
// around the '='. In host=db dbname='my disks' the quotes let the second value hold a blank.
ServerAddressReading readKeywords(const QString& connection)
{
    ServerAddress address;
    qsizetype i = 0;
    const qsizetype n = connection.size();
    auto skipBlanks = [&] {
        while (i < n && connection[i].isSpace())
            ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        const qsizetype keyStart = i;
        while (i < n && connection[i] != QLatin1Char('=') && !connection[i].isSpace())
            ++i;
        const QString key = connection.mid(keyStart, i - keyStart);
        skipBlanks();
        // Plain text with no '=', such as a lone host name, ends up here too, which is why the
        // message names both forms.
        if (i >= n || connection[i] != QLatin1Char('='))
            return refused(QStringLiteral("The shared catalogue's address is neither a postgresql:// address nor "
                                          "a list of key=value settings."));
        ++i;
        // Because blanks are skipped here, an empty value before another setting must be written
        // as ''. In "host= port=5433" the host would become "port=5433".
        skipBlanks();
        QString value;
        if (i < n && connection[i] == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                // Tested before the closing quote, so \' adds a quote to the value and does not
                // end it.
                if (connection[i] == QLatin1Char('\\') && i + 1 < n) {
                    value += connection[i + 1];
                    i += 2;
                } else if (connection[i] == QLatin1Char('\'')) {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += connection[i++];
                }
            }
            if (!closed)
                return refused(QStringLiteral("The shared catalogue's address has a quote without its end."));
        } else {
            while (i < n && !connection[i].isSpace()) {
                // The character after a backslash is taken as it is, even a blank, which would
                // otherwise end the value.
                if (connection[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += connection[i++];
            }
        }
        if (auto problem = take(address, key, value))
            return refused(*problem);
    }
    return {address, {}};
}

} // namespace

// Leaves the options out. "localhost" stands in for an empty host in this text only; applyTo
// passes the host on empty.
QString ServerAddress::displayText() const
{
    QString text = user.isEmpty() ? QString() : user + QLatin1Char('@');
    text += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (port > 0)
        text += QLatin1Char(':') + QString::number(port);
    if (!database.isEmpty())
        text += QLatin1Char('/') + database;
    return text;
}

void ServerAddress::applyTo(QSqlDatabase& db) const
{
    db.setHostName(host);
    db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(user);
    // Each value quoted as libpq reads it; the driver joins the options with blanks in place of ';', which
    // no value holds (a ';' is refused when the address is read).
    QStringList parts;
    bool timeoutGiven = false;
    for (const auto& [key, value] : options) {
        timeoutGiven = timeoutGiven || key == QLatin1String("connect_timeout");
        parts << key + QLatin1Char('=') + quotedOption(value);
    }
    // The default applies only when the address brought no timeout of its own.
    if (!timeoutGiven)
        parts << QStringLiteral("connect_timeout=%1").arg(defaultConnectTimeout);
    // The server's notices ("already exists, skipping") are no news to the user; compiling a search's plan
    // (JIT) takes longer than the search; a search's set of matches is sorted in memory.
    parts << QStringLiteral("options='-c client_min_messages=warning -c jit=off -c work_mem=32MB'");
    // The "options" entry cannot clash with one from the address, since that key is not among the
    // allowed ones.
    db.setConnectOptions(parts.join(QLatin1Char(';')));
}

// Text that starts with neither scheme, in any letter case, is read as settings, so an address
// with another scheme is refused there.
ServerAddressReading readServerAddress(const QString& connection)
{
    const QString text = connection.trimmed();
    if (text.isEmpty())
        return refused(QStringLiteral("No shared catalogue is set."));
    for (const QString& scheme : {QStringLiteral("postgresql://"), QStringLiteral("postgres://")}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive))
            return readUri(text, scheme.size());
    }
    return readKeywords(text);
}

// An absent setting comes back as empty text, which readServerAddress answers with "No shared
// catalogue is set."
QString catalogueServerSetting(QSettings& settings)
{
    return settings.value(settingsGroup() + QLatin1Char('/') + QLatin1String(catalogueServerKey)).toString().trimmed();
}

// A settings file with a problem is not opened, and the result is then the same empty text as for
// a setting that is absent.
QString userCatalogueServerSetting()
{
    const QString path = settingsFilePath(programTitle, programTitle);
    if (!settingsFileProblem(path).isEmpty())
        return {};
    QSettings settings(path, QSettings::NativeFormat);
    return catalogueServerSetting(settings);
}
