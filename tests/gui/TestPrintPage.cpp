// The Print page's Print and Preview buttons, driven through the window: what reaches the PDF, what a
// cancelled dialog, a gone or an unreadable file leaves behind, and the pointer on every way out.
#include "fakes/WindowFixture.h"
#include "printing/LabelSheet.h"
#include "ui/print/PrintPage.h"
#include "ui/widgets/FileListBox.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QXmlStreamReader>

#include <QScopeGuard>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// makeFile stamps this time on its files, so the date column of a label has one known text:
// 5/14/96 10:05:12 AM.
const QDateTime kMay14 = QDateTime(QDate(1996, 5, 14), QTime(10, 5, 12));
// blanksWidth measures in this family, so the indent check in printWritesTheLabel holds while the
// label is printed in the same one.
const QString kFont = QStringLiteral("DejaVu Sans");

// One word of a PDF page as pdftotext places it, in points from the page's top-left corner.
struct PdfWord {
    QString text;
    // Counted from 1 by pdfLines; 0 means the word has not been placed on a page.
    int page = 0;
    double xMin = 0;
    // Grows down the page, so yMin is the upper edge of the word's box and yMax the lower.
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
};

// Words printed together on one line: one baseline, one size.
struct PdfLine {
    // Has at least one word in the lists pdfLines gives, which appends a line just before its
    // first word. height() relies on that, since first() on an empty list is not allowed.
    QList<PdfWord> words;
    QString text() const
    {
        QStringList texts;
        for (const PdfWord& word : words)
            texts.append(word.text);
        return texts.join(QLatin1Char(' '));
    }
    // Taken from the first word, as the words of a line share one size. Tests compare these
    // heights as ratios: a 6 point line under a 10 point title comes out at about 0.6.
    double height() const { return words.first().yMax - words.first().yMin; }
};

// The PDF's lines in reading order, with their words' boxes; ligatures ("fi") spelt out.
QList<PdfLine> pdfLines(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // A program that cannot start, one that runs past 60 seconds and a nonzero exit code all give
    // an empty list, so a caller sees missing lines and the test does not hang.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QXmlStreamReader xml(process.readAllStandardOutput());
    QList<PdfLine> lines;
    int page = 0;
    // atEnd() also turns true after a parse error, so broken output ends the loop with the lines
    // gathered up to there.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The words sit inside their page element, so counting page starts gives the page number
        // of the words that follow.
        if (xml.name() == QLatin1String("page")) {
            ++page;
            continue;
        }
        if (xml.name() != QLatin1String("word"))
            continue;
        // Taken before readElementText(), which moves the reader on to the closing tag of the
        // word.
        const QXmlStreamAttributes at = xml.attributes();
        PdfWord word;
        word.page = page;
        word.xMin = at.value(QLatin1String("xMin")).toDouble();
        word.yMin = at.value(QLatin1String("yMin")).toDouble();
        word.xMax = at.value(QLatin1String("xMax")).toDouble();
        word.yMax = at.value(QLatin1String("yMax")).toDouble();
        word.text = xml.readElementText().normalized(QString::NormalizationForm_KC);
        // A new line starts on the first word, on a new page, or when the top edge moves by more
        // than 0.01 point from the previous word. Two sizes on one baseline have different top
        // edges and so become two lines. The empty test must come first, because the others look
        // at the last line.
        if (lines.isEmpty() || lines.last().words.last().page != page ||
            qAbs(lines.last().words.last().yMin - word.yMin) > 0.01)
            lines.append(PdfLine());
        lines.last().words.append(word);
    }
    return lines;
}

QStringList textsOf(const QList<PdfLine>& lines)
{
    QStringList texts;
    for (const PdfLine& line : lines)
        texts.append(line.text());
    return texts;
}

// Width of count blanks of the label font at pointSize, in points, as a high-resolution printer measures it.
double blanksWidth(int count, int pointSize)
{
    // The writer serves as the device to measure against; nothing is painted on it, so no output
    // file is wanted.
    QPdfWriter writer(QStringLiteral("/dev/null"));
    // Set before the metrics are made, since they take their dots per inch from the writer.
    writer.setResolution(1200);
    QFont font(kFont);
    font.setPointSize(pointSize);
    // The advance comes in dots of 1/1200 inch; times 72 / 1200 makes points, so 100 dots are 6
    // points.
    return QFontMetricsF(font, &writer).horizontalAdvance(QString(count, QLatin1Char(' '))) * 72.0 / 1200.0;
}

// Looks at the topmost override cursor; with none set the pointer is null and the answer is false.
bool hourglassShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

