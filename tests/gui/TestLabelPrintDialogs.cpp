/*
 * Opens the real print and preview dialogs and checks what each leaves behind in the caller's
 * QPrinter: output format, file name and printer name. Since a modal dialog blocks the test that
 * opens it, the answer is queued first and arrives from the dialog's own event loop. The whole run
 * happens in a temporary home folder, set up before the first test and undone after the last, so
 * expected paths don't depend on the user's account. The preview tests also hand in a drawing
 * callback and check its result.
 */
#include "fakes/FakeFileSystem.h"
#include "platform/OutputFile.h"
#include "ui/desktop/QtPrintDialogs.h"
#include "ui/print/PrinterTarget.h"

#include <QApplication>
#include <QDir>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Answers the next modal dialog once it is up: accepts or rejects it.
void answerNextDialog(bool accept)
{
    // Must be queued before the blocking call: a zero timer fires only once an event loop runs,
    // which here is the dialog's own. It fires once, so each dialog needs its own call.
    QTimer::singleShot(0, qApp, [accept] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The cast gives null both when nothing modal is up and when the modal widget is no
        // QDialog. A failure leaves only this lambda, not the test.
        QVERIFY(dialog != nullptr);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

// A printer whose paper runs out at the first page break.
class OnePagePrinter : public QPrinter {
public:
    OnePagePrinter() : QPrinter(QPrinter::HighResolution) {}
    // Reports failure without calling the base class, so a second page is never begun.
    bool newPage() override { return false; }
};

} // namespace

class TestLabelPrintDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void suggestedOutputFile_data();
    void suggestedOutputFile();
    void printingToFileOffersDocumentsFolder();
    void cancelLeavesPrinterAsItWas();
    void earlierChosenFileStays();
    void previewDrawsThroughTheLabelJob();
    void failedPreviewKeepsEarlierFile();

private:
    // Deletes the folder when the test object is destroyed, which is after cleanupTestCase() has
    // moved the current directory out of it.
    QTemporaryDir m_home;
    QString m_savedHome;
    QString m_savedConfig;
    QString m_savedCurrent;
};

void TestLabelPrintDialogs::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_savedHome = qEnvironmentVariable("HOME");
    m_savedConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
    m_savedCurrent = QDir::currentPath();
    // On Unix, Qt finds the documents folder through user-dirs.dirs in the config folder, else as
    // Documents under HOME. Both variables are redirected so that the account's own setting can't
    // leak in.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("Documents")));
    // Working inside the folder being labelled, as the program may well be.
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("diskette")));
    // Neither the home nor its Documents folder, so a file name resolved against the current
    // directory would fail the comparisons.
    QVERIFY(QDir::setCurrent(m_home.filePath(QStringLiteral("diskette"))));
}

void TestLabelPrintDialogs::cleanupTestCase()
{
    QDir::setCurrent(m_savedCurrent);
    qputenv("HOME", QFile::encodeName(m_savedHome));
    // An unset variable was read as an empty string, so empty is restored by unsetting it.
    if (m_savedConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_savedConfig));
}

void TestLabelPrintDialogs::suggestedOutputFile_data()
{
    QTest::addColumn<QString>("documents");
    QTest::addColumn<QString>("expected");

    QTest::newRow("documents folder") << "Documents"
                                      << "Documents/label.pdf";
    // Nowhere is never created under the temporary home, so the suggestion falls back to the home
    // folder itself.
    QTest::newRow("documents folder missing") << "Nowhere"
                                              << "label.pdf";
    QTest::newRow("no documents folder known") << ""
                                               << "label.pdf";
}

void TestLabelPrintDialogs::suggestedOutputFile()
{
    QFETCH(QString, documents);
    QFETCH(QString, expected);
    // An empty entry is passed on as an empty path; joined to the home path it would name an
    // existing folder and test another case.
    const QString documentsPath = documents.isEmpty() ? QString() : m_home.filePath(documents);
    // The leading :: is needed because the test method of the same name hides the free function.
    QCOMPARE(::suggestedOutputFile(documentsPath, m_home.path()), m_home.filePath(expected));
}

