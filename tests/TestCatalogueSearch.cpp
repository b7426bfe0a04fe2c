/*
 * Fills one catalogue with nine files on three diskettes and checks how a query is split into
 * words, which files it finds, and how rows are limited and sorted. QtTest runs initTestCase()
 * once before the tests, and they all share that catalogue, so a test that changes it has to put
 * it back. searchWords() is tested alone, without the database; the other tests go through
 * Catalogue::search() and compare file names with lists worked out from the data in
 * initTestCase(). Changing a name, size, date, description or note there shifts the expected
 * results further down.
 */
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueQuery.h"

#include <QTemporaryDir>
#include <QTest>

// Searches of a small catalogue: which files each query finds, the counts, and the orders.
class TestCatalogueSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void words_data();
    void words();
    void finds_data();
    void finds();
    void limitKeepsCounts();
    void sorts_data();
    void sorts();
    void noteChangeIsFound();

private:
    QStringList names(const QString& query, FoundColumn column = FoundColumn::Diskette,
                      Qt::SortOrder order = Qt::AscendingOrder) const;

    // The catalogue's file is in this directory, so the directory is declared first and outlives
    // the catalogue.
    QTemporaryDir m_dir;
    std::unique_ptr<Catalogue> m_catalogue;
};

namespace {

// The date is ISO text without an offset and is therefore read as local time. Text that cannot be
// parsed would give an invalid date, not an error.
CataloguedFile file(const QString& folder, const QString& name, qint64 size, const QString& date,
                    const QString& description)
{
    return {folder, name, size, QDateTime::fromString(date, Qt::ISODate), description};
}

} // namespace

void TestCatalogueSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_catalogue = std::make_unique<Catalogue>(m_dir.filePath(QStringLiteral("catalogue.sqlite")));
    QCOMPARE(m_catalogue->opening().state, CatalogueOpening::State::Opened);

    // The word GAMES is both the label of this diskette and one of its folders, and the title
    // differs from both by its year. That lets the queries tell a hit in a folder from one in the
    // label or the title.
    DisketteRecord games;
    games.identity = {QStringLiteral("1A2B-3C4D"), QStringLiteral("GAMES"), QStringLiteral("GAMES"),
                      QStringLiteral("vfat FAT12")};
    games.labelTitle = QStringLiteral("Games 1994");
    games.seen = QDateTime::currentDateTimeUtc();
    games.source = QStringLiteral("a:");
    games.files = {file("\\", "DOOM.EXE", 700000, "1994-12-10T12:00:00", "The first shareware episode"),
                   file("\\", "README.TXT", 1200, "1994-12-01T08:30:00", "Read me, first"),
                   file("\\GAMES", "KEEN.EXE", 250000, "1991-05-02T10:00:00", "Commander Keen: Invasion"),
                   file("\\GAMES", "SAVE.DAT", 512, "1995-01-03T22:15:00", "")};
    DisketteRecord work;
    // This diskette has no volume label and no label title, only the text WORK, which a search
    // must find too.
    work.identity = {QStringLiteral("5E6F-7A8B"), QStringLiteral("WORK"), QString(), QStringLiteral("vfat FAT12")};
    work.seen = QDateTime::currentDateTimeUtc();
    work.source = QStringLiteral("b:");
    work.files = {file("\\", "BRIEF.DOC", 30000, "1996-03-04T09:00:00", "Brief an das Finanzamt, März"),
                  file("\\", "Ärger im Büro.txt", 900, "1996-03-05T09:00:00", "Über Ärger"),
                  file("\\DATA", "TAX95.XLS", 64000, "1996-04-30T17:45:00", "Steuer 1995")};
    DisketteRecord loose; // no serial: no title either
    loose.seen = QDateTime::currentDateTimeUtc();
    loose.source = QStringLiteral("/media/stick");
    // These descriptions and names hold the characters and words that a query language could take
    // for operators: quotes, a star, a minus, AND and NEAR.
    loose.files = {file("\\", "AND.TXT", 10, "2001-01-01T00:00:00", "quote \"here\" and * star - minus NEAR(x)"),
                   file("\\", "A-B.TXT", 20, "2001-01-02T00:00:00", "dash-name")};
    const auto gamesId = m_catalogue->record(games);
    QVERIFY2(gamesId, qPrintable(m_catalogue->lastError()));
    // Notes are not part of what is recorded here. They are set by id afterwards, and a search has
    // to find them all the same.
    QVERIFY(m_catalogue->setNote(*gamesId, QStringLiteral("from uncle Bob")));
    const auto workId = m_catalogue->record(work);
    QVERIFY(workId);
    QVERIFY(m_catalogue->setNote(*workId, QStringLiteral("Tax 1995 Bürokratie")));
    QVERIFY(m_catalogue->record(loose));
}

