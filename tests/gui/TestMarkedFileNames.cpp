// File names that hold a byte-order mark (the bytes EF BB BF), first or anywhere: such a file is listed,
// described and printed as any other, since its shown name leads back to the same bytes.
#include "fakes/FileBytes.h"
#include "fakes/WindowFixture.h"
#include "ui/widgets/FileListBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {
// U+FEFF is EF BB BF in UTF-8, so one QChar in a shown name stands for three bytes in the name on
// the disk.
const QChar mark(0xFEFF);

// The PDF's text as pdftotext lays it out, a line each, blanks run together.
QStringList pdfText(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // waitForFinished() also gives false when the program cannot be started. The empty list
    // returned then makes the search for the printed line give -1, so the test fails there.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.simplified().isEmpty())
            lines.append(line.simplified());
    return lines;
}
} // namespace

class TestMarkedFileNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listedDescribedAndPrinted_data();
    void listedDescribedAndPrinted();

private:
    template <typename T> T* child(const char* name) { return m_ui.child<T>(name); }
    QString aPath(const QString& below = {}) const { return m_ui.fakes->path(below.isEmpty() ? "a" : "a/" + below); }
    void select(const QString& name);

    WindowFixture m_ui;
    // Made anew in init() for each row, so a PDF from an earlier row cannot satisfy the wait for
    // the output file.
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestMarkedFileNames::initTestCase()
{
    // A skip in initTestCase() skips the test functions too, so no row runs without the tool that
    // reads the PDF back.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
}

void TestMarkedFileNames::init()
{
    m_ui.init();
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
    QVERIFY(QDir().mkpath(aPath()));
    QVERIFY(writeBytes(aPath("README.TXT"), "x"));
    m_ui.fakes->drives.setDrives({FakeDriveSource::makeDrive('a', aPath())});
    m_ui.fakes->services.startFolder = aPath();
}

void TestMarkedFileNames::cleanup()
{
    m_ui.cleanup();
    m_out.reset();
}

void TestMarkedFileNames::select(const QString& name)
{
    auto* files = child<FileListBox>("filList");
    // The position in names() serves as the model row, so the two must keep the same order. For a
    // name that is not listed indexOf() gives -1, and the check below prints the whole list. A
    // failed check here returns from select() only: the failure is recorded, but the calling test
    // goes on.
    const int row = int(files->names().indexOf(name));
    QVERIFY2(row >= 0, qPrintable(files->names().join(QLatin1Char('|'))));
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualRect(files->model()->index(row, 0)).center());
    QCOMPARE(files->selectedName(), name);
}

void TestMarkedFileNames::listedDescribedAndPrinted_data()
{
    QTest::addColumn<QByteArray>("bytes"); // the file's name on the disk
    QTest::addColumn<QString>("shown");    // as the file list shows it
    QTest::addColumn<QString>("printed");  // what the label's line for it shows, the mark being blank
    // A \x escape takes in all hex digits that follow it, so the character after \xbf must not be
    // 0-9 or a-f; the "n", "t" and "s" used in these rows end it.
    QTest::newRow("mark first") << QByteArray("\xef\xbb\xbfnotes.txt") << mark + QStringLiteral("notes.txt")
                                << "notes.txt";
    QTest::newRow("two marks first") << QByteArray("\xef\xbb\xbf\xef\xbb\xbftwo.txt")
                                     << QString(mark) + mark + QStringLiteral("two.txt") << "two.txt";
    // With nothing readable in this name, its printed line is looked for by the size alone: the
    // pattern becomes ^\s*5 .* with no name in front.
    QTest::newRow("mark only") << QByteArray("\xef\xbb\xbf") << QString(mark) << "";
    QTest::newRow("mark inside") << QByteArray("in\xef\xbb\xbfside.txt")
                                 << QStringLiteral("in") + mark + QStringLiteral("side.txt") << "inside.txt";
}

void TestMarkedFileNames::listedDescribedAndPrinted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, printed);
    // Joined as bytes and opened with the system call, so the file's name reaches the disk without
    // going through a QString, the very conversion under test.
    const QByteArray path = QFile::encodeName(aPath()) + '/' + bytes;
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    // These five bytes are the size 5 that the printed line is searched for.
    QCOMPARE(::write(fd, "12345", 5), 5);
    ::close(fd);
    m_ui.start();

    // Listed under the name that leads back to it, and described.
    QVERIFY(child<FileListBox>("filList")->names().contains(shown));
    select(shown);
    auto* box = child<QLineEdit>("txtDesc");
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("Kept notes"));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(!child<QPushButton>("cmdUpdate")->isEnabled());
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QString());
    QVERIFY2(bytesOf(aPath("Lablix.INI")).contains("a:\\" + bytes + "=Kept notes\r\n"),
             bytesOf(aPath("Lablix.INI")).toHex(' ').constData());

    // Read back, once another file was shown between.
    select(QStringLiteral("README.TXT"));
    // README.TXT has no description, so the box must go empty first; otherwise the text typed
    // above could still be standing there and pass for one read back.
    QTRY_COMPARE(box->text(), QString());
    select(shown);
    QTRY_COMPARE(box->text(), QStringLiteral("Kept notes"));

    // Printed: its line with its size, and its description below it.
    child<QTabBar>("tabBar")->setCurrentIndex(1);
    m_ui.fakes->printDialogs.outputFile = m_out->filePath(QStringLiteral("label.pdf"));
    auto* print = child<QPushButton>("cmdPrint");
    QTRY_VERIFY(print->isEnabled());
    QTest::mouseClick(print, Qt::LeftButton);
    QTRY_VERIFY(QFileInfo::exists(m_ui.fakes->printDialogs.outputFile));
    // A file can exist before anything is written to it, so its size is waited for as well.
    QTRY_VERIFY(QFileInfo(m_ui.fakes->printDialogs.outputFile).size() > 0);
    QVERIFY(m_ui.fakes->messages.shown.isEmpty());
    const QStringList lines = pdfText(m_ui.fakes->printDialogs.outputFile);
    // indexOf() wants the expression to match the whole line, hence the closing .* for what
    // follows the size. For "mark first" the pattern is ^notes\.txt\s*5 .* with the dot escaped.
    const qsizetype line =
        lines.indexOf(QRegularExpression(QStringLiteral("^%1\\s*5 .*").arg(QRegularExpression::escape(printed))));
    QVERIFY2(line >= 0, qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY2(line + 1 < lines.size() && lines.at(line + 1) == QStringLiteral("Kept notes"),
             qPrintable(lines.join(QLatin1Char('|'))));
}

QTEST_MAIN(TestMarkedFileNames)
#include "TestMarkedFileNames.moc"
