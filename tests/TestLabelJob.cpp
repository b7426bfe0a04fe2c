/*
 * Checks printed labels by drawing them onto a surface that records texts, lines, fonts and pages,
 * and comparing that record with what is expected. A drawing test makes real files in a temporary
 * folder, fills a LabelInput that names them, and hands it to drawLabel() with a file system, a
 * description lookup and a locale; sizes and dates on the label come from those files. The later
 * tests call the text helpers directly, with tables of inputs and results. The folder and the file
 * system are members that init() replaces before every run, so planned failures and recorded
 * queries do not carry over.
 */
#include "fakes/FakeFileSystem.h"
#include "fakes/RecordingSurface.h"
#include "printing/LabelJob.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cerrno>

namespace {

// Local time, which makeFile() gives a file unless told otherwise. The expected texts spell it out
// as "5/14/96 10:05:12 AM", so a change here must be carried into them.
const QDateTime kMay14 = QDateTime(QDate(1996, 5, 14), QTime(10, 5, 12));
const QString kFont = QStringLiteral("DejaVu Sans");

QLocale usEnglish()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QLocale german()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

// "NAME=description" pairs, as the tables write them.
QHash<QString, QString> descriptionsFrom(const QStringList& pairs)
{
    QHash<QString, QString> descriptions;
    for (const QString& pair : pairs) {
        // Splits at the first '=', so a description may hold further ones. "A.TXT=" gives an entry
        // with an empty description, which is not the same as no entry.
        const qsizetype at = pair.indexOf(QLatin1Char('='));
        descriptions.insert(pair.left(at), pair.mid(at + 1));
    }
    return descriptions;
}

DescriptionLookup lookupIn(const QHash<QString, QString>& descriptions)
{
    // The table is captured by value because callers pass temporaries: sameDrawingTwice() keeps
    // the lookup after the table it was made from is gone, and a captured reference would dangle.
    return [descriptions](const QString& name) -> std::optional<QString> {
        const auto found = descriptions.constFind(name);
        if (found == descriptions.constEnd())
            return std::nullopt;
        return *found;
    };
}

QStringList textsOf(const RecordingSurface& page)
{
    QStringList texts;
    for (const RecordingSurface::Text& text : page.texts())
        texts.append(text.text);
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name without it, which then runs once for each row; init() comes
// before each of those runs.
class TestLabelJob : public QObject {
    Q_OBJECT

private slots:
    void init();

    void workedExample();
    void listing_data();
    void listing();
    void folderPathMayEndInSlash();
    void freeSpaceInTitle_data();
    void freeSpaceInTitle();
    void sameDrawingTwice();
    void listingContinuesOnNewPage();
    void lineTallerThanPageStillEnds();
    void failedNewPageEndsJob();
    void goneFileLeftOffUnreadableStops_data();
    void goneFileLeftOffUnreadableStops();

    void jobName_data();
    void jobName();
    void groupedNumber_data();
    void groupedNumber();
    void freeSpaceText_data();
    void freeSpaceText();
    void timeFormatWithoutZone_data();
    void timeFormatWithoutZone();
    void everyLocaleLosesItsZone();
    void generalDate_data();
    void generalDate();

private:
    void makeFile(const QString& name, qint64 size, const QDateTime& modified = kMay14);
    LabelInput inputFor(const QStringList& printList) const;

    // Held by pointer so that init() can put a new folder in its place; the old one is deleted
    // with its files when its QTemporaryDir is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    FakeFileSystem m_files;
};

void TestLabelJob::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_files = FakeFileSystem();
}

// Writes exactly size bytes, since the label prints the real length: a file made with 45312 shows
// as "45,312".
void TestLabelJob::makeFile(const QString& name, qint64 size, const QDateTime& modified)
{
    QFile file(m_dir->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'x')), size);
    // The bytes must reach the file before its time is set: a write left in the buffer would go
    // out on close and move the modification time to now.
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// A complete input, of which a test then changes a field or two. The 1213952 free bytes are the
// "1,213,952 bytes free" of the expected titles.
LabelInput TestLabelJob::inputFor(const QStringList& printList) const
{
    LabelInput input;
    input.fontFamily = kFont;
    input.listingSize = 8;
    input.title = QStringLiteral("Utilities");
    input.folderPath = m_dir->path();
    input.printList = printList;
    input.freeBytes = 1213952;
    return input;
}

