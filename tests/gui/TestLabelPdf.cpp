/*
 * Prints labels to PDF files through printLabel() and reads them back with pdftotext and pdfinfo,
 * so the finished document is checked and not the drawing calls. The listed files are made with a
 * fixed time in one temporary folder, and inputFor() bundles the other values a label needs. Time
 * and locale are fixed so that the expected lines can be written out in full. Where printing has
 * to fail, the tests want two things together: false from printLabel() and no PDF left on the
 * disk.
 */
#include "fakes/FakeFileSystem.h"
#include "ui/print/PrinterTarget.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Without a zone QDateTime means local time, so the expected lines show this same clock time
// wherever the tests run.
const QDateTime kMay14 = QDateTime(QDate(1996, 5, 14), QTime(10, 5, 12));

// Fixes how numbers and times are written: 45312 becomes 45,312, and the clock has AM and PM.
QLocale usEnglish()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

DescriptionLookup lookupIn(const QHash<QString, QString>& descriptions)
{
    // The map is captured by value because callers pass a temporary that is gone before the lookup
    // is used. A name that is not in it gives nullopt, which is different from an empty
    // description.
    return [descriptions](const QString& name) -> std::optional<QString> {
        const auto found = descriptions.constFind(name);
        if (found == descriptions.constEnd())
            return std::nullopt;
        return *found;
    };
}

// Lines of the PDF's text as pdftotext lays them out, blanks run together and ligatures ("fi") spelt out;
// each form feed, the end of a page, is a line "<page>".
QStringList pdfTextLines(const QString& pdf)
{
    QProcess process;
    // The final "-" makes pdftotext write to standard output instead of a file.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A tool that fails or cannot be started gives an empty list, which cannot match the lines a
    // test expects.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // NFKC splits a ligature into its letters, and simplified() trims the line and turns each
        // run of blanks into one.
        const QString simple = line.normalized(QString::NormalizationForm_KC).simplified();
        // The raw line is searched, since simplified() treats the form feed as a blank and drops
        // it. The mark goes in before the line's own text because the feed stands in front of the
        // next page's first words: a feed followed by FILE070 gives "<page>" and then "FILE070".
        if (line.contains(QLatin1Char('\f')))
            lines.append(QStringLiteral("<page>"));
        if (!simple.isEmpty())
            lines.append(simple);
    }
    return lines;
}

// The "Title:" field of a PDF's information, as pdfinfo reads it.
QString pdfTitle(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    // A failure gets a text of its own, so it cannot be taken for a PDF without a title, which
    // gives an empty string.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<pdfinfo failed>");
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Title:")))
            return line.mid(6).trimmed();
    }
    return QString();
}

// A printer whose paper runs out at the first page break, after the first page has been drawn.
class OnePagePrinter : public QPrinter {
public:
    OnePagePrinter() : QPrinter(QPrinter::HighResolution) {}
    // The first page starts with the painting itself and needs no call to this, so a label of one
    // page still prints. Only the step to a second page fails.
    bool newPage() override { return false; }
};

} // namespace

class TestLabelPdf : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void labelReadsBackFromPdf();
    void longListingFillsASecondPage();
    void goneFileLeftOffUnreadableWritesNoFile_data();
    void goneFileLeftOffUnreadableWritesNoFile();
    void failedPageBreakLeavesNoFile();
    void jobNameIsThePdfTitle_data();
    void jobNameIsThePdfTitle();

private:
    void makeFile(const QString& name, qint64 size);
    // 120 one-byte files, more than one page holds at 10 points.
    QStringList makeLongListing();
    LabelInput inputFor(const QStringList& printList) const;
    void printToPdf(const QString& pdf, QPrinter& printer);

    std::unique_ptr<QTemporaryDir> m_dir;
    // The PDFs go to a folder of their own, so they do not turn up among the files of the folder
    // being listed.
    std::unique_ptr<QTemporaryDir> m_out;
    // init() does not renew this object. A path given to failPath() lies in that row's own
    // temporary folder, not in the one the next test gets.
    FakeFileSystem m_files;
};