// The file system of the fakes, noting whether the pointer was the hourglass while file facts were read.
class WatchedFiles : public FakeFileSystem {
public:
    FileFacts fileFacts(const QString& path) override
    {
        // The conditional picks one of the two counters and the increment applies to that one.
        // Counting comes before the base call, so a read that is set to fail is counted too.
        ++(hourglassShown() ? factsUnderHourglass : factsWithoutHourglass);
        return FakeFileSystem::fileFacts(path);
    }
    // Both counters run from init, where a fresh object is made, and so include what building the
    // window reads as well as the job itself.
    int factsUnderHourglass = 0;
    int factsWithoutHourglass = 0;
};

} // namespace

// init lays out the fakes and the files of drive c:, build() starts the window on them and turns
// to the Print page, and a test then sets the fake print dialog before it presses a button. What
// was printed is read back from the PDF as lines of text with their places. Files and fonts the
// window should list have to exist before build().
class TestPrintPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void printWritesTheLabel_data();
    void printWritesTheLabel();
    void cancelDrawsNothingAndSaysNothing();
    void goneFileLeftOffUnreadableStops_data();
    void goneFileLeftOffUnreadableStops();
    void printListIsTheOneOfTheFolderEntered();
    void twoPrintsInARow();
    void previewDrawsWhatPrintDraws();
    void previewSitsBelowPrint();
    void previewFollowsPrint_data();
    void previewFollowsPrint();
    void accessKeys_data();
    void accessKeys();
    void labelsTiedToTheirCaptions_data();
    void labelsTiedToTheirCaptions();
    void namesThatAreNotUtf8AreShownDescribedAndPrinted();
    void sheetPositionMovesOn_data();
    void sheetPositionMovesOn();
    void calibrationPageGoesThroughThePrintDialog();
    void sheetPaperIsTheSheetJobsOwn();

private:
    void makeFile(const QString& name, qint64 size);
    void build();
    // Presses a button of the Print page with the mouse.
    void press(const char* button);
    // Prints to a PDF in the output folder through the dialog's OK and gives its lines.
    QList<PdfLine> printToPdf(const QString& fileName);
    template <typename T> T* child(const char* name) { return m_ui.child<T>(name); }

    WindowFixture m_ui;
    // Takes the place of the fixture's own file system inside m_services; tests set failures on it
    // and read its counters.
    std::unique_ptr<WatchedFiles> m_files;
    std::unique_ptr<Services> m_services;
    // Holds the PDFs. A new folder for each test keeps a file of an earlier one from satisfying an
    // existence check.
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestPrintPage::initTestCase()
{
    // A skip in initTestCase skips the whole class, as nearly every check reads its PDF through
    // this program.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    // Numbers and dates as a US English desktop shows them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestPrintPage::init()
{
    // Has to come first: the fakes used below belong to the fixture.
    m_ui.init();
    m_files = std::make_unique<WatchedFiles>();
    m_files->setFreeBytes(1213952);
    FakeServices& f = *m_ui.fakes;
    // The fixture's fakes are passed on as they are, except for the file system, where *m_files
    // goes in so that reads can be counted.
    m_services = std::make_unique<Services>(Services{f.settings, f.drives, *m_files, f.fonts, f.printDialogs,
                                                     f.messages, f.help, f.clipboard, f.services.programFolder,
                                                     f.services.dataFolder, QString(), f.services.driveWaitMs});
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());

    // Drive c: holds three files; one is described in the data folder's store, one is a stray store file.
    makeFile(QStringLiteral("README.TXT"), 10);
    makeFile(QStringLiteral("SETUP.EXE"), 45312);
    // Is not expected on a label. With no title typed, the standard label therefore has four
    // lines: the free space, README.TXT, SETUP.EXE and the description of SETUP.EXE. Several tests
    // count on that 4.
    makeFile(QStringLiteral("lablix.ini"), 3);
    QVERIFY(QDir().mkpath(f.services.dataFolder));
    QFile store(QDir(f.services.dataFolder).filePath(QStringLiteral("Lablix.INI")));
    QVERIFY(store.open(QIODevice::WriteOnly));
    // The label is expected to show the part before the tilde, "Run first"; the rest of the value
    // does not appear in the expected lines.
    store.write("[Lablix]\r\nc:\\SETUP.EXE=Run first~kept for the archive\r\n");
    // Closing writes the buffered text out, so the window finds the whole store when it starts.
    store.close();
}

void TestPrintPage::cleanup()
{
    // The window was started on m_services, which was filled from m_files and the fakes, so they
    // are taken down in that order, the user before what it uses.
    m_ui.window.reset();
    m_services.reset();
    m_files.reset();
    m_ui.cleanup();
    m_out.reset();
    // Override cursors are stacked and one restore takes off one. A test that stopped halfway
    // could leave several, and they would upset the hourglass counts of the next test.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

// Writes size bytes of 'x' into the folder that stands for drive c:. An existing file of that name
// is overwritten, which goneFileLeftOffUnreadableStops uses to put SETUP.EXE back.
void TestPrintPage::makeFile(const QString& name, qint64 size)
{
    QFile file(m_ui.fakes->path(QStringLiteral("c/") + name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'x')), size);
    // The bytes must reach the file before its time is set; written later, on closing, they would
    // move the time to now.
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(kMay14, QFileDevice::FileModificationTime));
}