// Follows one file through the whole drawing, with exact positions. The title starts at 0.0625 and
// is 0.25 high, so the empty line is at 0.3125; from there each 8-point line adds 0.125, giving
// 0.4375 for the file and 0.5625 for its description.
void TestLabelJob::workedExample()
{
    makeFile(QStringLiteral("SETUP.EXE"), 45312);
    RecordingSurface page;
    page.setLineHeight(10, 0.25);
    page.setLineHeight(8, 0.125);

    QVERIFY(drawLabel(page, inputFor({QStringLiteral("SETUP.EXE")}), m_files,
                      lookupIn({{QStringLiteral("SETUP.EXE"), QStringLiteral("Run first")}}), usEnglish()));

    // Each side starts where the one before ended, and the last returns to the origin. Comparing
    // the whole list fixes that order and direction too.
    const QList<RecordingSurface::Line> outline = {
        {0, QPointF(0, 0), QPointF(3.5, 0)},
        {0, QPointF(3.5, 0), QPointF(3.5, 3.5)},
        {0, QPointF(3.5, 3.5), QPointF(0, 3.5)},
        {0, QPointF(0, 3.5), QPointF(0, 0)},
    };
    QCOMPARE(page.lines(), outline);
    const QList<RecordingSurface::Font> fonts = {{kFont, 10}, {kFont, 8}};
    QCOMPARE(page.fonts(), fonts);
    const QList<RecordingSurface::Text> texts = {
        {0, QPointF(0.0625, 0.0625), QStringLiteral(" Utilities  1,213,952 bytes free"), kFont, 10},
        {0, QPointF(0, 0.3125), QString(), kFont, 8},
        {0, QPointF(0, 0.4375), QStringLiteral(" SETUP.EXE  45,312  5/14/96 10:05:12 AM"), kFont, 8},
        {0, QPointF(0, 0.5625), QStringLiteral("     Run first"), kFont, 8},
    };
    QCOMPARE(page.texts(), texts);
    QCOMPARE(page.pageCount(), 1);
    // One file, one query: the size and the date on its line come from a single question, asked
    // with the full path.
    QCOMPARE(m_files.factQueries(), QStringList{m_dir->filePath(QStringLiteral("SETUP.EXE"))});
}

// Each row gives the whole list of expected texts, so an extra or missing line fails as surely as
// a wrong one. A file line is a space, the name, two spaces, the size, two spaces and the date; a
// description follows under it behind five spaces.
void TestLabelJob::listing_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("noDesc");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("expected");

    const QString title = QStringLiteral(" Utilities  1,213,952 bytes free");
    const QString a = QStringLiteral(" A.TXT  100  5/14/96 10:05:12 AM");
    const QString b = QStringLiteral(" b.txt  100  5/14/96 10:05:12 AM");
    const QStringList ab = {QStringLiteral("A.TXT"), QStringLiteral("b.txt")};
    const QStringList described = {QStringLiteral("A.TXT=Alpha"), QStringLiteral("b.txt=Beta")};

    QTest::newRow("empty folder: box, title and the empty line only")
        << "Utilities" << false << QStringList() << QStringList() << usEnglish() << QStringList{title, QString()};
    QTest::newRow("descriptions under their files")
        << "Utilities" << false << ab << described << usEnglish()
        << QStringList{title, QString(), a, QStringLiteral("     Alpha"), b, QStringLiteral("     Beta")};
    QTest::newRow("No Desc. prints no description")
        << "Utilities" << true << ab << described << usEnglish() << QStringList{title, QString(), a, b};
    QTest::newRow("file without a description")
        << "Utilities" << false << ab << QStringList{QStringLiteral("b.txt=Beta")} << usEnglish()
        << QStringList{title, QString(), a, b, QStringLiteral("     Beta")};
    QTest::newRow("empty description (one that began with ~)")
        << "Utilities" << false << ab << QStringList{QStringLiteral("A.TXT=")} << usEnglish()
        << QStringList{title, QString(), a, b};
    // b.txt comes before A.TXT here, so the row fails if drawLabel() sorts the list itself.
    QTest::newRow("print list order is kept")
        << "Utilities" << false << QStringList{QStringLiteral("b.txt"), QStringLiteral("A.TXT")} << QStringList()
        << usEnglish() << QStringList{title, QString(), b, a};
    // The store file is in the print list, on disk and described, so the row also shows that its
    // description goes with it. The next row has it first and in mixed case, because the name is
    // matched with case ignored.
    QTest::newRow("store file in lower case is left out")
        << "Utilities" << false << QStringList{QStringLiteral("A.TXT"), QStringLiteral("lablix.ini")}
        << QStringList{QStringLiteral("lablix.ini=Store")} << usEnglish() << QStringList{title, QString(), a};
    QTest::newRow("store file in mixed case is left out")
        << "Utilities" << false << QStringList{QStringLiteral("Lablix.INI"), QStringLiteral("A.TXT")} << QStringList()
        << usEnglish() << QStringList{title, QString(), a};
    // The blanks around the title remain when it is empty: one before it and two after it make the
    // three before the number.
    QTest::newRow("empty title") << "" << false << QStringList() << QStringList() << usEnglish()
                                 << QStringList{QStringLiteral("   1,213,952 bytes free"), QString()};
    // The locale changes the separators and the date, while "bytes free" stays in English.
    QTest::newRow("German locale") << "Utilities" << false << QStringList{QStringLiteral("A.TXT")}
                                   << QStringList{QStringLiteral("A.TXT=Alpha")} << german()
                                   << QStringList{QStringLiteral(" Utilities  1.213.952 bytes free"), QString(),
                                                  QStringLiteral(" A.TXT  100  14.05.96 10:05:12"),
                                                  QStringLiteral("     Alpha")};
}

