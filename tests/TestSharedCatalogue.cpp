#include "catalogue/CatalogueCommands.h"
#include "catalogue/CatalogueCsv.h"
#include "catalogue/ServerAddress.h"
#include "catalogue/ServerOutbox.h"
#include "catalogue/ServerSender.h"
#include "catalogue/SharedCatalogue.h"
#include "pg/PgServer.h"

#include "platform/ProgramInfo.h"
#include "platform/SettingsFile.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The shared catalogue on a real PostgreSQL server that the test starts in a temporary folder: reading its
// address, connecting (socket, TCP with a password file, refusals), recording as the local catalogue does,
// searching by the same rules, two programs writing at once, and a server that goes away and comes back.
class TestSharedCatalogue : public QObject {
    Q_OBJECT

public:
    static std::unique_ptr<QTemporaryDir> folder;
    static std::unique_ptr<PgServer> server;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsAddresses_data();
    void readsAddresses();
    void refusesAddresses_data();
    void refusesAddresses();
    void passesOptionsQuoted();
    void connectsBySocketAndPasswordFile();
    void saysWhyItCannotConnect();
    void asksForTheExtensionWhenItMayNotMakeIt();
    void recordsAsTheLocalCatalogueDoes();
    void search_data();
    void search();
    void sortsAndLimits();
    void firstRowsByDisketteAreTheSortedMatches_data();
    void firstRowsByDisketteAreTheSortedMatches();
    void countsFollowDiskettesRecordedAgainAndRemoved();
    void readsBackAndExports();
    void commandsGiveWhatTheLocalCatalogueGives_data();
    void commandsGiveWhatTheLocalCatalogueGives();
    void commandsSayWhyTheServerCannotBeUsed_data();
    void commandsSayWhyTheServerCannotBeUsed();
    void imagesRecordedWithServerGoThere();
    void twoProgramsRecordingAtOnceLoseNothing();
    void serverAwayAndBack();
    void recordsWaitWhileTheServerIsAway();
    void aRecordThatCannotBeReadKeepsWaiting();

private:
    // A fresh database of this name, with the catalogue's schema made in it.
    std::unique_ptr<SharedCatalogue> freshCatalogue(const QString& database);
    // Catalogues filled once for the rows of a table, closed with the test (before the application ends).
    std::unique_ptr<SharedCatalogue> m_searching;
    std::unique_ptr<SharedCatalogue> m_walking;
    std::unique_ptr<SharedCatalogue> m_commands;
    ServerAddress address(const QString& database) const
    {
        return *readServerAddress(server->socketUri(database)).address;
    }
};

std::unique_ptr<QTemporaryDir> TestSharedCatalogue::folder;
std::unique_ptr<PgServer> TestSharedCatalogue::server;

namespace {

CataloguedFile file(const QString& folder, const QString& name, qint64 size, const QString& description)
{
    return {folder, name, size, QDateTime(QDate(1994, 3, 1), QTime(10, 30)), description};
}

DisketteRecord disketteOf(const QString& serial, const QString& label, QList<CataloguedFile> files)
{
    DisketteRecord record;
    record.identity = {serial, label, label, QStringLiteral("vfat FAT12")};
    record.totalBytes = 1457664;
    record.freeBytes = 1000;
    record.seen = QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0, 250), Qt::UTC);
    record.source = QStringLiteral("a:");
    record.files = std::move(files);
    return record;
}

QStringList names(const SearchResult& result)
{
    QStringList list;
    for (const FoundFile& found : result.rows)
        list << found.file.name;
    return list;
}

QList<DisketteRecord> searchRecords()
{
    DisketteRecord games = disketteOf(
        QStringLiteral("1A2B-3C4D"), QStringLiteral("GAMES"),
        {file(QStringLiteral("\\"), QStringLiteral("DOOM.EXE"), 700000, QStringLiteral("The first-person shooter")),
         file(QStringLiteral("\\"), QStringLiteral("README.TXT"), 1200, QStringLiteral("Read me first")),
         file(QStringLiteral("\\GAMES\\KEEN"), QStringLiteral("KEEN4.EXE"), 300000,
              QStringLiteral("Commander Keen 4"))});
    DisketteRecord tools = disketteOf(
        QStringLiteral("0000-0001"), QStringLiteral("UTILS"),
        {file(QStringLiteral("\\"), QStringLiteral("PKZIP.EXE"), 42000, QStringLiteral("Zip archiver")),
         file(QStringLiteral("\\"), QStringLiteral("ARJ.EXE"), 50000, QStringLiteral("Archiver by Robert Jung")),
         file(QStringLiteral("\\DOCS"), QStringLiteral("ZIP.DOC"), 9000, QStringLiteral("Manual for zipping"))});
    tools.labelTitle = QStringLiteral("Tools 1994");
    DisketteRecord odd = disketteOf(
        QString(), QStringLiteral("NO NAME"),
        {file(QStringLiteral("\\"), QStringLiteral("Ärger.txt"), 10, QStringLiteral("Übung macht den Meister")),
         file(QStringLiteral("\\"), QStringLiteral("a_b.txt"), 20, QStringLiteral("percent 100% done")),
         file(QStringLiteral("\\"), QStringLiteral("axb.txt"), 30, QStringLiteral("plain"))});
    return {games, tools, odd};
}

// The search data in a catalogue, local or shared: the second diskette with a note.
template <typename AnyCatalogue> void fillSearchData(AnyCatalogue& catalogue)
{
    const QList<DisketteRecord> records = searchRecords();
    for (qsizetype i = 0; i < records.size(); ++i) {
        const auto id = catalogue.record(records[i]);
        QVERIFY2(id, qPrintable(catalogue.lastError()));
        if (i == 1)
            QVERIFY(catalogue.setNote(*id, QStringLiteral("Borrowed from Kim")));
    }
}

} // namespace

void TestSharedCatalogue::initTestCase()
{
    QVERIFY(server && server->started());
}

void TestSharedCatalogue::cleanupTestCase()
{
    server->stop();
}

