/*
 * Checks, on a database file in a temporary directory, when a diskette recorded a second time
 * replaces its old record and when it becomes a new one, and what then happens to its files, note,
 * title, image and search index. QtTest calls init() before each test function and each data row,
 * so a test starts with an empty catalogue and can compare exact totals. The helpers build the
 * input: names become file entries, and these become a record. The tests hand such records to
 * record() or recordAll() and use the returned id to compare what diskette(), summary() and
 * search() give back.
 */
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueSchema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// What recording a diskette again does to its record, and the changes the program makes to one.
class TestCatalogueRecords : public QObject {
    Q_OBJECT

private slots:
    void init();
    void seenAgain_data();
    void seenAgain();
    void wholeRecordReadBack();
    void textsKeptAsTyped();
    void largeDisketteChangedInPlaces();
    void noteTitleAndImageKept();
    void updateDescription();
    void removeAndFindImage();
    void newFileHasSchema();
    void twoObjectsShareTheFile();
    void manyAtOnce();

private:
    // Declared before the catalogue and so destroyed after it: the catalogue object is gone by the
    // time the directory with its file is deleted.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Catalogue> m_catalogue;
};

namespace {

// Turns texts of the form folder/name into file entries. The slash is a mark of this helper alone,
// as the folders themselves are written with backslashes: \GAMES/B.TXT gives the folder \GAMES and
// the name B.TXT, while Z.TXT goes into the root folder \. The description is the given word, a
// blank and the name, as in "d Z.TXT", so a search for that word counts the files still carrying
// it.
QList<CataloguedFile> files(const QStringList& names, const QString& description = QStringLiteral("d"))
{
    QList<CataloguedFile> list;
    for (const QString& name : names) {
        const QStringList parts = name.split(u'/');
        list.append({parts.size() > 1 ? parts.first() : QStringLiteral("\\"), parts.last(), 100,
                     QDateTime(QDate(1995, 6, 1), QTime(12, 0)), description + u' ' + parts.last()});
    }
    return list;
}

// The upper bound is left out: numbered(3, 15) gives FILE3.TXT to FILE14.TXT, twelve names.
// Overlapping ranges share files, and the tests use this to set how much of a diskette stayed the
// same.
QStringList numbered(int from, int to)
{
    QStringList list;
    for (int n = from; n < to; ++n)
        list.append(QStringLiteral("FILE%1.TXT").arg(n));
    return list;
}

// Records built here differ in identity by the serial alone. Label title, image and bad sector
// count stay unset, so the title shown for such a record is its volume label, VOLUME, until a test
// gives it another.
DisketteRecord diskette(const QString& serial, const QStringList& names)
{
    DisketteRecord record;
    record.identity = {serial, QStringLiteral("BOOT"), QStringLiteral("VOLUME"), QStringLiteral("vfat FAT12")};
    record.totalBytes = 1457664;
    record.freeBytes = 1000000;
    record.seen = QDateTime::currentDateTimeUtc();
    record.source = QStringLiteral("a:");
    record.files = files(names);
    return record;
}

} // namespace

void TestCatalogueRecords::init()
{
    // The catalogue of the previous test goes first, because the next line deletes the old
    // directory, and with it the database file that catalogue was using.
    m_catalogue.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_catalogue = std::make_unique<Catalogue>(m_dir->filePath(QStringLiteral("catalogue.sqlite")));
    QCOMPARE(m_catalogue->opening().state, CatalogueOpening::State::Opened);
}