void TestLabelJob::listing()
{
    QFETCH(QString, title);
    QFETCH(bool, noDesc);
    QFETCH(QStringList, files);
    QFETCH(QStringList, descriptions);
    QFETCH(QLocale, locale);
    QFETCH(QStringList, expected);

    for (const QString& name : files)
        makeFile(name, 100);
    LabelInput input = inputFor(files);
    input.title = title;
    input.noDesc = noDesc;
    RecordingSurface page;

    QVERIFY(drawLabel(page, input, m_files, lookupIn(descriptionsFrom(descriptions)), locale));
    QCOMPARE(textsOf(page), expected);
    QCOMPARE(page.lines().size(), 4);
    QCOMPARE(page.pageCount(), 1);
    // Starts at 1 because the first text is the title at 10 points. The empty line already belongs
    // to the listing.
    for (qsizetype i = 1; i < page.texts().size(); ++i)
        QCOMPARE(page.texts().at(i).pointSize, 8);
}

void TestLabelJob::folderPathMayEndInSlash()
{
    makeFile(QStringLiteral("SETUP.EXE"), 45312);
    LabelInput input = inputFor({QStringLiteral("SETUP.EXE")});
    // Simply joined with another slash, this path would ask for "dir//SETUP.EXE"; the query must
    // be the same as without the slash.
    input.folderPath += QLatin1Char('/');
    RecordingSurface page;
    QVERIFY(drawLabel(page, input, m_files, lookupIn({}), usEnglish()));
    QCOMPARE(m_files.factQueries(), QStringList{m_dir->filePath(QStringLiteral("SETUP.EXE"))});
}