// The kinds are written as s for a substring, p for the start of a word and x for anything else.
// Words of three characters or more are looked for anywhere, shorter ones at the start of words,
// and a lone symbol has no match text at all.
void TestCatalogueSearch::words_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QStringList>("matches");
    QTest::newRow("substring") << "doom" << QStringList{"s"} << QStringList{"\"doom\""};
    QTest::newRow("prefix") << "ab" << QStringList{"p"} << QStringList{"\"ab\"*"};
    QTest::newRow("one letter beyond ASCII") << "ä" << QStringList{"p"} << QStringList{"\"ä\"*"};
    // A quote inside a word is doubled, so that it does not end the quoted match text early.
    QTest::newRow("quote inside") << "a\"b" << QStringList{"s"} << QStringList{"\"a\"\"b\""};
    // Inside quotes these are plain text. OR has only two letters and so becomes a prefix, with
    // the star outside the quotes.
    QTest::newRow("operators are text") << "AND NEAR( OR" << QStringList{"s", "s", "p"}
                                        << QStringList{"\"AND\"", "\"NEAR(\"", "\"OR\"*"};
    QTest::newRow("symbols") << "* - \"" << QStringList{"x", "x", "x"} << QStringList{"", "", ""};
    QTest::newRow("blanks around") << "  a \t b  " << QStringList{"p", "p"} << QStringList{"\"a\"*", "\"b\"*"};
    // The emoji takes two UTF-16 units, so the QString has a length of three. Counted in
    // characters it is two, which makes the word a prefix and not a substring.
    QTest::newRow("a character beyond the first plane counts once")
        << "a\U0001F600" << QStringList{"p"} << QStringList{"\"a\U0001F600\"*"};
}

void TestCatalogueSearch::words()
{
    QFETCH(QString, query);
    QFETCH(QStringList, kinds);
    QFETCH(QStringList, matches);
    const QList<SearchWord> words = searchWords(query);
    QStringList gotKinds;
    QStringList gotMatches;
    for (const SearchWord& word : words) {
        gotKinds.append(word.kind == SearchWord::Kind::Substring    ? "s"
                        : word.kind == SearchWord::Kind::WordPrefix ? "p"
                                                                    : "x");
        gotMatches.append(word.match);
    }
    QCOMPARE(gotKinds, kinds);
    QCOMPARE(gotMatches, matches);
}

// The defaults in the declaration match the order that finds() expects. Only the rows are
// returned, so the list can be cut off by foundRowLimit, which nine files do not come near.
QStringList TestCatalogueSearch::names(const QString& query, FoundColumn column, Qt::SortOrder order) const
{
    QStringList list;
    for (const FoundFile& found : m_catalogue->search(query, foundRowLimit, column, order).rows)
        list.append(found.file.name);
    return list;
}

