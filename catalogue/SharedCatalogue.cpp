#include "catalogue/SharedCatalogue.h"

#include "catalogue/CatalogueCsv.h"
#include "catalogue/CatalogueQuery.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <cmath>
#include <functional>
#include <vector>

namespace {

QAtomicInteger<quint64> connectionCount;

// The schema, one step after another: a database at version n has had the first n steps. Never change a
// step that has shipped; add one.
const std::vector<QStringList> migrationSteps = {
    {
        QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
        QStringLiteral("CREATE TABLE diskettes ("
                       " id bigserial PRIMARY KEY,"
                       " serial text NOT NULL, boot_label text NOT NULL, volume_label text NOT NULL,"
                       " file_system text NOT NULL,"
                       // The file list's fingerprint: with the identity, what tells two copies apart.
                       " fingerprint text NOT NULL,"
                       " total_bytes bigint, free_bytes bigint,"
                       " seen timestamptz NOT NULL, source text NOT NULL,"
                       " label_title text NOT NULL DEFAULT '', note text NOT NULL DEFAULT '',"
                       " image_path text NOT NULL DEFAULT '', image_sha256 text NOT NULL DEFAULT '',"
                       " bad_sectors integer, file_count integer NOT NULL DEFAULT 0,"
                       " title text GENERATED ALWAYS AS (COALESCE(NULLIF(label_title, ''), NULLIF(volume_label, ''),"
                       "  boot_label)) STORED,"
                       // What a search looks at, the parts on lines of their own so that no word spans two.
                       " doc text GENERATED ALWAYS AS (label_title || E'\\n' || volume_label || E'\\n' || boot_label"
                       "  || E'\\n' || note) STORED,"
                       " words tsvector GENERATED ALWAYS AS (to_tsvector('simple', regexp_replace(label_title"
                       "  || ' ' || volume_label || ' ' || boot_label || ' ' || note, '[^[:alnum:]]+', ' ', 'g')))"
                       "  STORED,"
                       " UNIQUE (serial, boot_label, volume_label, file_system, fingerprint))"),
        QStringLiteral("CREATE TABLE files ("
                       " id bigserial PRIMARY KEY,"
                       " diskette_id bigint NOT NULL REFERENCES diskettes (id) ON DELETE CASCADE,"
                       " position integer NOT NULL,"
                       " folder text NOT NULL, name text NOT NULL, size bigint NOT NULL,"
                       " modified timestamp, description text NOT NULL,"
                       " doc text GENERATED ALWAYS AS (name || E'\\n' || folder || E'\\n' || description) STORED,"
                       " words tsvector GENERATED ALWAYS AS (to_tsvector('simple', regexp_replace(name || ' ' ||"
                       "  folder || ' ' || description, '[^[:alnum:]]+', ' ', 'g'))) STORED)"),
        QStringLiteral("CREATE INDEX files_diskette ON files (diskette_id, position)"),
        QStringLiteral("CREATE INDEX files_doc_trgm ON files USING gin (doc gin_trgm_ops)"),
        QStringLiteral("CREATE INDEX files_words ON files USING gin (words)"),
        QStringLiteral("CREATE INDEX diskettes_doc_trgm ON diskettes USING gin (doc gin_trgm_ops)"),
        QStringLiteral("CREATE INDEX diskettes_words ON diskettes USING gin (words)"),
        QStringLiteral("CREATE INDEX diskettes_image ON diskettes (image_sha256) WHERE image_sha256 <> ''"),
    },
    {
        // Every word of the catalogue once (as the word indexes have them): a substring is looked for in this
        // short list through its trigram index, and the files through the word index then, which is many
        // times faster than the trigram index of 5 million files whose words share their syllables.
        QStringLiteral("CREATE TABLE catalogue_words (word text PRIMARY KEY)"),
        QStringLiteral("CREATE INDEX catalogue_words_trgm ON catalogue_words USING gin (word gin_trgm_ops)"),
        QStringLiteral("INSERT INTO catalogue_words SELECT unnest(tsvector_to_array(words)) FROM files UNION "
                       "SELECT unnest(tsvector_to_array(words)) FROM diskettes"),
    },
    {
        // The diskettes in the order of a search's rows: the first rows of a common word come from walking
        // them in it.
        QStringLiteral("CREATE INDEX diskettes_title ON diskettes (lower(title), id)"),
    },
    {
        // Each word's figures, how many files hold it and on how many diskettes: a one-word search's counts
        // without reading each match.
        QStringLiteral("ALTER TABLE catalogue_words ADD COLUMN files bigint NOT NULL DEFAULT 0, "
                       "ADD COLUMN diskettes bigint NOT NULL DEFAULT 0"),
        QStringLiteral("UPDATE catalogue_words c SET files = s.files, diskettes = s.diskettes FROM (SELECT w, "
                       "count(*) AS files, count(DISTINCT diskette_id) AS diskettes FROM files, "
                       "unnest(tsvector_to_array(words)) w GROUP BY w) s WHERE c.word = s.w"),
        // Every word of a diskette's files together: the diskettes a rare word is on, in their order, without
        // reading each file that holds it.
        QStringLiteral("ALTER TABLE diskettes ADD COLUMN file_words tsvector NOT NULL DEFAULT ''"),
        QStringLiteral("UPDATE diskettes d SET file_words = s.v FROM (SELECT diskette_id, "
                       "array_to_tsvector(array_agg(DISTINCT w)) AS v FROM files, unnest(tsvector_to_array(words)) w "
                       "GROUP BY diskette_id) s WHERE d.id = s.diskette_id"),
        QStringLiteral("CREATE INDEX diskettes_file_words ON diskettes USING gin (file_words)"),
    },
};

// The words of a diskette and its files into catalogue_words, in order (writers at once take the same
// locks in the same order).
const QString addWords = QStringLiteral(
    "INSERT INTO catalogue_words (word) SELECT w FROM (SELECT unnest(tsvector_to_array(words)) AS w FROM files "
    "WHERE diskette_id = ? UNION SELECT unnest(tsvector_to_array(words)) FROM diskettes WHERE id = ?) s "
    "ORDER BY w ON CONFLICT DO NOTHING");

// A diskette's files counted in (sign 1) or out (-1) of the words' figures, in the words' order (writers at
// once lock the rows in the same order); before its files are deleted, after they are written.
QString countWords(int sign)
{
    return QStringLiteral("INSERT INTO catalogue_words (word, files, diskettes) SELECT w, %1 * count(*), %1 FROM "
                          "files, unnest(tsvector_to_array(words)) w WHERE diskette_id = ? GROUP BY w ORDER BY w "
                          "ON CONFLICT (word) DO UPDATE SET files = catalogue_words.files + EXCLUDED.files, "
                          "diskettes = catalogue_words.diskettes + EXCLUDED.diskettes")
        .arg(sign);
}

// A diskette's file_words made again from its files.
const QString gatherFileWords = QStringLiteral(
    "UPDATE diskettes SET file_words = (SELECT array_to_tsvector(coalesce(array_agg(DISTINCT w), '{}')) FROM files, "
    "unnest(tsvector_to_array(words)) w WHERE diskette_id = ?) WHERE id = ?");

// Any number, the same in every copy of the program: the lock that lets one writer at a time migrate.
constexpr qint64 migrationLockKey = 0x4c61626c69780001;

// Server conditions after which the whole transaction is simply tried again.
bool worthRetrying(const QSqlError& error)
{
    const QString state = error.nativeErrorCode();
    return state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("23505");
}

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text.simplified();
}

