/*
 * Builds a fresh SQLite catalogue of 40 generated diskettes for each case, keeps the same records
 * in memory, and checks searches of the catalogue against a brute-force pass over that copy. Qt
 * Test calls init before and cleanup after each data row, so a case starts from the same recorded
 * state. compareWithScan reads both m_recorded and m_catalogue, so a test that changes one must
 * change the other before calling it. Further checks read the database through a connection of
 * their own and compare the stored word list with the terms of the full-text indexes.
 */
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Searches of a generated catalogue whose words share their syllables, against a plain scan of the same
// records: the words a search goes through (the catalogue's list of its words) must find exactly what the
// scan finds, in a catalogue recorded with them, one migrated to them, and after changes.
class TestCatalogueWords : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void findsWhatAScanFinds_data();
    void findsWhatAScanFinds();
    void migratedCatalogueFindsWhatAScanFinds_data();
    void migratedCatalogueFindsWhatAScanFinds();
    void holdsTheIndexWords();
    void changesAreFound();

private:
    // A record as it was handed to the catalogue, with the id that came back. The note is kept
    // beside it because it is set through setNote and not passed in with the record.
    struct Recorded {
        qint64 id = 0;
        DisketteRecord record;
        QString note;
    };
    void recordAll();
    void compareWithScan(const QString& query);
    void queries();
    // The rows of the last statement, on a connection of the test's own.
    QStringList wordsRead(const QStringList& statements);
    QStringList indexWords();
    QStringList catalogueWords();

    // Declared before m_catalogue and so destroyed after it. The databases of earlier cases stay
    // in the directory until then.
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Catalogue> m_catalogue;
    // The scan's copy of the catalogue, in the order of recording. It does not follow the
    // catalogue by itself: a test repeats each change here.
    QList<Recorded> m_recorded;
};