void TestCatalogueSearch::finds_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected"); // by diskette title (the untitled one first), then as recorded
    QTest::addColumn<int>("diskettes");
    const QStringList games{"DOOM.EXE", "README.TXT", "KEEN.EXE", "SAVE.DAT"};
    const QStringList work{"BRIEF.DOC", "Ärger im Büro.txt", "TAX95.XLS"};
    QTest::newRow("a name") << "doom" << QStringList{"DOOM.EXE"} << 1;
    QTest::newRow("inside a word") << "oom" << QStringList{"DOOM.EXE"} << 1;
    QTest::newRow("upper case") << "EXE" << QStringList{"DOOM.EXE", "KEEN.EXE"} << 1;
    // The backslash singles out the folder. DOOM.EXE and README.TXT are on the diskette labelled
    // GAMES but lie in its root, so they are not found.
    QTest::newRow("a folder") << "\\games" << QStringList{"KEEN.EXE", "SAVE.DAT"} << 1;
    QTest::newRow("two letters start a word") << "ke" << QStringList{"KEEN.EXE"} << 1;
    QTest::newRow("two letters inside a word do not") << "ee" << QStringList{} << 0;
    // In AND.TXT the x is the one in "NEAR(x)", in TAX95.XLS the start of XLS. The x inside TXT
    // and EXE does not count. AND.TXT comes first because its diskette has no title.
    QTest::newRow("one letter") << "x" << QStringList{"AND.TXT", "TAX95.XLS"} << 2;
    QTest::newRow("description words") << "first shareware" << QStringList{"DOOM.EXE"} << 1;
    QTest::newRow("a description word") << "first" << QStringList{"DOOM.EXE", "README.TXT"} << 1;
    QTest::newRow("a note word finds the diskette's files") << "bob" << games << 1;
    // The words of a query may be spread over a diskette and its file: "bob" is in the note,
    // "keen" in the file, and only a file that has both is found.
    QTest::newRow("a note word and a file's") << "bob keen" << QStringList{"KEEN.EXE"} << 1;
    QTest::newRow("a label finds the diskette's files") << "work" << work << 1;
    QTest::newRow("the label title") << "1994" << games << 1;
    QTest::newRow("a note prefix") << "bü" << work << 1;
    // "tax" is in the note and so holds for the whole diskette, and "brief" then narrows it down
    // to one file. TAX95.XLS has the first word in its name but not the second.
    QTest::newRow("a note word and a name") << "tax brief" << QStringList{"BRIEF.DOC"} << 1;
    QTest::newRow("beyond ASCII") << "ärger" << QStringList{"Ärger im Büro.txt"} << 1;
    QTest::newRow("beyond ASCII, upper case") << "ÄRGER" << QStringList{"Ärger im Büro.txt"} << 1;
    QTest::newRow("beyond ASCII, prefix") << "mä" << QStringList{"BRIEF.DOC"} << 1;
    // Three letters are looked for inside words as well, so KEEN.EXE is found through "Commander"
    // in its description.
    QTest::newRow("AND is a word") << "and" << QStringList{"AND.TXT", "KEEN.EXE"} << 2;
    QTest::newRow("OR is a word") << "OR" << QStringList{} << 0;
    QTest::newRow("a quoted word") << "\"here\"" << QStringList{"AND.TXT"} << 1;
    QTest::newRow("a quote") << "\"" << QStringList{"AND.TXT"} << 1;
    QTest::newRow("a star") << "*" << QStringList{"AND.TXT"} << 1;
    QTest::newRow("a minus") << "-" << QStringList{"AND.TXT", "A-B.TXT"} << 1;
    QTest::newRow("NEAR(") << "NEAR(" << QStringList{"AND.TXT"} << 1;
    QTest::newRow("NEAR(x)") << "near(x)" << QStringList{"AND.TXT"} << 1;
    QTest::newRow("every word must match") << "doom zzz" << QStringList{} << 0;
    QTest::newRow("no match") << "nothing-here" << QStringList{} << 0;
    // A query without words finds nothing instead of everything, and finds() also requires that it
    // leaves no error.
    QTest::newRow("empty") << "" << QStringList{} << 0;
    QTest::newRow("blanks") << "   " << QStringList{} << 0;
}

void TestCatalogueSearch::finds()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QFETCH(int, diskettes);
    const SearchResult result = m_catalogue->search(query);
    // A query with odd characters could fail and return no rows, which would look like a search
    // without hits, so the error is checked first.
    QVERIFY2(m_catalogue->lastError().isEmpty(), qPrintable(m_catalogue->lastError()));
    QStringList got;
    for (const FoundFile& found : result.rows)
        got.append(found.file.name);
    QCOMPARE(got, expected);
    QCOMPARE(result.fileCount, expected.size());
    QCOMPARE(result.disketteCount, diskettes);
}

void TestCatalogueSearch::limitKeepsCounts()
{
    // All nine names contain a dot, so this query finds the whole catalogue: 2, 4 and 3 files on
    // three diskettes. The limit of 2 cuts the rows, not the two counts.
    const SearchResult result = m_catalogue->search(QStringLiteral("."), 2);
    QCOMPARE(result.rows.size(), 2);
    QCOMPARE(result.fileCount, 9);
    QCOMPARE(result.disketteCount, 3);
    const FoundFile& first = result.rows.constFirst();
    QCOMPARE(first.disketteTitle, QString()); // the diskette without serial has no title
    QCOMPARE(first.serial, QString());
    QCOMPARE(result.rows.at(1).file.name, QStringLiteral("A-B.TXT"));
    QCOMPARE(m_catalogue->search(QStringLiteral("doom")).rows.constFirst().file,
             file("\\", "DOOM.EXE", 700000, "1994-12-10T12:00:00", "The first shareware episode"));
}