// An absent value and a real 0 give the same title. 2147483648 is one more than a signed 32-bit
// integer holds and 5000000000 is past an unsigned one, so narrowing on the way to the text would
// show.
void TestLabelJob::freeSpaceInTitle_data()
{
    QTest::addColumn<std::optional<qint64>>("freeBytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("failed query reads as nothing free") << std::optional<qint64>() << " Utilities  0 bytes free";
    QTest::newRow("full diskette") << std::optional<qint64>(0) << " Utilities  0 bytes free";
    QTest::newRow("beyond 32 bits") << std::optional<qint64>(5000000000LL) << " Utilities  5,000,000,000 bytes free";
    QTest::newRow("just beyond 2 GiB") << std::optional<qint64>(2147483648LL) << " Utilities  2,147,483,648 bytes free";
}

void TestLabelJob::freeSpaceInTitle()
{
    QFETCH(std::optional<qint64>, freeBytes);
    QFETCH(QString, expected);

    LabelInput input = inputFor({});
    input.freeBytes = freeBytes;
    RecordingSurface page;
    QVERIFY(drawLabel(page, input, m_files, lookupIn({}), usEnglish()));
    // first() needs a list that is not empty, so a drawing without texts must stop the test here.
    QVERIFY(!page.texts().isEmpty());
    QCOMPARE(page.texts().first().text, expected);
}

void TestLabelJob::sameDrawingTwice()
{
    const QStringList names = {QStringLiteral("A.TXT"), QStringLiteral("Lablix.INI"), QStringLiteral("SETUP.EXE")};
    for (const QString& name : names)
        makeFile(name, 2000);
    const LabelInput input = inputFor(names);
    const DescriptionLookup lookup = lookupIn({{QStringLiteral("A.TXT"), QStringLiteral("Alpha")}});

    RecordingSurface first;
    RecordingSurface second;
    QVERIFY(drawLabel(first, input, m_files, lookup, usEnglish()));
    QVERIFY(drawLabel(second, input, m_files, lookup, usEnglish()));
    // Three names make five texts: the title, the empty line, A.TXT, its description and
    // SETUP.EXE. Lablix.INI is left out.
    QCOMPARE(first.texts().size(), 5);
    QCOMPARE(second.texts(), first.texts());
    QCOMPARE(second.lines(), first.lines());
    QCOMPARE(second.fonts(), first.fonts());
}

void TestLabelJob::listingContinuesOnNewPage()
{
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names.append(QStringLiteral("FILE%1.TXT").arg(i));
    for (const QString& name : names)
        makeFile(name, 10);
    LabelInput input = inputFor(names);
    input.listingSize = 6;
    // A page 1.0 high cannot hold it all: the title, the empty line and ten files need 0.0625 +
    // 0.25 + 11 * 0.125 = 1.6875.
    RecordingSurface page(1.0);
    page.setLineHeight(10, 0.25);
    page.setLineHeight(6, 0.125);

    QVERIFY(drawLabel(page, input, m_files, lookupIn({}), usEnglish()));

    // Title at 0.0625, empty line at 0.3125, then files at 0.4375 .. 0.8125; the fifth would end past 1.0.
    QCOMPARE(page.pageCount(), 2);
    const QList<RecordingSurface::Text>& texts = page.texts();
    QCOMPARE(texts.size(), 12);
    QCOMPARE(texts.at(5).page, 0);
    QCOMPARE(texts.at(5).topLeft, QPointF(0, 0.8125));
    QCOMPARE(texts.at(6).page, 1);
    // A new page starts at the same 0.0625 as the first but repeats neither title nor empty line,
    // so the last of its six files is at 0.0625 + 5 * 0.125 = 0.6875.
    QCOMPARE(texts.at(6).topLeft, QPointF(0, 0.0625));
    QCOMPARE(texts.at(6).text, QStringLiteral(" FILE4.TXT  10  5/14/96 10:05:12 AM"));
    QCOMPARE(texts.at(11).topLeft, QPointF(0, 0.6875));
    for (const RecordingSurface::Text& text : texts)
        QVERIFY2(text.topLeft.y() + (text.pointSize == 10 ? 0.25 : 0.125) <= 1.0, qPrintable(text.text));
    // The outline belongs to the first page only.
    QCOMPARE(page.lines().size(), 4);
    for (const RecordingSurface::Line& line : page.lines())
        QCOMPARE(line.page, 0);
}

// The page is 0.1 high and no line fits it. The title, the empty line and the file make three
// pages and not four, because the first line stays on the page already open.
void TestLabelJob::lineTallerThanPageStillEnds()
{
    makeFile(QStringLiteral("A.TXT"), 1);
    RecordingSurface page(0.1);
    page.setLineHeight(10, 0.25);
    page.setLineHeight(8, 0.25);
    QVERIFY(drawLabel(page, inputFor({QStringLiteral("A.TXT")}), m_files, lookupIn({}), usEnglish()));
    // Each line heads a page of its own rather than asking for new pages without end.
    QCOMPARE(page.pageCount(), 3);
    QCOMPARE(page.texts().size(), 3);
}

// The same ten files as in listingContinuesOnNewPage(), but the second page cannot be had.
// drawLabel() must report that and stop, rather than go on over the first page.
void TestLabelJob::failedNewPageEndsJob()
{
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names.append(QStringLiteral("FILE%1.TXT").arg(i));
    for (const QString& name : names)
        makeFile(name, 10);
    LabelInput input = inputFor(names);
    input.listingSize = 6;
    RecordingSurface page(1.0);
    page.setLineHeight(10, 0.25);
    page.setLineHeight(6, 0.125);
    page.setNewPageFails(true);

    QVERIFY(!drawLabel(page, input, m_files, lookupIn({}), usEnglish()));
    QCOMPARE(page.pageCount(), 1);
    // The title, the empty line and FILE0 to FILE3 were drawn before the failure and stay
    // recorded; FILE4, which needed the new page, is not.
    QCOMPARE(page.texts().size(), 6);
}

// Tells two cases apart: a file that no longer exists is skipped, while one that exists but cannot
// be read ends the job, with its name in stoppedAt. An empty stoppedAt marks the rows that print.
void TestLabelJob::goneFileLeftOffUnreadableStops_data()
{
    QTest::addColumn<QStringList>("printList");
    QTest::addColumn<QStringList>("onDisk");     // made before printing; the rest of the list is gone
    QTest::addColumn<QStringList>("unreadable"); // the drive fails to answer for these
    QTest::addColumn<QStringList>("dangling");   // links to nothing
    QTest::addColumn<QStringList>("printed");    // the file lines' names; empty with stoppedAt set
    QTest::addColumn<QString>("stoppedAt");

    const QStringList abc{"A.TXT", "GONE.TXT", "B.TXT"};
    QTest::newRow("gone: left off with its description") << abc << QStringList{"A.TXT", "B.TXT"} << QStringList()
                                                         << QStringList() << QStringList{"A.TXT", "B.TXT"} << QString();
    QTest::newRow("gone first and last") << QStringList{"GONE.TXT", "A.TXT", "LAST.TXT"} << QStringList{"A.TXT"}
                                         << QStringList() << QStringList() << QStringList{"A.TXT"} << QString();
    QTest::newRow("every file gone: title and blank line")
        << abc << QStringList() << QStringList() << QStringList() << QStringList() << QString();
    // GONE.TXT is still in the folder as a link, but the facts asked for are those of its target,
    // so it counts as gone.
    QTest::newRow("link now dangling: left off")
        << abc << QStringList{"A.TXT", "B.TXT"} << QStringList() << QStringList{"GONE.TXT"}
        << QStringList{"A.TXT", "B.TXT"} << QString();
    QTest::newRow("unreadable: stops and names it")
        << abc << QStringList{"A.TXT", "GONE.TXT", "B.TXT"} << QStringList{"GONE.TXT"} << QStringList() << QStringList()
        << "GONE.TXT";
    QTest::newRow("gone, then unreadable: stops at the unreadable")
        << abc << QStringList{"A.TXT", "B.TXT"} << QStringList{"B.TXT"} << QStringList() << QStringList() << "B.TXT";
}

void TestLabelJob::goneFileLeftOffUnreadableStops()
{
    QFETCH(QStringList, printList);
    QFETCH(QStringList, onDisk);
    QFETCH(QStringList, unreadable);
    QFETCH(QStringList, dangling);
    QFETCH(QStringList, printed);
    QFETCH(QString, stoppedAt);
    for (const QString& name : std::as_const(onDisk))
        makeFile(name, 10);
    for (const QString& name : std::as_const(dangling))
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("nowhere")), m_dir->filePath(name)));
    // An input/output error cannot be had from a working folder on demand, so the fake plays it
    // for this path, and the reading must then carry EIO.
    for (const QString& name : std::as_const(unreadable))
        m_files.failPath(m_dir->filePath(name), QStringLiteral("Input/output error"));
    // Every file is described, so a file left off would show by a description line of its own.
    QHash<QString, QString> descriptions;
    for (const QString& name : std::as_const(printList))
        descriptions.insert(name, QStringLiteral("About ") + name);
    const LabelInput input = inputFor(printList);

    // drawLabel() answers with a bool alone, so labelLines() is called with the same input to see
    // which name stopped the job and with what error.
    const LabelReading reading = labelLines(input, m_files, lookupIn(descriptions), usEnglish());
    RecordingSurface page;
    const bool drawn = drawLabel(page, input, m_files, lookupIn(descriptions), usEnglish());

    QCOMPARE(reading.couldNotRead(), !stoppedAt.isEmpty());
    QCOMPARE(drawn, stoppedAt.isEmpty());
    if (!stoppedAt.isEmpty()) {
        QCOMPARE(reading.unreadableName, stoppedAt);
        QCOMPARE(reading.readError, EIO);
        // Nothing at all is drawn: a printer cannot always take back a page it has begun.
        QVERIFY(page.texts().isEmpty());
        QVERIFY(page.lines().isEmpty());
        return;
    }
    // Gone files are not an error: the reading ends with 0 even when every name was skipped.
    QCOMPARE(reading.readError, 0);
    QStringList expected{QStringLiteral(" Utilities  1,213,952 bytes free"), QString()};
    for (const QString& name : std::as_const(printed)) {
        expected.append(QStringLiteral(" ") + name + QStringLiteral("  10  5/14/96 10:05:12 AM"));
        expected.append(QStringLiteral("     About ") + name);
    }
    QCOMPARE(textsOf(page), expected);
    QCOMPARE(page.lines().size(), 4);
}