void TestLabelPdf::initTestCase()
{
    // A skip in initTestCase() skips all tests of the class, so none of them has to look for the
    // tools again.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
}

void TestLabelPdf::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_out->isValid());
}

QStringList TestLabelPdf::makeLongListing()
{
    QStringList names;
    for (int i = 0; i < 120; ++i) {
        // The number is padded to three digits, so 7 gives FILE007.TXT and the order by name is
        // also the order by number.
        names.append(QStringLiteral("FILE%1.TXT").arg(i, 3, 10, QLatin1Char('0')));
        makeFile(names.last(), 1);
    }
    return names;
}

void TestLabelPdf::makeFile(const QString& name, qint64 size)
{
    QFile file(m_dir->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'x')), size);
    // The data must be on disk before the time is set, as a later write of buffered bytes would
    // change the time again. The file also has to be open for setFileTime().
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(kMay14, QFileDevice::FileModificationTime));
}

LabelInput TestLabelPdf::inputFor(const QStringList& printList) const
{
    LabelInput input;
    input.fontFamily = QStringLiteral("DejaVu Sans");
    input.listingSize = 8;
    input.title = QStringLiteral("Utilities");
    input.folderPath = m_dir->path();
    input.printList = printList;
    // Appears on the label's first line as "1,213,952 bytes free".
    input.freeBytes = 1213952;
    return input;
}

// Has to be called before printing starts. The printer comes by reference, so a OnePagePrinter
// keeps its own newPage().
void TestLabelPdf::printToPdf(const QString& pdf, QPrinter& printer)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
}

