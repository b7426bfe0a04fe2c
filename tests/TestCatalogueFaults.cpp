/*
 * Puts the catalogue file through kills, competing writers, damage and a folder without write
 * permission, then checks what Catalogue reports and what is left on the disk. Writers that must
 * be separate processes are started from a helper program, catalogue_driver; damage is done in
 * this process before Catalogue opens the file. init() gives each test its own folder. After the
 * driver has written, checkWhole() compares the records with their own counts and with the search
 * index.
 */
#include "catalogue/Catalogue.h"
#include "fakes/FileBytes.h"
#include "fakes/ReadOnlyFolder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// The catalogue file in trouble: a program killed while recording, two programs recording at once, a
// damaged file, a folder it cannot be written in.
class TestCatalogueFaults : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each of its data rows, so no test sees the file of
    // another.
    void init();
    void killedWhileRecording();
    void twoProgramsRecordAtOnce();
    void twoProgramsStartANewCatalogueAtOnce();
    void damagedFileKeptAside_data();
    void damagedFileKeptAside();
    void keptAsideNeverOverwritten();
    void readOnlyFolder();

private:
    // The helper must be built into the same folder as this test program.
    QString driver() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/catalogue_driver"); }
    QString path() const { return m_dir->filePath(QStringLiteral("catalogue.sqlite")); }
    /// The file's own check, on a connection of the test's.
    QString quickCheck() const;
    /// Every record whole: the files it counts, numbered without a gap, all from one pass.
    void checkWhole(Catalogue& catalogue);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCatalogueFaults::init()
{
    // Assigning the new folder deletes that of the test before.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY2(QFileInfo(driver()).isExecutable(), qPrintable(driver()));
}