// The title is used when it has anything but blanks, with the blanks around it cut: "  Backup 7 "
// becomes "Backup 7". Otherwise the folder text stands in, and when that is empty too, the dash
// goes with it.
void TestLabelJob::jobName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("folderText");
    QTest::addColumn<QString>("expected");

    QTest::newRow("title") << "Utilities"
                           << "a:\\" << QString::fromUtf8("KVT Lablix label \u2013 Utilities");
    QTest::newRow("empty title: the current folder")
        << ""
        << "a:\\games\\" << QString::fromUtf8("KVT Lablix label \u2013 a:\\games\\");
    QTest::newRow("blank title: the current folder") << "   "
                                                     << "c:\\" << QString::fromUtf8("KVT Lablix label \u2013 c:\\");
    QTest::newRow("blanks around the title left out")
        << "  Backup 7 "
        << "a:\\" << QString::fromUtf8("KVT Lablix label \u2013 Backup 7");
    QTest::newRow("title beyond ASCII") << QString::fromUtf8("Спорт 1996") << "a:\\"
                                        << QString::fromUtf8("KVT Lablix label \u2013 Спорт 1996");
    QTest::newRow("neither: no dangling dash") << ""
                                               << ""
                                               << "KVT Lablix label";
}

void TestLabelJob::jobName()
{
    QFETCH(QString, title);
    QFETCH(QString, folderText);
    QFETCH(QString, expected);
    QCOMPARE(labelJobName(title, folderText), expected);
}