// With a serial in common, the second recording replaces the first if enough of the first one's
// files are still there; new files do not count against it. Without a serial, the folders and
// names must be the same on both sides.
void TestCatalogueRecords::seenAgain_data()
{
    QTest::addColumn<QString>("firstSerial");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QString>("againSerial");
    QTest::addColumn<QStringList>("again");
    QTest::addColumn<bool>("replaced");
    const QString serial = QStringLiteral("1A2B-3C4D");
    QTest::newRow("the same files") << serial << numbered(0, 10) << serial << numbered(0, 10) << true;
    QTest::newRow("files added") << serial << numbered(0, 10) << serial << numbered(0, 25) << true;
    // FILE3 to FILE9 are still there, seven of the first ten, so this is the same diskette with
    // some changes.
    QTest::newRow("a few files gone, others new") << serial << numbered(0, 10) << serial << numbered(3, 15) << true;
    // Only FILE6 to FILE9 are left, four of the first ten, so the first record must survive beside
    // the new one.
    QTest::newRow("most files gone: a copy") << serial << numbered(0, 10) << serial << numbered(6, 12) << false;
    QTest::newRow("other files: a copy") << serial << numbered(0, 10) << serial << numbered(10, 20) << false;
    // An empty first record has no files that could be missing, so the serial alone decides.
    QTest::newRow("blank before") << serial << QStringList{} << serial << numbered(0, 3) << true;
    QTest::newRow("another serial") << serial << numbered(0, 10) << "9999-0000" << numbered(0, 10) << false;
    QTest::newRow("no serial, the same files") << QString() << numbered(0, 10) << QString() << numbered(0, 10) << true;
    // One additional file is enough for a second record here, while fifteen more are accepted in
    // the row with a serial.
    QTest::newRow("no serial, a file more") << QString() << numbered(0, 10) << QString() << numbered(0, 11) << false;
    QTest::newRow("no serial, a file in another folder")
        << QString() << QStringList{"\\A/X.TXT"} << QString() << QStringList{"\\B/X.TXT"} << false;
    QTest::newRow("a serial now, none before") << QString() << numbered(0, 10) << serial << numbered(0, 10) << false;
}

void TestCatalogueRecords::seenAgain()
{
    QFETCH(QString, firstSerial);
    QFETCH(QStringList, first);
    QFETCH(QString, againSerial);
    QFETCH(QStringList, again);
    QFETCH(bool, replaced);
    const auto firstId = m_catalogue->record(diskette(firstSerial, first));
    QVERIFY2(firstId, qPrintable(m_catalogue->lastError()));
    DisketteRecord second = diskette(againSerial, again);
    // The descriptions differ from the first recording in all rows, so the rows that expect a
    // replacement also show that descriptions play no part in recognising a diskette.
    second.files = files(again, QStringLiteral("changed"));
    const auto secondId = m_catalogue->record(second);
    QVERIFY2(secondId, qPrintable(m_catalogue->lastError()));
    QCOMPARE(*secondId == *firstId, replaced);
    QCOMPARE(m_catalogue->diskettes().size(), replaced ? 1 : 2);
    QCOMPARE(m_catalogue->diskette(*secondId)->files, second.files);
    // A copy must leave the older record as it was, descriptions included.
    if (!replaced)
        QCOMPARE(m_catalogue->diskette(*firstId)->files, files(first));
    // The index follows: the new descriptions are found, the old ones of a replaced record are not.
    QCOMPARE(m_catalogue->search(QStringLiteral("changed")).fileCount, again.size());
    // A single letter is matched at the start of words only. "changed FILE0.TXT" has its d at the
    // end of a word, so this counts nothing but the descriptions of the first recording.
    QCOMPARE(m_catalogue->search(QStringLiteral("d")).fileCount, replaced ? 0 : first.size());
}

void TestCatalogueRecords::wholeRecordReadBack()
{
    // The names are deliberately out of alphabetical order, so that a list returned sorted would
    // fail the comparison of the files below.
    DisketteRecord record = diskette(QStringLiteral("1A2B-3C4D"), {"\\GAMES/B.TXT", "\\GAMES/A.TXT", "Z.TXT"});
    // Fields without a value have to come back without one: no free space, a file with no date and
    // a file with no description.
    record.freeBytes.reset();
    record.labelTitle = QStringLiteral("Spiele für Ärger");
    record.imagePath = QStringLiteral("/home/me/disk.img");
    record.imageSha256 = QStringLiteral("ABCDEF");
    // Zero bad sectors is a result and differs from an unset count, so it must not be read back as
    // empty.
    record.badSectors = 0;
    record.files[1].modified = QDateTime();
    record.files[2].description.clear();
    const auto id = m_catalogue->record(record);
    QVERIFY(id);
    std::optional<DisketteRecord> back = m_catalogue->diskette(*id);
    QVERIFY(back);
    QCOMPARE(back->identity, record.identity);
    QCOMPARE(back->totalBytes, record.totalBytes);
    QCOMPARE(back->freeBytes, std::optional<qint64>());
    QCOMPARE(back->seen, record.seen);
    QCOMPARE(back->source, record.source);
    QCOMPARE(back->labelTitle, record.labelTitle);
    QCOMPARE(back->files, record.files); // in the record's order
    QCOMPARE(back->imagePath, record.imagePath);
    // The hash was given in upper case and is kept in lower case, which lets findImage() match it
    // in either.
    QCOMPARE(back->imageSha256, QStringLiteral("abcdef"));
    QCOMPARE(back->badSectors, std::optional<int>(0));
    const std::optional<DisketteSummary> summary = m_catalogue->summary(*id);
    QVERIFY(summary);
    QCOMPARE(summary->title, record.labelTitle);
    QCOMPARE(summary->fileCount, 3);
    QCOMPARE(summary->seen, record.seen);
    // The catalogue holds a single record, so the next id is unused, and both lookups answer with
    // an empty optional.
    QVERIFY(!m_catalogue->diskette(*id + 1));
    QVERIFY(!m_catalogue->summary(*id + 1));
}