// Gives SQLite's own verdict, "ok" for a sound file. A file that cannot be opened or queried gives
// an empty string, which fails the caller's comparison as well.
QString TestCatalogueFaults::quickCheck() const
{
    QString answer;
    {
        // The inner block ends the life of the connection and its query before removeDatabase(),
        // which needs the connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path());
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA quick_check")) && query.next())
                answer = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return answer;
}

// Relies on what the driver writes: files named F0.TXT, F1.TXT and so on, with descriptions that
// begin with the number of the pass. A check that fails here leaves only this function; the
// calling test is marked as failed but goes on.
void TestCatalogueFaults::checkWhole(Catalogue& catalogue)
{
    // Takes the number between p and q: a description that begins with "p12q" gives "12".
    static const QRegularExpression pass(QStringLiteral("^p(\\d+)q"));
    for (const DisketteSummary& summary : catalogue.diskettes()) {
        const std::optional<DisketteRecord> record = catalogue.diskette(summary.id);
        QVERIFY(record);
        QCOMPARE(record->files.size(), summary.fileCount);
        // Must come before constFirst(), which needs a list that is not empty.
        QVERIFY(!record->files.isEmpty());
        const QString first = pass.match(record->files.constFirst().description).captured(1);
        QVERIFY(!first.isEmpty());
        for (qsizetype i = 0; i < record->files.size(); ++i) {
            // A file lost or out of order would put another name at this place.
            QCOMPARE(record->files.at(i).name, QStringLiteral("F%1.TXT").arg(i));
            // Two numbers in one record would mean that parts of two writes were mixed.
            QCOMPARE(pass.match(record->files.at(i).description).captured(1), first);
        }
        // The index holds the same: every file of the record is found by its pass and label.
        const SearchResult found =
            catalogue.search(summary.identity.volumeLabel + QStringLiteral(" p%1q").arg(first), 1000);
        // Search matches the beginnings of words, so files of other diskettes may be found too;
        // only those with this record's id count.
        QCOMPARE(std::count_if(found.rows.cbegin(), found.rows.cend(),
                               [&summary](const FoundFile& file) { return file.disketteId == summary.id; }),
                 summary.fileCount);
    }
}

void TestCatalogueFaults::killedWhileRecording()
{
    // The fixed seed gives the same delays in each run.
    QRandomGenerator random(20261219);
    int recorded = 0;
    // The trials share one file, so later kills hit a catalogue that already holds the records of
    // earlier ones.
    for (int trial = 0; trial < 12; ++trial) {
        QProcess process;
        process.start(driver(), {QStringLiteral("loop"), path(), QStringLiteral("K%1-").arg(trial)});
        QVERIFY(process.waitForStarted());
        // Between 150 and 399 ms, so the kills fall at different points of the driver's work.
        QThread::msleep(150 + random.bounded(250));
        process.kill();
        QVERIFY(process.waitForFinished());
        // Shows that the driver was really killed and had not ended by itself before.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(quickCheck(), QStringLiteral("ok"));
        // Closed at the end of each round, before the next driver starts on the file.
        Catalogue catalogue(path());
        QCOMPARE(catalogue.opening().state, CatalogueOpening::State::Opened);
        checkWhole(catalogue);
        recorded = int(catalogue.diskettes().size());
    }
    // Without any record checkWhole() would have had nothing to check, and the test would pass for
    // no reason.
    QVERIFY2(recorded > 0, "the driver recorded nothing before it was killed");
}

void TestCatalogueFaults::twoProgramsRecordAtOnce()
{
    QProcess first;
    QProcess second;
    // Both write 40 diskettes to the same file. A writer that finds it locked has to wait: a
    // non-zero exit code or fewer than 80 diskettes fails the test.
    first.start(driver(), {QStringLiteral("many"), path(), QStringLiteral("AAAA"), QStringLiteral("40")});
    second.start(driver(), {QStringLiteral("many"), path(), QStringLiteral("BBBB"), QStringLiteral("40")});
    QVERIFY(first.waitForFinished(60000) && second.waitForFinished(60000));
    QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
    Catalogue catalogue(path());
    QCOMPARE(catalogue.diskettes().size(), 80);
    QCOMPARE(catalogue.search(QStringLiteral("AAAA")).disketteCount, 40);
    // The driver puts 50 files on a diskette, so 40 of them make 2000.
    QCOMPARE(catalogue.search(QStringLiteral("BBBB")).fileCount, 40 * 50);
    checkWhole(catalogue);
}

void TestCatalogueFaults::twoProgramsStartANewCatalogueAtOnce()
{
    // Both find no file and make it: the one that turns it to WAL second must wait, not give up.
    for (int round = 0; round < 40; ++round) {
        // Whether the two meet while making the file is a matter of timing, so 40 new files give
        // them 40 chances.
        const QString fresh = m_dir->filePath(QStringLiteral("new%1.sqlite").arg(round));
        QProcess first;
        QProcess second;
        first.start(driver(), {QStringLiteral("many"), fresh, QStringLiteral("AAAA"), QStringLiteral("1")});
        second.start(driver(), {QStringLiteral("many"), fresh, QStringLiteral("BBBB"), QStringLiteral("1")});
        QVERIFY(first.waitForFinished(60000) && second.waitForFinished(60000));
        QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
        // One diskette from each program: neither start may wipe out what the other recorded.
        QCOMPARE(Catalogue(fresh).diskettes().size(), 2);
    }
}

void TestCatalogueFaults::damagedFileKeptAside_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<Catalogue::Check>("check");
    // Each kind of damage must be noticed by the full check and by the one of the header alone,
    // which makes ten rows.
    for (const auto check : {Catalogue::Check::Whole, Catalogue::Check::Header}) {
        const char* const how = check == Catalogue::Check::Whole ? "" : ", header checked";
        QTest::addRow("garbage bytes%s", how) << "garbage" << check;
        QTest::addRow("a text file%s", how) << "text" << check;
        QTest::addRow("a database cut short%s", how) << "truncated" << check;
        QTest::addRow("another program's database%s", how) << "foreign" << check;
        QTest::addRow("a newer catalogue%s", how) << "newer" << check;
    }
}