// The server's message, its first line: libpq's hint lines after it ("Is the server running ...") say
// nothing the first does not.
QString errorText(const QSqlError& error)
{
    const QString text = oneLine(error.databaseText().section(QLatin1Char('\n'), 0, 0));
    return text.isEmpty() ? oneLine(error.text()) : text;
}

// The driver binds a null QString as NULL; the catalogue's texts are never NULL, only empty.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

template <typename T> QVariant optionalValue(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant(QMetaType::fromType<T>());
}

const QString utcFormat = QStringLiteral("'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'");
const QString localFormat = QStringLiteral("'YYYY-MM-DD\"T\"HH24:MI:SS'");

QString seenColumn()
{
    return QStringLiteral("to_char(d.seen AT TIME ZONE 'UTC', %1)").arg(utcFormat);
}

QString summaryColumns()
{
    return QStringLiteral("d.id, d.title, d.serial, d.boot_label, d.volume_label, d.file_system, d.note, "
                          "d.file_count, %1, d.source, d.image_path, d.image_sha256, d.bad_sectors")
        .arg(seenColumn());
}

DisketteSummary summaryFrom(const QSqlQuery& q)
{
    DisketteSummary s;
    s.id = q.value(0).toLongLong();
    s.title = q.value(1).toString();
    s.identity.serial = q.value(2).toString();
    s.identity.bootLabel = q.value(3).toString();
    s.identity.volumeLabel = q.value(4).toString();
    s.identity.fileSystem = q.value(5).toString();
    s.note = q.value(6).toString();
    s.fileCount = q.value(7).toLongLong();
    s.seen = QDateTime::fromString(q.value(8).toString(), Qt::ISODateWithMs);
    s.source = q.value(9).toString();
    s.imagePath = q.value(10).toString();
    s.imageSha256 = q.value(11).toString();
    if (!q.value(12).isNull())
        s.badSectors = q.value(12).toInt();
    return s;
}

QDateTime localTime(const QVariant& value)
{
    if (value.isNull())
        return {};
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
    time.setTimeSpec(Qt::LocalTime);
    return time;
}