void TestSharedCatalogue::readsAddresses_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("options");

    QTest::newRow("uri") << "postgresql://ann@db.example.org:5433/lablix"
                         << "db.example.org" << 5433 << "lablix"
                         << "ann"
                         << "";
    QTest::newRow("short scheme, defaults") << "postgres://"
                                            << "" << -1 << ""
                                            << ""
                                            << "";
    QTest::newRow("encoded socket folder") << "postgresql://ann@%2Fvar%2Frun%2Fpostgresql:5432/cat"
                                           << "/var/run/postgresql" << 5432 << "cat"
                                           << "ann"
                                           << "";
    QTest::newRow("socket as option") << "postgresql:///cat?host=/tmp/sock&port=6000"
                                      << "/tmp/sock" << 6000 << "cat"
                                      << ""
                                      << "";
    QTest::newRow("encoded user and database") << "postgresql://J%C3%BCrgen%40home@host/my%20cat"
                                               << "host" << -1 << "my cat"
                                               << "Jürgen@home"
                                               << "";
    QTest::newRow("ipv6") << "postgresql://[::1]:5432/cat"
                          << "::1" << 5432 << "cat"
                          << ""
                          << "";
    QTest::newRow("options kept") << "postgresql://h/cat?sslmode=require&connect_timeout=2&application_name=it%27s"
                                  << "h" << -1 << "cat"
                                  << ""
                                  << "sslmode=require|connect_timeout=2|application_name=it's";
    QTest::newRow("keywords") << "host=/tmp/s port=7000 dbname='my cat' user=bob sslmode=disable"
                              << "/tmp/s" << 7000 << "my cat"
                              << "bob"
                              << "sslmode=disable";
    QTest::newRow("keyword escapes") << R"(dbname='it\'s' user=a\ b)"
                                     << "" << -1 << "it's"
                                     << "a b"
                                     << "";
}

void TestSharedCatalogue::readsAddresses()
{
    QFETCH(QString, connection);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, options);
    const ServerAddressReading reading = readServerAddress(connection);
    QVERIFY2(reading.address, qPrintable(reading.problem));
    QCOMPARE(reading.address->host, host);
    QCOMPARE(reading.address->port, port);
    QCOMPARE(reading.address->database, database);
    QCOMPARE(reading.address->user, user);
    QStringList given;
    for (const auto& [key, value] : reading.address->options)
        given << key + QLatin1Char('=') + value;
    QCOMPARE(given.join(QLatin1Char('|')), options);
}

void TestSharedCatalogue::refusesAddresses_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("problem"); // a part of the message
    const QString pgpass = QStringLiteral("~/.pgpass");
    QTest::newRow("password in uri") << "postgresql://ann:s3cret@host/cat" << pgpass;
    QTest::newRow("empty password in uri") << "postgresql://ann:@host/cat" << pgpass;
    QTest::newRow("password option") << "postgresql://ann@host/cat?password=s3cret" << pgpass;
    QTest::newRow("encoded password option") << "postgresql://ann@host/cat?pass%77ord=s3cret" << pgpass;
    QTest::newRow("password keyword") << "host=h password='s3cret' dbname=cat" << pgpass;
    QTest::newRow("broken escape") << "postgresql://ann@host/c%zzat"
                                   << "%-escape";
    QTest::newRow("escaped nul") << "postgresql://ann@host/c%00at"
                                 << "%-escape";
    QTest::newRow("two hosts") << "postgresql://h1,h2/cat"
                               << "more than one host";
    QTest::newRow("unknown option") << "postgresql://h/cat?replication=database"
                                    << "does not know: replication";
    QTest::newRow("semicolon smuggling an option") << "postgresql://h/cat?application_name=x%3Bsslmode%3Ddisable"
                                                   << "';'";
    QTest::newRow("port not a number") << "postgresql://h:54x/cat"
                                       << "port";
    QTest::newRow("unclosed quote") << "dbname='cat"
                                    << "quote";
    QTest::newRow("neither form") << "just words"
                                  << "neither";
    QTest::newRow("empty") << "  "
                           << "No shared catalogue";
}

void TestSharedCatalogue::refusesAddresses()
{
    QFETCH(QString, connection);
    QFETCH(QString, problem);
    const ServerAddressReading reading = readServerAddress(connection);
    QVERIFY(!reading.address);
    QVERIFY2(reading.problem.contains(problem), qPrintable(reading.problem));
    QVERIFY2(!reading.problem.contains(QLatin1String("s3cret")), qPrintable(reading.problem));
}

void TestSharedCatalogue::passesOptionsQuoted()
{
    // A value with a quote, a backslash and blanks reaches the server as it was written, and no more.
    const auto reading = readServerAddress(server->socketUri(QStringLiteral("postgres")) +
                                           QStringLiteral("?application_name=it%27s%20a%5C%20b%20sslmode%3Drequire"));
    QVERIFY2(reading.address, qPrintable(reading.problem));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("quoting"));
        reading.address->applyTo(db);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT current_setting('application_name'), current_setting('port')")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("it's a\\ b sslmode=require"));
        QCOMPARE(q.value(1).toInt(), server->port());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("quoting"));
}