void TestCatalogueFaults::damagedFileKeptAside()
{
    QFETCH(QString, damage);
    QFETCH(Catalogue::Check, check);
    if (damage == u"garbage") {
        QByteArray bytes(8192, '\0');
        // A fixed seed, so the same bytes are written each time.
        QRandomGenerator random(7);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        QVERIFY(writeBytes(path(), bytes));
    } else if (damage == u"text") {
        QVERIFY(writeBytes(path(), "a:\\FILE.TXT=not a catalogue\r\n"));
    } else {
        {
            // The inner block closes the catalogue before the file is changed behind its back.
            Catalogue catalogue(path());
            DisketteRecord record;
            record.identity.serial = QStringLiteral("1234-5678");
            // Enough files to fill many pages, so that cutting the file in half loses real
            // content.
            for (int i = 0; i < 3000; ++i)
                record.files.append({QStringLiteral("\\"), QStringLiteral("FILE%1.TXT").arg(i), i, QDateTime(),
                                     QStringLiteral("a description to fill pages %1").arg(i)});
            QVERIFY(catalogue.record(record));
        }
        QVERIFY(!QFileInfo::exists(path() + QStringLiteral("-wal"))); // the last one out folds the log in
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QSqlQuery query(db);
        // SQLite keeps both numbers in the file's header. The data stays sound in these two cases:
        // the file is refused for its application id or for a version too new.
        if (damage == u"foreign") {
            QVERIFY(query.exec(QStringLiteral("PRAGMA application_id = 0")));
        } else if (damage == u"newer") {
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = 99")));
        }
        // The query and then the handle must let go of the connection before it can be removed by
        // name.
        query = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
        if (damage == u"truncated") {
            QFile file(path());
            QVERIFY(file.resize(file.size() / 2));
        }
    }
    // Read after the last change, to prove later that the file was moved aside byte for byte.
    const QByteArray before = bytesOf(path());

    Catalogue catalogue(path(), check);
    QCOMPARE(catalogue.opening().state, CatalogueOpening::State::Restarted);
    QCOMPARE(catalogue.opening().keptAside, path() + QStringLiteral(".broken"));
    QVERIFY(!catalogue.opening().problem.isEmpty());
    QCOMPARE(bytesOf(path() + QStringLiteral(".broken")), before);
    // The new catalogue works, and the next start finds it whole.
    QVERIFY(catalogue.record(DisketteRecord{}));
    QCOMPARE(catalogue.diskettes().size(), 1);
    // Opened while the first object still holds the file: the new catalogue must not be taken for
    // damaged in its turn.
    Catalogue again(path());
    QCOMPARE(again.opening().state, CatalogueOpening::State::Opened);
}

void TestCatalogueFaults::keptAsideNeverOverwritten()
{
    // The name .broken is taken, and .broken.1 is free but for a log that belongs to something
    // else. A file placed there would be paired with that log, so the first usable name is
    // .broken.2.
    QVERIFY(writeBytes(path() + QStringLiteral(".broken"), "first"));
    QVERIFY(writeBytes(path() + QStringLiteral(".broken.1-wal"), "a log of another"));
    QVERIFY(writeBytes(path(), "second, not a database either, and long enough to be read as one"));
    // The log has to move with its file: left behind, it would lie next to the new catalogue under
    // the name of that one's log.
    QVERIFY(writeBytes(path() + QStringLiteral("-wal"), "its log"));
    Catalogue catalogue(path());
    QCOMPARE(catalogue.opening().state, CatalogueOpening::State::Restarted);
    QCOMPARE(catalogue.opening().keptAside, path() + QStringLiteral(".broken.2"));
    QCOMPARE(bytesOf(path() + QStringLiteral(".broken")), QByteArray("first"));
    QCOMPARE(bytesOf(path() + QStringLiteral(".broken.1-wal")), QByteArray("a log of another"));
    QCOMPARE(bytesOf(path() + QStringLiteral(".broken.2-wal")), QByteArray("its log"));
    QVERIFY(catalogue.record(DisketteRecord{}));
}

void TestCatalogueFaults::readOnlyFolder()
{
    const QString folder = m_dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    const ReadOnlyFolder readOnly(folder);
    // Some users, such as root, can write whatever the permissions say, and then there is nothing
    // to test.
    if (readOnly.stillWritable())
        QSKIP("the folder cannot be made read-only here");
    // The first file would lie in the locked folder itself; the second needs a subfolder that
    // cannot be made.
    for (const QString& file :
         {folder + QStringLiteral("/catalogue.sqlite"), folder + QStringLiteral("/KVT Lablix/catalogue.sqlite")}) {
        Catalogue catalogue(file);
        QCOMPARE(catalogue.opening().state, CatalogueOpening::State::Unavailable);
        QVERIFY(!catalogue.isOpen());
        QVERIFY(!catalogue.opening().problem.isEmpty());
        // Every call fails softly, and says why.
        QVERIFY(!catalogue.record(DisketteRecord{}));
        QCOMPARE(catalogue.lastError(), catalogue.opening().problem);
        QCOMPARE(catalogue.search(QStringLiteral("abc")).fileCount, 0);
        QVERIFY(catalogue.diskettes().isEmpty());
        QVERIFY(!catalogue.setNote(1, QStringLiteral("x")));
        QBuffer buffer;
        // The buffer itself can be written to, so the failed export is due to the catalogue.
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(!catalogue.exportCsv(buffer));
    }
}

QTEST_MAIN(TestCatalogueFaults)
#include "TestCatalogueFaults.moc"
