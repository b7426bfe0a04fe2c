#include "catalogue/Catalogue.h"

#include "catalogue/CatalogueCsv.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "platform/DataFolder.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>

#include <sys/stat.h>

namespace {

// SQLite's primary result codes: another connection holds the file, and the file is no database or a damaged
// one.
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;
// How long a write waits for another program's (or thread's) write to end.
constexpr int busyTimeoutMs = 10000;
constexpr qint64 ordinalMask = maxFilesPerDiskette - 1;
// The most catalogue words a query's word is looked up as; one held by more goes to the trigram index, which
// answers a short word found in many words as fast as the lists of all of them do.
constexpr int heldTermLimit = 50;

QAtomicInteger<quint64> connectionCount;

// The catalogue files open in this process, with how many objects have each open: a file is checked whole
// when the first object opens it, not again by every thread that opens it while that one is open.
QMutex openMutex;
QHash<QString, int> openFiles;

// Local times as yyyy-MM-ddTHH:mm:ss, by hand: Qt's formatted conversions cost more than the query
// that reads them.
QString localText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    const QDate date = time.date();
    const QTime clock = time.time();
    const int year = date.year();
    if (year < 0 || year > 9999)
        return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", year, date.month(), date.day(), clock.hour(),
                                 clock.minute(), clock.second());
    // Digit by digit: a formatted print of each file's date costs more than its row's insert.
    QChar text[19] = {u'0', u'0', u'0', u'0', u'-', u'0', u'0', u'-', u'0', u'0',
                      u'T', u'0', u'0', u':', u'0', u'0', u':', u'0', u'0'};
    const auto put = [&text](int at, int digits, int value) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            text[i] = QChar(u'0' + value % 10);
    };
    put(0, 4, year);
    put(5, 2, date.month());
    put(8, 2, date.day());
    put(11, 2, clock.hour());
    put(14, 2, clock.minute());
    put(17, 2, clock.second());
    return QString(text, 19);
}