void TestSharedCatalogue::connectsBySocketAndPasswordFile()
{
    QCOMPARE(server->run(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE reach")), QString());
    const auto viaOption = readServerAddress(QStringLiteral("postgresql:///reach?host=%1&port=%2&user=lablix")
                                                 .arg(server->socketFolder())
                                                 .arg(server->port()));
    QVERIFY2(viaOption.address, qPrintable(viaOption.problem));
    SharedCatalogue bySocket(*viaOption.address);
    QVERIFY2(bySocket.isOpen(), qPrintable(bySocket.lastError()));

    // Over TCP the server asks for the password: it comes from the password file alone.
    const ServerAddress tcp = *readServerAddress(server->tcpUri(QStringLiteral("reach"))).address;
    const QByteArray passfileBefore = qgetenv("PGPASSFILE");
    const QString passfile = folder->filePath(QStringLiteral("pgpass"));
    {
        QFile out(passfile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(
            QStringLiteral("127.0.0.1:%1:reach:lablix:%2\n").arg(server->port()).arg(PgServer::password).toUtf8());
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    qputenv("PGPASSFILE", folder->filePath(QStringLiteral("no-such-file")).toLocal8Bit());
    {
        SharedCatalogue withoutPassword(tcp);
        QVERIFY(!withoutPassword.isOpen());
        QVERIFY2(withoutPassword.lastError().contains(QLatin1String("password")),
                 qPrintable(withoutPassword.lastError()));
    }
    qputenv("PGPASSFILE", passfile.toLocal8Bit());
    {
        SharedCatalogue withPassword(tcp);
        QVERIFY2(withPassword.isOpen(), qPrintable(withPassword.lastError()));
    }
    qputenv("PGPASSFILE", passfileBefore);
}

void TestSharedCatalogue::saysWhyItCannotConnect()
{
    // A port nobody listens on: the attempt ends at once with the server's reason, and later calls try again.
    const auto reading = readServerAddress(QStringLiteral("postgresql://lablix@127.0.0.1:1/none?connect_timeout=2"));
    QVERIFY(reading.address);
    QElapsedTimer timer;
    timer.start();
    SharedCatalogue catalogue(*reading.address);
    QVERIFY(!catalogue.isOpen());
    QVERIFY2(catalogue.lastError().contains(QLatin1String("refused")), qPrintable(catalogue.lastError()));
    QVERIFY(catalogue.search(QStringLiteral("x")).rows.isEmpty());
    QVERIFY(!catalogue.record(disketteOf(QStringLiteral("1111-2222"), QStringLiteral("X"), {})));
    QVERIFY(timer.elapsed() < 10000);

    SharedCatalogue noDatabase(address(QStringLiteral("no_such_database")));
    QVERIFY(!noDatabase.isOpen());
    QVERIFY2(noDatabase.lastError().contains(QLatin1String("no_such_database")), qPrintable(noDatabase.lastError()));
}

void TestSharedCatalogue::asksForTheExtensionWhenItMayNotMakeIt()
{
    // A user who may make tables but not extensions: told what the owner has to do once, then it works.
    for (const QString& statement : {QStringLiteral("CREATE ROLE plain LOGIN"), QStringLiteral("CREATE DATABASE noext"),
                                     QStringLiteral("REVOKE CREATE ON DATABASE noext FROM PUBLIC")})
        QCOMPARE(server->run(QStringLiteral("postgres"), statement), QString());
    QCOMPARE(server->run(QStringLiteral("noext"), QStringLiteral("GRANT CREATE ON SCHEMA public TO plain")), QString());
    ServerAddress plain = address(QStringLiteral("noext"));
    plain.user = QStringLiteral("plain");
    {
        SharedCatalogue catalogue(plain);
        QVERIFY(!catalogue.isOpen());
        QVERIFY2(catalogue.lastError().contains(QLatin1String("CREATE EXTENSION pg_trgm")),
                 qPrintable(catalogue.lastError()));
    }
    QCOMPARE(server->run(QStringLiteral("noext"), QStringLiteral("CREATE EXTENSION pg_trgm")), QString());
    SharedCatalogue catalogue(plain);
    QVERIFY2(catalogue.isOpen(), qPrintable(catalogue.lastError()));
    QVERIFY(catalogue.record(disketteOf(QStringLiteral("1111-2222"), QStringLiteral("X"), {})));
}

std::unique_ptr<SharedCatalogue> TestSharedCatalogue::freshCatalogue(const QString& database)
{
    const QString problem = server->run(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database));
    if (!problem.isEmpty())
        qWarning() << problem;
    auto catalogue = std::make_unique<SharedCatalogue>(address(database));
    if (!catalogue->isOpen())
        qWarning() << catalogue->lastError();
    return catalogue;
}

void TestSharedCatalogue::recordsAsTheLocalCatalogueDoes()
{
    auto catalogue = freshCatalogue(QStringLiteral("records"));
    QVERIFY(catalogue->isOpen());
    const QList<CataloguedFile> files = {file(QStringLiteral("\\"), QStringLiteral("A.TXT"), 1, QString()),
                                         file(QStringLiteral("\\"), QStringLiteral("B.TXT"), 2, QString()),
                                         file(QStringLiteral("\\SUB"), QStringLiteral("C.TXT"), 3, QString())};
    DisketteRecord first = disketteOf(QStringLiteral("1A2B-3C4D"), QStringLiteral("DISK1"), files);
    const auto id = catalogue->record(first);
    QVERIFY2(id, qPrintable(catalogue->lastError()));
    QVERIFY(catalogue->setNote(*id, QStringLiteral("In the blue box")));

    // Seen again, the same: the same record, the note kept.
    QCOMPARE(catalogue->record(first), id);
    // Seen again with a file added and one described: still the same record.
    DisketteRecord changed = first;
    changed.files.append(file(QStringLiteral("\\"), QStringLiteral("D.TXT"), 4, QString()));
    changed.files[0].description = QStringLiteral("Now described");
    QCOMPARE(catalogue->record(changed), id);
    QCOMPARE(catalogue->summary(*id)->note, QStringLiteral("In the blue box"));
    QCOMPARE(catalogue->summary(*id)->fileCount, 4);
    QCOMPARE(catalogue->diskette(*id)->files[0].description, QStringLiteral("Now described"));

    // A copy with the same serial whose files have all changed since: a record of its own.
    DisketteRecord copy = disketteOf(QStringLiteral("1A2B-3C4D"), QStringLiteral("DISK1"),
                                     {file(QStringLiteral("\\"), QStringLiteral("OTHER.TXT"), 5, QString())});
    const auto copyId = catalogue->record(copy);
    QVERIFY(copyId && *copyId != *id);
    // Without a serial: the same file list is the same diskette, another is another.
    DisketteRecord noSerial = disketteOf(QString(), QString(), files);
    const auto noSerialId = catalogue->record(noSerial);
    QVERIFY(noSerialId);
    QCOMPARE(catalogue->record(noSerial), noSerialId);
    noSerial.files.removeLast();
    const auto otherNoSerial = catalogue->record(noSerial);
    QVERIFY(otherNoSerial && *otherNoSerial != *noSerialId);
    QCOMPARE(catalogue->diskettes().size(), 4);

    QVERIFY(catalogue->remove(*copyId));
    QVERIFY(!catalogue->summary(*copyId));
    QVERIFY(!catalogue->remove(*copyId));
    QVERIFY(catalogue->search(QStringLiteral("OTHER")).rows.isEmpty());
    QVERIFY(!catalogue->setNote(*copyId, QStringLiteral("gone")));
}

void TestSharedCatalogue::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found"); // file names, sorted
    QTest::addColumn<int>("diskettes");

    QTest::newRow("substring") << "exe" << QStringList{"ARJ.EXE", "DOOM.EXE", "KEEN4.EXE", "PKZIP.EXE"} << 2;
    QTest::newRow("every word must match") << "EXE keen" << QStringList{"KEEN4.EXE"} << 1;
    QTest::newRow("short word at a word's start")
        << "ex" << QStringList{"ARJ.EXE", "DOOM.EXE", "KEEN4.EXE", "PKZIP.EXE"} << 2;
    QTest::newRow("short word inside a word") << "xe" << QStringList{} << 0;
    QTest::newRow("name and description") << "zip" << QStringList{"PKZIP.EXE", "ZIP.DOC"} << 1;
    QTest::newRow("folder and volume label") << "games" << QStringList{"DOOM.EXE", "KEEN4.EXE", "README.TXT"} << 1;
    QTest::newRow("label title") << "tools" << QStringList{"ARJ.EXE", "PKZIP.EXE", "ZIP.DOC"} << 1;
    QTest::newRow("note") << "kim" << QStringList{"ARJ.EXE", "PKZIP.EXE", "ZIP.DOC"} << 1;
    QTest::newRow("note and file") << "kim arj" << QStringList{"ARJ.EXE"} << 1;
    QTest::newRow("letter case beyond ASCII") << "ÜBUNG" << QStringList{"Ärger.txt"} << 1;
    QTest::newRow("short prefix beyond ASCII") << "är" << QStringList{"Ärger.txt"} << 1;
    QTest::newRow("short prefixes") << "me" << QStringList{"README.TXT", "Ärger.txt"} << 2;
    QTest::newRow("percent sign is a character") << "100%" << QStringList{"a_b.txt"} << 1;
    QTest::newRow("underscore is a character") << "a_b" << QStringList{"a_b.txt"} << 1;
    QTest::newRow("lone percent sign") << "%" << QStringList{"a_b.txt"} << 1;
    QTest::newRow("quote") << "it's" << QStringList{} << 0;
    QTest::newRow("no word") << "   " << QStringList{} << 0;
    QTest::newRow("nothing matches") << "zzz" << QStringList{} << 0;
    QTest::newRow("word across two fields") << "exethe" << QStringList{} << 0;
    QTest::newRow("substring with a dot") << "m.ex" << QStringList{"DOOM.EXE"} << 1;
    QTest::newRow("substring inside a word") << "OOM" << QStringList{"DOOM.EXE"} << 1;
}

void TestSharedCatalogue::search()
{
    std::unique_ptr<SharedCatalogue>& catalogue = m_searching;
    if (!catalogue) {
        catalogue = freshCatalogue(QStringLiteral("searching"));
        QVERIFY(catalogue->isOpen());
        fillSearchData(*catalogue);
    }
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    const SearchResult result = catalogue->search(query, foundRowLimit, FoundColumn::File);
    QVERIFY2(catalogue->lastError().isEmpty() || !result.rows.isEmpty() || found.isEmpty(),
             qPrintable(catalogue->lastError()));
    QStringList got = names(result);
    got.sort();
    found.sort();
    QCOMPARE(got, found);
    QCOMPARE(result.fileCount, found.size());
    QFETCH(int, diskettes);
    QCOMPARE(result.disketteCount, diskettes);
}

void TestSharedCatalogue::sortsAndLimits()
{
    auto catalogue = freshCatalogue(QStringLiteral("sorting"));
    QVERIFY(catalogue->isOpen());
    fillSearchData(*catalogue);
    const QString exe = QStringLiteral("exe");
    QCOMPARE(names(catalogue->search(exe, 10, FoundColumn::File)),
             (QStringList{"ARJ.EXE", "DOOM.EXE", "KEEN4.EXE", "PKZIP.EXE"}));
    QCOMPARE(names(catalogue->search(exe, 10, FoundColumn::Size, Qt::DescendingOrder)),
             (QStringList{"DOOM.EXE", "KEEN4.EXE", "ARJ.EXE", "PKZIP.EXE"}));
    QCOMPARE(names(catalogue->search(exe, 10, FoundColumn::Diskette)),
             (QStringList{"DOOM.EXE", "KEEN4.EXE", "PKZIP.EXE", "ARJ.EXE"}));
    QCOMPARE(names(catalogue->search(exe, 10, FoundColumn::Description)),
             (QStringList{"ARJ.EXE", "KEEN4.EXE", "DOOM.EXE", "PKZIP.EXE"}));
    const SearchResult two = catalogue->search(exe, 2, FoundColumn::Folder);
    QCOMPARE(names(two), (QStringList{"ARJ.EXE", "DOOM.EXE"}));
    QCOMPARE(two.fileCount, 4);
    QCOMPARE(two.disketteCount, 2);
    QCOMPARE(two.rows[1].disketteTitle, QStringLiteral("GAMES"));
    QCOMPARE(two.rows[0].disketteTitle, QStringLiteral("Tools 1994"));
    QCOMPARE(two.rows[0].file.modified, QDateTime(QDate(1994, 3, 1), QTime(10, 30)));
}

void TestSharedCatalogue::firstRowsByDisketteAreTheSortedMatches_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("descending");

    QTest::newRow("common substring") << "alo" << 25 << false;
    QTest::newRow("common substring, descending") << "alo" << 25 << true;
    QTest::newRow("common substring, more rows than a stretch holds") << "alo" << 400 << false;
    QTest::newRow("short word") << "ka" << 30 << false;
    QTest::newRow("two words") << "ALO ka" << 20 << true;
    QTest::newRow("substring with a dot") << "1.tx" << 20 << false;
    QTest::newRow("in the diskettes' titles and files") << "shelf" << 60 << false;
    QTest::newRow("letter case beyond ASCII") << "ÜBER" << 20 << false;
    QTest::newRow("rare word") << "zorro" << 10 << false;
    QTest::newRow("two common words seldom together") << "even odd" << 3 << false;
    QTest::newRow("two common words seldom together, all of them") << "even odd" << 10 << true;
    QTest::newRow("matches mostly late in the order") << "late" << 8 << false;
    QTest::newRow("substring many words hold") << "unit" << 30 << false;
    QTest::newRow("substring many words hold, rarer") << "nit7" << 30 << true;
    QTest::newRow("fewer than asked for") << "kalo" << 1000 << true;
}

// The first rows by diskette, however they are found (a common word by walking the diskettes in order, a rare
// one through the indexes), are the first of every match sorted, and the counts are every match's.
void TestSharedCatalogue::firstRowsByDisketteAreTheSortedMatches()
{
    std::unique_ptr<SharedCatalogue>& catalogue = m_walking;
    if (!catalogue) {
        catalogue = freshCatalogue(QStringLiteral("walking"));
        QVERIFY(catalogue->isOpen());
        // 60 diskettes of 40 files; titles that differ in letter case only, and titles given twice.
        for (int i = 0; i < 60; ++i) {
            QList<CataloguedFile> files;
            for (int j = 0; j < 40; ++j) {
                const int n = i * 40 + j;
                QStringList words = {QStringLiteral("plain")};
                if (n % 3 == 0)
                    words << QStringLiteral("Kalorie");
                if (n % 7 == 0)
                    words << QStringLiteral("salon");
                if (n % 11 == 0)
                    words << QStringLiteral("über");
                if (i >= 57 && j == 5)
                    words << QStringLiteral("zorro");
                // Two words that are seldom on one file, however often each is.
                words << (n % 2 == 0 ? QStringLiteral("even") : QStringLiteral("odd"));
                if (n % 500 == 0)
                    words << QStringLiteral("odd");
                // A word on every file of some diskettes late in the order, and on one file of each other.
                if (i % 4 == 0 || j == 0)
                    words << QStringLiteral("late");
                // A substring that many of the catalogue's words hold.
                if (n % 5 == 0)
                    words << QStringLiteral("unit%1").arg(n);
                files << file(j % 4 == 0 ? QStringLiteral("\\SHELF") : QStringLiteral("\\"),
                              QStringLiteral("F%1_%2.%3").arg(i).arg(j).arg(j % 2 ? "TXT" : "DOC"), n,
                              words.join(u' '));
            }
            DisketteRecord record = disketteOf(QStringLiteral("0000-%1").arg(i, 4, 10, QLatin1Char('0')),
                                               QStringLiteral("D%1").arg(i), files);
            record.labelTitle = i % 4 == 2 ? QStringLiteral("shelf %1").arg(i % 9)
                                           : QStringList{"box", "Box", QString(), "Attic"}[i % 4];
            QVERIFY2(catalogue->record(record), qPrintable(catalogue->lastError()));
        }
        // The statistics the search goes by.
        QCOMPARE(server->run(QStringLiteral("walking"), QStringLiteral("ANALYZE")), QString());
    }
    QFETCH(QString, query);
    QFETCH(int, limit);
    QFETCH(bool, descending);
    const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    QList<FoundFile> every;
    QVERIFY(catalogue->searchAll(
        query,
        [&](const FoundFile& found) {
            every.append(found);
            return true;
        },
        FoundColumn::Diskette, order));
    QVERIFY(!every.isEmpty());
    const auto key = [](const FoundFile& found) {
        return QStringList{found.disketteTitle, QString::number(found.disketteId), found.file.name};
    };
    QStringList expected;
    for (const FoundFile& found : every.mid(0, limit))
        expected << key(found).join(u'/');
    const SearchResult result = catalogue->search(query, limit, FoundColumn::Diskette, order);
    QStringList got;
    for (const FoundFile& found : result.rows)
        got << key(found).join(u'/');
    QCOMPARE(got, expected);
    QStringList alone;
    for (const FoundFile& found : catalogue->firstMatches(query, limit, FoundColumn::Diskette, order))
        alone << key(found).join(u'/');
    QCOMPARE(alone, expected);
    QSet<qint64> diskettes;
    for (const FoundFile& found : every)
        diskettes.insert(found.disketteId);
    QCOMPARE(result.fileCount, every.size());
    QCOMPARE(result.disketteCount, diskettes.size());
    const SearchResult counts = catalogue->matchCounts(query);
    QCOMPARE(counts.fileCount, every.size());
    QCOMPARE(counts.disketteCount, diskettes.size());
}

// A one-word search's counts come from the catalogue's figures of its words, which every recording, new
// sighting and removal keeps right, and from the diskettes whose own fields hold the word.
void TestSharedCatalogue::countsFollowDiskettesRecordedAgainAndRemoved()
{
    auto catalogue = freshCatalogue(QStringLiteral("figures"));
    QVERIFY(catalogue->isOpen());
    const auto counted = [&](const QString& query) {
        const SearchResult result = catalogue->search(query);
        return std::pair{result.fileCount, result.disketteCount};
    };
    const auto every = [&](const QString& query) {
        qint64 files = 0;
        QSet<qint64> diskettes;
        catalogue->searchAll(query, [&](const FoundFile& found) {
            ++files;
            diskettes.insert(found.disketteId);
            return true;
        });
        return std::pair{files, qint64(diskettes.size())};
    };
    DisketteRecord first =
        disketteOf(QStringLiteral("1111-0001"), QStringLiteral("FIRST"),
                   {file(QStringLiteral("\\"), QStringLiteral("A.TXT"), 1, QStringLiteral("walnut and walnut")),
                    file(QStringLiteral("\\WALNUT"), QStringLiteral("B.TXT"), 2, QStringLiteral("walnut")),
                    file(QStringLiteral("\\"), QStringLiteral("C.TXT"), 3, QStringLiteral("hazel"))});
    const DisketteRecord second =
        disketteOf(QStringLiteral("1111-0002"), QStringLiteral("SECOND"),
                   {file(QStringLiteral("\\"), QStringLiteral("D.TXT"), 4, QStringLiteral("walnut")),
                    file(QStringLiteral("\\"), QStringLiteral("E.TXT"), 5, QStringLiteral("hazel"))});
    DisketteRecord third =
        disketteOf(QStringLiteral("1111-0003"), QStringLiteral("THIRD"),
                   {file(QStringLiteral("\\"), QStringLiteral("F.TXT"), 6, QStringLiteral("hazel")),
                    file(QStringLiteral("\\"), QStringLiteral("G.TXT"), 7, QStringLiteral("walnut"))});
    third.labelTitle = QStringLiteral("Walnut box");
    const auto firstId = catalogue->record(first);
    const auto secondId = catalogue->record(second);
    QVERIFY(firstId && secondId && catalogue->record(third));
    // A diskette whose note holds the word, none of its files.
    const auto fourthId = catalogue->record(
        disketteOf(QStringLiteral("1111-0004"), QStringLiteral("FOURTH"),
                   {file(QStringLiteral("\\"), QStringLiteral("H.TXT"), 8, QStringLiteral("hazel"))}));
    QVERIFY(fourthId && catalogue->setNote(*fourthId, QStringLiteral("a walnut inside")));
    // An empty diskette whose label title holds it: no file to count.
    DisketteRecord empty = disketteOf(QStringLiteral("1111-0005"), QStringLiteral("EMPTY"), {});
    empty.labelTitle = QStringLiteral("walnut");
    QVERIFY(catalogue->record(empty));
    const QString walnut = QStringLiteral("walnut");
    QCOMPARE(every(walnut), (std::pair<qint64, qint64>{6, 4}));
    QCOMPARE(counted(walnut), every(walnut));
    // Seen again with other files: the record replaced.
    first.files.removeAt(1);
    first.files[0].description = QStringLiteral("hazel");
    QCOMPARE(catalogue->record(first), firstId);
    QCOMPARE(every(walnut), (std::pair<qint64, qint64>{4, 3}));
    QCOMPARE(counted(walnut), every(walnut));
    QVERIFY(catalogue->remove(*secondId));
    QCOMPARE(every(walnut), (std::pair<qint64, qint64>{3, 2}));
    QCOMPARE(counted(walnut), every(walnut));
    QCOMPARE(counted(QStringLiteral("HAZEL")), every(QStringLiteral("hazel")));
    QCOMPARE(catalogue->matchCounts(QStringLiteral("HAZEL")).fileCount, every(QStringLiteral("hazel")).first);
}

void TestSharedCatalogue::readsBackAndExports()
{
    auto catalogue = freshCatalogue(QStringLiteral("reading"));
    QVERIFY(catalogue->isOpen());
    DisketteRecord record =
        disketteOf(QStringLiteral("ABCD-0123"), QStringLiteral("PHOTOS"),
                   {file(QStringLiteral("\\"), QStringLiteral("ONE.JPG"), 123, QStringLiteral("Say \"cheese\", twice")),
                    {QStringLiteral("\\OLD"), QStringLiteral("UNDATED"), 0, QDateTime(), QString()}});
    record.labelTitle = QStringLiteral("Holiday");
    record.imagePath = QStringLiteral("/images/photos.img");
    record.imageSha256 = QStringLiteral("ab12");
    record.badSectors = 2;
    record.freeBytes.reset();
    const auto id = catalogue->record(record);
    QVERIFY2(id, qPrintable(catalogue->lastError()));
    const auto back = catalogue->diskette(*id);
    QVERIFY(back);
    QCOMPARE(back->identity, record.identity);
    QCOMPARE(back->seen, record.seen);
    QCOMPARE(back->files, record.files);
    QCOMPARE(back->totalBytes, record.totalBytes);
    QVERIFY(!back->freeBytes);
    QCOMPARE(back->badSectors, 2);
    QCOMPARE(back->labelTitle, QStringLiteral("Holiday"));
    const auto summary = catalogue->summary(*id);
    QVERIFY(summary);
    QCOMPARE(summary->title, QStringLiteral("Holiday"));
    QCOMPARE(summary->fileCount, 2);
    QCOMPARE(summary->imagePath, record.imagePath);
    QCOMPARE(catalogue->findImage(QStringLiteral("AB12")), id);
    QVERIFY(!catalogue->findImage(QStringLiteral("ffff")));
    QVERIFY(!catalogue->diskette(*id + 1000));

    QBuffer csv;
    QVERIFY(csv.open(QIODevice::WriteOnly));
    QVERIFY(catalogue->exportCsv(csv));
    const QList<QByteArray> lines = csv.data().split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], csvLine(catalogueCsvHeader()).chopped(1));
    QCOMPARE(lines[1], QByteArray("Holiday,ABCD-0123,PHOTOS,PHOTOS,,\\,ONE.JPG,123,1994-03-01T10:30:00,"
                                  "\"Say \"\"cheese\"\", twice\"\r"));
    QCOMPARE(lines[2], QByteArray("Holiday,ABCD-0123,PHOTOS,PHOTOS,,\\OLD,UNDATED,0,,\r"));
}