void TestPrintPage::build()
{
    // The folder is listed on the way through here. A file added afterwards is not on the label,
    // and one removed afterwards is still in the list.
    m_ui.start({}, m_services.get());
    child<QTabBar>("tabBar")->setCurrentIndex(1);
    // Lets the page change take effect before the button is checked for being visible.
    QCoreApplication::processEvents();
    QVERIFY(child<QPushButton>("cmdPrint")->isVisible());
}

void TestPrintPage::press(const char* button)
{
    auto* target = child<QPushButton>(button);
    // Without this check a click on a disabled button would simply do nothing, and a test that
    // expects nothing to be printed would pass for the wrong reason.
    QVERIFY(target->isEnabled());
    QTest::mouseClick(target, Qt::LeftButton);
}

QList<PdfLine> TestPrintPage::printToPdf(const QString& fileName)
{
    // Undoes a cancel set earlier in the same test, so this helper stands for a dialog closed with
    // OK.
    m_ui.fakes->printDialogs.cancel = false;
    m_ui.fakes->printDialogs.outputFile = m_out->filePath(fileName);
    press("cmdPrint");
    // A job that was stopped leaves no file and gives an empty list, without running pdftotext on
    // a missing path.
    if (!QFileInfo::exists(m_ui.fakes->printDialogs.outputFile))
        return {};
    return pdfLines(m_ui.fakes->printDialogs.outputFile);
}

void TestPrintPage::printWritesTheLabel_data()
{
    QTest::addColumn<QString>("title");
    // A row of the size box, not a point size: row 1 is size 6 and row 5 is size 10, as the row
    // names say.
    QTest::addColumn<int>("sizeRow");
    QTest::addColumn<bool>("noDesc");
    QTest::addColumn<qint64>("freeBytes"); // -1: the free space query fails
    QTest::addColumn<QStringList>("expected");

    // Words are joined with one blank here however wide the gap on paper; the real gaps are
    // checked from the word boxes at the end of the test.
    const QString readme = QStringLiteral("README.TXT 10 5/14/96 10:05:12 AM");
    const QString setup = QStringLiteral("SETUP.EXE 45,312 5/14/96 10:05:12 AM");
    QTest::newRow("size 6 with descriptions")
        << "Utilities" << 1 << false << qint64(1213952)
        << QStringList{"Utilities 1,213,952 bytes free", readme, setup, "Run first"};
    QTest::newRow("size 10") << "Utilities" << 5 << false << qint64(1213952)
                             << QStringList{"Utilities 1,213,952 bytes free", readme, setup, "Run first"};
    QTest::newRow("size 5, No Desc.") << "Utilities" << 0 << true << qint64(1213952)
                                      << QStringList{"Utilities 1,213,952 bytes free", readme, setup};
    // 5,000,000,000 is beyond the 2,147,483,647 a signed 32-bit number can hold, so a narrowing on
    // the way to the label would show.
    QTest::newRow("more than 2 GiB free")
        << "Backup 7" << 2 << false << qint64(5'000'000'000)
        << QStringList{"Backup 7 5,000,000,000 bytes free", readme, setup, "Run first"};
    // A failed query is printed as 0, and an empty title leaves no word in front of the number.
    QTest::newRow("free space unknown, no title")
        << "" << 3 << false << qint64(-1) << QStringList{"0 bytes free", readme, setup, "Run first"};
}

void TestPrintPage::printWritesTheLabel()
{
    QFETCH(QString, title);
    QFETCH(int, sizeRow);
    QFETCH(bool, noDesc);
    QFETCH(qint64, freeBytes);
    QFETCH(QStringList, expected);
    m_files->setFreeBytes(freeBytes < 0 ? std::nullopt : std::optional<qint64>(freeBytes));
    build();
    auto* titleBox = child<QLineEdit>("txtTitle");
    // Emptied first so that the title is just what is typed next.
    titleBox->clear();
    QTest::keyClicks(titleBox, title);
    child<QComboBox>("cmbSize")->setCurrentIndex(sizeRow);
    // Read back from the box, so the height check uses the size offered there. For row 1 it is 6,
    // and the listing must be 6 / 10 = 0.6 as high as the title line, within 0.02.
    const int size = child<QComboBox>("cmbSize")->currentText().toInt();
    if (noDesc)
        QTest::mouseClick(child<QCheckBox>("chkNoDesc"), Qt::LeftButton);
    QCOMPARE(child<QCheckBox>("chkNoDesc")->isChecked(), noDesc);
    // A note put there beforehand shows whether printing touches the status bar: it must still be
    // there at the end.
    child<QStatusBar>("staStatus")->showMessage(QStringLiteral("an earlier note"));
    // Taken after build(), whose own listing must not be counted against the print job.
    const int listed = m_files->listFilesCalls();

    const QList<PdfLine> lines = printToPdf(QStringLiteral("label.pdf"));

    QCOMPARE(m_ui.fakes->printDialogs.dialogs, 1);
    QCOMPARE(textsOf(lines), expected);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(m_ui.fakes->messages.shown.isEmpty());
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QStringLiteral("an earlier note"));
    // The hourglass showed while the files were read, and the folder was not listed again.
    QVERIFY(m_files->factsUnderHourglass > 0);
    // Counted since init, so this also says that building the window read no file facts with the
    // plain pointer.
    QCOMPARE(m_files->factsWithoutHourglass, 0);
    QCOMPARE(m_files->listFilesCalls(), listed);

    // The title line at 10 points, the listing at the chosen size.
    for (qsizetype i = 1; i < lines.size(); ++i)
        QVERIFY2(qAbs(lines[i].height() / lines[0].height() - size / 10.0) < 0.02, qPrintable(lines[i].text()));
    // Two blanks between the title and the free space, one inside "bytes free".
    if (!title.isEmpty()) {
        // Indexed from the end, because a title may have several words. In "Backup 7 5,000,000,000
        // bytes free" the number is third from last and "7" fourth from last, so the gap between
        // them is the one after the title.
        const QList<PdfWord>& words = lines[0].words;
        const double titleGap = words[words.size() - 3].xMin - words[words.size() - 4].xMax;
        const double innerGap = words.last().xMin - words[words.size() - 2].xMax;
        QVERIFY2(qAbs(titleGap - 2 * innerGap) < 0.2 * innerGap, qPrintable(QString::number(titleGap)));
    }
    // The description five blanks in, the file line one.
    if (!noDesc) {
        const double indent = lines[3].words.first().xMin - lines[2].words.first().xMin;
        // The tolerance of 15 percent of four blanks is 0.6 of a blank, so an indent one blank too
        // narrow or too wide fails.
        const double fourBlanks = blanksWidth(4, size);
        QVERIFY2(qAbs(indent - fourBlanks) < 0.15 * fourBlanks,
                 qPrintable(QStringLiteral("%1 against %2").arg(indent).arg(fourBlanks)));
    }
}