// The wrapping in qint64 matters: Qt Test stores a value with its own type and does not convert it
// to the column's, so a bare 0 would be an int and not match.
void TestLabelJob::groupedNumber_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << usEnglish() << "0";
    QTest::newRow("one digit") << qint64(7) << usEnglish() << "7";
    QTest::newRow("three digits") << qint64(999) << usEnglish() << "999";
    QTest::newRow("four digits") << qint64(1000) << usEnglish() << "1,000";
    QTest::newRow("file size") << qint64(45312) << usEnglish() << "45,312";
    QTest::newRow("diskette free") << qint64(1213952) << usEnglish() << "1,213,952";
    QTest::newRow("beyond 32 bits") << qint64(5000000000LL) << usEnglish() << "5,000,000,000";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << usEnglish() << "9,223,372,036,854,775,807";
    QTest::newRow("German separator") << qint64(1213952) << german() << "1.213.952";
    // QLocale::c() leaves out group separators by default, so plain formatting would give 1213952;
    // the helper must group all the same.
    QTest::newRow("C locale still groups") << qint64(1213952) << QLocale::c() << "1,213,952";
    QTest::newRow("negative") << qint64(-1234) << usEnglish() << "-1,234";
}

void TestLabelJob::groupedNumber()
{
    QFETCH(qint64, number);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(groupedNumberText(number, locale), expected);
    // File sizes are printed as bare grouped numbers without a unit, so both functions must agree
    // on every row.
    QCOMPARE(sizeText(number, locale), expected);
}

void TestLabelJob::freeSpaceText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("worked example") << qint64(1213952) << usEnglish() << "1,213,952 bytes free";
    QTest::newRow("nothing free") << qint64(0) << usEnglish() << "0 bytes free";
    // This is 2^32 + 1: cut to 32 bits it would print as "1 bytes free".
    QTest::newRow("over 4 GiB") << qint64(4294967296LL + 1) << usEnglish() << "4,294,967,297 bytes free";
    QTest::newRow("German") << qint64(1457664) << german() << "1.457.664 bytes free";
}

void TestLabelJob::freeSpaceText()
{
    QFETCH(qint64, bytes);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    // The leading :: reaches the free function; inside the class the plain name means this test
    // slot. timeFormatWithoutZone() needs it for the same reason.
    QCOMPARE(::freeSpaceText(bytes, locale), expected);
}