void TestLabelPdf::labelReadsBackFromPdf()
{
    makeFile(QStringLiteral("SETUP.EXE"), 45312);
    makeFile(QStringLiteral("Lablix.INI"), 40);
    const QString pdf = m_out->filePath(QStringLiteral("label.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printToPdf(pdf, printer);

    QVERIFY(printLabel(printer, inputFor({QStringLiteral("Lablix.INI"), QStringLiteral("SETUP.EXE")}), m_files,
                       lookupIn({{QStringLiteral("SETUP.EXE"), QStringLiteral("Run first")}}), usEnglish()));

    const QStringList lines = pdfTextLines(pdf);
    // Lablix.INI is in the print list but not among these lines: the label has to leave it off.
    // The description stands on a line below its file, and the single "<page>" is the end of the
    // only page.
    const QStringList expected = {
        QStringLiteral("Utilities 1,213,952 bytes free"),
        QStringLiteral("SETUP.EXE 45,312 5/14/96 10:05:12 AM"),
        QStringLiteral("Run first"),
        QStringLiteral("<page>"),
    };
    QCOMPARE(lines, expected);
}

void TestLabelPdf::longListingFillsASecondPage()
{
    const QStringList names = makeLongListing();
    LabelInput input = inputFor(names);
    // The larger type makes the 120 lines overflow the first page.
    input.listingSize = 10;
    const QString pdf = m_out->filePath(QStringLiteral("long.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printToPdf(pdf, printer);

    QVERIFY(printLabel(printer, input, m_files, lookupIn({}), usEnglish()));

    const QStringList lines = pdfTextLines(pdf);
    // Every page ends with a form feed, so two marks mean two pages.
    QCOMPARE(lines.count(QStringLiteral("<page>")), 2);
    const qsizetype pageBreak = lines.indexOf(QStringLiteral("<page>"));
    // The first page must hold a fair part of the listing and not break right after the title.
    QVERIFY(pageBreak > 10);
    // Nothing is lost at the break: every file is there once, in order.
    QStringList printed;
    for (const QString& line : lines) {
        // Lines without a file name, such as the title, are passed over; of the others only the
        // part before the first blank is kept. Comparing whole lists catches a name that is
        // missing, doubled or out of order.
        if (line.startsWith(QLatin1String("FILE")))
            printed.append(line.section(QLatin1Char(' '), 0, 0));
    }
    QCOMPARE(printed, names);
}

void TestLabelPdf::goneFileLeftOffUnreadableWritesNoFile_data()
{
    QTest::addColumn<bool>("unreadable"); // false: GONE.TXT was removed; true: the drive fails to answer for it
    QTest::addColumn<QStringList>("expected");
    // The description of GONE.TXT must vanish with its file, while A.TXT and B.TXT on either side
    // keep their own.
    QTest::newRow("gone: the label without it") << false
                                                << QStringList{"Utilities 1,213,952 bytes free",
                                                               "A.TXT 1 5/14/96 10:05:12 AM",
                                                               "About A",
                                                               "B.TXT 1 5/14/96 10:05:12 AM",
                                                               "About B",
                                                               "<page>"};
    QTest::newRow("unreadable: no file at all") << true << QStringList();
}

void TestLabelPdf::goneFileLeftOffUnreadableWritesNoFile()
{
    QFETCH(bool, unreadable);
    QFETCH(QStringList, expected);
    makeFile(QStringLiteral("A.TXT"), 1);
    makeFile(QStringLiteral("B.TXT"), 1);
    // In the other row GONE.TXT is simply not created, which looks the same as a removed file.
    // Here it does exist on the disk, and only the fake file system reports an error for it.
    if (unreadable) {
        makeFile(QStringLiteral("GONE.TXT"), 1);
        m_files.failPath(m_dir->filePath(QStringLiteral("GONE.TXT")), QStringLiteral("Input/output error"));
    }
    const QString pdf = m_out->filePath(QStringLiteral("gone.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printToPdf(pdf, printer);

    const bool printed = printLabel(
        printer, inputFor({QStringLiteral("A.TXT"), QStringLiteral("GONE.TXT"), QStringLiteral("B.TXT")}), m_files,
        lookupIn({{"A.TXT", "About A"}, {"GONE.TXT", "About the gone one"}, {"B.TXT", "About B"}}), usEnglish());

    QCOMPARE(printed, !unreadable);
    QCOMPARE(QFileInfo::exists(pdf), !unreadable);
    // There is a PDF to read only when printing went through.
    if (!unreadable)
        QCOMPARE(pdfTextLines(pdf), expected);
}

void TestLabelPdf::failedPageBreakLeavesNoFile()
{
    const QStringList names = makeLongListing();
    LabelInput input = inputFor(names);
    input.listingSize = 10;
    const QString pdf = m_out->filePath(QStringLiteral("half.pdf"));
    OnePagePrinter printer;
    printToPdf(pdf, printer);

    // The first page has been drawn by the time the break fails, so a half-finished label must not
    // stay behind as if it were complete.
    QVERIFY(!printLabel(printer, input, m_files, lookupIn({}), usEnglish()));
    QVERIFY(!QFileInfo::exists(pdf));

    // The same printer with a short listing still prints.
    QVERIFY(printLabel(printer, inputFor({QStringLiteral("FILE000.TXT")}), m_files, lookupIn({}), usEnglish()));
    // The three lines are the title, the file and the page end; the lookup is empty, so no
    // description follows.
    QCOMPARE(pdfTextLines(pdf).size(), 3);
}

void TestLabelPdf::jobNameIsThePdfTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the label's title") << "Utilities" << QString::fromUtf8("KVT Lablix label \u2013 Utilities");
    // An empty title makes the job take the folder text instead. The doubled backslashes stand for
    // a:\games\.
    QTest::newRow("no title: the current folder") << "" << QString::fromUtf8("KVT Lablix label \u2013 a:\\games\\");
}

void TestLabelPdf::jobNameIsThePdfTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);
    makeFile(QStringLiteral("A.TXT"), 1);
    LabelInput input = inputFor({QStringLiteral("A.TXT")});
    input.title = title;
    // Set for both rows, so the first row also shows that a title goes before the folder.
    input.folderText = QStringLiteral("a:\\games\\");
    const QString pdf = m_out->filePath(QStringLiteral("named.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printToPdf(pdf, printer);

    QVERIFY(printLabel(printer, input, m_files, lookupIn({}), usEnglish()));
    QCOMPARE(printer.docName(), expected); // what a print queue lists
    QCOMPARE(pdfTitle(pdf), expected);
}

QTEST_MAIN(TestLabelPdf)
#include "TestLabelPdf.moc"