void TestSharedCatalogue::commandsGiveWhatTheLocalCatalogueGives_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("fromSettings"); // --server alone, the address from the settings file
    for (const char* query : {"exe", "EXE keen", "ex",  "xe", "zip", "games", "tools",  "kim arj", "ÜBUNG", "är",
                              "me",  "100%",     "a_b", "%",  "-",   "zzz",   "a- exe", "m.ex",    "oom",   "kee exe"})
        QTest::newRow(query) << QStringList{QStringLiteral("--find")} + QString::fromUtf8(query).split(u' ') << false;
    QTest::newRow("address from the settings") << QStringList{QStringLiteral("--find"), QStringLiteral("exe")} << true;
    QTest::newRow("export") << QStringList{QStringLiteral("--export-catalogue")} << false;
}

void TestSharedCatalogue::commandsGiveWhatTheLocalCatalogueGives()
{
    QFETCH(QStringList, command);
    QFETCH(bool, fromSettings);
    std::unique_ptr<SharedCatalogue>& shared = m_commands;
    const QString localPath = folder->filePath(QStringLiteral("catalogue.sqlite"));
    if (!shared) {
        shared = freshCatalogue(QStringLiteral("commands"));
        QVERIFY(shared->isOpen());
        fillSearchData(*shared);
        Catalogue local(localPath);
        QVERIFY(local.isOpen());
        fillSearchData(local);
    }
    const bool exporting = command.first() == QLatin1String("--export-catalogue");
    const auto run = [&](QStringList args, const QString& exportPath, QString& output) {
        if (exporting)
            args << exportPath;
        QString errors;
        QTextStream out(&output);
        QTextStream err(&errors);
        const auto code = answerCatalogueCommand(args, out, err, localPath);
        out.flush();
        err.flush();
        if (!errors.isEmpty())
            qWarning() << errors;
        if (exporting) {
            QFile file(exportPath);
            if (file.open(QIODevice::ReadOnly))
                output = QString::fromUtf8(file.readAll());
        }
        return code.value_or(-1);
    };
    QString fromLocal;
    QString fromServer;
    const int localCode = run(command, folder->filePath(QStringLiteral("local.csv")), fromLocal);
    const QStringList serverOption =
        fromSettings ? QStringList{QStringLiteral("--server")}
                     : QStringList{QStringLiteral("--server"), server->socketUri(QStringLiteral("commands"))};
    const int serverCode = run(serverOption + command, folder->filePath(QStringLiteral("shared.csv")), fromServer);
    QCOMPARE(serverCode, localCode);
    QCOMPARE(fromServer, fromLocal);
    if (command.contains(QLatin1String("exe")) || exporting)
        QVERIFY(!fromServer.isEmpty());
}