void TestCatalogueRecords::textsKeptAsTyped()
{
    // Quotes, backslashes, control characters and characters beyond the basic plane, as names and
    // descriptions may hold them: read back and found as they were written.
    DisketteRecord record = diskette(QStringLiteral("1A2B-3C4D"), {});
    record.files = {
        {QStringLiteral("\\SAY \"HI\""), QStringLiteral("A\\B.TXT"), 1, QDateTime(QDate(1995, 6, 1), QTime(12, 0)),
         QStringLiteral("Tab\there, \"quoted\", back\\slash")},
        {QStringLiteral("\\"), QStringLiteral("Ärger 😀.txt"), 2, QDateTime(), QStringLiteral("line\u0001end \\u0041")},
    };
    const auto id = m_catalogue->record(record);
    QVERIFY2(id, qPrintable(m_catalogue->lastError()));
    QCOMPARE(m_catalogue->diskette(*id)->files, record.files);
    QCOMPARE(m_catalogue->search(QStringLiteral("\"quoted\"")).fileCount, 1);
    QCOMPARE(m_catalogue->search(QStringLiteral("ärger")).fileCount, 1);
    QCOMPARE(m_catalogue->search(QStringLiteral("\\u0041")).fileCount, 1);

    // Seen again with the texts changed: the changes are written as they are.
    record.files[0].description = QStringLiteral("now \"other\" \\ text");
    record.files[1].size = 3;
    // Same serial and same file names, so the id stays, and only the description of one file and
    // the size of the other have to be rewritten.
    QCOMPARE(m_catalogue->record(record), id);
    QCOMPARE(m_catalogue->diskette(*id)->files, record.files);
    QCOMPARE(m_catalogue->search(QStringLiteral("\"other\"")).fileCount, 1);
    // The old description must leave the index as well, or the file would still be found by a word
    // it no longer has.
    QCOMPARE(m_catalogue->search(QStringLiteral("quoted")).fileCount, 0);
}

void TestCatalogueRecords::largeDisketteChangedInPlaces()
{
    // A diskette of many files seen again with some of each change: descriptions, sizes, dates, files gone
    // and files new. Its record is what was seen last, and the index follows it.
    DisketteRecord record = diskette(QStringLiteral("1A2B-3C4D"), numbered(0, 3000));
    const auto id = m_catalogue->record(record);
    QVERIFY2(id, qPrintable(m_catalogue->lastError()));
    QCOMPARE(m_catalogue->diskette(*id)->files, record.files);

    DisketteRecord again = record;
    // FILE0 to FILE499 are gone and FILE3000 to FILE3499 are new. The 2500 files in common out of
    // 3000 keep it the same diskette, and the total stays at 3000.
    again.files = files(numbered(500, 3500));
    int described = 0;
    for (qsizetype i = 0; i < again.files.size(); ++i) {
        CataloguedFile& file = again.files[i];
        // The steps of 3, 5 and 7 overlap, so files occur with one change, with two, and with all
        // three, as at index 0 and 105. Every third of 3000 files gets a new description, which
        // makes described 1000 and leaves 2000 with the old "d".
        if (i % 3 == 0) {
            file.description = QStringLiteral("changed ") + file.name;
            ++described;
        }
        if (i % 5 == 0)
            file.size = 200;
        if (i % 7 == 0)
            file.modified = file.modified.addDays(1);
    }
    QCOMPARE(m_catalogue->record(again), id);
    QCOMPARE(m_catalogue->diskette(*id)->files, again.files);
    QCOMPARE(m_catalogue->summary(*id)->fileCount, 3000);
    QCOMPARE(m_catalogue->search(QStringLiteral("changed")).fileCount, described);
    // FILE3499.TXT does not contain "file499.txt", so a hit here could only be the file that is
    // gone.
    QCOMPARE(m_catalogue->search(QStringLiteral("file499.txt")).fileCount, 0);
    // The name stands in both the name and the description of this file, yet the file counts once.
    QCOMPARE(m_catalogue->search(QStringLiteral("file3499.txt")).fileCount, 1);
    QCOMPARE(m_catalogue->search(QStringLiteral("d")).fileCount, 3000 - described);
}

