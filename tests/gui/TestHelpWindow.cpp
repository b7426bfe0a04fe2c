/*
 * Drives the help window as a user would meet it: bytes are written to a file, readHelpText()
 * turns them into text, and the window's widgets are then inspected. Reading and showing are
 * separate steps joined by showFile(), so a failed read leaves the window untouched. init() gives
 * every test function, and every data row, its own temporary folder, so files left by one cannot
 * reach the next. The last tests turn to fonts: two helpers find a proportional family and measure
 * letter widths, so the checks rest on drawn widths and not on what a font claims about itself.
 */
#include "fakes/FileBytes.h"
#include "fakes/LookUp.h"
#include "platform/HelpText.h"
#include "ui/desktop/HelpWindow.h"
#include "ui/desktop/HelpWindowViewer.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The help file's text in the window, as the program's help viewer shows it.
bool showFile(HelpWindow& window, const QString& path)
{
    // An empty file has to come back as an engaged optional holding an empty string. Only nullopt
    // counts as a failure, so the decision rests on the optional and not on the length of the
    // text.
    const std::optional<QString> text = readHelpText(path);
    if (text)
        window.showText(*text);
    return text.has_value();
}

} // namespace

class TestHelpWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void showsTheFilesText_data();
    void showsTheFilesText();
    void unreadableFileShowsNothing_data();
    void unreadableFileShowsNothing();
    void closes_data();
    void closes();
    void textCannotBeChanged();
    void viewerKeepsOneWindowPerParent();
    void columnsLineUpWhateverTheTheme_data();
    void columnsLineUpWhateverTheTheme();
    void fixedFaceForAProportionalThemeFont();

private:
    // Assigning a new folder destroys the former QTemporaryDir, which removes that folder and the
    // files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and again before each data row. If the check fails,
// the test it precedes is not run.
void TestHelpWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The input column holds raw bytes, so nothing is decoded before readHelpText() sees them; the
// second column is the text after decoding and after turning the line ends into LF.
void TestHelpWindow::showsTheFilesText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain text with LF") << QByteArray("KVT Lablix 3.0 - Help\n\nDrive (Alt+V)  Pick a drive.\n")
                                        << "KVT Lablix 3.0 - Help\n\nDrive (Alt+V)  Pick a drive.\n";
    QTest::newRow("CR LF line ends, as the Windows file has them")
        << QByteArray("Line one\r\nLine two\r\n") << "Line one\nLine two\n";
    QTest::newRow("old Mac line ends") << QByteArray("One\rTwo") << "One\nTwo";
    // The literal is split after \xbf because a hex escape swallows all hex digits that follow,
    // and the C of "Caf" is one. The three mark bytes must not show up in the text.
    QTest::newRow("UTF-8 with a byte order mark") << QByteArray("\xef\xbb\xbf"
                                                                "Caf\xc3\xa9 \xe2\x80\x93 ok")
                                                  << QString::fromUtf8("Caf\xc3\xa9 \xe2\x80\x93 ok");
    // The byte E9 would open a three-byte UTF-8 sequence, but a blank follows it instead of a
    // continuation byte. The bytes are therefore read as Latin-1, where E9 is é and E8 is è.
    QTest::newRow("Latin-1 bytes that are no UTF-8")
        << QByteArray("Caf\xe9 cr\xe8me") << QString::fromUtf8("Café crème");
    QTest::newRow("empty file") << QByteArray() << "";
}

void TestHelpWindow::showsTheFilesText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = m_dir->filePath(QStringLiteral("LABLIX.HLP"));
    QVERIFY(writeBytes(path, bytes));

    HelpWindow window;
    QVERIFY(showFile(window, path));
    QVERIFY(window.isVisible());
    QVERIFY(!window.isModal());
    QCOMPARE(window.windowTitle(), QStringLiteral("KVT Lablix Help"));
    auto* view = namedChild<QPlainTextEdit>(&window, "txtHelp");
    QCOMPARE(view->toPlainText(), expected);
    QCOMPARE(window.text(), expected);
    // The cursor at position 0 means that the reader starts at the top of the text and not at its
    // end.
    QCOMPARE(view->textCursor().position(), 0);
}

// The names are looked up in the temporary folder. The test itself creates "folder" there for both
// rows, so the first name finds nothing and the second finds something that is no file.
void TestHelpWindow::unreadableFileShowsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << "LABLIX.HLP";
    QTest::newRow("a folder in its place") << "folder";
}