// The file list as one value for the server to take apart: one round trip for a whole diskette.
QString filesJson(const QList<CataloguedFile>& files)
{
    QJsonArray array;
    for (const CataloguedFile& file : files) {
        QJsonObject object{{QStringLiteral("f"), file.folder},
                           {QStringLiteral("n"), file.name},
                           {QStringLiteral("s"), QString::number(file.size)},
                           {QStringLiteral("d"), file.description}};
        object.insert(QStringLiteral("m"),
                      file.modified.isValid()
                          ? QJsonValue(file.modified.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
                          : QJsonValue(QJsonValue::Null));
        array.append(object);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

using FileKey = std::pair<QString, QString>; // folder, name

// The file list's fingerprint: its folders and names, sorted, so that a walk in another order gives the same.
QString fingerprint(const QList<CataloguedFile>& files)
{
    QList<FileKey> keys;
    keys.reserve(files.size());
    for (const CataloguedFile& file : files)
        keys.append({file.folder, file.name});
    std::sort(keys.begin(), keys.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& [folder, name] : keys) {
        hash.addData(folder.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(name.toUtf8());
        hash.addData(QByteArrayView("\n", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// An earlier record of the same identity, newest first.
struct Candidate {
    qint64 id = 0;
    QString fingerprint;
    QSet<FileKey> files;
};

// The record this sighting replaces, by the local catalogue's rule: the one with the same file list; else,
// for a diskette with a serial, the one whose files are still on it in the largest share, more than half
// (an earlier record of no files counts as wholly there); else none (-1), and it is a diskette of its own.
qsizetype replacedRecord(const DisketteRecord& diskette, const QString& print, const QList<Candidate>& candidates)
{
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (candidates[i].fingerprint == print)
            return i;
    }
    if (!diskette.identity.hasSerial())
        return -1;
    QSet<FileKey> seen;
    for (const CataloguedFile& file : diskette.files)
        seen.insert({file.folder, file.name});
    qsizetype best = -1;
    double bestShare = 0.5;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QSet<FileKey>& old = candidates[i].files;
        qsizetype shared = 0;
        for (const FileKey& key : old)
            shared += seen.contains(key) ? 1 : 0;
        const double share = old.isEmpty() ? 1 : double(shared) / double(old.size());
        if (share > bestShare) {
            best = i;
            bestShare = share;
        }
    }
    return best;
}

QString likePattern(const QString& word)
{
    QString escaped = word;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The letters and digits of a short word, the part the word index knows: "a-" looks for words that
// begin with "a".
QString wordCharacters(const QString& word)
{
    QString kept;
    for (const QChar c : word) {
        if (c.isLetterOrNumber())
            kept += c;
    }
    return kept;
}

// One word's test on a table's doc and words columns, and the value bound for it: a word of three or more
// characters anywhere (the trigram index serves ILIKE); a shorter one at a word's start (the full-text
// index, as a prefix; words are split at whatever is not a letter or digit, on both sides, so "ex" finds
// "GAME.EXE"); one or two characters of no word anywhere, by a scan.
std::pair<QString, QVariant> wordCondition(const QString& table, const SearchWord& word, const QString& holding)
{
    const QString prefix = wordCharacters(word.text);
    if (word.kind == SearchWord::Kind::WordPrefix && !prefix.isEmpty())
        return {table + QStringLiteral(".words @@ to_tsquery('simple', ?)"), prefix + QStringLiteral(":*")};
    if (!holding.isEmpty())
        return {table + QStringLiteral(".words @@ CAST(? AS tsquery)"), holding};
    return {table + QStringLiteral(".doc ILIKE ?"), likePattern(word.text)};
}

// A word of three or more letters and digits lies inside one word of a field wherever it is found, so the
// catalogue's words that hold it (the trigram index of catalogue_words finds them) are what to look for.
bool foundThroughWords(const SearchWord& word)
{
    return word.kind == SearchWord::Kind::Substring && wordCharacters(word.text) == word.text;
}

// The local catalogue's orders, letter case ignored.
QString orderBy(FoundColumn column, Qt::SortOrder order)
{
    const QString direction = order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString();
    const QString title = QStringLiteral("lower(d.title)");
    const QString folder = QStringLiteral("lower(f.folder)");
    const QString name = QStringLiteral("lower(f.name)");
    const QString id = QStringLiteral("d.id");
    QStringList keys;
    switch (column) {
    case FoundColumn::Diskette:
        keys = {title + direction, id + direction, QStringLiteral("f.position")};
        break;
    case FoundColumn::Folder:
        keys = {folder + direction, name, title, id};
        break;
    case FoundColumn::File:
        keys = {name + direction, title, id, folder};
        break;
    case FoundColumn::Size:
        keys = {QStringLiteral("f.size") + direction, name, title, id};
        break;
    case FoundColumn::Date:
        keys = {QStringLiteral("f.modified") + direction, name, title, id};
        break;
    case FoundColumn::Description:
        keys = {QStringLiteral("lower(f.description)") + direction, name, title, id};
        break;
    }
    keys.append(QStringLiteral("f.id"));
    return keys.join(QStringLiteral(", "));
}

} // namespace

struct SharedCatalogue::Data {
    ServerAddress address;
    QString connectionName;
    bool open = false;
    bool refused = false; // the address could not be used: never connects
    QString error;
    QSqlError failed; // the last statement's error, for the retry decision

    QSqlDatabase db() const { return QSqlDatabase::database(connectionName, false); }

    bool exec(QSqlQuery& q)
    {
        if (q.exec())
            return true;
        failed = q.lastError();
        error = errorText(failed);
        return false;
    }
    bool exec(QSqlQuery& q, const QString& sql)
    {
        if (q.exec(sql))
            return true;
        failed = q.lastError();
        error = errorText(failed);
        return false;
    }
    bool prepare(QSqlQuery& q, const QString& sql)
    {
        if (q.prepare(sql))
            return true;
        failed = q.lastError();
        error = errorText(failed);
        return false;
    }

    // After a failure: a connection that no longer answers is closed, so that the next call connects anew.
    void checkConnection()
    {
        QSqlDatabase database = db();
        if (!database.isOpen()) {
            open = false;
            return;
        }
        QSqlQuery probe(database);
        if (!probe.exec(QStringLiteral("SELECT 1"))) {
            database.close();
            open = false;
        }
    }

    bool migrate();
    bool connect();
    // Runs body in a transaction, tried again a few times when the server asks for it.
    bool transaction(const std::function<bool(QSqlDatabase&)>& body);
    // The files that match query in the order asked for, at most limit of them (-1: all), each handed to
    // each; with counts, how many match in all.
    bool readMatches(const QString& query, int limit, FoundColumn sortBy, Qt::SortOrder order, SearchResult* counts,
                     const std::function<bool(const FoundFile&)>& each);
    // How many files and diskettes the server's statistics say there are (zero when it has none yet).
    void readSizes(QSqlQuery& q);
    // How many files the planner expects to meet conditions on files f.
    std::optional<double> estimate(QSqlQuery& q, const QString& conditions);
    // The first limit matches by diskette, walking the diskettes in that order; false when it stopped early
    // because the indexes would find them sooner (nothing handed on then), nothing on a failure.
    std::optional<bool> walk(QSqlQuery& q, const QList<SearchWord>& words, double expected, int limit,
                             Qt::SortOrder order, const std::function<bool(const FoundFile&)>& each);

    // The first limit matches by diskette of a one-word query, walking the diskettes that hold the word; false
    // when the word cannot be looked for so (nothing handed on), nothing on a failure.
    std::optional<bool> walkHolders(QSqlQuery& q, const SearchWord& word, const QString& holding, int limit,
                                    Qt::SortOrder order, const std::function<bool(const FoundFile&)>& each);
    // How many files match and on how many diskettes. onlyWord: the one word of the catalogue that a one-word
    // query is held in, whose figures then give the counts.
    bool countMatches(QSqlQuery& q, const QList<SearchWord>& words, const QStringList& holding, const QString& onlyWord,
                      SearchResult& counts);

    double fileRows = 0;
    double disketteRows = 0;
    QElapsedTimer sizesRead;
};

bool SharedCatalogue::Data::connect()
{
    QSqlDatabase database = db();
    if (open && database.isOpen())
        return true;
    open = false;
    if (refused)
        return false;
    if (!database.isValid()) {
        error = QStringLiteral("The PostgreSQL driver of Qt SQL is not installed (Debian: libqt6sql6-psql).");
        return false;
    }
    database.close();
    address.applyTo(database);
    if (!database.open()) {
        error = QLatin1String(sharedUnreachableText) + errorText(database.lastError());
        return false;
    }
    if (!migrate()) {
        database.close();
        return false;
    }
    open = true;
    return true;
}

bool SharedCatalogue::Data::migrate()
{
    QSqlDatabase database = db();
    if (!database.transaction()) {
        error = errorText(database.lastError());
        return false;
    }
    QSqlQuery q(database);
    auto fail = [&] {
        q.finish();
        database.rollback();
        return false;
    };
    // One program at a time makes or migrates the schema; the others wait here, then find it done.
    if (!exec(q, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(migrationLockKey)) ||
        !exec(q, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)")) ||
        !exec(q, QStringLiteral("SELECT version FROM schema_version")))
        return fail();
    int version = 0;
    if (q.next()) {
        version = q.value(0).toInt();
    } else if (!exec(q, QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"))) {
        return fail();
    }
    if (version > int(migrationSteps.size())) {
        error = QStringLiteral("The shared catalogue was made by a newer version of this program (schema %1).")
                    .arg(version);
        return fail();
    }
    for (int step = version; step < int(migrationSteps.size()); ++step) {
        for (const QString& statement : migrationSteps[size_t(step)]) {
            if (!exec(q, statement)) {
                if (statement.contains(QLatin1String("EXTENSION")))
                    error = QStringLiteral("The shared catalogue needs the pg_trgm extension, which this user may "
                                           "not create: have the database's owner run CREATE EXTENSION pg_trgm "
                                           "in it once (%1)")
                                .arg(error);
                return fail();
            }
        }
        if (!exec(q, QStringLiteral("UPDATE schema_version SET version = %1").arg(step + 1)))
            return fail();
    }
    q.finish();
    if (!database.commit()) {
        error = errorText(database.lastError());
        database.rollback();
        return false;
    }
    return true;
}

bool SharedCatalogue::Data::transaction(const std::function<bool(QSqlDatabase&)>& body)
{
    constexpr int attempts = 8;
    bool lostOnce = false;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!connect())
            return false;
        QSqlDatabase database = db();
        failed = QSqlError();
        if (!database.transaction()) {
            error = errorText(database.lastError());
            checkConnection();
            if (open || lostOnce)
                return false;
            lostOnce = true;
            continue;
        }
        if (body(database)) {
            if (database.commit())
                return true;
            failed = database.lastError();
            error = errorText(failed);
        }
        database.rollback();
        if (!worthRetrying(failed)) {
            // A connection that was lost (the server restarted, say) is made again once, at once.
            checkConnection();
            if (open || lostOnce)
                return false;
            lostOnce = true;
            continue;
        }
        // Let the other writer finish before trying again.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 20 + 20 * attempt));
    }
    return false;
}

SharedCatalogue::SharedCatalogue(const ServerAddress& address) : SharedCatalogue(address, false) {}

SharedCatalogue::SharedCatalogue(const ServerAddress& address, bool refused) : d(std::make_unique<Data>())
{
    d->address = address;
    d->refused = refused;
    d->connectionName = QStringLiteral("lablix-shared-%1").arg(++connectionCount);
    QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), d->connectionName);
    if (!refused)
        d->connect();
}

SharedCatalogue::SharedCatalogue(const ServerAddressReading& reading)
    : SharedCatalogue(reading.address.value_or(ServerAddress{}), !reading.address)
{
    if (!reading.address)
        d->error = reading.problem;
}

SharedCatalogue::~SharedCatalogue()
{
    {
        QSqlDatabase database = d->db();
        database.close();
    }
    QSqlDatabase::removeDatabase(d->connectionName);
}

bool SharedCatalogue::isOpen() const
{
    return d->open;
}

QString SharedCatalogue::lastError() const
{
    return d->error;
}

bool SharedCatalogue::connect() const
{
    return d->connect();
}

std::optional<qint64> SharedCatalogue::record(const DisketteRecord& diskette, const QString& note)
{
    std::optional<qint64> id;
    const QString print = fingerprint(diskette.files);
    const bool ok = d->transaction([&](QSqlDatabase& database) {
        id.reset();
        QSqlQuery q(database);
        // Writers of the same identity take turns; each then sees what the one before it committed.
        if (!d->prepare(q, QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(?, 0))")))
            return false;
        const DisketteIdentity& identity = diskette.identity;
        q.addBindValue(QStringLiteral("lablix diskette\x1f%1\x1f%2\x1f%3\x1f%4")
                           .arg(identity.serial, identity.bootLabel, identity.volumeLabel, identity.fileSystem));
        if (!d->exec(q))
            return false;
        if (!d->prepare(q, QStringLiteral("SELECT d.id, d.fingerprint, f.folder, f.name FROM diskettes d LEFT JOIN "
                                          "files f ON f.diskette_id = d.id WHERE d.serial = ? AND d.boot_label = ? "
                                          "AND d.volume_label = ? AND d.file_system = ? "
                                          "ORDER BY d.seen DESC, d.id DESC")))
            return false;
        q.addBindValue(text(identity.serial));
        q.addBindValue(text(identity.bootLabel));
        q.addBindValue(text(identity.volumeLabel));
        q.addBindValue(text(identity.fileSystem));
        if (!d->exec(q))
            return false;
        QList<Candidate> candidates;
        while (q.next()) {
            const qint64 recordId = q.value(0).toLongLong();
            if (candidates.isEmpty() || candidates.last().id != recordId)
                candidates.append({recordId, q.value(1).toString(), {}});
            if (!q.value(2).isNull())
                candidates.last().files.insert({q.value(2).toString(), q.value(3).toString()});
        }
        const qsizetype replaced = replacedRecord(diskette, print, candidates);
        const QList<qint64> ids = [&] {
            QList<qint64> list;
            for (const Candidate& candidate : candidates)
                list.append(candidate.id);
            return list;
        }();
        const QString values = QStringLiteral("fingerprint = ?, total_bytes = ?, free_bytes = ?, "
                                              "seen = CAST(? AS timestamptz), source = ?, file_count = ?");
        auto bindValues = [&] {
            q.addBindValue(print);
            q.addBindValue(optionalValue(diskette.totalBytes));
            q.addBindValue(optionalValue(diskette.freeBytes));
            q.addBindValue(diskette.seen.toUTC().toString(Qt::ISODateWithMs));
            q.addBindValue(text(diskette.source));
            q.addBindValue(int(diskette.files.size()));
        };
        if (replaced >= 0) {
            // What the new sighting does not know (a note, a label printed, an image saved) stays.
            if (!d->prepare(q, QStringLiteral("UPDATE diskettes SET %1, "
                                              "label_title = COALESCE(NULLIF(?, ''), label_title), "
                                              "note = COALESCE(NULLIF(?, ''), note), "
                                              "image_path = COALESCE(NULLIF(?, ''), image_path), "
                                              "image_sha256 = COALESCE(NULLIF(?, ''), image_sha256), "
                                              "bad_sectors = COALESCE(?, bad_sectors) WHERE id = ?")
                                   .arg(values)))
                return false;
            bindValues();
            q.addBindValue(text(diskette.labelTitle));
            q.addBindValue(text(note));
            q.addBindValue(text(diskette.imagePath));
            q.addBindValue(text(diskette.imageSha256));
            q.addBindValue(optionalValue(diskette.badSectors));
            q.addBindValue(ids[replaced]);
            if (!d->exec(q))
                return false;
            id = ids[replaced];
            if (!d->prepare(q, countWords(-1)))
                return false;
            q.addBindValue(*id);
            if (!d->exec(q) || !d->prepare(q, QStringLiteral("DELETE FROM files WHERE diskette_id = ?")))
                return false;
            q.addBindValue(*id);
            if (!d->exec(q))
                return false;
        } else {
            if (!d->prepare(q, QStringLiteral("INSERT INTO diskettes (serial, boot_label, volume_label, "
                                              "file_system, fingerprint, total_bytes, free_bytes, seen, source, "
                                              "file_count, label_title, note, image_path, image_sha256, "
                                              "bad_sectors) VALUES (?, ?, ?, ?, ?, ?, ?, CAST(? AS timestamptz), "
                                              "?, ?, ?, ?, ?, ?, ?) RETURNING id")))
                return false;
            q.addBindValue(text(identity.serial));
            q.addBindValue(text(identity.bootLabel));
            q.addBindValue(text(identity.volumeLabel));
            q.addBindValue(text(identity.fileSystem));
            bindValues();
            q.addBindValue(text(diskette.labelTitle));
            q.addBindValue(text(note));
            q.addBindValue(text(diskette.imagePath));
            q.addBindValue(text(diskette.imageSha256));
            q.addBindValue(optionalValue(diskette.badSectors));
            if (!d->exec(q) || !q.next())
                return false;
            id = q.value(0).toLongLong();
        }
        // The files' words in the figures and in the diskette's file_words; then the diskette's own words.
        const auto gather = [&] {
            if (!d->prepare(q, countWords(1)))
                return false;
            q.addBindValue(*id);
            if (!d->exec(q) || !d->prepare(q, gatherFileWords))
                return false;
            q.addBindValue(*id);
            q.addBindValue(*id);
            if (!d->exec(q) || !d->prepare(q, addWords))
                return false;
            q.addBindValue(*id);
            q.addBindValue(*id);
            return d->exec(q);
        };
        if (diskette.files.isEmpty())
            return gather();
        if (!d->prepare(q, QStringLiteral("INSERT INTO files (diskette_id, position, folder, name, size, modified, "
                                          "description) SELECT ?, e.ord - 1, e.v->>'f', e.v->>'n', "
                                          "CAST(e.v->>'s' AS bigint), CAST(e.v->>'m' AS timestamp), e.v->>'d' "
                                          "FROM jsonb_array_elements(CAST(? AS jsonb)) WITH ORDINALITY AS e(v, ord)")))
            return false;
        q.addBindValue(*id);
        q.addBindValue(filesJson(diskette.files));
        return d->exec(q) && gather();
    });
    return ok ? id : std::nullopt;
}

namespace {

// What a match carries of its file, so that the rows need not be read again.
const QString matchedColumns =
    QStringLiteral("f.id, f.diskette_id, f.position, f.folder, f.name, f.size, f.modified, f.description");
// What counting needs of a match.
const QString countedColumns = QStringLiteral("f.id, f.diskette_id");

// The files that match every word of a query, each with the columns asked for, as a WITH clause (m) and the
// values it binds in order. holding: for each word found through catalogue_words, in the query's order, the
// words that hold it as a tsquery ('a' | 'b').
struct MatchSet {
    QString with;
    QVariantList values;
};

MatchSet matchSet(const QList<SearchWord>& words, const QStringList& holding, const QString& columns)
{
    qsizetype next = 0;
    // The files every word finds: in a file's own fields, or in its diskette's.
    QStringList sets;
    MatchSet set;
    for (const SearchWord& word : words) {
        const QString held = foundThroughWords(word) ? holding.value(next++) : QString();
        const auto [onFile, fileValue] = wordCondition(QStringLiteral("f"), word, held);
        const auto [onDiskette, disketteValue] = wordCondition(QStringLiteral("d"), word, held);
        sets << QStringLiteral("(SELECT %3 FROM files f WHERE %1 UNION SELECT %3 FROM diskettes d JOIN files f ON "
                               "f.diskette_id = d.id WHERE %2)")
                    .arg(onFile, onDiskette, columns);
        set.values << fileValue << disketteValue;
    }
    set.with = QStringLiteral("WITH m AS MATERIALIZED (%1) ").arg(sets.join(QStringLiteral(" INTERSECT ")));
    return set;
}

// Every word's test on a file in hand (f) and its diskette (d), for a walk that reads the files in order and
// asks no index: a substring by ILIKE on the fields (the same files as through the catalogue's words, which
// are the fields' runs of letters and digits, lowered alike), a short word at a word's start as the word
// index has it.
MatchSet rowTests(const QList<SearchWord>& words)
{
    QStringList tests;
    MatchSet set;
    for (const SearchWord& word : words) {
        const QString prefix = wordCharacters(word.text);
        if (word.kind == SearchWord::Kind::WordPrefix && !prefix.isEmpty()) {
            tests << QStringLiteral("(f.words @@ to_tsquery('simple', ?) OR d.words @@ to_tsquery('simple', ?))");
            set.values << prefix + QStringLiteral(":*") << prefix + QStringLiteral(":*");
        } else {
            tests << QStringLiteral("(f.doc ILIKE ? OR d.doc ILIKE ?)");
            set.values << likePattern(word.text) << likePattern(word.text);
        }
    }
    set.with = tests.join(QStringLiteral(" AND "));
    return set;
}

// The test of files alone (no diskette's fields) through their indexes, with the values written in, for the
// planner's estimate of how many files match.
QString fileConditions(const QList<SearchWord>& words, const QStringList& holding, const QSqlDriver& driver)
{
    qsizetype next = 0;
    QStringList conditions;
    for (const SearchWord& word : words) {
        const QString held = foundThroughWords(word) ? holding.value(next++) : QString();
        auto [condition, value] = wordCondition(QStringLiteral("f"), word, held);
        QSqlField field(QString(), QMetaType(QMetaType::QString));
        field.setValue(value);
        conditions << condition.replace(QLatin1Char('?'), driver.formatValue(field));
    }
    return conditions.join(QStringLiteral(" AND "));
}

FoundFile foundFrom(const QSqlQuery& q)
{
    FoundFile found;
    found.disketteId = q.value(0).toLongLong();
    found.disketteTitle = q.value(1).toString();
    found.serial = q.value(2).toString();
    found.file.folder = q.value(3).toString();
    found.file.name = q.value(4).toString();
    found.file.size = q.value(5).toLongLong();
    found.file.modified = localTime(q.value(6));
    found.file.description = q.value(7).toString();
    return found;
}

// How many of the catalogue's words may hold a substring for it to be looked for through them.
constexpr int manyWords = 40;
// How much dearer a match found through the indexes is than a file tested in a walk: it is read from
// anywhere in the table, and sorted with every other match.
constexpr double indexedMatchCost = 4;
// How many times the files a walk is expected to need it reads at most before it looks again.
constexpr double walkMargin = 3;

} // namespace

void SharedCatalogue::Data::readSizes(QSqlQuery& q)
{
    // The server's statistics, read again after a while: the catalogue grows.
    if (sizesRead.isValid() && sizesRead.elapsed() < 60000)
        return;
    if (!exec(q, QStringLiteral("SELECT (SELECT reltuples FROM pg_class WHERE oid = 'files'::regclass), "
                                "(SELECT reltuples FROM pg_class WHERE oid = 'diskettes'::regclass)")) ||
        !q.next())
        return;
    fileRows = std::max(q.value(0).toDouble(), 0.0);
    disketteRows = std::max(q.value(1).toDouble(), 0.0);
    sizesRead.start();
}

std::optional<double> SharedCatalogue::Data::estimate(QSqlQuery& q, const QString& conditions)
{
    if (!exec(q, QStringLiteral("EXPLAIN (FORMAT JSON) SELECT 1 FROM files f WHERE ") + conditions) || !q.next())
        return std::nullopt;
    const QJsonArray plans = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array();
    const QJsonValue rows =
        plans.at(0).toObject().value(QStringLiteral("Plan")).toObject().value(QStringLiteral("Plan Rows"));
    if (!rows.isDouble())
        return std::nullopt;
    return rows.toDouble();
}

std::optional<bool> SharedCatalogue::Data::walk(QSqlQuery& q, const QList<SearchWord>& words, double expected,
                                                int limit, Qt::SortOrder order,
                                                const std::function<bool(const FoundFile&)>& each)
{
    const bool descending = order == Qt::DescendingOrder;
    const QString direction = descending ? QStringLiteral(" DESC") : QString();
    const MatchSet tests = rowTests(words);
    const double perDiskette = disketteRows > 0 ? std::max(fileRows / disketteRows, 1.0) : 1.0;
    QList<FoundFile> found;
    std::optional<std::pair<QString, qint64>> after; // the last diskette walked: its key and id
    double walked = 0;                               // files, as many as the diskettes walked hold on average
    for (;;) {
        // The next stretch of diskettes in the order asked for, enough for the rows still wanted at the share of
        // files that match as known so far, with a margin.
        const double share = found.isEmpty() ? expected / fileRows : double(found.size()) / walked;
        const double wanted = double(limit - found.size()) / std::max(share, 1.0 / fileRows);
        const qint64 stretch = qint64(std::ceil(std::min(walkMargin * wanted, fileRows) / perDiskette)) + 1;
        const QString bound = after ? QStringLiteral(" WHERE (lower(dd.title), dd.id) %1 (?, ?)")
                                          .arg(descending ? QStringLiteral("<") : QStringLiteral(">"))
                                    : QString();
        // The walk: the diskettes through their index in the order asked for, each one's files through theirs in
        // position order, each tested; the rows come in order, so it stops at the limit.
        if (!prepare(q, QStringLiteral("SELECT d.id, d.title, d.serial, f.folder, f.name, f.size, to_char(f.modified, "
                                       "%1), f.description FROM (SELECT dd.id, lower(dd.title) AS key, dd.title, "
                                       "dd.serial, dd.doc, dd.words FROM diskettes dd%2 ORDER BY lower(dd.title)%3, "
                                       "dd.id%3 LIMIT ?) d CROSS JOIN LATERAL (SELECT f.id, f.position, f.folder, "
                                       "f.name, f.size, f.modified, f.description FROM files f WHERE f.diskette_id = "
                                       "d.id AND %4) f ORDER BY d.key%3, d.id%3, f.position, f.id LIMIT ?")
                            .arg(localFormat, bound, direction, tests.with)))
            return std::nullopt;
        if (after) {
            q.addBindValue(after->first);
            q.addBindValue(after->second);
        }
        q.addBindValue(stretch);
        for (const QVariant& value : tests.values)
            q.addBindValue(value);
        q.addBindValue(limit - found.size());
        if (!exec(q))
            return std::nullopt;
        while (q.next())
            found.append(foundFrom(q));
        if (found.size() >= limit)
            break;
        // Where the stretch ended, and whether the catalogue did.
        if (!prepare(q, QStringLiteral("SELECT lower(dd.title), dd.id FROM diskettes dd%1 ORDER BY lower(dd.title)%2, "
                                       "dd.id%2 OFFSET ? LIMIT 1")
                            .arg(bound, direction)))
            return std::nullopt;
        if (after) {
            q.addBindValue(after->first);
            q.addBindValue(after->second);
        }
        q.addBindValue(stretch - 1);
        if (!exec(q))
            return std::nullopt;
        if (!q.next())
            break; // every diskette walked: these are all the matches
        after = std::pair{q.value(0).toString(), q.value(1).toLongLong()};
        walked += double(stretch) * perDiskette;
        // Found through the indexes instead once that is cheaper than walking on at the share seen.
        const double seenShare = double(found.size()) / walked;
        const double onward = double(limit - found.size()) / std::max(seenShare, 1.0 / fileRows);
        if (onward > indexedMatchCost * seenShare * fileRows)
            return false;
    }
    for (const FoundFile& file : std::as_const(found)) {
        if (!each(file))
            break;
    }
    return true;
}

std::optional<bool> SharedCatalogue::Data::walkHolders(QSqlQuery& q, const SearchWord& word, const QString& holding,
                                                       int limit, Qt::SortOrder order,
                                                       const std::function<bool(const FoundFile&)>& each)
{
    // The word as the words of a diskette's files have it: the catalogue's words that hold a substring, or a
    // short word's prefix; a word of other characters has no such test.
    const QString prefix = wordCharacters(word.text);
    QString held;
    QVariant value;
    if (word.kind == SearchWord::Kind::WordPrefix && !prefix.isEmpty()) {
        held = QStringLiteral("to_tsquery('simple', ?)");
        value = prefix + QStringLiteral(":*");
    } else if (foundThroughWords(word) && !holding.isEmpty()) {
        held = QStringLiteral("CAST(? AS tsquery)");
        value = holding;
    } else {
        return false;
    }
    const QString direction = order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString();
    const auto [onHolder, holderValue] = wordCondition(QStringLiteral("dd"), word, holding);
    const auto [onFile, fileValue] = wordCondition(QStringLiteral("f"), word, holding);
    const auto [onDiskette, disketteValue] = wordCondition(QStringLiteral("d"), word, holding);
    // The diskettes that hold it in a file or in their own fields, sorted (OFFSET 0 keeps them so), each one's
    // files then through their index in position order until the limit.
    if (!prepare(q,
                 QStringLiteral("SELECT d.id, d.title, d.serial, f.folder, f.name, f.size, to_char(f.modified, %1), "
                                "f.description FROM (SELECT dd.id, lower(dd.title) AS key, dd.title, dd.serial, "
                                "dd.words, dd.doc FROM diskettes dd WHERE dd.file_words @@ %2 OR %3 ORDER BY "
                                "lower(dd.title)%4, dd.id%4 OFFSET 0) d CROSS JOIN LATERAL (SELECT f.id, f.position, "
                                "f.folder, f.name, f.size, f.modified, f.description FROM files f WHERE "
                                "f.diskette_id = d.id AND (%5 OR %6)) f ORDER BY d.key%4, d.id%4, f.position, f.id "
                                "LIMIT ?")
                     .arg(localFormat, held, onHolder, direction, onFile, onDiskette)))
        return std::nullopt;
    for (const QVariant& bound : {value, holderValue, fileValue, disketteValue})
        q.addBindValue(bound);
    q.addBindValue(limit);
    // The planner has no figures for file_words (each is too long for its statistics) and would read every
    // diskette's: it is kept to the indexes for this statement.
    // The rows are read whole before the next statement: the connection reads one statement's rows at a time.
    QSqlQuery setting(db());
    if (!exec(setting, QStringLiteral("SET LOCAL enable_seqscan = off")) || !exec(q))
        return std::nullopt;
    QList<FoundFile> found;
    while (q.next())
        found.append(foundFrom(q));
    if (!exec(setting, QStringLiteral("SET LOCAL enable_seqscan = on")))
        return std::nullopt;
    for (const FoundFile& file : std::as_const(found)) {
        if (!each(file))
            break;
    }
    return true;
}

bool SharedCatalogue::Data::countMatches(QSqlQuery& q, const QList<SearchWord>& words, const QStringList& holding,
                                         const QString& onlyWord, SearchResult& counts)
{
    if (!onlyWord.isEmpty()) {
        // One word of the catalogue: its figures, with the files of the diskettes whose own fields hold it
        // added, less those of them that hold it themselves and so are in the figures already.
        const SearchWord& word = words.first();
        const auto [onDiskette, disketteValue] = wordCondition(QStringLiteral("d"), word, holding.first());
        // Those diskettes' files tested one by one (ts_match_vq is what @@ calls, which the planner takes to the
        // word index once for each diskette otherwise).
        if (!prepare(q, QStringLiteral("WITH h AS MATERIALIZED (SELECT d.id, d.file_count FROM diskettes d WHERE %1), "
                                       "o AS (SELECT count(*) AS files, count(DISTINCT f.diskette_id) AS diskettes "
                                       "FROM h JOIN files f ON f.diskette_id = h.id WHERE ts_match_vq(f.words, "
                                       "CAST(? AS tsquery))) SELECT w.files + "
                                       "(SELECT coalesce(sum(file_count), 0) FROM h) - o.files, w.diskettes + (SELECT "
                                       "count(*) FROM h WHERE file_count > 0) - o.diskettes FROM o JOIN "
                                       "catalogue_words w ON w.word = ?")
                            .arg(onDiskette)))
            return false;
        q.addBindValue(disketteValue);
        q.addBindValue(holding.first());
        q.addBindValue(onlyWord);
    } else {
        const MatchSet set = matchSet(words, holding, countedColumns);
        if (!prepare(q, set.with + QStringLiteral("SELECT count(*), count(DISTINCT diskette_id) FROM m")))
            return false;
        for (const QVariant& value : set.values)
            q.addBindValue(value);
    }
    if (!exec(q) || !q.next())
        return false;
    counts.fileCount = q.value(0).toLongLong();
    counts.disketteCount = q.value(1).toLongLong();
    return true;
}

bool SharedCatalogue::Data::readMatches(const QString& query, int limit, FoundColumn sortBy, Qt::SortOrder order,
                                        SearchResult* counts, const std::function<bool(const FoundFile&)>& each)
{
    const QList<SearchWord> words = searchWords(query);
    if (counts)
        *counts = {};
    if (words.isEmpty())
        return connect();
    return transaction([&](QSqlDatabase& database) {
        QSqlQuery q(database);
        q.setForwardOnly(true);
        // Counts and rows from one snapshot, whatever is recorded meanwhile.
        if (!exec(q, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY")))
            return false;
        // Each substring of letters and digits becomes first the catalogue's words that hold it: given to the
        // search as a value, the server plans it knowing how many files those are on. One that many words hold
        // (a short one) is looked for in the fields through their trigram index instead: the word index reads
        // every such word's list of files for each file it finds, and the trigram index has few lists for it.
        QStringList holding;
        QString onlyWord; // the one word of the catalogue that holds a one-word query's substring
        for (const SearchWord& word : words) {
            if (!foundThroughWords(word))
                continue;
            if (!prepare(q, QStringLiteral("SELECT count(*), string_agg(quote_literal(word), ' | '), min(word) FROM "
                                           "(SELECT word FROM catalogue_words WHERE word LIKE lower(?) LIMIT ?) w")))
                return false;
            q.addBindValue(likePattern(word.text));
            q.addBindValue(manyWords + 1);
            if (!exec(q) || !q.next())
                return false;
            const int count = q.value(0).toInt();
            if (count == 0)
                return true; // no word holds it: no file matches every word
            holding << (count > manyWords ? QString() : q.value(1).toString());
            if (count == 1 && words.size() == 1)
                onlyWord = q.value(2).toString();
        }
        // The first rows by diskette of a search that many files match come soonest from a walk in that order,
        // testing each file until the limit, rather than from every match sorted; those of a word that fewer
        // files hold from a walk of the diskettes that hold it (their file_words say which).
        bool rowsRead = false;
        if (sortBy == FoundColumn::Diskette && limit > 0) {
            readSizes(q);
            const std::optional<double> expected =
                fileRows > 0 ? estimate(q, fileConditions(words, holding, *database.driver())) : std::nullopt;
            if (expected && *expected >= 1 && limit * fileRows / *expected < indexedMatchCost * *expected) {
                const std::optional<bool> done = walk(q, words, *expected, limit, order, each);
                if (!done)
                    return false;
                rowsRead = *done;
            }
            if (!rowsRead && words.size() == 1) {
                const std::optional<bool> done = walkHolders(q, words.first(), holding.value(0), limit, order, each);
                if (!done)
                    return false;
                rowsRead = *done;
            }
        }
        if (rowsRead || (counts && limit == 0))
            return !counts || countMatches(q, words, holding, onlyWord, *counts);
        const MatchSet set = matchSet(words, holding, matchedColumns);
        const QString rows =
            // Each match's diskette looked up by its key (OFFSET 0 keeps it a lookup), not a scan of them all.
            QStringLiteral("SELECT f.diskette_id, d.title, d.serial, f.folder, f.name, f.size, "
                           "to_char(f.modified, %1), f.description FROM m f CROSS JOIN LATERAL (SELECT dd.id, "
                           "dd.title, dd.serial FROM diskettes dd WHERE dd.id = f.diskette_id OFFSET 0) d "
                           "ORDER BY %2%3")
                .arg(localFormat, orderBy(sortBy, order), limit >= 0 ? QStringLiteral(" LIMIT ?") : QString());
        // Counts and rows in one statement: one look at the indexes.
        const QString sql = counts ? set.with + QStringLiteral(", c AS (SELECT count(*) AS files, count(DISTINCT "
                                                               "diskette_id) AS diskettes FROM m) SELECT r.*, "
                                                               "c.files, c.diskettes FROM c LEFT JOIN LATERAL (%1) r "
                                                               "ON true")
                                                    .arg(rows)
                                   : set.with + rows;
        if (!prepare(q, sql))
            return false;
        for (const QVariant& value : set.values)
            q.addBindValue(value);
        if (limit >= 0)
            q.addBindValue(limit);
        if (!exec(q))
            return false;
        while (q.next()) {
            if (counts) {
                counts->fileCount = q.value(8).toLongLong();
                counts->disketteCount = q.value(9).toLongLong();
                if (q.value(0).isNull())
                    break; // nothing found, or no row asked for
            }
            if (!each(foundFrom(q)))
                break;
        }
        return true;
    });
}

QList<FoundFile> SharedCatalogue::firstMatches(const QString& query, int limit, FoundColumn sortBy,
                                               Qt::SortOrder order) const
{
    QList<FoundFile> rows;
    d->readMatches(query, std::max(limit, 0), sortBy, order, nullptr, [&](const FoundFile& found) {
        rows.append(found);
        return true;
    });
    return rows;
}

SearchResult SharedCatalogue::matchCounts(const QString& query) const
{
    SearchResult result;
    d->readMatches(query, 0, FoundColumn::Diskette, Qt::AscendingOrder, &result, [](const FoundFile&) { return true; });
    return result;
}

SearchResult SharedCatalogue::search(const QString& query, int limit, FoundColumn sortBy, Qt::SortOrder order) const
{
    SearchResult result;
    d->readMatches(query, std::max(limit, 0), sortBy, order, &result, [&](const FoundFile& found) {
        result.rows.append(found);
        return true;
    });
    return result;
}

bool SharedCatalogue::searchAll(const QString& query, const std::function<bool(const FoundFile&)>& each,
                                FoundColumn sortBy, Qt::SortOrder order) const
{
    return d->readMatches(query, -1, sortBy, order, nullptr, each);
}

QList<DisketteSummary> SharedCatalogue::diskettes() const
{
    QList<DisketteSummary> list;
    auto* data = d.get();
    data->transaction([&](QSqlDatabase& database) {
        list.clear();
        QSqlQuery q(database);
        q.setForwardOnly(true);
        if (!data->exec(
                q, QStringLiteral("SELECT %1 FROM diskettes d ORDER BY lower(d.title), d.id").arg(summaryColumns())))
            return false;
        while (q.next())
            list.append(summaryFrom(q));
        return true;
    });
    return list;
}

std::optional<DisketteSummary> SharedCatalogue::summary(qint64 disketteId) const
{
    std::optional<DisketteSummary> found;
    auto* data = d.get();
    data->transaction([&](QSqlDatabase& database) {
        found.reset();
        QSqlQuery q(database);
        if (!data->prepare(q, QStringLiteral("SELECT %1 FROM diskettes d WHERE d.id = ?").arg(summaryColumns())))
            return false;
        q.addBindValue(disketteId);
        if (!data->exec(q))
            return false;
        if (q.next())
            found = summaryFrom(q);
        return true;
    });
    return found;
}

std::optional<DisketteRecord> SharedCatalogue::diskette(qint64 disketteId) const
{
    std::optional<DisketteRecord> record;
    auto* data = d.get();
    data->transaction([&](QSqlDatabase& database) {
        record.reset();
        QSqlQuery q(database);
        q.setForwardOnly(true);
        if (!data->exec(q, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY")) ||
            !data->prepare(q, QStringLiteral("SELECT d.serial, d.boot_label, d.volume_label, d.file_system, "
                                             "d.total_bytes, d.free_bytes, %1, d.source, d.label_title, "
                                             "d.image_path, d.image_sha256, d.bad_sectors FROM diskettes d "
                                             "WHERE d.id = ?")
                                  .arg(seenColumn())))
            return false;
        q.addBindValue(disketteId);
        if (!data->exec(q))
            return false;
        if (!q.next())
            return true;
        DisketteRecord r;
        r.identity = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
        if (!q.value(4).isNull())
            r.totalBytes = q.value(4).toLongLong();
        if (!q.value(5).isNull())
            r.freeBytes = q.value(5).toLongLong();
        r.seen = QDateTime::fromString(q.value(6).toString(), Qt::ISODateWithMs);
        r.source = q.value(7).toString();
        r.labelTitle = q.value(8).toString();
        r.imagePath = q.value(9).toString();
        r.imageSha256 = q.value(10).toString();
        if (!q.value(11).isNull())
            r.badSectors = q.value(11).toInt();
        if (!data->prepare(q, QStringLiteral("SELECT folder, name, size, to_char(modified, %1), description FROM "
                                             "files WHERE diskette_id = ? ORDER BY position")
                                  .arg(localFormat)))
            return false;
        q.addBindValue(disketteId);
        if (!data->exec(q))
            return false;
        while (q.next())
            r.files.append(CataloguedFile{q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong(),
                                          localTime(q.value(3)), q.value(4).toString()});
        record = r;
        return true;
    });
    return record;
}

std::optional<qint64> SharedCatalogue::findImage(const QString& sha256) const
{
    std::optional<qint64> found;
    auto* data = d.get();
    if (sha256.isEmpty())
        return found;
    data->transaction([&](QSqlDatabase& database) {
        found.reset();
        QSqlQuery q(database);
        if (!data->prepare(q, QStringLiteral("SELECT id FROM diskettes WHERE image_sha256 = ? AND image_sha256 <> '' "
                                             "ORDER BY seen DESC, id DESC LIMIT 1")))
            return false;
        q.addBindValue(sha256.toLower());
        if (!data->exec(q))
            return false;
        if (q.next())
            found = q.value(0).toLongLong();
        return true;
    });
    return found;
}

bool SharedCatalogue::exportCsv(QIODevice& out) const
{
    auto* data = d.get();
    bool written = true;
    const auto write = [&](const QByteArray& bytes) {
        written = written && out.write(bytes) == bytes.size();
        return written;
    };
    const bool ok = data->transaction([&](QSqlDatabase& database) {
        QSqlQuery q(database);
        q.setForwardOnly(true);
        // The catalogue as it is at the start, whatever is recorded meanwhile; the local export's columns.
        if (!data->exec(q, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY")) ||
            !data->exec(q, QStringLiteral("SELECT d.title, d.serial, d.boot_label, d.volume_label, d.note, f.folder, "
                                          "f.name, f.size, to_char(f.modified, %1), f.description FROM diskettes d "
                                          "JOIN files f ON f.diskette_id = d.id ORDER BY lower(d.title), d.id, "
                                          "f.position")
                               .arg(localFormat)))
            return false;
        if (!write(csvLine(catalogueCsvHeader())))
            return true;
        QByteArray buffer;
        while (q.next()) {
            QStringList fields;
            for (int column = 0; column < 10; ++column)
                fields << q.value(column).toString();
            buffer += csvLine(fields);
            if (buffer.size() > (1 << 16)) {
                if (!write(buffer))
                    return true;
                buffer.clear();
            }
        }
        write(buffer);
        return true;
    });
    if (ok && !written)
        d->error = out.errorString();
    return ok && written;
}

bool SharedCatalogue::setNote(qint64 disketteId, const QString& note)
{
    auto* data = d.get();
    bool found = false;
    const bool ok = data->transaction([&](QSqlDatabase& database) {
        QSqlQuery q(database);
        if (!data->prepare(q, QStringLiteral("UPDATE diskettes SET note = ? WHERE id = ?")))
            return false;
        q.addBindValue(text(note));
        q.addBindValue(disketteId);
        if (!data->exec(q))
            return false;
        found = q.numRowsAffected() > 0;
        if (!found || !data->prepare(q, addWords))
            return true;
        q.addBindValue(disketteId);
        q.addBindValue(disketteId);
        return data->exec(q);
    });
    if (ok && !found)
        d->error = QStringLiteral("The shared catalogue has no diskette %1.").arg(disketteId);
    return ok && found;
}

bool SharedCatalogue::remove(qint64 disketteId)
{
    auto* data = d.get();
    bool found = false;
    const bool ok = data->transaction([&](QSqlDatabase& database) {
        QSqlQuery q(database);
        if (!data->prepare(q, countWords(-1)))
            return false;
        q.addBindValue(disketteId);
        if (!data->exec(q) || !data->prepare(q, QStringLiteral("DELETE FROM diskettes WHERE id = ?")))
            return false;
        q.addBindValue(disketteId);
        if (!data->exec(q))
            return false;
        found = q.numRowsAffected() > 0;
        return true;
    });
    if (ok && !found)
        d->error = QStringLiteral("The shared catalogue has no diskette %1.").arg(disketteId);
    return ok && found;
}