void TestPrintPage::cancelDrawsNothingAndSaysNothing()
{
    build();
    child<QStatusBar>("staStatus")->showMessage(QStringLiteral("an earlier note"));
    m_ui.fakes->printDialogs.cancel = true;
    m_ui.fakes->printDialogs.outputFile = m_out->filePath(QStringLiteral("cancelled.pdf"));

    press("cmdPrint");

    QCOMPARE(m_ui.fakes->printDialogs.dialogs, 1);
    QVERIFY(!QFileInfo::exists(m_ui.fakes->printDialogs.outputFile));
    // The whole folder is looked at, so a file written under some other name would be found as
    // well.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList());
    QVERIFY(m_ui.fakes->messages.shown.isEmpty());
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QStringLiteral("an earlier note"));
    // No file facts are read at all before the dialog is accepted, neither in build() nor in the
    // press.
    QCOMPARE(m_files->factsUnderHourglass + m_files->factsWithoutHourglass, 0);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestPrintPage::goneFileLeftOffUnreadableStops_data()
{
    QTest::addColumn<bool>("unreadable"); // false: SETUP.EXE is removed; true: the drive fails to read it
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("message");
    // The description goes with its file, which leaves the free space line and README.TXT.
    QTest::newRow("gone: printed without it, nothing said")
        << false << QStringList{"1,213,952 bytes free", "README.TXT 10 5/14/96 10:05:12 AM"} << QString();
    QTest::newRow("unreadable: not printed, and said")
        << true << QStringList() << "The label was not printed: c: could not be read.";
}