void TestHelpWindow::unreadableFileShowsNothing()
{
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    HelpWindow window;
    QVERIFY(!showFile(window, m_dir->filePath(name)));
    QVERIFY(!window.isVisible());
    // Asking the reader directly shows that the refusal comes from readHelpText() and not from the
    // window.
    QVERIFY(!readHelpText(m_dir->filePath(name)));
}

void TestHelpWindow::closes_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("Close button") << false;
}

void TestHelpWindow::closes()
{
    QFETCH(bool, escape);
    const QString path = m_dir->filePath(QStringLiteral("LABLIX.HLP"));
    QVERIFY(writeBytes(path, "Help text\n"));
    // The window lives on the stack, so closing it may only hide it. Deletion on close would free
    // an object that the stack owns, and the second showFile() below needs it alive.
    HelpWindow window;
    QVERIFY(showFile(window, path));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* view = namedChild<QPlainTextEdit>(&window, "txtHelp");
    if (escape)
        QTest::keyClick(view, Qt::Key_Escape); // from the text, where the focus is
    else
        QTest::mouseClick(namedChild<QPushButton>(&window, "cmdClose"), Qt::LeftButton);
    QVERIFY(!window.isVisible());

    // Shown again, it reads the file again.
    QVERIFY(writeBytes(path, "Newer help\n"));
    QVERIFY(showFile(window, path));
    QVERIFY(window.isVisible());
    QCOMPARE(window.text(), QStringLiteral("Newer help\n"));
}

void TestHelpWindow::textCannotBeChanged()
{
    const QString path = m_dir->filePath(QStringLiteral("LABLIX.HLP"));
    QVERIFY(writeBytes(path, "Help text\n"));
    HelpWindow window;
    QVERIFY(showFile(window, path));
    auto* view = namedChild<QPlainTextEdit>(&window, "txtHelp");
    // The keys go to the text widget itself, so its behaviour is tested as well as the read-only
    // flag checked at the end.
    QTest::keyClicks(view, QStringLiteral("typed"));
    QTest::keyClick(view, Qt::Key_Delete);
    QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(window.text(), QStringLiteral("Help text\n"));
    QVERIFY(view->isReadOnly());
}

void TestHelpWindow::viewerKeepsOneWindowPerParent()
{
    const QString path = m_dir->filePath(QStringLiteral("LABLIX.HLP"));
    QVERIFY(writeBytes(path, "First\n"));
    // Held by pointer so that the test can destroy the parent halfway through.
    auto main = std::make_unique<QWidget>();
    HelpWindowViewer viewer;
    QVERIFY(viewer.open(path, main.get()));
    const QList<HelpWindow*> windows = main->findChildren<HelpWindow*>();
    // This also guards the next line, since first() must not be called on an empty list.
    QCOMPARE(windows.size(), 1);
    HelpWindow* window = windows.first();
    QVERIFY(window->isVisible());
    QCOMPARE(window->text(), QStringLiteral("First\n"));

    // Closed and asked again: the same window, with the file as it is now.
    window->close();
    QVERIFY(writeBytes(path, "Second\n"));
    QVERIFY(viewer.open(path, main.get()));
    // The lists hold pointers, so equality means the very same window object and not just one
    // window again.
    QCOMPARE(main->findChildren<HelpWindow*>(), QList<HelpWindow*>{window});
    QVERIFY(window->isVisible());
    QCOMPARE(window->text(), QStringLiteral("Second\n"));

    // A file gone meanwhile: false, and the window shows nothing new.
    window->close();
    QVERIFY(QFile::remove(path));
    QVERIFY(!viewer.open(path, main.get()));
    QVERIFY(!window->isVisible());

    // Its parent gone, the window goes too, and the next request builds a new one.
    main.reset();
    // The old parent owned the window, so the pointer to it dangles from here on; the lookups
    // below go through the new parent only.
    auto other = std::make_unique<QWidget>();
    QVERIFY(writeBytes(path, "Third\n"));
    QVERIFY(viewer.open(path, other.get()));
    QCOMPARE(other->findChildren<HelpWindow*>().size(), 1);
    QCOMPARE(other->findChild<HelpWindow*>()->text(), QStringLiteral("Third\n"));
}