void TestLabelPrintDialogs::printingToFileOffersDocumentsFolder()
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("a printer is installed; the dialog would not open on printing to a file");
    QtPrintDialogs dialogs;
    QPrinter printer(QPrinter::HighResolution);
    answerNextDialog(true);
    QVERIFY(dialogs.choosePrinter(printer, nullptr));
    QCOMPARE(printer.outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(printer.outputFileName(), m_home.filePath(QStringLiteral("Documents/label.pdf")));
}

void TestLabelPrintDialogs::cancelLeavesPrinterAsItWas()
{
    QtPrintDialogs dialogs;
    QPrinter printer(QPrinter::HighResolution);
    // Taken before the dialog opens, because the dialog works on this same printer.
    const QPrinter::OutputFormat format = printer.outputFormat();
    const QString printerName = printer.printerName();
    answerNextDialog(false);
    QVERIFY(!dialogs.choosePrinter(printer, nullptr));
    QCOMPARE(printer.outputFileName(), QString());
    QCOMPARE(printer.outputFormat(), format);
    QCOMPARE(printer.printerName(), printerName);
}

void TestLabelPrintDialogs::earlierChosenFileStays()
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("a printer is installed; the dialog would not open on printing to a file");
    // Differs from the suggestion in both folder and name, so replacing it with
    // Documents/label.pdf would show.
    const QString mine = m_home.filePath(QStringLiteral("mine.pdf"));
    QtPrintDialogs dialogs;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(mine);
    answerNextDialog(true);
    QVERIFY(dialogs.choosePrinter(printer, nullptr));
    QCOMPARE(printer.outputFileName(), mine);
}

void TestLabelPrintDialogs::previewDrawsThroughTheLabelJob()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("SETUP.EXE")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    LabelInput input;
    input.fontFamily = QStringLiteral("DejaVu Sans");
    input.title = QStringLiteral("Utilities");
    input.folderPath = folder.path();
    input.printList = {QStringLiteral("SETUP.EXE")};
    FakeFileSystem files;

    QtPrintDialogs dialogs;
    QPrinter printer(QPrinter::HighResolution);
    int paints = 0;
    bool printed = false;
    answerNextDialog(false);
    dialogs.preview(printer, nullptr, [&](QPrinter* previewPrinter) {
        ++paints;
        QVERIFY(previewPrinter != nullptr);
        printed = printLabel(*previewPrinter, input, files, {}, QLocale(QLocale::English, QLocale::UnitedStates));
    });
    // The preview may ask for more than one paint, so the count is a minimum; printed holds the
    // result of the last one.
    QVERIFY(paints >= 1);
    QVERIFY(printed);
    QCOMPARE(printer.outputFileName(), QString());
}

void TestLabelPrintDialogs::failedPreviewKeepsEarlierFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    LabelInput input;
    input.fontFamily = QStringLiteral("DejaVu Sans");
    input.listingSize = 10;
    input.folderPath = folder.path();
    // Enough files to force a page break: 120 lines of 10 points need at least 1200 points, while
    // a Letter page is 792 high and an A4 page 842. Names run from FILE000.TXT to FILE119.TXT.
    for (int i = 0; i < 120; ++i) {
        input.printList.append(QStringLiteral("FILE%1.TXT").arg(i, 3, 10, QLatin1Char('0')));
        QFile file(folder.filePath(input.printList.last()));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The label printed to a file earlier; the preview keeps the printer's file name but never writes it.
    const QString earlier = m_home.filePath(QStringLiteral("earlier.pdf"));
    QFile file(earlier);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("%PDF-1.4 earlier label"), qint64(22));
    file.close();
    OnePagePrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(earlier);
    FakeFileSystem files;

    QtPrintDialogs dialogs;
    int paints = 0;
    // Starts true, so the check below passes only if the job ran and returned false.
    bool printed = true;
    answerNextDialog(false);
    dialogs.preview(printer, nullptr, [&](QPrinter* previewPrinter) {
        ++paints;
        printed = printLabel(*previewPrinter, input, files, {}, QLocale(QLocale::English, QLocale::UnitedStates));
    });
    QVERIFY(paints >= 1);
    QVERIFY(!printed);
    // Reopens the same path to compare the bytes on disk with the 22 written before the preview.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("%PDF-1.4 earlier label"));
}

// Creates the QApplication that the dialogs and answerNextDialog() rely on.
QTEST_MAIN(TestLabelPrintDialogs)
#include "TestLabelPrintDialogs.moc"