void TestPrintPage::goneFileLeftOffUnreadableStops()
{
    QFETCH(bool, unreadable);
    QFETCH(QStringList, expected);
    QFETCH(QString, message);
    build();
    child<QStatusBar>("staStatus")->showMessage(QStringLiteral("an earlier note"));
    // Removed or made to fail after build(), so the page still has SETUP.EXE in its list when it
    // prints.
    const QString setup = m_ui.fakes->path(QStringLiteral("c/SETUP.EXE"));
    if (unreadable)
        m_files->failPath(setup, QStringLiteral("Input/output error"));
    else
        QVERIFY(QFile::remove(setup));

    QCOMPARE(textsOf(printToPdf(QStringLiteral("label.pdf"))), expected);

    QCOMPARE(m_ui.fakes->printDialogs.dialogs, 1);
    // An empty list of lines could also come from a PDF that cannot be read, so the file itself is
    // checked: it exists for the gone file and not for the unreadable one.
    QCOMPARE(QFileInfo::exists(m_out->filePath(QStringLiteral("label.pdf"))), !unreadable);
    QVERIFY(m_files->factsUnderHourglass > 0);
    // An empty message in the data row means that no message box may appear.
    QCOMPARE(m_ui.fakes->messages.shown.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(m_ui.fakes->messages.shown.first().text, message);
        QCOMPARE(m_ui.fakes->messages.shown.first().title, QStringLiteral("KVT Lablix"));
    }
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QStringLiteral("an earlier note"));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    // The same printer serves the next job once the file reads again.
    m_files->clearFailures();
    makeFile(QStringLiteral("SETUP.EXE"), 45312);
    QCOMPARE(printToPdf(QStringLiteral("again.pdf")).size(), 4);
    // The count is the same as before the second job, so that job added no message of its own.
    QCOMPARE(m_ui.fakes->messages.shown.size(), message.isEmpty() ? 0 : 1);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestPrintPage::printListIsTheOneOfTheFolderEntered()
{
    build();
    // Made after the folder was entered, so it is on the disk but not in the page's list.
    makeFile(QStringLiteral("AFTER.TXT"), 5);

    const QStringList texts = textsOf(printToPdf(QStringLiteral("label.pdf")));

    QCOMPARE(texts.size(), 4);
    for (const QString& text : texts)
        QVERIFY2(!text.contains(QLatin1String("AFTER.TXT")), qPrintable(text));
}