namespace {
// A proportional face the machine has, as a desktop theme might set it everywhere.
QString proportionalFamily()
{
    // QFontInfo describes the font really used after matching, which can differ from the one asked
    // for.
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!QFontInfo(general).fixedPitch())
        return QFontInfo(general).family();
    // The general font is fixed here, so another family has to serve. It must be scalable because
    // the tests ask for sizes of their own choosing.
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families)
        if (!QFontDatabase::isFixedPitch(family) && QFontDatabase::isScalable(family))
            return family;
    // An empty name tells the callers to skip, as nothing can be shown without a proportional
    // face.
    return {};
}

// Whether text drawn in the font keeps its columns: a narrow and a wide letter take the same room.
bool keepsColumns(const QFont& font)
{
    // The advance comes in whole pixels, so four letters bring out a small difference: 0.3 pixels
    // a letter makes 1.2 over four.
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QStringLiteral("iiii")) == metrics.horizontalAdvance(QStringLiteral("MMMM"));
}
} // namespace

void TestHelpWindow::columnsLineUpWhateverTheTheme_data()
{
    QTest::addColumn<bool>("applicationFont");
    QTest::addColumn<bool>("styleSheet");
    QTest::newRow("the desktop's own fonts") << false << false;
    QTest::newRow("a theme's proportional application font") << true << false;
    QTest::newRow("a theme's style sheet with a proportional family") << false << true;
    QTest::newRow("both") << true << true;
}

void TestHelpWindow::columnsLineUpWhateverTheTheme()
{
    QFETCH(bool, applicationFont);
    QFETCH(bool, styleSheet);
    const QString family = proportionalFamily();
    if (family.isEmpty())
        QSKIP("no proportional font installed");
    const QFont before = QApplication::font();
    // The application font and style sheet are global, and a failing QVERIFY returns at once, so
    // only a scope guard restores them on each way out. It is declared before the window and
    // therefore runs after the window is destroyed.
    const auto restore = qScopeGuard([&] {
        QApplication::setFont(before);
        qApp->setStyleSheet(QString());
    });
    if (applicationFont)
        QApplication::setFont(QFont(family, 11));
    // The * selector reaches every widget, and a style sheet's font wins over one set with
    // setFont(), so this is the harder case for the help text.
    if (styleSheet)
        qApp->setStyleSheet(QStringLiteral("* { font-family: \"%1\"; font-size: 11pt; }").arg(family));

    // The help file the program ships, whose columns are what is to line up.
    const QString path = QStringLiteral(LABLIX_TEST_SOURCE_DIR "/../resources/LABLIX.HLP");
    HelpWindow window;
    QVERIFY(showFile(window, path));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* view = namedChild<QPlainTextEdit>(&window, "txtHelp");
    QVERIFY2(keepsColumns(view->font()), qPrintable(QFontInfo(view->font()).family()));
    // The document has a default font of its own, which must keep the columns too. On failure the
    // message names the family really used.
    QVERIFY2(keepsColumns(view->document()->defaultFont()),
             qPrintable(QFontInfo(view->document()->defaultFont()).family()));
    // As wide as the help's columns in that face, not the screen-wide window a wide proportional 'M' made.
    const int columns = QFontMetrics(view->font()).horizontalAdvance(QString(84, QLatin1Char('M')));
    // The 100 pixels leave room for what surrounds the text. With an M of 8 pixels the columns
    // take 84 * 8 = 672, so the window may be at most 772 wide.
    QVERIFY2(window.width() <= columns + 100, qPrintable(QStringLiteral("%1 > %2").arg(window.width()).arg(columns)));
    // and wide enough for its longest line.
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
}

void TestHelpWindow::fixedFaceForAProportionalThemeFont()
{
    const QString family = proportionalFamily();
    if (family.isEmpty())
        QSKIP("no proportional font installed");
    QFont themeFixed(family, 13);
    // Without this precondition the test would prove nothing, as a fixed font would pass
    // unchanged.
    QVERIFY(!keepsColumns(themeFixed));
    const QFont chosen = HelpWindow::fixedPitchFont(themeFixed);
    QVERIFY2(keepsColumns(chosen), qPrintable(QFontInfo(chosen).family()));
    // Only the family may change; the theme's size of 13 points has to survive the replacement.
    QCOMPARE(chosen.pointSizeF(), 13.0);
    // A theme fixed font that is fixed is taken as it is.
    QCOMPARE(HelpWindow::fixedPitchFont(chosen), chosen);
}

QTEST_MAIN(TestHelpWindow)
#include "TestHelpWindow.moc"