void TestSharedCatalogue::commandsSayWhyTheServerCannotBeUsed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("said");
    QTest::newRow("password") << "postgresql://ann:s3cret@localhost/cat"
                              << "~/.pgpass";
    QTest::newRow("nobody there") << "postgresql://ann@127.0.0.1:1/cat"
                                  << "cannot be reached";
}

void TestSharedCatalogue::commandsSayWhyTheServerCannotBeUsed()
{
    QFETCH(QString, address);
    QFETCH(QString, said);
    QString output;
    QString errors;
    QTextStream out(&output);
    QTextStream err(&errors);
    const auto code =
        answerCatalogueCommand({QStringLiteral("--server"), address, QStringLiteral("--find"), QStringLiteral("exe")},
                               out, err, folder->filePath(QStringLiteral("catalogue.sqlite")));
    err.flush();
    QCOMPARE(code, 2);
    QVERIFY2(errors.contains(said), qPrintable(errors));
    QVERIFY(!errors.contains(QLatin1String("s3cret")));
}

void TestSharedCatalogue::imagesRecordedWithServerGoThere()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mkfs.fat")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("mcopy")).isEmpty())
        QSKIP("needs mkfs.fat (dosfstools) and mcopy (mtools)");
    auto shared = freshCatalogue(QStringLiteral("images"));
    QVERIFY(shared->isOpen());
    const QString image = folder->filePath(QStringLiteral("disk.img"));
    QCOMPARE(QProcess::execute(QStringLiteral("mkfs.fat"),
                               {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("12"), QStringLiteral("-i"),
                                QStringLiteral("12AB34CD"), QStringLiteral("-n"), QStringLiteral("IMAGED"), image,
                                QStringLiteral("1440")}),
             0);
    const QString localPath = folder->filePath(QStringLiteral("images.sqlite"));
    const auto run = [&](const QString& address, QString& errors) {
        QString output;
        QTextStream out(&output);
        QTextStream err(&errors);
        const auto code = answerCatalogueCommand(
            {QStringLiteral("--server"), address, QStringLiteral("--catalogue-image"), image}, out, err, localPath);
        err.flush();
        return code.value_or(-1);
    };
    // The server cannot be reached: recorded here all the same, and said to wait.
    QString errors;
    QCOMPARE(run(QStringLiteral("postgresql://lablix@127.0.0.1:1/images"), errors), 2);
    QVERIFY2(errors.contains(QLatin1String("1 records wait")), qPrintable(errors));
    QCOMPARE(shared->diskettes().size(), 0);
    errors.clear();
    QCOMPARE(run(server->socketUri(QStringLiteral("images")), errors), 0);
    const QList<DisketteSummary> there = shared->diskettes();
    QCOMPARE(there.size(), 1);
    QCOMPARE(there[0].identity.serial, QStringLiteral("12AB-34CD"));
    QCOMPARE(there[0].imagePath.isEmpty(), false);
}