void TestCatalogueRecords::noteTitleAndImageKept()
{
    const DisketteRecord record = diskette(QStringLiteral("1A2B-3C4D"), numbered(0, 5));
    const auto id = m_catalogue->record(record);
    QVERIFY(id);
    QCOMPARE(m_catalogue->summary(*id)->title, QStringLiteral("VOLUME"));
    QVERIFY(m_catalogue->setNote(*id, QStringLiteral("box 3")));
    QVERIFY(m_catalogue->setLabelTitle(*id, QStringLiteral("Letters")));
    // The last argument is the number of bad sectors in the image, which is kept together with the
    // path and the hash.
    QVERIFY(m_catalogue->setImage(*id, QStringLiteral("/images/letters.img"), QStringLiteral("00ff"), 2));
    QCOMPARE(m_catalogue->summary(*id)->title, QStringLiteral("Letters"));

    // Seen again, with none of them: all kept.
    QCOMPARE(m_catalogue->record(record), id);
    DisketteSummary summary = *m_catalogue->summary(*id);
    QCOMPARE(summary.note, QStringLiteral("box 3"));
    QCOMPARE(summary.title, QStringLiteral("Letters"));
    QCOMPARE(summary.imagePath, QStringLiteral("/images/letters.img"));
    QCOMPARE(summary.imageSha256, QStringLiteral("00ff"));
    QCOMPARE(summary.badSectors, std::optional<int>(2));
    // "letters" comes from the title and "box" from the note. Both belong to the diskette, so all
    // five of its files match.
    QCOMPARE(m_catalogue->search(QStringLiteral("letters box")).fileCount, 5);

    // Seen again with a title and an image of its own: those win, the note stays.
    DisketteRecord again = record;
    again.labelTitle = QStringLiteral("Old letters");
    again.imagePath = QStringLiteral("/images/new.img");
    again.imageSha256 = QStringLiteral("11");
    QCOMPARE(m_catalogue->record(again), id);
    summary = *m_catalogue->summary(*id);
    QCOMPARE(summary.note, QStringLiteral("box 3"));
    QCOMPARE(summary.title, QStringLiteral("Old letters"));
    QCOMPARE(summary.imagePath, QStringLiteral("/images/new.img"));
    // The bad sector count goes with the image. The new image came without one, so the 2 of the
    // old image must not be carried over to it.
    QCOMPARE(summary.badSectors, std::optional<int>());

    // A title taken back gives the volume label's place again.
    QVERIFY(m_catalogue->setLabelTitle(*id, QString()));
    QCOMPARE(m_catalogue->summary(*id)->title, QStringLiteral("VOLUME"));
    // An id that does not exist makes the change fail and leaves a message in lastError().
    QVERIFY(!m_catalogue->setNote(*id + 1, QStringLiteral("x")));
    QVERIFY(!m_catalogue->lastError().isEmpty());
}

void TestCatalogueRecords::updateDescription()
{
    const auto id = m_catalogue->record(diskette(QStringLiteral("1A2B-3C4D"), {"\\TEXTS/A.TXT", "B.TXT"}));
    QVERIFY(id);
    QVERIFY(m_catalogue->updateDescription(*id, QStringLiteral("\\TEXTS"), QStringLiteral("A.TXT"),
                                           QStringLiteral("Zebra crossing")));
    QCOMPARE(m_catalogue->diskette(*id)->files.at(0).description, QStringLiteral("Zebra crossing"));
    QCOMPARE(m_catalogue->search(QStringLiteral("zebra")).fileCount, 1);
    // Both words must match the same file. A.TXT has lost its "d", and B.TXT still has one but not
    // the name, so nothing is found.
    QCOMPARE(m_catalogue->search(QStringLiteral("d A.TXT")).fileCount, 0);
    QVERIFY(m_catalogue->updateDescription(*id, QStringLiteral("\\"), QStringLiteral("B.TXT"), QString()));
    QCOMPARE(m_catalogue->diskette(*id)->files.at(1).description, QString());
    // The same text again changes nothing and is no failure.
    QVERIFY(m_catalogue->updateDescription(*id, QStringLiteral("\\TEXTS"), QStringLiteral("A.TXT"),
                                           QStringLiteral("Zebra crossing")));
    // A file is addressed by folder and name together. A.TXT is in \TEXTS, not in the root, so
    // there is nothing to update and the call fails.
    QVERIFY(!m_catalogue->updateDescription(*id, QStringLiteral("\\"), QStringLiteral("A.TXT"), QStringLiteral("x")));
    QVERIFY(!m_catalogue->lastError().isEmpty());
}