void TestCatalogueSearch::sorts_data()
{
    QTest::addColumn<FoundColumn>("column");
    QTest::addColumn<QStringList>("ascending");
    QTest::newRow("diskette") << FoundColumn::Diskette
                              << QStringList{"AND.TXT",  "A-B.TXT",   "DOOM.EXE",          "README.TXT", "KEEN.EXE",
                                             "SAVE.DAT", "BRIEF.DOC", "Ärger im Büro.txt", "TAX95.XLS"};
    // Six files are in the root folder, and files in the same folder follow by name. Ä comes after
    // R here, so letters beyond ASCII are not sorted next to their base letters.
    QTest::newRow("folder") << FoundColumn::Folder
                            << QStringList{"A-B.TXT",           "AND.TXT",   "BRIEF.DOC", "DOOM.EXE", "README.TXT",
                                           "Ärger im Büro.txt", "TAX95.XLS", "KEEN.EXE",  "SAVE.DAT"};
    QTest::newRow("file") << FoundColumn::File
                          << QStringList{"A-B.TXT",    "AND.TXT",  "BRIEF.DOC", "DOOM.EXE",         "KEEN.EXE",
                                         "README.TXT", "SAVE.DAT", "TAX95.XLS", "Ärger im Büro.txt"};
    QTest::newRow("size") << FoundColumn::Size
                          << QStringList{"AND.TXT",   "A-B.TXT",   "SAVE.DAT", "Ärger im Büro.txt", "README.TXT",
                                         "BRIEF.DOC", "TAX95.XLS", "KEEN.EXE", "DOOM.EXE"};
    QTest::newRow("date") << FoundColumn::Date
                          << QStringList{"KEEN.EXE",          "README.TXT", "DOOM.EXE", "SAVE.DAT", "BRIEF.DOC",
                                         "Ärger im Büro.txt", "TAX95.XLS",  "AND.TXT",  "A-B.TXT"};
    // The empty description comes first. Upper and lower case are treated alike, as "dash-name"
    // stands between "Commander" and "Read me", and "Über" comes last.
    QTest::newRow("description") << FoundColumn::Description
                                 << QStringList{"SAVE.DAT",   "BRIEF.DOC", "KEEN.EXE", "A-B.TXT",          "AND.TXT",
                                                "README.TXT", "TAX95.XLS", "DOOM.EXE", "Ärger im Büro.txt"};
}

void TestCatalogueSearch::sorts()
{
    QFETCH(FoundColumn, column);
    QFETCH(QStringList, ascending);
    QCOMPARE(names(QStringLiteral("."), column, Qt::AscendingOrder), ascending);
    // Descending turns the column round; rows alike in it keep their ascending order.
    const QStringList descending = names(QStringLiteral("."), column, Qt::DescendingOrder);
    QCOMPARE(descending.size(), ascending.size());
    // The nine files all differ in size, date and name, so descending is the exact reverse.
    // Folders and diskettes have several files each, which keep their order among themselves, so a
    // plain reversal would be wrong there.
    if (column == FoundColumn::Size || column == FoundColumn::Date || column == FoundColumn::File) {
        QStringList reversed(ascending.crbegin(), ascending.crend());
        QCOMPARE(descending, reversed);
    } else {
        QVERIFY(descending != ascending);
    }
}

void TestCatalogueSearch::noteChangeIsFound()
{
    const SearchResult before = m_catalogue->search(QStringLiteral("uncle"));
    // The word is in the note of one diskette, so all four of its files are found, and any row
    // gives the id of that diskette.
    QCOMPARE(before.fileCount, 4);
    const qint64 id = before.rows.constFirst().disketteId;
    QVERIFY(m_catalogue->setNote(id, QStringLiteral("from aunt Alice")));
    QCOMPARE(m_catalogue->search(QStringLiteral("uncle")).fileCount, 0);
    QCOMPARE(m_catalogue->search(QStringLiteral("alice")).fileCount, 4);
    // Two letters are matched as a prefix and five as a substring, so both ways of searching have
    // to follow the new note.
    QCOMPARE(m_catalogue->search(QStringLiteral("al")).fileCount, 4);
    // Puts back the shared note, which the queries with "bob" in finds_data() depend on.
    QVERIFY(m_catalogue->setNote(id, QStringLiteral("from uncle Bob")));
}

QTEST_MAIN(TestCatalogueSearch)
#include "TestCatalogueSearch.moc"