void TestSharedCatalogue::twoProgramsRecordingAtOnceLoseNothing()
{
    auto catalogue = freshCatalogue(QStringLiteral("racing"));
    QVERIFY(catalogue->isOpen());
    const QString driver = QCoreApplication::applicationDirPath() + QStringLiteral("/shared_catalogue_driver");
    const QString uri = server->socketUri(QStringLiteral("racing"));
    constexpr int rounds = 200;
    QProcess one;
    QProcess two;
    one.start(driver, {uri, QStringLiteral("A"), QString::number(rounds)});
    two.start(driver, {uri, QStringLiteral("B"), QString::number(rounds)});
    QVERIFY(one.waitForFinished(60000) && two.waitForFinished(60000));
    QVERIFY2(one.exitCode() == 0, one.readAllStandardError().constData());
    QVERIFY2(two.exitCode() == 0, two.readAllStandardError().constData());

    int same = 0;
    QSet<QString> own;
    for (const DisketteSummary& summary : catalogue->diskettes()) {
        QCOMPARE(summary.fileCount, 20);
        if (summary.identity.serial == QLatin1String("5A5E-0001"))
            ++same;
        else
            own.insert(summary.identity.serial);
    }
    QCOMPARE(same, 1);
    QCOMPARE(own.size(), 2 * rounds);
    QVERIFY(own.contains(QStringLiteral("A-0000")) && own.contains(QStringLiteral("B-0199")));
    // Every record whole: 20 files each, none twice.
    const SearchResult all = catalogue->search(QStringLiteral("file"), 1);
    QCOMPARE(all.fileCount, 20 * (2 * rounds + 1));
}