void TestPrintPage::twoPrintsInARow()
{
    build();
    const QStringList first = textsOf(printToPdf(QStringLiteral("first.pdf")));
    const QStringList second = textsOf(printToPdf(QStringLiteral("second.pdf")));
    QCOMPARE(m_ui.fakes->printDialogs.dialogs, 2);
    // Without this, two empty results would also compare as equal.
    QCOMPARE(first.size(), 4);
    QCOMPARE(second, first);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestPrintPage::previewDrawsWhatPrintDraws()
{
    build();
    child<QComboBox>("cmbSize")->setCurrentIndex(4);
    // The fake preview writes its drawing to this file too, so it can be read back like a print.
    m_ui.fakes->printDialogs.outputFile = m_out->filePath(QStringLiteral("preview.pdf"));

    press("cmdPreview");

    QCOMPARE(m_ui.fakes->printDialogs.previews, 1);
    QCOMPARE(m_ui.fakes->printDialogs.dialogs, 0);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // Checked before printToPdf below, so that the counts belong to the preview alone.
    QVERIFY(m_files->factsUnderHourglass > 0);
    QCOMPARE(m_files->factsWithoutHourglass, 0);
    const QList<PdfLine> previewed = pdfLines(m_out->filePath(QStringLiteral("preview.pdf")));
    QCOMPARE(previewed.size(), 4);

    const QList<PdfLine> printed = printToPdf(QStringLiteral("printed.pdf"));
    QCOMPARE(textsOf(previewed), textsOf(printed));
    // The texts were just found equal, so both lists have the same length and the index is valid
    // in each. QCOMPARE on doubles allows for rounding error.
    for (qsizetype i = 0; i < printed.size(); ++i) {
        QCOMPARE(previewed[i].words.first().xMin, printed[i].words.first().xMin);
        QCOMPARE(previewed[i].words.first().yMin, printed[i].words.first().yMin);
        QCOMPARE(previewed[i].height(), printed[i].height());
    }
}

void TestPrintPage::previewSitsBelowPrint()
{
    build();
    const QRect print = child<QPushButton>("cmdPrint")->geometry();
    const QRect preview = child<QPushButton>("cmdPreview")->geometry();
    // The ampersand marks W as the access key, the one accessKeys presses with Alt.
    QCOMPARE(child<QPushButton>("cmdPreview")->text(), QStringLiteral("Previe&w"));
    // Geometry is relative to the parent widget, so the comparisons below mean something only with
    // a common parent.
    QCOMPARE(child<QPushButton>("cmdPreview")->parentWidget(), child<QPushButton>("cmdPrint")->parentWidget());
    QCOMPARE(preview.size(), print.size());
    QCOMPARE(preview.x(), print.x());
    QVERIFY(preview.top() > print.bottom());
}

void TestPrintPage::previewFollowsPrint_data()
{
    // Fonts chosen one after another; the last one must decide, whatever was chosen before it.
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("usable font") << QStringList{"DejaVu Sans"} << true;
    QTest::newRow("refused font") << QStringList{"Fixed"} << false;
    QTest::newRow("refused, then usable") << QStringList{"Fixed", "DejaVu Sans"} << true;
    QTest::newRow("usable, then refused") << QStringList{"DejaVu Serif", "Fixed"} << false;
}

void TestPrintPage::previewFollowsPrint()
{
    QFETCH(QStringList, picks);
    QFETCH(bool, enabled);
    // Set before build(), so that the window fills its font list from these names.
    m_ui.fakes->fonts.fonts = {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"), QStringLiteral("Fixed")};
    m_ui.fakes->fonts.refused = {QStringLiteral("Fixed")};
    build();
    auto* list = child<QListWidget>("List1");
    for (const QString& font : picks) {
        const auto items = list->findItems(font, Qt::MatchExactly);
        // Exactly one match, which also makes first() below valid.
        QCOMPARE(items.size(), 1);
        list->setCurrentItem(items.first());
    }

    QCOMPARE(child<QPushButton>("cmdPrint")->isEnabled(), enabled);
    QCOMPARE(child<QPushButton>("cmdPreview")->isEnabled(), enabled);
}

void TestPrintPage::accessKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<int>("previews");
    QTest::newRow("Alt+P prints") << int(Qt::Key_P) << 1 << 0;
    QTest::newRow("Alt+W previews") << int(Qt::Key_W) << 0 << 1;
}

void TestPrintPage::accessKeys()
{
    QFETCH(int, key);
    QFETCH(int, dialogs);
    QFETCH(int, previews);
    build();
    m_ui.fakes->printDialogs.outputFile = m_out->filePath(QStringLiteral("keys.pdf"));
    auto* title = child<QLineEdit>("txtTitle");
    // With the focus in a text box the key has to work as an access key of the page and not merely
    // as a key sent to the button.
    title->setFocus();
    QVERIFY(title->hasFocus());

    QTest::keyClick(title, Qt::Key(key), Qt::AltModifier);

    // An access key presses its button the way a click does, after the button has shown itself down.
    QTRY_COMPARE(m_ui.fakes->printDialogs.dialogs + m_ui.fakes->printDialogs.previews, 1);
    // The wait above accepts either kind of job; these two tell which button was pressed.
    QCOMPARE(m_ui.fakes->printDialogs.dialogs, dialogs);
    QCOMPARE(m_ui.fakes->printDialogs.previews, previews);
    QCOMPARE(textsOf(pdfLines(m_ui.fakes->printDialogs.outputFile)).size(), 4);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestPrintPage::labelsTiedToTheirCaptions_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::newRow("the sample") << "lblSample"
                                << "Label2_0"
                                << "Sample";
    QTest::newRow("the current folder") << "lblDir"
                                        << "Label2_1"
                                        << "Current Folder";
}

void TestPrintPage::labelsTiedToTheirCaptions()
{
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    build();
    auto* shown = child<QLabel>(label.toLatin1().constData());
    auto* captionLabel = child<QLabel>(caption.toLatin1().constData());
    // The buddy is set on the caption and points to the label it describes.
    QCOMPARE(captionLabel->buddy(), shown);

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(shown);
    QVERIFY(face != nullptr);
    QCOMPARE(face->text(QAccessible::Name), name);
    // The caption is its label, as a screen reader asks (the pair names the caption as the Label of it).
    bool labelled = false;
    for (const auto& [other, relation] : face->relations(QAccessible::Label))
        labelled = labelled || other->object() == captionLabel;
    QVERIFY(labelled);
}

void TestPrintPage::namesThatAreNotUtf8AreShownDescribedAndPrinted()
{
    // Files copied from a diskette mounted with a code-page character set keep names that are not UTF-8.
    const QByteArray folder = QFile::encodeName(m_ui.fakes->path(QStringLiteral("c")));
    // The bytes e9, ff and fe are expected to show as é, ÿ and þ. The two "bad" names differ in
    // that byte alone, so replacing unreadable bytes with one common mark would make them the same
    // name.
    const QList<QByteArray> names{"caf\xe9.txt", "bad\xff.txt", "bad\xfe.txt", "back\\slash.txt"};
    // Set up before the first file is made, so the files go by their exact bytes on every way out,
    // including the early return of a failed check.
    const auto removeFiles = qScopeGuard([&] {
        for (const QByteArray& name : names)
            ::unlink((folder + '/' + name).constData());
    });
    for (const QByteArray& name : names) {
        // O_EXCL makes the open fail if the name is already there, so each name is sure to get a
        // file of its own.
        const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        // Seven bytes, the size looked for on the label further down.
        QCOMPARE(::write(fd, "1234567", 7), ssize_t(7));
        ::close(fd);
    }
    // Started without build(), because the descriptions are entered before turning to the Print
    // page.
    m_ui.start({}, m_services.get());
    auto* list = child<FileListBox>("filList");
    const QStringList shown = list->shownNames();
    const QStringList expectedShown{QString::fromUtf8("back\\slash.txt"), QString::fromUtf8("badþ.txt"),
                                    QString::fromUtf8("badÿ.txt"), QString::fromUtf8("café.txt")};
    for (const QString& name : expectedShown)
        QVERIFY2(shown.contains(name), qPrintable(shown.join(u'|')));

    // Each saves and reads back its own description; the name with a backslash cannot be keyed.
    auto* box = child<QLineEdit>("txtDesc");
    auto* status = child<QStatusBar>("staStatus");
    for (const QString& name : expectedShown) {
        list->setSelectedIndex(int(shown.indexOf(name)));
        box->setText(QStringLiteral("About ") + name);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(status->currentMessage(),
                 name.contains(u'\\') ? QStringLiteral("Did not save the description to c:") : QString());
        // The first name has the backslash and leaves its message behind; the next expects an
        // empty status bar.
        status->clearMessage();
    }
    for (const QString& name : expectedShown) {
        // Selecting another file first makes the box load the description again, instead of still
        // holding what was typed.
        list->setSelectedIndex(int(shown.indexOf(QStringLiteral("README.TXT"))));
        list->setSelectedIndex(int(shown.indexOf(name)));
        QCOMPARE(box->text(), name.contains(u'\\') ? QString() : QStringLiteral("About ") + name);
    }

    child<QTabBar>("tabBar")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const QStringList texts = textsOf(printToPdf(QStringLiteral("names.pdf")));
    for (const QString& name : expectedShown) {
        // A line of the file itself has a blank after the name, while "About ..." ends with the
        // name, so the filter finds the file's line and not its description.
        QVERIFY2(texts.contains(name + QStringLiteral(" 7 5/14/96")) || texts.filter(name + u' ').size() == 1,
                 qPrintable(texts.join(u'|')));
        if (!name.contains(u'\\'))
            QVERIFY2(texts.contains(QStringLiteral("About ") + name), qPrintable(texts.join(u'|')));
    }
    // The free space line, README.TXT and SETUP.EXE, the description of SETUP.EXE, the four new
    // files and the three descriptions that could be saved: 11 lines.
    QCOMPARE(texts.size(), 1 + 2 + 1 + 4 + 3);
}

void TestPrintPage::sheetPositionMovesOn_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("unreadable"); // a listed file the drive fails to read stops the label
    QTest::addColumn<int>("printedAt");   // 0: nothing printed
    // The position moves on by one after a printed label and wraps to 1 after the last. A job that
    // printed nothing leaves it where it was.
    QTest::addColumn<int>("next");
    QTest::newRow("4 printed: 5 next") << "letter-2.75in-9" << 4 << false << false << 4 << 5;
    QTest::newRow("the last printed: 1 next") << "letter-2.75in-9" << 9 << false << false << 9 << 1;
    // This stock is expected to have no position 11, so the label goes to position 1.
    QTest::newRow("out of range given: 1 printed, 2 next") << "a4-70x52mm-10" << 11 << false << false << 1 << 2;
    QTest::newRow("cancelled: 4 still") << "letter-2.75in-9" << 4 << true << false << 0 << 4;
    QTest::newRow("a file unreadable: 4 still") << "letter-2.75in-9" << 4 << false << true << 0 << 4;
    QTest::newRow("plain paper has no positions") << "plain" << 1 << false << false << 1 << 1;
}