namespace {

// Words that hold one another and share their syllables, beyond ASCII too.
const QStringList vocabulary{QStringLiteral("karuber"), QStringLiteral("ruberlo"),       QStringLiteral("berlin"),
                             QStringLiteral("linmar"),  QStringLiteral("märchen"),       QStringLiteral("ärger"),
                             QStringLiteral("Straße"),  QStringLiteral("strasse"),       QStringLiteral("öltank"),
                             QStringLiteral("Übermut"), QStringLiteral("genbermi"),      QStringLiteral("bermi"),
                             QStringLiteral("kalo"),    QStringLiteral("lokam"),         QStringLiteral("naïve"),
                             QStringLiteral("λόγος"),   QStringLiteral("re-mix"),        QStringLiteral("v1.2"),
                             QStringLiteral("c++"),     QStringLiteral("x\U0001D538yz"), QStringLiteral("tusdorlin"),
                             QStringLiteral("linber"),  QStringLiteral("KARUBERLO"),     QStringLiteral("dor_mar")};
// Upper case in the recorded names, so the lower-case query "kalo0.exe" has to match "kalo0.EXE".
const QStringList extensions{QStringLiteral("EXE"), QStringLiteral("TXT"), QStringLiteral("DOC"), QStringLiteral("C")};

// The scan's test of one word on one text: anywhere for three characters or more, at a word's start for
// fewer, anywhere as it stands for characters of no word.
bool holds(const QString& text, const SearchWord& word)
{
    // Each kind returns from its own case. There is no default, so a compiler that warns of
    // unhandled enumerators points here when a kind is added.
    switch (word.kind) {
    case SearchWord::Kind::Substring:
        return text.contains(word.text, Qt::CaseInsensitive);
    case SearchWord::Kind::Symbols:
        return text.contains(word.text);
    case SearchWord::Kind::WordPrefix: {
        // Goes by code points, so that a character beyond the first plane, two UTF-16 units long,
        // is judged whole by isWordCharacter.
        const QList<uint> characters = text.toUcs4();
        QString current;
        const auto starts = [&]() { return current.startsWith(word.text, Qt::CaseInsensitive); };
        for (const uint c : characters) {
            // Gathers a run of word characters until some other character ends it. For the prefix
            // "ö" on "karuber öltank", the blank ends "karuber", which does not start with "ö",
            // and a new run begins.
            if (isWordCharacter(char32_t(c))) {
                current += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
                continue;
            }
            if (!current.isEmpty() && starts())
                return true;
            current.clear();
        }
        // The last run has no character behind it to end it, so it is tested after the loop:
        // "öltank" in the example above matches here.
        return !current.isEmpty() && starts();
    }
    }
    return false;
}

QString titleOf(const DisketteRecord& record)
{
    // The title a search sorts by: the label title if there is one, else the volume label, else
    // the boot label. The fallback has to agree with the catalogue's, or the expected order is
    // wrong though the right files are found.
    if (!record.labelTitle.isEmpty())
        return record.labelTitle;
    return record.identity.volumeLabel.isEmpty() ? record.identity.bootLabel : record.identity.volumeLabel;
}

// The catalogue's order of titles: letter case ignored in ASCII alone, the rest by its UTF-8 bytes.
QByteArray titleKey(const QString& title)
{
    QByteArray key = title.toUtf8();
    // Changes A to Z in place and leaves the bytes of longer UTF-8 sequences alone: "KARUBER" and
    // "karuber" get the same key, while "Ü" (C3 9C) still sorts before "ü" (C3 BC).
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

QString pick(QRandomGenerator& random)
{
    // bounded excludes its upper limit, so the index runs from 0 to size - 1.
    return vocabulary.at(random.bounded(int(vocabulary.size())));
}

QString words(QRandomGenerator& random, int count)
{
    // The same word may be drawn twice, and a count of 0 gives an empty text.
    QStringList picked;
    for (int i = 0; i < count; ++i)
        picked.append(pick(random));
    return picked.join(u' ');
}

} // namespace

void TestCatalogueWords::init()
{
    QVERIFY(m_dir.isValid());
    static int made = 0; // a new catalogue for each case
    m_path = m_dir.filePath(QStringLiteral("catalogue-%1.sqlite").arg(++made));
    // Opening a path that does not exist yet must create the catalogue and report it as opened.
    m_catalogue = std::make_unique<Catalogue>(m_path);
    QCOMPARE(m_catalogue->opening().state, CatalogueOpening::State::Opened);
    recordAll();
}

void TestCatalogueWords::cleanup()
{
    // The records go together with the catalogue: recordAll appends, so any left over would be
    // expected of the next catalogue too.
    m_catalogue.reset();
    m_recorded.clear();
}

void TestCatalogueWords::recordAll()
{
    // The fixed seed draws the same words for each case and each run, so a failing query can be
    // repeated. Another draw inserted below changes the records that come after it.
    QRandomGenerator random(4711);
    for (int n = 0; n < 40; ++n) {
        Recorded recorded;
        DisketteRecord& record = recorded.record;
        // A third of the diskettes get a word as a label. Those with neither that nor a label
        // title are all titled "NO NAME", so their order in a result rests on their ids.
        record.identity = {QStringLiteral("%1-0000").arg(n + 1000), QStringLiteral("NO NAME"),
                           n % 3 == 0 ? pick(random).left(11).toUpper() : QString(), QStringLiteral("vfat FAT12")};
        if (n % 4 == 0)
            record.labelTitle = words(random, 2);
        record.seen = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(n);
        record.source = QStringLiteral("a:");
        // Even diskettes keep their files in the root, odd ones in a folder. toUpper writes "ß" as
        // "SS", so "Straße" gives the folder "\STRASSE", which a search for "straße" does not
        // match.
        const QString folder = n % 2 == 0 ? QStringLiteral("\\") : u'\\' + pick(random).left(8).toUpper();
        // The index within the name keeps the eight names of a diskette apart even when the same
        // word is drawn again. It also sets the length of the description, from one to four words.
        for (int i = 0; i < 8; ++i)
            record.files.append({folder,
                                 QStringLiteral("%1%2.%3")
                                     .arg(pick(random).left(6))
                                     .arg(i)
                                     .arg(extensions.at(random.bounded(int(extensions.size())))),
                                 i * 100, QDateTime(QDate(1995, 1, 1), QTime(0, 0)), words(random, 1 + i % 4)});
        const auto id = m_catalogue->record(record);
        QVERIFY2(id, qPrintable(m_catalogue->lastError()));
        // The catalogue gives the id, and the scan needs it both to name its rows and to order
        // diskettes of equal title.
        recorded.id = *id;
        if (n % 5 == 0) {
            // One word that is in no file and in no other field: found through the note alone.
            recorded.note = n == 10 ? QStringLiteral("Schrank oben") : words(random, 2);
            QVERIFY(m_catalogue->setNote(*id, recorded.note));
        }
        m_recorded.append(recorded);
    }
}

void TestCatalogueWords::compareWithScan(const QString& query)
{
    // The expected rows follow searchWords in how a query is split, and holds in how a word is
    // matched.
    const QList<SearchWord> searched = searchWords(query);
    // One expected match, with the keys it is sorted by. The position is the file's index in its
    // record, which is the order a search must keep within a diskette.
    struct Row {
        QByteArray title;
        qint64 disketteId;
        qsizetype position;
        QString name;
    };
    QList<Row> expected;
    QSet<qint64> diskettes;
    for (const Recorded& recorded : std::as_const(m_recorded)) {
        const DisketteRecord& record = recorded.record;
        // A diskette's own texts count for each of its files. "schrank" stands in one note alone,
        // so all eight files of that diskette are expected.
        const QStringList disketteFields{record.labelTitle, record.identity.bootLabel, record.identity.volumeLabel,
                                         recorded.note};
        for (qsizetype position = 0; position < record.files.size(); ++position) {
            const CataloguedFile& file = record.files.at(position);
            const QStringList fields = disketteFields + QStringList{file.name, file.folder, file.description};
            // Each word needs some field, but not the same one: for "karuber ärger" the first may
            // stand in the label title and the second in the description. The check for an empty
            // list is needed because all_of is true of no words, which would expect every file.
            const bool all = !searched.isEmpty() && std::all_of(searched.cbegin(), searched.cend(), [&](const auto& w) {
                return std::any_of(fields.cbegin(), fields.cend(), [&](const QString& f) { return holds(f, w); });
            });
            if (all) {
                expected.append({titleKey(titleOf(record)), recorded.id, position, file.name});
                diskettes.insert(recorded.id);
            }
        }
    }
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
        // No two rows share both id and position, so this order leaves no ties and std::sort gives
        // one result.
        return std::tie(a.title, a.disketteId, a.position) < std::tie(b.title, b.disketteId, b.position);
    });
    QStringList expectedRows;
    // The id is part of the row, since different diskettes can hold files of the same name.
    for (const Row& row : std::as_const(expected))
        expectedRows.append(QStringLiteral("%1 %2").arg(row.disketteId).arg(row.name));

    // The limit lies far above the 320 files recorded by recordAll, so no row is cut off and the
    // counts can be compared with the full scan.
    const SearchResult result = m_catalogue->search(query, 100000);
    // Checked first, so that a search that failed is not taken for one that found nothing.
    QVERIFY2(m_catalogue->lastError().isEmpty(), qPrintable(m_catalogue->lastError()));
    QStringList gotRows;
    for (const FoundFile& found : result.rows)
        gotRows.append(QStringLiteral("%1 %2").arg(found.disketteId).arg(found.file.name));
    QCOMPARE(gotRows, expectedRows);
    QCOMPARE(result.fileCount, qint64(expected.size()));
    QCOMPARE(result.disketteCount, qint64(diskettes.size()));
    // The first few rows only, either way round: by diskette, a diskette's files in their order.
    const auto firstRows = [this, &query](Qt::SortOrder order) {
        QStringList rows;
        // The loop binds to the member rows of the returned result, which keeps the whole
        // temporary alive until the loop ends.
        for (const FoundFile& found : m_catalogue->search(query, 5, FoundColumn::Diskette, order).rows)
            rows.append(QStringLiteral("%1 %2").arg(found.disketteId).arg(found.file.name));
        return rows;
    };
    QCOMPARE(firstRows(Qt::AscendingOrder), expectedRows.mid(0, 5));
    // Title and id are turned round but the position is not compared, so the stable sort keeps a
    // diskette's files ascending. Rows A0 A1 B0 B1 become B0 B1 A0 A1, not B1 B0 A1 A0.
    // expectedRows was built earlier and stays ascending for the comparison with searchAll.
    std::stable_sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
        return std::tie(b.title, b.disketteId) < std::tie(a.title, a.disketteId);
    });
    QStringList descendingRows;
    for (const Row& row : std::as_const(expected).mid(0, 5))
        descendingRows.append(QStringLiteral("%1 %2").arg(row.disketteId).arg(row.name));
    QCOMPARE(firstRows(Qt::DescendingOrder), descendingRows);
    // Every match, as the command line reads them: the same rows in the same order.
    QStringList allRows;
    QVERIFY(m_catalogue->searchAll(query, [&allRows](const FoundFile& found) {
        allRows.append(QStringLiteral("%1 %2").arg(found.disketteId).arg(found.file.name));
        return true;
    }));
    QCOMPARE(allRows, expectedRows);
}