// The format letter t stands for the time zone. It goes together with what only held it in place:
// a neighbouring space, a comma before it, or brackets around it. A t between single quotes is
// plain text and stays, as in 'time'.
void TestLabelJob::timeFormatWithoutZone_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    QTest::newRow("US English") << "h:mm:ss AP t"
                                << "h:mm:ss AP";
    QTest::newRow("German") << "HH:mm:ss t"
                            << "HH:mm:ss";
    QTest::newRow("no zone at all") << "HH:mm:ss"
                                    << "HH:mm:ss";
    QTest::newRow("zone first") << "t HH:mm:ss"
                                << "HH:mm:ss";
    QTest::newRow("zone after a comma") << "h:mm:ss AP, t"
                                        << "h:mm:ss AP";
    QTest::newRow("zone in parentheses") << "HH:mm:ss (t)"
                                         << "HH:mm:ss";
    QTest::newRow("zone in brackets") << "APh:mm:ss [t]"
                                      << "APh:mm:ss";
    // Blanks stand on both sides of the zone, and one of them must remain to part the time from
    // 'Uhr'.
    QTest::newRow("zone in the middle") << "HH:mm t 'Uhr'"
                                        << "HH:mm 'Uhr'";
    QTest::newRow("quoted t stays") << "H 'time' t"
                                    << "H 'time'";
    QTest::newRow("quoted text before the zone") << "H:mm:ss 'h'. t"
                                                 << "H:mm:ss 'h'.";
    QTest::newRow("escaped quote") << "H 'o''clock' t"
                                   << "H 'o''clock'";
}

void TestLabelJob::timeFormatWithoutZone()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(::timeFormatWithoutZone(format), expected);
}

// Runs the helper over the long time format of the locales Qt knows, to catch patterns the table
// above does not have.
void TestLabelJob::everyLocaleLosesItsZone()
{
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QVERIFY(!locales.isEmpty());
    for (const QLocale& locale : locales) {
        const QString format = ::timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat));
        // Follows the quotes through the format. A doubled quote flips the flag twice and leaves
        // it as it was, which is right for an escaped quote inside quoted text.
        bool quoted = false;
        for (const QChar c : format) {
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            else if (!quoted)
                QVERIFY2(c != QLatin1Char('t'), qPrintable(locale.name() + QLatin1String(": ") + format));
        }
        // Catches a space left over at the end once the zone is gone. The check for empty comes
        // first because back() needs a character.
        QVERIFY2(!format.isEmpty() && !format.back().isSpace(), qPrintable(locale.name()));
    }
}

// Midnight prints the date alone. It is judged to the second, like the text: 00:00:00.400 still
// counts as midnight, while 00:00:01 prints as 12:00:01 AM.
void TestLabelJob::generalDate_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    const QDate may14(1996, 5, 14);
    QTest::newRow("US morning") << kMay14 << usEnglish() << "5/14/96 10:05:12 AM";
    QTest::newRow("US afternoon") << QDateTime(may14, QTime(15, 30, 0)) << usEnglish() << "5/14/96 3:30:00 PM";
    QTest::newRow("US midnight left out") << QDateTime(may14, QTime(0, 0, 0)) << usEnglish() << "5/14/96";
    QTest::newRow("a second after midnight")
        << QDateTime(may14, QTime(0, 0, 1)) << usEnglish() << "5/14/96 12:00:01 AM";
    QTest::newRow("midnight with milliseconds prints as midnight")
        << QDateTime(may14, QTime(0, 0, 0, 400)) << usEnglish() << "5/14/96";
    // The time is printed by its own clock, neither moved to local time nor marked, so the row
    // holds in whatever zone the tests run.
    QTest::newRow("UTC time shows no zone")
        << QDateTime(may14, QTime(10, 5, 12), QTimeZone::utc()) << usEnglish() << "5/14/96 10:05:12 AM";
    QTest::newRow("German") << kMay14 << german() << "14.05.96 10:05:12";
    QTest::newRow("German midnight") << QDateTime(may14, QTime(0, 0, 0)) << german() << "14.05.96";
    QTest::newRow("no time at all") << QDateTime() << usEnglish() << "";
}

void TestLabelJob::generalDate()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(generalDateText(dateTime, locale), expected);
}

// The class is declared in a .cpp file, so moc's output for it must be included here, after the
// class; without it the functions that Q_OBJECT declares would have no definition.
QTEST_MAIN(TestLabelJob)
#include "TestLabelJob.moc"