void TestPrintPage::sheetPositionMovesOn()
{
    QFETCH(QString, stock);
    QFETCH(int, startAt);
    QFETCH(bool, cancel);
    QFETCH(bool, unreadable);
    QFETCH(int, printedAt);
    QFETCH(int, next);
    build();
    auto* page = m_ui.window->findChild<PrintPage*>();
    QVERIFY(page != nullptr);
    SheetChoice choice;
    // The test keeps this copy for labelRect below; the page's own state is read back through
    // sheetChoice().
    choice.stock = stockById(stock);
    choice.startAt = startAt;
    page->setSheetChoice(choice);
    if (unreadable)
        m_files->failPath(m_ui.fakes->path(QStringLiteral("c/SETUP.EXE")), QStringLiteral("Input/output error"));
    m_ui.fakes->printDialogs.cancel = cancel;
    m_ui.fakes->printDialogs.outputFile = m_out->filePath(QStringLiteral("sheet.pdf"));

    press("cmdPrint");

    QCOMPARE(page->sheetChoice().startAt, next);
    QCOMPARE(page->sheetChoice().stock.id, stock);
    QCOMPARE(QFileInfo::exists(m_ui.fakes->printDialogs.outputFile), printedAt > 0);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    if (printedAt == 0)
        return;
    // Every word on the label printed at, in points from the paper's corner.
    const QRectF label = labelRect(choice.stock, printedAt);
    // labelRect answers in inches and the word boxes are in points, 72 to the inch, so 2 inches
    // become 144.
    const QRectF inPoints(label.topLeft() * 72, label.bottomRight() * 72);
    const QList<PdfLine> lines = pdfLines(m_ui.fakes->printDialogs.outputFile);
    // Also keeps the loop below from passing on a page without words.
    QCOMPARE(lines.size(), 4);
    for (const PdfLine& line : lines)
        for (const PdfWord& word : line.words)
            QVERIFY2(inPoints.contains(QRectF(QPointF(word.xMin, word.yMin), QPointF(word.xMax, word.yMax))),
                     qPrintable(word.text));
}