void TestCatalogueWords::queries()
{
    // Both data functions take their rows from here, so a new catalogue and a migrated one answer
    // the same queries.
    QTest::addColumn<QString>("query");
    QTest::newRow("a whole word") << "karuber";
    QTest::newRow("a word inside longer words") << "uber";
    QTest::newRow("a word inside one longer word") << "ermi";
    // Has to find "bermi" itself and also "genbermi", which ends in it.
    QTest::newRow("a word that is a word and inside another") << "bermi";
    QTest::newRow("upper case") << "LINMAR";
    QTest::newRow("beyond ASCII") << "ärger";
    QTest::newRow("beyond ASCII, upper case") << "ÄRGER";
    QTest::newRow("beyond ASCII, inside a word") << "rchen";
    QTest::newRow("sharp s") << "straße";
    // Ignoring case does not make "ß" equal to "ss": this matches "strasse" and the upper-case
    // "STRASSE", but not "Straße" as it stands in a description.
    QTest::newRow("sharp s is not ss") << "STRASSE";
    QTest::newRow("Greek, upper case") << "ΛΌΓΟ";
    QTest::newRow("beyond the first plane") << "x\U0001D538yz";
    // Three characters but four UTF-16 units, at the edge between a word found anywhere and one
    // found at a word's start.
    QTest::newRow("beyond the first plane, inside") << "\U0001D538yz";
    QTest::newRow("a word with a hyphen") << "re-mix";
    QTest::newRow("a word with a dot") << "v1.2";
    QTest::newRow("a word with an underscore") << "dor_mar";
    QTest::newRow("part of a word with an underscore") << "or_m";
    QTest::newRow("symbols of three") << "c++";
    // No recorded text holds a comma, so the result depends on what searchWords makes of it.
    QTest::newRow("a word and its punctuation") << "mix,";
    // The backslash occurs in the folder field alone, so the word "berlin" in a description is not
    // enough.
    QTest::newRow("a folder") << "\\berlin";
    QTest::newRow("a file name with its extension") << "kalo0.exe";
    QTest::newRow("a digit in a name") << "lokam3";
    QTest::newRow("a word in a note alone") << "schrank";
    QTest::newRow("two words") << "karuber ärger";
    QTest::newRow("a word and a prefix") << "berlin ö";
    QTest::newRow("a word and three letters") << "tusdorlin mar";
    QTest::newRow("three letters") << "ber";
    QTest::newRow("a word in no record") << "quokka";
    QTest::newRow("a word and one in no record") << "karuber quokka";
    // Must find "KARUBERLO" but not a text that merely holds "karuber" and "ruberlo", though these
    // share all its syllables.
    QTest::newRow("a word made of two") << "karuberlo";
    // A word of two letters counts at a word's start, so "lo" fits "lokam" but not the end of
    // "ruberlo".
    QTest::newRow("across two words") << "uber lo";
    QTest::newRow("across a blank") << "karuber ruberlo";
}