void TestCatalogueRecords::removeAndFindImage()
{
    DisketteRecord imaged = diskette(QStringLiteral("1A2B-3C4D"), numbered(0, 3));
    imaged.imagePath = QStringLiteral("/images/a.img");
    imaged.imageSha256 = QStringLiteral("AA11");
    const auto first = m_catalogue->record(imaged);
    const auto second = m_catalogue->record(diskette(QStringLiteral("5555-6666"), numbered(0, 3)));
    QVERIFY(first && second);
    QCOMPARE(m_catalogue->findImage(QStringLiteral("aa11")), first);
    QCOMPARE(m_catalogue->findImage(QStringLiteral("AA11")), first);
    QCOMPARE(m_catalogue->findImage(QStringLiteral("bb22")), std::nullopt);
    // The second diskette has no image hash. An empty hash must not be taken as a match for it.
    QCOMPARE(m_catalogue->findImage(QString()), std::nullopt);
    QCOMPARE(m_catalogue->search(QStringLiteral("file1")).fileCount, 2);
    QVERIFY(m_catalogue->remove(*first));
    QCOMPARE(m_catalogue->search(QStringLiteral("file1")).fileCount, 1);
    QCOMPARE(m_catalogue->findImage(QStringLiteral("aa11")), std::nullopt);
    QCOMPARE(m_catalogue->diskettes().size(), 1);
    // Removing a record that is already gone is reported as a failure, unlike writing the same
    // description twice.
    QVERIFY(!m_catalogue->remove(*first));
}

// Looks at the file through a connection of its own, past the Catalogue class. The schema version
// is kept in the database's user_version, and WAL mode is stored in the file, so both can be read
// from outside.
void TestCatalogueRecords::newFileHasSchema()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
    db.setDatabaseName(m_dir->filePath(QStringLiteral("catalogue.sqlite")));
    QVERIFY(db.open());
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
    QCOMPARE(query.value(0).toInt(), catalogueSchemaVersion());
    QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
    // Qt wants no query or database object left on a connection when it is removed by name, so
    // both are replaced by empty ones before removeDatabase().
    query = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
}

void TestCatalogueRecords::twoObjectsShareTheFile()
{
    // As the drives' workers and the window's reader do, each with its own connection.
    Catalogue other(m_dir->filePath(QStringLiteral("catalogue.sqlite")));
    QCOMPARE(other.opening().state, CatalogueOpening::State::Opened);
    const auto id = other.record(diskette(QStringLiteral("1A2B-3C4D"), numbered(0, 3)));
    QVERIFY(id);
    // The object opened first sees what the other one wrote without being opened again, and the
    // note then goes the opposite way.
    QCOMPARE(m_catalogue->search(QStringLiteral("file2")).fileCount, 1);
    QVERIFY(m_catalogue->setNote(*id, QStringLiteral("seen by both")));
    QCOMPARE(other.summary(*id)->note, QStringLiteral("seen by both"));
}

void TestCatalogueRecords::manyAtOnce()
{
    // Within one transaction a diskette seen twice is still one record, as when recorded one by one.
    DisketteRecord changed = diskette(QStringLiteral("1A2B-3C4D"), numbered(0, 12));
    changed.files = files(numbered(0, 12), QStringLiteral("changed"));
    const auto ids = m_catalogue->recordAll({diskette(QStringLiteral("1A2B-3C4D"), numbered(0, 10)),
                                             diskette(QStringLiteral("5555-6666"), numbered(0, 5)), changed});
    QVERIFY2(ids, qPrintable(m_catalogue->lastError()));
    QCOMPARE(ids->size(), 3);
    // One id is returned for each record given, in the same order. The third record has the serial
    // and all ten files of the first, plus two more, so it replaces it and repeats its id.
    QCOMPARE(ids->at(2), ids->at(0));
    QVERIFY(ids->at(1) != ids->at(0));
    QCOMPARE(m_catalogue->diskette(ids->at(0))->files, changed.files);
    QCOMPARE(m_catalogue->search(QStringLiteral("changed")).fileCount, 12);
    // Nothing to record is a success with an empty list, not the empty optional that stands for a
    // failure.
    QCOMPARE(m_catalogue->recordAll({}), std::optional<QList<qint64>>(QList<qint64>{}));
}

QTEST_MAIN(TestCatalogueRecords)
#include "TestCatalogueRecords.moc"