QDateTime localTime(const QString& text)
{
    if (text.size() != 19)
        return QDateTime();
    const QStringView view(text);
    const auto number = [&view](qsizetype at, qsizetype length) { return view.mid(at, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime clock(number(11, 2), number(14, 2), number(17, 2));
    return date.isValid() && clock.isValid() ? QDateTime(date, clock) : QDateTime();
}

QString utcText(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime utcTime(const QString& text)
{
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}

int primaryCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

bool isDamage(const QSqlError& error)
{
    const int code = primaryCode(error);
    return code == sqliteCorrupt || code == sqliteNotADatabase;
}

QString titleOf(const QString& labelTitle, const QString& volumeLabel, const QString& bootLabel)
{
    if (!labelTitle.isEmpty())
        return labelTitle;
    return volumeLabel.isEmpty() ? bootLabel : volumeLabel;
}

// A file's place on its diskette, as records are compared by it.
QString placeKey(const QString& folder, const QString& name)
{
    return folder + QChar(0) + name;
}

QString filesKey(QStringList keys)
{
    std::sort(keys.begin(), keys.end());
    return QString::fromLatin1(
        QCryptographicHash::hash(keys.join(QChar(1)).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Within a transaction, every statement that writes to the full-text indexes has them write out what they
// hold as a segment of their own (merged with others later): a statement a file costs several times what
// the file does. So the recording writes rows in few statements, each handed its rows as one JSON array of
// arrays, [[1,"a"],[2,"b"]], that json_each() takes apart: any number of rows in one statement of one bound
// value, whatever SQLite's limit of bound values.

/// Adds a row's first value (firstInRow) or a further one to a JSON array of rows being written.
void jsonValue(QString& rows, qint64 value, bool firstInRow = false)
{
    if (firstInRow)
        rows += rows.isEmpty() ? QLatin1String("[[") : QLatin1String("],[");
    else
        rows += u',';
    rows += QString::number(value);
}

void jsonValue(QString& rows, const QString& value)
{
    rows += QLatin1String(",\"");
    qsizetype plain = 0; // the start of the characters not yet added
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        rows += QStringView(value).mid(plain, i - plain);
        rows += c == u'"'    ? QStringLiteral("\\\"")
                : c == u'\\' ? QStringLiteral("\\\\")
                             : QString::asprintf("\\u%04x", c);
        plain = i + 1;
    }
    rows += QStringView(value).mid(plain);
    rows += u'"';
}

/// The rows as the JSON text they are bound as.
QString jsonRows(const QString& rows)
{
    return rows.isEmpty() ? QStringLiteral("[]") : rows + QLatin1String("]]");
}

// Text is never NULL in the catalogue: a null string is bound as an empty one.
QVariant bound(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QString(QLatin1String(""));
    return value;
}

void bind(QSqlQuery& query, const QVariant& value)
{
    query.addBindValue(bound(value));
}

QVariant optionalValue(const std::optional<qint64>& value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

std::optional<qint64> optionalFrom(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

bool hasImageFacts(const QString& path, const QString& sha256, const std::optional<int>& badSectors)
{
    return !path.isEmpty() || !sha256.isEmpty() || badSectors.has_value();
}

// The file's device and inode, to tell whether the file at a path is still the one looked at.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

// Moves a damaged catalogue file, with its write-ahead log and index when there are any, to the first of
// path.broken, path.broken.1, ... that is free; never over a file.
bool moveAside(const QString& path, QString& keptAside, QString& error)
{
    const QString base = path + QLatin1String(brokenCatalogueSuffix);
    for (int n = 0; n < 1000; ++n) {
        const QString name = n == 0 ? base : base + u'.' + QString::number(n);
        if (QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")) ||
            QFileInfo::exists(name + QStringLiteral("-shm")))
            continue;
        QFile file(path);
        if (!file.rename(name)) {
            if (QFileInfo::exists(name))
                continue; // taken meanwhile
            error = file.errorString();
            return false;
        }
        // The log belongs to the damaged file: left in place it would be read into the new one.
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (QFileInfo::exists(path + suffix))
                QFile::rename(path + suffix, name + suffix);
        keptAside = name;
        return true;
    }
    error = QStringLiteral("no free name beside it");
    return false;
}

QString orderBy(FoundColumn column, Qt::SortOrder order)
{
    const QString direction = order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString();
    const QString title = QStringLiteral("d.title COLLATE NOCASE");
    const QString folder = QStringLiteral("f.folder COLLATE NOCASE");
    const QString name = QStringLiteral("f.name COLLATE NOCASE");
    QStringList keys;
    switch (column) {
    case FoundColumn::Diskette:
        keys = {title + direction, QStringLiteral("d.id") + direction, QStringLiteral("f.position")};
        break;
    case FoundColumn::Folder:
        keys = {folder + direction, name, title, QStringLiteral("d.id")};
        break;
    case FoundColumn::File:
        keys = {name + direction, title, QStringLiteral("d.id"), folder};
        break;
    case FoundColumn::Size:
        keys = {QStringLiteral("f.size") + direction, name, title, QStringLiteral("d.id")};
        break;
    case FoundColumn::Date:
        keys = {QStringLiteral("f.modified") + direction, name, title, QStringLiteral("d.id")};
        break;
    case FoundColumn::Description:
        keys = {QStringLiteral("f.description COLLATE NOCASE") + direction, name, title, QStringLiteral("d.id")};
        break;
    }
    keys.append(QStringLiteral("f.id"));
    return keys.join(QStringLiteral(", "));
}

// The ids of the files that match every word of a query, as SQL with its values to bind in order.
struct MatchSet {
    QString sql;
    QVariantList values;
    // When the set is the union of a few plain look-ups, the same as those: each is written into the found ones
    // as it is, with no compound query's scratch table between.
    QList<std::pair<QString, QVariantList>> unionOf;
};

const QString summaryColumns = QStringLiteral(
    "id, title, serial, boot_label, volume_label, file_system, note, file_count, seen, source, image_path,"
    " image_sha256, bad_sectors");

DisketteSummary summaryFrom(const QSqlQuery& query)
{
    DisketteSummary summary;
    summary.id = query.value(0).toLongLong();
    summary.title = query.value(1).toString();
    summary.identity = {query.value(2).toString(), query.value(3).toString(), query.value(4).toString(),
                        query.value(5).toString()};
    summary.note = query.value(6).toString();
    summary.fileCount = query.value(7).toLongLong();
    summary.seen = utcTime(query.value(8).toString());
    summary.source = query.value(9).toString();
    summary.imagePath = query.value(10).toString();
    summary.imageSha256 = query.value(11).toString();
    if (!query.value(12).isNull())
        summary.badSectors = query.value(12).toInt();
    return summary;
}

} // namespace

QString userCataloguePath()
{
    return QDir(userDataFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)))
        .filePath(QLatin1String(catalogueFileName));
}

struct Catalogue::Data {
    QString path;
    QString connection;
    QSqlDatabase db;
    QString canonical; // the file's path as the open files are counted by
    bool checkWhole = true;
    bool counted = false;
    CatalogueOpening opening;
    QString lastError;
    bool scratchMade = false; // scratchIndex() has made its tables on this connection

    enum class Outcome { Opened, Damaged, Failed };
    struct Attempt {
        Outcome outcome;
        QString problem;
    };
    Attempt attempt();
    void close();

    bool usable()
    {
        if (opening.state == CatalogueOpening::State::Unavailable) {
            lastError = opening.problem;
            return false;
        }
        return true;
    }
    QSqlQuery prepared(const QString& sql)
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            lastError = query.lastError().text();
        return query;
    }
    bool exec(QSqlQuery& query)
    {
        if (query.exec())
            return true;
        lastError = query.lastError().text();
        return false;
    }
    // The recording's statements, prepared once on this connection: preparing a statement of many rows
    // costs about as much as running it.
    std::map<QString, QSqlQuery> statements; // a map: a statement in use stays where it is while others are added
    QSqlQuery& statement(const QString& sql)
    {
        auto it = statements.find(sql);
        if (it == statements.end())
            it = statements.emplace(sql, prepared(sql)).first;
        return it->second;
    }
    /// Runs a statement of statement(); its values bound in order. Reset after, so that it holds no read
    /// lock and can be run again.
    bool run(const QString& sql, const QVariantList& values)
    {
        QSqlQuery& query = statement(sql);
        for (const QVariant& value : values)
            bind(query, value);
        const bool ran = exec(query);
        query.finish();
        if (!ran)
            statements.erase(sql);
        return ran;
    }
    bool exec(const QString& sql)
    {
        QSqlQuery query(db);
        if (query.exec(sql))
            return true;
        lastError = query.lastError().text();
        return false;
    }
    bool exec(const QString& sql, const QVariantList& values)
    {
        QSqlQuery query = prepared(sql);
        for (const QVariant& value : values)
            bind(query, value);
        return exec(query);
    }

    class Transaction;
    std::optional<qint64> recordOne(const DisketteRecord& diskette);
    bool changedOne(const QString& sql, const QVariantList& values);
    std::optional<qint64> findEarlier(const DisketteRecord& record, const QStringList& keys, const QString& key);
    bool updateRecord(qint64 id, const DisketteRecord& record, const QString& key);
    std::optional<qint64> insertRecord(const DisketteRecord& record, const QString& key);
    // The files of the records being written that are not in the files table yet, as JSON rows (jsonValue):
    // written by writeFiles() in one statement before the table is read, and before the transaction ends.
    QString pendingFiles;
    void insertFiles(qint64 id, const QList<CataloguedFile>& files, qint64 firstOrdinal, const QList<qsizetype>& which);
    bool writeFiles();
    bool replaceFiles(qint64 id, const QList<CataloguedFile>& files);
    bool scratchIndex();
    bool addWrittenTerms();
    struct Holding;
    Holding termsHolding(const SearchWord& word);
    std::optional<MatchSet> matchSet(const QString& query);
    bool collect(const MatchSet& matches);
    bool readMatches(qint64 limit, FoundColumn sortBy, Qt::SortOrder order,
                     const std::function<bool(const FoundFile&)>& each, qint64 foundDiskettes = -1);
    void forget();
};

// A transaction that is rolled back unless committed.
class Catalogue::Data::Transaction {
public:
    explicit Transaction(Catalogue::Data& data) : m_data(data) {}
    ~Transaction()
    {
        if (m_open) {
            const QString kept = m_data.lastError;
            m_data.exec(QStringLiteral("ROLLBACK"));
            m_data.lastError = kept;
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    /// forWriting: takes the write lock at once (waiting for another writer), so that the transaction never
    /// has to give up midway because another one wrote since it began reading.
    bool begin(bool forWriting)
    {
        // Made outside any transaction, so that none rolled back takes them away.
        m_data.scratchMade = m_data.scratchMade || m_data.scratchIndex();
        if (!m_data.scratchMade)
            return false;
        m_open = m_data.exec(forWriting ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
        m_writing = forWriting;
        return m_open;
    }
    /// A write's words go into the catalogue's list with it.
    bool commit()
    {
        if (m_writing && !m_data.addWrittenTerms())
            return false;
        if (!m_data.exec(QStringLiteral("COMMIT")))
            return false;
        m_open = false;
        return true;
    }

private:
    Catalogue::Data& m_data;
    bool m_open = false;
    bool m_writing = false;
};

Catalogue::Data::Attempt Catalogue::Data::attempt()
{
    // A file that is no database is told by its first bytes before the database opens it: opened, its
    // write-ahead log would be taken for a stale one and deleted on closing. Not while the file is open here
    // already: closing any other descriptor of it drops every lock this process holds on it, and another
    // thread's connection would go on as if it held them (and read a log reset under it).
    bool openHere = false;
    {
        const QMutexLocker lock(&openMutex);
        openHere = openFiles.value(QFileInfo(path).canonicalFilePath()) > 0;
    }
    if (!openHere) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() > 0 && file.read(16) != QByteArray("SQLite format 3", 16))
            return {Outcome::Damaged, QStringLiteral("the file is not a database")};
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open())
        return {Outcome::Failed, db.lastError().text()};
    QSqlQuery query(db);
    const auto failure = [&query]() {
        return Attempt{isDamage(query.lastError()) ? Outcome::Damaged : Outcome::Failed, query.lastError().text()};
    };
    // The first statement reads the file: one that is no database fails here. Turning a new file to WAL
    // needs it alone for a moment, and SQLite does not wait for that as it waits for a lock otherwise: another
    // program opening the same new file at once is waited for here.
    QElapsedTimer waited;
    waited.start();
    while (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
        const int code = primaryCode(query.lastError());
        if ((code != sqliteBusy && code != sqliteLocked) || waited.elapsed() > busyTimeoutMs)
            return failure();
        QThread::msleep(20);
    }
    for (const QString& pragma :
         {QStringLiteral("PRAGMA foreign_keys = ON"), QStringLiteral("PRAGMA synchronous = NORMAL"),
          QStringLiteral("PRAGMA temp_store = MEMORY")})
        if (!query.exec(pragma))
            return failure();

    canonical = QFileInfo(path).canonicalFilePath();
    bool checked = false;
    {
        const QMutexLocker lock(&openMutex);
        checked = openFiles.value(canonical) > 0;
    }
    if (!checked && checkWhole) {
        if (!query.exec(QStringLiteral("PRAGMA quick_check")))
            return failure();
        QStringList found;
        while (query.next())
            found.append(query.value(0).toString());
        if (found != QStringList{QStringLiteral("ok")})
            return {Outcome::Damaged, found.mid(0, 3).join(QStringLiteral("; "))};
    }
    query.finish();

    QString error;
    switch (upgradeCatalogueSchema(db, error)) {
    case SchemaUpgrade::Current:
        break;
    case SchemaUpgrade::Foreign:
        return {Outcome::Damaged, QStringLiteral("the file is a database, but not a catalogue")};
    case SchemaUpgrade::Newer:
        return {Outcome::Damaged, QStringLiteral("the catalogue was made by a newer version of the program")};
    case SchemaUpgrade::Failed:
        return {Outcome::Failed, error};
    }
    if (checkWhole) {
        const QMutexLocker lock(&openMutex);
        ++openFiles[canonical];
        counted = true;
    }
    return {Outcome::Opened, QString()};
}

void Catalogue::Data::close()
{
    if (counted) {
        const QMutexLocker lock(&openMutex);
        if (--openFiles[canonical] <= 0)
            openFiles.remove(canonical);
        counted = false;
    }
    statements.clear();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

Catalogue::Catalogue(const QString& path, Check check) : d(std::make_unique<Data>())
{
    d->path = path;
    d->checkWhole = check == Check::Whole;
    d->connection = QStringLiteral("lablix-catalogue-%1").arg(++connectionCount);
    using State = CatalogueOpening::State;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        d->opening = {State::Unavailable, QStringLiteral("the folder %1 could not be made").arg(folder), {}};
        d->lastError = d->opening.problem;
        return;
    }
    const auto before = fileIdentity(path);
    Data::Attempt first = d->attempt();
    if (first.outcome == Data::Outcome::Opened) {
        d->opening = {State::Opened, {}, {}};
        return;
    }
    d->close();
    if (first.outcome == Data::Outcome::Failed) {
        d->opening = {State::Unavailable, first.problem, {}};
        d->lastError = first.problem;
        return;
    }
    // Another program may have found the same damage and started a new file meanwhile: that one is kept.
    QString keptAside;
    QString error;
    if (fileIdentity(path) == before && !moveAside(path, keptAside, error)) {
        d->opening = {State::Unavailable,
                      QStringLiteral("%1; the file could not be moved aside: %2").arg(first.problem, error),
                      {}};
        d->lastError = d->opening.problem;
        return;
    }
    const Data::Attempt second = d->attempt();
    if (second.outcome != Data::Outcome::Opened) {
        d->close();
        d->opening = {State::Unavailable, second.problem, keptAside};
        d->lastError = second.problem;
        return;
    }
    d->opening = keptAside.isEmpty() ? CatalogueOpening{State::Opened, {}, {}}
                                     : CatalogueOpening{State::Restarted, first.problem, keptAside};
}

Catalogue::~Catalogue()
{
    if (d->db.isValid())
        d->close();
}

const CatalogueOpening& Catalogue::opening() const
{
    return d->opening;
}

bool Catalogue::isOpen() const
{
    return d->opening.state != CatalogueOpening::State::Unavailable;
}

QString Catalogue::lastError() const
{
    return d->lastError;
}

std::optional<qint64> Catalogue::Data::findEarlier(const DisketteRecord& record, const QStringList& keys,
                                                   const QString& key)
{
    const DisketteIdentity& identity = record.identity;
    if (!identity.hasSerial()) {
        // Nothing but the files to know it by: the same file list, under the same (missing) labels.
        QSqlQuery& query = statement(QStringLiteral(
            "SELECT id FROM diskettes WHERE serial = '' AND boot_label = ? AND volume_label = ? AND file_system = ?"
            " AND files_key = ? ORDER BY seen DESC, id DESC LIMIT 1"));
        bind(query, identity.bootLabel);
        bind(query, identity.volumeLabel);
        bind(query, identity.fileSystem);
        bind(query, key);
        if (!exec(query))
            return std::nullopt;
        const qint64 found = query.next() ? query.value(0).toLongLong() : 0;
        query.finish();
        return found;
    }
    QSqlQuery& candidates =
        statement(QStringLiteral("SELECT id, files_key, file_count FROM diskettes WHERE serial = ? AND boot_label = ?"
                                 " AND volume_label = ? AND file_system = ? ORDER BY seen DESC, id DESC"));
    bind(candidates, identity.serial);
    bind(candidates, identity.bootLabel);
    bind(candidates, identity.volumeLabel);
    bind(candidates, identity.fileSystem);
    if (!exec(candidates))
        return std::nullopt;
    struct Candidate {
        qint64 id;
        bool sameFiles;
        qint64 count;
    };
    QList<Candidate> found;
    while (candidates.next())
        found.append({candidates.value(0).toLongLong(), candidates.value(1).toString() == key,
                      candidates.value(2).toLongLong()});
    candidates.finish();
    const QSet<QString> newKeys(keys.cbegin(), keys.cend());
    // The record whose files are still on the diskette in the largest share; more than half of them, or
    // it is taken for another copy of the diskette. An earlier record of no files is taken as seen again.
    qint64 best = 0;
    double bestShare = 0.5;
    for (const Candidate& candidate : std::as_const(found)) {
        double share = 1;
        if (!candidate.sameFiles && candidate.count > 0) {
            if (!writeFiles())
                return std::nullopt;
            QSqlQuery& files = statement(QStringLiteral("SELECT folder, name FROM files WHERE diskette_id = ?"));
            bind(files, candidate.id);
            if (!exec(files))
                return std::nullopt;
            qint64 shared = 0;
            qint64 count = 0;
            while (files.next()) {
                ++count;
                shared += newKeys.contains(placeKey(files.value(0).toString(), files.value(1).toString()));
            }
            files.finish();
            share = count > 0 ? double(shared) / double(count) : 1;
        }
        if (share > bestShare) {
            best = candidate.id;
            bestShare = share;
        }
        if (share == 1)
            break; // the most recent of those wholly still there
    }
    return best;
}

void Catalogue::Data::insertFiles(qint64 id, const QList<CataloguedFile>& files, qint64 firstOrdinal,
                                  const QList<qsizetype>& which)
{
    qint64 ordinal = firstOrdinal;
    for (const qsizetype position : which) {
        const CataloguedFile& file = files.at(position);
        jsonValue(pendingFiles, (id << fileOrdinalBits) | ordinal++, true);
        jsonValue(pendingFiles, qint64(position));
        jsonValue(pendingFiles, file.folder);
        jsonValue(pendingFiles, file.name);
        jsonValue(pendingFiles, file.size);
        jsonValue(pendingFiles, localText(file.modified));
        jsonValue(pendingFiles, file.description);
    }
}

bool Catalogue::Data::writeFiles()
{
    if (pendingFiles.isEmpty())
        return true;
    static const QString sql =
        QStringLiteral("INSERT INTO files (id, diskette_id, position, folder, name, size, modified, description)"
                       " SELECT value ->> 0, (value ->> 0) >> %1, value ->> 1, value ->> 2, value ->> 3,"
                       " value ->> 4, value ->> 5, value ->> 6 FROM json_each(?)")
            .arg(fileOrdinalBits);
    const bool written = run(sql, {jsonRows(pendingFiles)});
    pendingFiles.clear();
    return written;
}

std::optional<qint64> Catalogue::Data::insertRecord(const DisketteRecord& record, const QString& key)
{
    const DisketteIdentity& identity = record.identity;
    QSqlQuery& insert = statement(QStringLiteral(
        "INSERT INTO diskettes (serial, boot_label, volume_label, file_system, files_key, total_bytes, free_bytes,"
        " seen, source, label_title, title, image_path, image_sha256, bad_sectors, file_count)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& value : QVariantList{
             identity.serial, identity.bootLabel, identity.volumeLabel, identity.fileSystem, key,
             optionalValue(record.totalBytes), optionalValue(record.freeBytes), utcText(record.seen), record.source,
             record.labelTitle, titleOf(record.labelTitle, identity.volumeLabel, identity.bootLabel), record.imagePath,
             record.imageSha256.toLower(),
             record.badSectors ? QVariant(*record.badSectors) : QVariant(QMetaType(QMetaType::Int)),
             qint64(record.files.size())})
        bind(insert, value);
    if (!exec(insert))
        return std::nullopt;
    const qint64 id = insert.lastInsertId().toLongLong();
    insert.finish();
    QList<qsizetype> all(record.files.size());
    std::iota(all.begin(), all.end(), 0);
    insertFiles(id, record.files, 0, all);
    return id;
}

bool Catalogue::Data::replaceFiles(qint64 id, const QList<CataloguedFile>& files)
{
    // Files are matched by their place; only what changed is written, so that a diskette seen again as it
    // was costs its index nothing.
    struct Old {
        qint64 id;
        qint64 size;
        QString modified;
        QString description;
        qint64 position;
    };
    QHash<QString, QList<Old>> old;
    qint64 nextOrdinal = 0;
    if (!writeFiles())
        return false;
    {
        QSqlQuery& query = statement(QStringLiteral(
            "SELECT id, folder, name, size, modified, description, position FROM files WHERE diskette_id = ?"));
        bind(query, id);
        if (!exec(query))
            return false;
        while (query.next()) {
            const qint64 fileId = query.value(0).toLongLong();
            old[placeKey(query.value(1).toString(), query.value(2).toString())].append(
                {fileId, query.value(3).toLongLong(), query.value(4).toString(), query.value(5).toString(),
                 query.value(6).toLongLong()});
            nextOrdinal = std::max(nextOrdinal, (fileId & ordinalMask) + 1);
        }
        query.finish();
    }
    QString withDescription; // JSON rows: id, size, modified, position, description
    QString factsOnly;       // id, size, modified, position
    QList<qsizetype> added;
    for (qsizetype position = 0; position < files.size(); ++position) {
        const CataloguedFile& file = files.at(position);
        auto it = old.find(placeKey(file.folder, file.name));
        if (it == old.end() || it->isEmpty()) {
            added.append(position);
            continue;
        }
        const Old was = it->takeFirst();
        const QString modified = localText(file.modified);
        const bool described = was.description != file.description;
        if (!described && was.size == file.size && was.modified == modified && was.position == position)
            continue;
        QString& rows = described ? withDescription : factsOnly;
        jsonValue(rows, was.id, true);
        jsonValue(rows, file.size);
        jsonValue(rows, modified);
        jsonValue(rows, qint64(position));
        if (described)
            jsonValue(rows, file.description);
    }
    QString gone;
    for (const QList<Old>& left : std::as_const(old))
        for (const Old& file : left)
            jsonValue(gone, file.id, true);
    // The description is named only where it changed: naming it re-indexes the file.
    static const QString updateAll =
        QStringLiteral("UPDATE files SET size = v.value ->> 1, modified = v.value ->> 2, position = v.value ->> 3,"
                       " description = v.value ->> 4 FROM json_each(?) AS v WHERE files.id = v.value ->> 0");
    static const QString updateFacts =
        QStringLiteral("UPDATE files SET size = v.value ->> 1, modified = v.value ->> 2, position = v.value ->> 3"
                       " FROM json_each(?) AS v WHERE files.id = v.value ->> 0");
    static const QString remove =
        QStringLiteral("DELETE FROM files WHERE id IN (SELECT value ->> 0 FROM json_each(?))");
    for (const auto& [sql, rows] :
         {std::pair(&updateAll, &withDescription), std::pair(&updateFacts, &factsOnly), std::pair(&remove, &gone)})
        if (!rows->isEmpty() && !run(*sql, {jsonRows(*rows)}))
            return false;
    if (nextOrdinal + added.size() > maxFilesPerDiskette) {
        // The ordinals used up by many sightings: number the files afresh.
        if (!exec(QStringLiteral("DELETE FROM files WHERE diskette_id = ?"), {id}))
            return false;
        QList<qsizetype> all(files.size());
        std::iota(all.begin(), all.end(), 0);
        insertFiles(id, files, 0, all);
        return true;
    }
    insertFiles(id, files, nextOrdinal, added);
    return true;
}

bool Catalogue::Data::updateRecord(qint64 id, const DisketteRecord& record, const QString& key)
{
    QSqlQuery& query = statement(
        QStringLiteral("SELECT label_title, image_path, image_sha256, bad_sectors FROM diskettes WHERE id = ?"));
    bind(query, id);
    if (!exec(query) || !query.next())
        return false;
    const QString oldTitle = query.value(0).toString();
    QString imagePath = query.value(1).toString();
    QString imageSha256 = query.value(2).toString();
    QVariant badSectors = query.value(3);
    query.finish();
    if (hasImageFacts(record.imagePath, record.imageSha256, record.badSectors)) {
        imagePath = record.imagePath;
        imageSha256 = record.imageSha256.toLower();
        badSectors = record.badSectors ? QVariant(*record.badSectors) : QVariant(QMetaType(QMetaType::Int));
    }
    const QString labelTitle = record.labelTitle.isEmpty() ? oldTitle : record.labelTitle;
    const DisketteIdentity& identity = record.identity;
    QVariantList values{key,
                        optionalValue(record.totalBytes),
                        optionalValue(record.freeBytes),
                        utcText(record.seen),
                        record.source,
                        titleOf(labelTitle, identity.volumeLabel, identity.bootLabel),
                        imagePath,
                        imageSha256,
                        badSectors,
                        qint64(record.files.size())};
    QString sql = QStringLiteral("UPDATE diskettes SET files_key = ?, total_bytes = ?, free_bytes = ?, seen = ?,"
                                 " source = ?, title = ?, image_path = ?, image_sha256 = ?, bad_sectors = ?,"
                                 " file_count = ?");
    // Named only when it changes: naming it re-indexes the diskette's words.
    if (labelTitle != oldTitle) {
        sql += QStringLiteral(", label_title = ?");
        values.append(labelTitle);
    }
    values.append(id);
    return run(sql + QStringLiteral(" WHERE id = ?"), values) && replaceFiles(id, record.files);
}

std::optional<qint64> Catalogue::Data::recordOne(const DisketteRecord& diskette)
{
    if (diskette.files.size() > maxFilesPerDiskette) {
        lastError = QStringLiteral("a diskette of more than %1 files cannot be recorded").arg(maxFilesPerDiskette);
        return std::nullopt;
    }
    QStringList keys;
    keys.reserve(diskette.files.size());
    for (const CataloguedFile& file : diskette.files)
        keys.append(placeKey(file.folder, file.name));
    const QString key = filesKey(keys);
    const std::optional<qint64> earlier = findEarlier(diskette, keys, key);
    if (!earlier)
        return std::nullopt;
    if (*earlier > 0)
        return updateRecord(*earlier, diskette, key) ? earlier : std::nullopt;
    return insertRecord(diskette, key);
}

std::optional<qint64> Catalogue::record(const DisketteRecord& diskette)
{
    if (!d->usable())
        return std::nullopt;
    Data::Transaction transaction(*d);
    if (!transaction.begin(true))
        return std::nullopt;
    d->pendingFiles.clear();
    const std::optional<qint64> id = d->recordOne(diskette);
    if (!id || !d->writeFiles() || !transaction.commit()) {
        d->pendingFiles.clear();
        return std::nullopt;
    }
    return id;
}

std::optional<QList<qint64>> Catalogue::recordAll(const QList<DisketteRecord>& diskettes)
{
    if (!d->usable())
        return std::nullopt;
    Data::Transaction transaction(*d);
    if (!transaction.begin(true))
        return std::nullopt;
    QList<qint64> ids;
    ids.reserve(diskettes.size());
    d->pendingFiles.clear();
    for (const DisketteRecord& diskette : diskettes) {
        const std::optional<qint64> id = d->recordOne(diskette);
        if (!id) {
            d->pendingFiles.clear();
            return std::nullopt;
        }
        ids.append(*id);
    }
    if (!d->writeFiles() || !transaction.commit())
        return std::nullopt;
    return ids;
}

bool Catalogue::updateDescription(qint64 disketteId, const QString& folder, const QString& name,
                                  const QString& description)
{
    if (!d->usable())
        return false;
    Data::Transaction transaction(*d);
    if (!transaction.begin(true))
        return false;
    // Only a description that changes is written, and so re-indexed.
    QSqlQuery query = d->prepared(QStringLiteral("SELECT id, description FROM files WHERE diskette_id = ?"
                                                 " AND folder = ? AND name = ?"));
    bind(query, disketteId);
    bind(query, folder);
    bind(query, name);
    if (!d->exec(query))
        return false;
    QList<qint64> changed;
    bool found = false;
    while (query.next()) {
        found = true;
        if (query.value(1).toString() != description)
            changed.append(query.value(0).toLongLong());
    }
    query.finish();
    if (!found) {
        d->lastError = QStringLiteral("the catalogue holds no file %1 in %2 of that diskette").arg(name, folder);
        return false;
    }
    for (const qint64 id : std::as_const(changed))
        if (!d->exec(QStringLiteral("UPDATE files SET description = ? WHERE id = ?"), {description, id}))
            return false;
    return transaction.commit();
}

bool Catalogue::Data::changedOne(const QString& sql, const QVariantList& values)
{
    if (!usable())
        return false;
    QSqlQuery query = prepared(sql);
    for (const QVariant& value : values)
        bind(query, value);
    if (!exec(query))
        return false;
    if (query.numRowsAffected() < 1) {
        lastError = QStringLiteral("the catalogue holds no such diskette");
        return false;
    }
    return true;
}

bool Catalogue::setNote(qint64 disketteId, const QString& note)
{
    if (!d->usable())
        return false;
    Data::Transaction transaction(*d);
    return transaction.begin(true) &&
           d->changedOne(QStringLiteral("UPDATE diskettes SET note = ? WHERE id = ?"), {note, disketteId}) &&
           transaction.commit();
}

bool Catalogue::setLabelTitle(qint64 disketteId, const QString& title)
{
    if (!d->usable())
        return false;
    Data::Transaction transaction(*d);
    return transaction.begin(true) &&
           d->changedOne(QStringLiteral("UPDATE diskettes SET label_title = ?, title = CASE WHEN ? <> '' THEN ?"
                                        " WHEN volume_label <> '' THEN volume_label ELSE boot_label END WHERE id = ?"),
                         {title, title, title, disketteId}) &&
           transaction.commit();
}

bool Catalogue::setImage(qint64 disketteId, const QString& imagePath, const QString& sha256, int badSectors)
{
    return d->changedOne(
        QStringLiteral("UPDATE diskettes SET image_path = ?, image_sha256 = ?, bad_sectors = ? WHERE id = ?"),
        {imagePath, sha256.toLower(), badSectors, disketteId});
}

bool Catalogue::remove(qint64 disketteId)
{
    if (!d->usable())
        return false;
    Data::Transaction transaction(*d);
    return transaction.begin(true) &&
           d->exec(QStringLiteral("DELETE FROM files WHERE diskette_id = ?"), {disketteId}) &&
           d->changedOne(QStringLiteral("DELETE FROM diskettes WHERE id = ?"), {disketteId}) && transaction.commit();
}

bool Catalogue::Data::scratchIndex()
{
    // Two empty indexes split as the word indexes are, with their lists of words: what they are handed comes
    // out as the word indexes hold it, by the database's own rules for letters and case. temp.written
    // gathers the text each write of this connection adds (the triggers below), until the transaction's
    // words go into catalogue_terms as it commits; temp.asked splits a query's word.
    const QString index = QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.%1 USING fts5 (a, b, c, d,"
                                         " content='', columnsize=0, detail='none',"
                                         " tokenize='unicode61 remove_diacritics 0')");
    const QString list =
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.%1_words USING fts5vocab (temp, %1, 'row')");
    // A text-only index needs its rows numbered: files by their ids, diskettes below zero.
    const QString files = QStringLiteral("INSERT INTO written (rowid, a, b, c, d)"
                                         " VALUES (new.id, new.name, new.folder, new.description, '');");
    const QString diskettes =
        QStringLiteral("INSERT INTO written (rowid, a, b, c, d)"
                       " VALUES (-new.id, new.label_title, new.boot_label, new.volume_label, new.note);");
    const QString trigger = QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER %2 ON main.%3 BEGIN %4 END");
    return exec(index.arg(QStringLiteral("written"))) && exec(list.arg(QStringLiteral("written"))) &&
           exec(index.arg(QStringLiteral("asked"))) && exec(list.arg(QStringLiteral("asked"))) &&
           exec(
               trigger.arg(QStringLiteral("file_written"), QStringLiteral("INSERT"), QStringLiteral("files"), files)) &&
           exec(trigger.arg(QStringLiteral("file_rewritten"), QStringLiteral("UPDATE OF name, folder, description"),
                            QStringLiteral("files"), files)) &&
           exec(trigger.arg(QStringLiteral("diskette_written"), QStringLiteral("INSERT"), QStringLiteral("diskettes"),
                            diskettes)) &&
           exec(trigger.arg(QStringLiteral("diskette_rewritten"),
                            QStringLiteral("UPDATE OF label_title, boot_label, volume_label, note"),
                            QStringLiteral("diskettes"), diskettes));
}

bool Catalogue::Data::addWrittenTerms()
{
    // Only the text written in this transaction: a diskette seen again unchanged adds nothing to look up.
    // Most of them are known already: looked for first, which costs less than a refused insert.
    return exec(QStringLiteral("INSERT OR IGNORE INTO catalogue_terms (term) SELECT term FROM temp.written_words w"
                               " WHERE NOT EXISTS (SELECT 1 FROM catalogue_terms t WHERE t.term = w.term)")) &&
           exec(QStringLiteral("INSERT INTO temp.written (written) VALUES ('delete-all')"));
}

// A word of a query looked up through the catalogue's words.
struct Catalogue::Data::Holding {
    bool ok = true;       // false: a look-up failed (lastError says why)
    bool applies = false; // the word is one word of the word index, held by terms.size() of its words
    QStringList terms;
};

Catalogue::Data::Holding Catalogue::Data::termsHolding(const SearchWord& word)
{
    Holding holding;
    // Three characters are one trigram: the trigram index answers them with one list already.
    if (word.kind != SearchWord::Kind::Substring || word.text.toUcs4().size() < 4)
        return holding;
    // Only a word the word index takes as one word of the same length (letters and digits alone) lies inside
    // one of its words wherever it is found.
    if (!exec(QStringLiteral("INSERT INTO temp.asked (rowid, a, b, c, d) VALUES (1, ?, '', '', '')"), {word.text})) {
        holding.ok = false;
        return holding;
    }
    QSqlQuery split = prepared(QStringLiteral("SELECT count(*), max(length(term)) = length(?) FROM temp.asked_words"));
    bind(split, word.text);
    holding.ok = exec(split) && split.next();
    const bool oneWord = holding.ok && split.value(0).toInt() == 1 && split.value(1).toBool();
    split.finish();
    holding.ok = holding.ok && exec(QStringLiteral("INSERT INTO temp.asked (asked) VALUES ('delete-all')"));
    if (!holding.ok || !oneWord)
        return holding;
    QSqlQuery terms = prepared(QStringLiteral("SELECT term FROM catalogue_terms WHERE id IN"
                                              " (SELECT rowid FROM term_tri WHERE term_tri MATCH ?) LIMIT %1")
                                   .arg(heldTermLimit + 1));
    bind(terms, word.match);
    if (!exec(terms)) {
        holding.ok = false;
        return holding;
    }
    while (terms.next())
        holding.terms.append(terms.value(0).toString());
    // Held by very many words, the word is looked up in the trigram index as it stands.
    holding.applies = holding.terms.size() <= heldTermLimit;
    return holding;
}

std::optional<MatchSet> Catalogue::Data::matchSet(const QString& text)
{
    QList<SearchWord> words = searchWords(text);
    MatchSet set;
    if (words.isEmpty())
        return set;
    // A word the catalogue's words answer is looked up in the word index as the words that hold it.
    QList<bool> throughTerms(words.size(), false);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const Holding holding = termsHolding(words.at(i));
        if (!holding.ok)
            return std::nullopt;
        if (!holding.applies)
            continue;
        if (holding.terms.isEmpty())
            return MatchSet{}; // no word of the catalogue holds it: nothing matches every word
        QStringList quoted;
        for (const QString& term : holding.terms)
            quoted.append(ftsString(term));
        words[i].match = u'(' + quoted.join(QStringLiteral(" OR ")) + u')';
        throughTerms[i] = true;
    }
    // Words no diskette's title, labels or note holds are looked up in the files' index alone, all of one
    // index in one look-up; the others also take every file of the diskettes that hold them.
    const QString table[2] = {QStringLiteral("tri"), QStringLiteral("word")};
    QStringList fileOnly[2];
    QStringList parts;
    QVariantList partValues;
    for (qsizetype w = 0; w < words.size(); ++w) {
        const SearchWord& word = words.at(w);
        if (word.kind == SearchWord::Kind::Symbols) {
            parts.append(
                QStringLiteral("SELECT id FROM files WHERE instr(name, ?) OR instr(folder, ?) OR instr(description, ?)"
                               " UNION SELECT f.id FROM diskettes d JOIN files f ON f.diskette_id = d.id"
                               " WHERE instr(d.label_title, ?) OR instr(d.boot_label, ?) OR instr(d.volume_label, ?)"
                               " OR instr(d.note, ?)"));
            for (int i = 0; i < 7; ++i)
                partValues.append(word.text);
            continue;
        }
        const int index = word.kind == SearchWord::Kind::Substring && !throughTerms.at(w) ? 0 : 1;
        QSqlQuery query = prepared(
            QStringLiteral("SELECT EXISTS (SELECT 1 FROM diskette_%1 WHERE diskette_%1 MATCH ?)").arg(table[index]));
        bind(query, word.match);
        if (!exec(query) || !query.next())
            return std::nullopt;
        if (!query.value(0).toBool()) {
            fileOnly[index].append(word.match);
            continue;
        }
        const QString inFiles =
            QStringLiteral("SELECT rowid AS id FROM file_%1 WHERE file_%1 MATCH ?").arg(table[index]);
        const QString inDiskettes = QStringLiteral("SELECT f.id FROM files f WHERE f.diskette_id IN"
                                                   " (SELECT rowid FROM diskette_%1 WHERE diskette_%1 MATCH ?)")
                                        .arg(table[index]);
        parts.append(inFiles + QStringLiteral(" UNION ") + inDiskettes);
        partValues.append(word.match);
        partValues.append(word.match);
        if (words.size() == 1)
            set.unionOf = {{inFiles, {word.match}}, {inDiskettes, {word.match}}};
    }
    // The files' own look-ups first: they are the narrowest.
    QStringList selects;
    for (int index = 0; index < 2; ++index)
        if (!fileOnly[index].isEmpty()) {
            selects.append(QStringLiteral("SELECT rowid AS id FROM file_%1 WHERE file_%1 MATCH ?").arg(table[index]));
            set.values.append(fileOnly[index].join(QStringLiteral(" AND ")));
        }
    for (const QString& part : std::as_const(parts))
        selects.append(QStringLiteral("SELECT id FROM (%1)").arg(part));
    set.values += partValues;
    set.sql = selects.join(QStringLiteral(" INTERSECT "));
    return set;
}

bool Catalogue::Data::collect(const MatchSet& matches)
{
    // The index is looked up once; the counts and the rows are read from what it found.
    if (!exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS found (id INTEGER PRIMARY KEY)")) ||
        !exec(QStringLiteral("DELETE FROM temp.found")))
        return false;
    if (matches.unionOf.isEmpty())
        return exec(QStringLiteral("INSERT INTO temp.found %1").arg(matches.sql), matches.values);
    for (const auto& [sql, values] : matches.unionOf)
        if (!exec(QStringLiteral("INSERT OR IGNORE INTO temp.found %1").arg(sql), values))
            return false;
    return true;
}

bool Catalogue::Data::readMatches(qint64 limit, FoundColumn sortBy, Qt::SortOrder order,
                                  const std::function<bool(const FoundFile&)>& each, qint64 foundDiskettes)
{
    QString from = QStringLiteral("temp.found h CROSS JOIN files f ON f.id = h.id CROSS JOIN diskettes d"
                                  " ON d.id = f.diskette_id");
    if (sortBy == FoundColumn::Diskette && limit > 0) {
        // The first rows by diskette lie on the first `limit` diskettes at most: those are ordered by the
        // diskettes alone (a found file's id holds its diskette's), and only their files are read and ordered.
        const QString direction = order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString();
        // Found on few diskettes, they are looked up and ordered; found on most, the diskettes are walked in
        // their order until enough of them hold a found file, which takes about limit * all / found steps.
        qint64 all = 0;
        if (foundDiskettes > 0) {
            QSqlQuery highest = prepared(QStringLiteral("SELECT max(id) FROM diskettes"));
            if (!exec(highest) || !highest.next())
                return false;
            all = highest.value(0).toLongLong();
        }
        const bool walk = foundDiskettes > 0 && foundDiskettes * foundDiskettes > limit * all;
        const QString lookUp = QStringLiteral("SELECT id, title, serial FROM diskettes WHERE id IN"
                                              " (SELECT id >> %1 FROM temp.found) ORDER BY title COLLATE NOCASE%2,"
                                              " id%2 LIMIT %3")
                                   .arg(QString::number(fileOrdinalBits), direction, QString::number(limit));
        const QString walkThrough =
            QStringLiteral("SELECT d.id, d.title, d.serial FROM diskettes d INDEXED BY diskettes_title WHERE EXISTS"
                           " (SELECT 1 FROM temp.found h WHERE h.id BETWEEN d.id << %1 AND (d.id << %1) + %2)"
                           " ORDER BY d.title COLLATE NOCASE%3, d.id%3 LIMIT %4")
                .arg(QString::number(fileOrdinalBits), QString::number(ordinalMask), direction, QString::number(limit));
        if (!exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS first_diskettes (id INTEGER PRIMARY KEY,"
                                 " title TEXT, serial TEXT)")) ||
            !exec(QStringLiteral("DELETE FROM temp.first_diskettes")) ||
            !exec(QStringLiteral("INSERT INTO temp.first_diskettes ") + (walk ? walkThrough : lookUp)))
            return false;
        from = QStringLiteral("temp.first_diskettes d CROSS JOIN temp.found h ON h.id BETWEEN d.id << %1 AND"
                              " (d.id << %1) + %2 CROSS JOIN files f ON f.id = h.id")
                   .arg(QString::number(fileOrdinalBits), QString::number(ordinalMask));
    }
    QSqlQuery query =
        prepared(QStringLiteral("SELECT d.id, d.title, d.serial, f.folder, f.name, f.size, f.modified, f.description"
                                // In this order: the planner knows nothing of the found ones, and would rather walk
                                // every file.
                                " FROM %1 ORDER BY %2 LIMIT %3")
                     .arg(from, orderBy(sortBy, order), QString::number(limit)));
    if (!exec(query))
        return false;
    while (query.next()) {
        FoundFile found;
        found.disketteId = query.value(0).toLongLong();
        found.disketteTitle = query.value(1).toString();
        found.serial = query.value(2).toString();
        found.file = {query.value(3).toString(), query.value(4).toString(), query.value(5).toLongLong(),
                      localTime(query.value(6).toString()), query.value(7).toString()};
        if (!each(found))
            break;
    }
    return true;
}

void Catalogue::Data::forget()
{
    const QString kept = lastError;
    exec(QStringLiteral("DELETE FROM temp.found"));
    lastError = kept;
}

SearchResult Catalogue::search(const QString& query, int limit, FoundColumn sortBy, Qt::SortOrder order) const
{
    SearchResult result;
    if (!d->usable())
        return result;
    Data::Transaction transaction(*d); // one snapshot for the counts and the rows
    if (!transaction.begin(false))
        return result;
    const std::optional<MatchSet> matches = d->matchSet(query);
    if (!matches || matches->sql.isEmpty() || !d->collect(*matches))
        return result;
    QSqlQuery count =
        d->prepared(QStringLiteral("SELECT count(*), count(DISTINCT id >> %1) FROM temp.found").arg(fileOrdinalBits));
    if (d->exec(count) && count.next()) {
        result.fileCount = count.value(0).toLongLong();
        result.disketteCount = count.value(1).toLongLong();
    }
    count.finish();
    if (limit > 0 && result.fileCount > 0)
        d->readMatches(
            limit, sortBy, order,
            [&result](const FoundFile& found) {
                result.rows.append(found);
                return true;
            },
            result.disketteCount);
    d->forget();
    transaction.commit();
    return result;
}

bool Catalogue::searchAll(const QString& query, const std::function<bool(const FoundFile&)>& each, FoundColumn sortBy,
                          Qt::SortOrder order) const
{
    if (!d->usable())
        return false;
    Data::Transaction transaction(*d);
    if (!transaction.begin(false))
        return false;
    const std::optional<MatchSet> matches = d->matchSet(query);
    if (!matches)
        return false;
    if (matches->sql.isEmpty())
        return true;
    const bool read = d->collect(*matches) && d->readMatches(-1, sortBy, order, each);
    d->forget();
    return read && transaction.commit();
}

QList<DisketteSummary> Catalogue::diskettes() const
{
    QList<DisketteSummary> list;
    if (!d->usable())
        return list;
    QSqlQuery query =
        d->prepared(QStringLiteral("SELECT %1 FROM diskettes ORDER BY title COLLATE NOCASE, id").arg(summaryColumns));
    if (!d->exec(query))
        return list;
    while (query.next())
        list.append(summaryFrom(query));
    return list;
}

QList<DisketteSummary> Catalogue::diskettes(qint64 offset, int count) const
{
    QList<DisketteSummary> list;
    if (!d->usable() || count <= 0)
        return list;
    QSqlQuery query =
        d->prepared(QStringLiteral("SELECT %1 FROM diskettes ORDER BY title COLLATE NOCASE, id LIMIT ? OFFSET ?")
                        .arg(summaryColumns));
    query.addBindValue(count);
    query.addBindValue(std::max<qint64>(0, offset));
    if (!d->exec(query))
        return list;
    list.reserve(count);
    while (query.next())
        list.append(summaryFrom(query));
    return list;
}

std::optional<qint64> Catalogue::disketteCount() const
{
    if (!d->usable())
        return std::nullopt;
    QSqlQuery query = d->prepared(QStringLiteral("SELECT count(*) FROM diskettes"));
    if (!d->exec(query) || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

std::optional<DisketteSummary> Catalogue::summary(qint64 disketteId) const
{
    if (!d->usable())
        return std::nullopt;
    QSqlQuery query = d->prepared(QStringLiteral("SELECT %1 FROM diskettes WHERE id = ?").arg(summaryColumns));
    bind(query, disketteId);
    if (!d->exec(query) || !query.next())
        return std::nullopt;
    return summaryFrom(query);
}

std::optional<DisketteRecord> Catalogue::diskette(qint64 disketteId) const
{
    if (!d->usable())
        return std::nullopt;
    Data::Transaction transaction(*d);
    if (!transaction.begin(false))
        return std::nullopt;
    QSqlQuery query = d->prepared(
        QStringLiteral("SELECT serial, boot_label, volume_label, file_system, total_bytes, free_bytes, seen, source,"
                       " label_title, image_path, image_sha256, bad_sectors FROM diskettes WHERE id = ?"));
    bind(query, disketteId);
    if (!d->exec(query) || !query.next())
        return std::nullopt;
    DisketteRecord record;
    record.identity = {query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                       query.value(3).toString()};
    record.totalBytes = optionalFrom(query.value(4));
    record.freeBytes = optionalFrom(query.value(5));
    record.seen = utcTime(query.value(6).toString());
    record.source = query.value(7).toString();
    record.labelTitle = query.value(8).toString();
    record.imagePath = query.value(9).toString();
    record.imageSha256 = query.value(10).toString();
    if (!query.value(11).isNull())
        record.badSectors = query.value(11).toInt();
    query.finish();
    QSqlQuery files = d->prepared(QStringLiteral(
        "SELECT folder, name, size, modified, description FROM files WHERE diskette_id = ? ORDER BY position"));
    bind(files, disketteId);
    if (!d->exec(files))
        return std::nullopt;
    while (files.next())
        record.files.append({files.value(0).toString(), files.value(1).toString(), files.value(2).toLongLong(),
                             localTime(files.value(3).toString()), files.value(4).toString()});
    files.finish();
    transaction.commit();
    return record;
}

std::optional<qint64> Catalogue::findImage(const QString& sha256) const
{
    if (!d->usable() || sha256.isEmpty())
        return std::nullopt;
    QSqlQuery query = d->prepared(QStringLiteral(
        "SELECT id FROM diskettes WHERE image_sha256 = ? AND image_sha256 <> '' ORDER BY seen DESC, id DESC LIMIT 1"));
    bind(query, sha256.toLower());
    if (!d->exec(query) || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

std::optional<QSet<QString>> Catalogue::imageDigests() const
{
    if (!d->usable())
        return std::nullopt;
    QSqlQuery query =
        d->prepared(QStringLiteral("SELECT DISTINCT image_sha256 FROM diskettes WHERE image_sha256 <> ''"));
    if (!d->exec(query))
        return std::nullopt;
    QSet<QString> digests;
    while (query.next())
        digests.insert(query.value(0).toString());
    return digests;
}

bool Catalogue::exportCsv(QIODevice& out) const
{
    if (!d->usable())
        return false;
    Data::Transaction transaction(*d); // the catalogue as it is at the start, whatever is recorded meanwhile
    if (!transaction.begin(false))
        return false;
    QByteArray buffer = csvLine(catalogueCsvHeader());
    const auto flush = [&](qsizetype above) {
        if (buffer.size() <= above)
            return true;
        if (out.write(buffer) != buffer.size()) {
            d->lastError = out.errorString();
            return false;
        }
        buffer.clear();
        return true;
    };
    QSqlQuery diskettes = d->prepared(QStringLiteral(
        "SELECT id, title, serial, boot_label, volume_label, note FROM diskettes ORDER BY title COLLATE NOCASE, id"));
    if (!d->exec(diskettes))
        return false;
    QSqlQuery files = d->prepared(QStringLiteral(
        "SELECT folder, name, size, modified, description FROM files WHERE diskette_id = ? ORDER BY position"));
    while (diskettes.next()) {
        const QStringList disketteFields{diskettes.value(1).toString(), diskettes.value(2).toString(),
                                         diskettes.value(3).toString(), diskettes.value(4).toString(),
                                         diskettes.value(5).toString()};
        bind(files, diskettes.value(0));
        if (!d->exec(files))
            return false;
        while (files.next()) {
            buffer += csvLine(disketteFields + QStringList{files.value(0).toString(), files.value(1).toString(),
                                                           files.value(2).toString(), files.value(3).toString(),
                                                           files.value(4).toString()});
            if (!flush(1 << 16))
                return false;
        }
    }
    return flush(0) && transaction.commit();
}