void TestSharedCatalogue::serverAwayAndBack()
{
    auto catalogue = freshCatalogue(QStringLiteral("away"));
    QVERIFY(catalogue->isOpen());
    QVERIFY(catalogue->record(disketteOf(QStringLiteral("0001-0001"), QStringLiteral("BEFORE"), {})));
    server->stop();
    QVERIFY(!catalogue->record(disketteOf(QStringLiteral("0001-0002"), QStringLiteral("MEANWHILE"), {})));
    QVERIFY(!catalogue->lastError().isEmpty());
    QVERIFY(!catalogue->isOpen());
    QVERIFY(server->restart());
    QVERIFY2(catalogue->record(disketteOf(QStringLiteral("0001-0002"), QStringLiteral("MEANWHILE"), {})),
             qPrintable(catalogue->lastError()));
    QVERIFY(catalogue->isOpen());
    QCOMPARE(catalogue->diskettes().size(), 2);
}

void TestSharedCatalogue::recordsWaitWhileTheServerIsAway()
{
    auto shared = freshCatalogue(QStringLiteral("outbox"));
    QVERIFY(shared->isOpen());
    const QString localPath = folder->filePath(QStringLiteral("outbox.sqlite"));
    const auto diskette = [](int n) {
        return disketteOf(QStringLiteral("0B0B-%1").arg(n, 4, 10, QLatin1Char('0')), QStringLiteral("OUT%1").arg(n),
                          {file(QStringLiteral("\\"), QStringLiteral("F%1.TXT").arg(n), n, QString())});
    };
    Catalogue local(localPath);
    QVERIFY(local.isOpen());
    const auto first = local.record(diskette(1));
    QVERIFY(first);
    {
        ServerOutbox outbox(localPath, address(QStringLiteral("outbox")));
        QCOMPARE(outbox.waiting(), 1);
        const OutboxPass pass = outbox.sendWaiting();
        QCOMPARE(pass.sent, 1);
        QCOMPARE(pass.waiting, 0);
        QCOMPARE(shared->diskettes().size(), 1);

        // The server goes away while diskettes are recorded and changed: they wait in the local catalogue.
        server->stop();
        QVERIFY(local.setNote(*first, QStringLiteral("Sent later")));
        QVERIFY(local.record(diskette(2)));
        QVERIFY(local.record(diskette(3)));
        const OutboxPass away = outbox.sendWaiting();
        QCOMPARE(away.sent, 0);
        QCOMPARE(away.waiting, 3);
        QVERIFY(!away.problem.isEmpty());
    }
    // The program ended meanwhile; the next one finds them waiting and sends them, on its worker, once the
    // server is back.
    QVERIFY(server->restart());
    ServerSender sender(localPath, address(QStringLiteral("outbox")));
    QSignalSpy passed(&sender, &ServerSender::passed);
    QTRY_VERIFY_WITH_TIMEOUT(!passed.isEmpty(), 20000);
    QCOMPARE(passed.last().at(0).toInt(), 3);
    QCOMPARE(passed.last().at(1).toInt(), 0);
    QCOMPARE(shared->diskettes().size(), 3);
    QCOMPARE(shared->search(QStringLiteral("later")).fileCount, 1);
    // A diskette recorded now goes at the next pass.
    QVERIFY(local.record(diskette(4)));
    sender.wake();
    QTRY_COMPARE_WITH_TIMEOUT(passed.size(), 2, 20000);
    QCOMPARE(shared->diskettes().size(), 4);
    QCOMPARE(ServerOutbox(localPath, address(QStringLiteral("outbox"))).waiting(), 0);
}