void TestCatalogueWords::findsWhatAScanFinds_data()
{
    queries();
}

void TestCatalogueWords::findsWhatAScanFinds()
{
    QFETCH(QString, query);
    compareWithScan(query);
}

QStringList TestCatalogueWords::wordsRead(const QStringList& statements)
{
    // The connection has a fixed name, so it must be gone again before the next call adds it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
    db.setDatabaseName(m_path);
    QStringList list;
    if (db.open()) {
        // One query object runs the statements in turn, and each exec replaces the result before
        // it, so the rows read below are those of the last. It ends with this block, before the
        // connection is closed.
        QSqlQuery query(db);
        for (const QString& statement : statements)
            query.exec(statement);
        while (query.next())
            list.append(query.value(0).toString());
    }
    db.close();
    // Drops the last handle to the connection. removeDatabase warns that the connection is still
    // in use while one exists.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return list;
}

QStringList TestCatalogueWords::indexWords()
{
    // The vocabulary tables are made in temp, which belongs to this connection and vanishes with
    // it, so the catalogue file is not changed. The form with three arguments names the schema of
    // the index, main, as that is not the schema of the table itself. The 'row' type gives one row
    // for each term, and UNION merges terms that both indexes hold.
    return wordsRead({QStringLiteral("CREATE VIRTUAL TABLE temp.fw USING fts5vocab (main, file_word, 'row')"),
                      QStringLiteral("CREATE VIRTUAL TABLE temp.dw USING fts5vocab (main, diskette_word, 'row')"),
                      QStringLiteral("SELECT term FROM temp.fw UNION SELECT term FROM temp.dw ORDER BY 1")});
}