void TestPrintPage::calibrationPageGoesThroughThePrintDialog()
{
    build();
    auto* page = m_ui.window->findChild<PrintPage*>();
    QVERIFY(page != nullptr);
    SheetChoice choice;
    choice.stock = stockById(QStringLiteral("letter-2.75in-9"));
    // Differs from the position 1 the page starts with, so the last checks can tell whether the
    // page took over the choice passed in.
    choice.startAt = 3;
    m_ui.fakes->printDialogs.outputFile = m_out->filePath(QStringLiteral("calibration.pdf"));

    m_ui.fakes->printDialogs.cancel = true;
    QVERIFY(!page->printCalibrationPage(choice));
    QVERIFY(!QFileInfo::exists(m_ui.fakes->printDialogs.outputFile));

    m_ui.fakes->printDialogs.cancel = false;
    QVERIFY(page->printCalibrationPage(choice));
    // The cancelled dialog counts as well as the accepted one.
    QCOMPARE(m_ui.fakes->printDialogs.dialogs, 2);
    // The rulers' numbers: two rulers of 0 to 100 mm across the sheet, above and below its labels (down it
    // only 30 mm fit, below them); the label's position is not used up by it.
    const QList<PdfLine> lines = pdfLines(m_ui.fakes->printDialogs.outputFile);
    // Counts words that are exactly "100". The ruler down the sheet ends at 30 and adds none, so
    // the two rulers across give 2.
    int hundreds = 0;
    for (const PdfLine& line : lines)
        for (const PdfWord& word : line.words)
            hundreds += word.text == QLatin1String("100") ? 1 : 0;
    QCOMPARE(hundreds, 2);
    // The page still has its own choice, plain paper at position 1, though it printed a page for
    // another stock.
    QCOMPARE(page->sheetChoice().startAt, 1);
    QVERIFY(page->sheetChoice().stock.plainPaper);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestPrintPage::sheetPaperIsTheSheetJobsOwn()
{
    build();
    auto* page = m_ui.window->findChild<PrintPage*>();
    QVERIFY(page != nullptr);
    m_ui.fakes->printDialogs.outputFile = m_out->filePath(QStringLiteral("label.pdf"));
    // The user's paper is Legal, picked in the print dialog.
    m_ui.fakes->printDialogs.paper = QPageSize(QPageSize::Legal);
    press("cmdPrint");
    // From here on the fake dialog picks no paper, so the Legal expected at the end must have been
    // kept by the page from the first job.
    m_ui.fakes->printDialogs.paper.reset();
    QVERIFY(!m_ui.fakes->printDialogs.offeredFullPage);

    // A sheet of A4 labels: the dialog offers A4, from the paper's corner, whatever the user's paper.
    SheetChoice choice;
    choice.stock = stockById(QStringLiteral("a4-70x52mm-10"));
    page->setSheetChoice(choice);
    press("cmdPrint");
    // What is checked is the layout the dialog was offered, not the size of the PDF page.
    QCOMPARE(m_ui.fakes->printDialogs.offered.pageSize().id(), QPageSize::A4);
    QCOMPARE(m_ui.fakes->printDialogs.offered.orientation(), QPageLayout::Portrait);
    QVERIFY(m_ui.fakes->printDialogs.offeredFullPage);

    // Back on plain paper, the user's own paper again.
    choice.stock = plainPaperStock();
    page->setSheetChoice(choice);
    press("cmdPrint");
    // The A4 of the sheet job must not have replaced the paper the user picked.
    QCOMPARE(m_ui.fakes->printDialogs.offered.pageSize().id(), QPageSize::Legal);
    QVERIFY(!m_ui.fakes->printDialogs.offeredFullPage);
    QCOMPARE(m_ui.fakes->printDialogs.dialogs, 3);
}

// Supplies main() with an application object for the widgets. The moc output is included after it
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestPrintPage)
#include "TestPrintPage.moc"