void TestSharedCatalogue::aRecordThatCannotBeReadKeepsWaiting()
{
    auto shared = freshCatalogue(QStringLiteral("unreadable"));
    QVERIFY(shared->isOpen());
    const QString localPath = folder->filePath(QStringLiteral("unreadable.sqlite"));
    {
        Catalogue local(localPath);
        QVERIFY(local.isOpen());
        QVERIFY(local.record(disketteOf(QStringLiteral("0C0C-0001"), QStringLiteral("KEPT"),
                                        {file(QStringLiteral("\\"), QStringLiteral("KEPT.TXT"), 1, QString())})));
    }
    // The diskette's files cannot be read for a while (here: their table is out of the way), while the
    // diskette itself is still there: it must not be taken for one removed since it was queued.
    const auto renameFiles = [&localPath](const QString& from, const QString& to) {
        const QString connection = QStringLiteral("unreadable-%1").arg(from);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(localPath);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY2(q.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to)),
                     qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(connection);
    };
    renameFiles(QStringLiteral("files"), QStringLiteral("files_away"));
    ServerOutbox outbox(localPath, address(QStringLiteral("unreadable")));
    const OutboxPass failed = outbox.sendWaiting();
    QCOMPARE(failed.sent, 0);
    QCOMPARE(failed.waiting, 1);
    QVERIFY(!failed.problem.isEmpty());
    QCOMPARE(outbox.waiting(), 1);
    QCOMPARE(shared->diskettes().size(), 0);

    renameFiles(QStringLiteral("files_away"), QStringLiteral("files"));
    const OutboxPass sent = outbox.sendWaiting();
    QCOMPARE(sent.sent, 1);
    QCOMPARE(sent.waiting, 0);
    QCOMPARE(shared->search(QStringLiteral("kept")).fileCount, 1);
}

int main(int argc, char** argv)
{
    // The settings file the command line reads the server's address from, in a folder of the test's own.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    TestSharedCatalogue::folder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/TestSharedCatalogue-XXXXXX"));
    TestSharedCatalogue::server = std::make_unique<PgServer>(QStringLiteral(LABLIX_TEST_SOURCE_DIR "/pg/pgserver.sh"),
                                                             TestSharedCatalogue::folder->filePath("pg"));
    if (TestSharedCatalogue::server->missing()) {
        qInfo("SKIP: the PostgreSQL server is not installed (Debian: postgresql-15)");
        return 77;
    }
    if (!TestSharedCatalogue::server->started()) {
        qCritical("The PostgreSQL server did not start: %s", qPrintable(TestSharedCatalogue::server->problem()));
        return 1;
    }
    {
        QSettings settings(settingsFilePath(programTitle, programTitle), QSettings::NativeFormat);
        settings.setValue(QStringLiteral("Settings/CatalogueServer"),
                          TestSharedCatalogue::server->socketUri(QStringLiteral("commands")));
    }
    TestSharedCatalogue test;
    const int status = QTest::qExec(&test, argc, argv);
    TestSharedCatalogue::server.reset();
    TestSharedCatalogue::folder.reset();
    return status;
}

#include "TestSharedCatalogue.moc"