QStringList TestCatalogueWords::catalogueWords()
{
    return wordsRead({QStringLiteral("SELECT term FROM catalogue_terms ORDER BY 1")});
}

void TestCatalogueWords::migratedCatalogueFindsWhatAScanFinds_data()
{
    queries();
}

void TestCatalogueWords::migratedCatalogueFindsWhatAScanFinds()
{
    QFETCH(QString, query);
    // The catalogue as the schema before its list of words left it.
    m_catalogue.reset();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("downgrade"));
        db.setDatabaseName(m_path);
        QVERIFY(db.open());
        QSqlQuery sql(db);
        QVERIFY(sql.exec(QStringLiteral("DROP TABLE term_tri")));
        QVERIFY(sql.exec(QStringLiteral("DROP TABLE catalogue_terms")));
        QVERIFY(sql.exec(QStringLiteral("PRAGMA user_version = 2")));
        // Ends the statement before the connection closes. The block then destroys both sql and
        // db, so removeDatabase below finds no user of the connection.
        sql.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("downgrade"));
    // The steps above undo exactly one version. A newer schema stops the test here, where the
    // downgrade has to be extended to match it.
    QCOMPARE(catalogueSchemaVersion(), 3);
    // Opening the file at version 2 is what runs the migration. The records are still those of
    // init, so m_recorded remains valid for the comparison.
    m_catalogue = std::make_unique<Catalogue>(m_path);
    QCOMPARE(m_catalogue->opening().state, CatalogueOpening::State::Opened);
    QCOMPARE(catalogueWords(), indexWords());
    compareWithScan(query);
}

void TestCatalogueWords::holdsTheIndexWords()
{
    const QStringList words = indexWords();
    // These two show that the index keeps umlauts and stores "Schrank" in lower case. They also
    // rule out that the comparison below passes with two empty lists.
    QVERIFY(words.contains(QStringLiteral("ärger")));
    QVERIFY(words.contains(QStringLiteral("schrank")));
    QCOMPARE(catalogueWords(), words);
}

void TestCatalogueWords::changesAreFound()
{
    // A diskette recorded after the others, its words new to the catalogue.
    Recorded recorded;
    recorded.record.identity = {QStringLiteral("9999-0000"), QStringLiteral("NEUES"), QStringLiteral("NEUES"),
                                QStringLiteral("vfat FAT12")};
    recorded.record.seen = QDateTime::currentDateTimeUtc();
    recorded.record.files = {{QStringLiteral("\\"), QStringLiteral("ZÜNDHOLZ.TXT"), 10, QDateTime(),
                              QStringLiteral("Wörterbuch der Quokkas")},
                             {QStringLiteral("\\"), QStringLiteral("OTHER.TXT"), 20, QDateTime(), QString()},
                             {QStringLiteral("\\"), QStringLiteral("THIRD.TXT"), 30, QDateTime(), QString()}};
    const auto id = m_catalogue->record(recorded.record);
    QVERIFY(id);
    recorded.id = *id;
    // Appended as a copy: later changes to m_recorded.last() do not reach the local record, which
    // is used again further down.
    m_recorded.append(recorded);
    compareWithScan(QStringLiteral("quokka"));
    compareWithScan(QStringLiteral("zündholz"));
    compareWithScan(QStringLiteral("neues"));

    // A description saved, a note and a label title set: each with a word no record had.
    QVERIFY(m_catalogue->updateDescription(*id, QStringLiteral("\\"), QStringLiteral("OTHER.TXT"),
                                           QStringLiteral("Pfefferminztee")));
    // The same change in the scan's copy, where index 1 is OTHER.TXT.
    m_recorded.last().record.files[1].description = QStringLiteral("Pfefferminztee");
    compareWithScan(QStringLiteral("minztee"));
    QVERIFY(m_catalogue->setNote(*id, QStringLiteral("Kiste Gelbfuß")));
    m_recorded.last().note = QStringLiteral("Kiste Gelbfuß");
    compareWithScan(QStringLiteral("gelbfuß"));
    QVERIFY(m_catalogue->setLabelTitle(*id, QStringLiteral("Sammlung Ypsilon")));
    m_recorded.last().record.labelTitle = QStringLiteral("Sammlung Ypsilon");
    compareWithScan(QStringLiteral("ypsilon"));
    // The description, note and label title were empty before they were set, so no word has been
    // given up yet and the two lists can be asked to be equal.
    QCOMPARE(catalogueWords(), indexWords());

    // Seen again with a file gone and one added: the new words are found, the old ones no more.
    recorded.record.files = {
        {QStringLiteral("\\"), QStringLiteral("OTHER.TXT"), 20, QDateTime(), QStringLiteral("Pfefferminztee")},
        {QStringLiteral("\\"), QStringLiteral("THIRD.TXT"), 30, QDateTime(), QString()},
        {QStringLiteral("\\"), QStringLiteral("ZEBRA.TXT"), 30, QDateTime(), QStringLiteral("Streifen")}};
    // Repeated because the local record never received it: it was set through setLabelTitle and in
    // m_recorded alone.
    recorded.record.labelTitle = QStringLiteral("Sammlung Ypsilon");
    // The same identity must lead back to the same diskette and not to a second one.
    QCOMPARE(m_catalogue->record(recorded.record), id);
    m_recorded.last().record.files = recorded.record.files;
    // "Quokkas" stood in the description of ZÜNDHOLZ.TXT, which is gone, so no row is expected
    // now.
    compareWithScan(QStringLiteral("quokka"));
    compareWithScan(QStringLiteral("streifen"));

    // Removed: its words find nothing, though the catalogue's list keeps them.
    QVERIFY(m_catalogue->remove(*id));
    m_recorded.removeLast();
    compareWithScan(QStringLiteral("streifen"));
    compareWithScan(QStringLiteral("ypsilon"));
    // The other diskettes must still be found after the removal.
    compareWithScan(QStringLiteral("karuber"));
    QVERIFY(catalogueWords().contains(QStringLiteral("streifen")));
}

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included below,
// or the meta-object that lists the test slots is not linked in.
QTEST_MAIN(TestCatalogueWords)
#include "TestCatalogueWords.moc"
