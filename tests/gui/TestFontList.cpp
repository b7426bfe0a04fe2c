/*
 * Tests a window's font list, sample text and size and drive selectors against fake font and drive
 * sources, and the real system font source against the fonts installed on the machine. Before each
 * test the fixture is set up and the fake fonts are filled in; a test may then change the fakes,
 * and only after that has the window built, so that the window starts from the changed state. From
 * there a test finds widgets by name, drives them as a user would and compares what they show.
 * Where a test needs a face that no desktop is sure to have, helpers patch a copy of an installed
 * font file in a temporary folder, and the test registers it with the font database. Tests that
 * depend on an installed font skip themselves when it is absent.
 */
#include "fakes/Wheel.h"
#include "fakes/WindowFixture.h"
#include "platform/SystemFontSource.h"
#include "printing/FontList.h"

#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <memory>

namespace {

// Where each table of a TrueType font file starts, by its tag.
QHash<QByteArray, qsizetype> fontTables(const QByteArray& bytes)
{
    // The file begins with a 12-byte header, whose bytes 4 and 5 hold the number of tables,
    // followed by one 16-byte record per table. A record has the tag in its first four bytes and
    // the table's offset from the start of the file at byte 8. The third record, for example,
    // starts at 12 + 16 * 2 = 44, so its offset is read at byte 52.
    QHash<QByteArray, qsizetype> tables;
    const int count = qFromBigEndian<quint16>(bytes.constData() + 4);
    for (int table = 0; table < count; ++table) {
        const qsizetype record = 12 + 16 * table;
        tables.insert(bytes.mid(record, 4), qFromBigEndian<quint32>(bytes.constData() + record + 8));
    }
    return tables;
}

// A copy, in folder, of an installed font file with its bytes changed by edit; empty when the font is not
// installed. The font database takes such a copy as a font of its own (it checks no table checksums).
QString editedFontCopy(const QString& fileName, const QString& folder,
                       const std::function<void(QByteArray&, const QHash<QByteArray, qsizetype>&)>& edit)
{
    QString source;
    const QStringList fontFolders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                              QStringLiteral("fonts"), QStandardPaths::LocateDirectory);
    // The first match in any of the font folders, searched with their subfolders, is enough; later
    // folders are not looked at.
    for (const QString& fonts : fontFolders) {
        QDirIterator it(fonts, {fileName}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext()) {
            source = it.next();
            break;
        }
    }
    QFile file(source);
    // An empty source means that no folder had the file. It is tested first, so open() isn't tried
    // without a name.
    if (source.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    // The offsets are worked out once, before edit runs. An edit must therefore keep every table
    // where it is, replacing bytes by the same number of bytes, or both these offsets and those in
    // the file's own records would point to the wrong places.
    edit(bytes, fontTables(bytes));
    const QString copy = QDir(folder).filePath(QStringLiteral("copy-") + fileName);
    QFile out(copy);
    // A short write counts as a failure, so a truncated font is not handed on. The file is closed
    // when out goes out of scope, before the caller loads it by its path.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() ? copy : QString();
}

// The same family from a second maker (the OS/2 table's vendor), as on desktops with several font packages.
QString fontFromAnotherFoundry(const QString& fileName, const QByteArray& vendor, const QString& folder)
{
    return editedFontCopy(fileName, folder, [&vendor](QByteArray& bytes, const QHash<QByteArray, qsizetype>& tables) {
        // The vendor is the four bytes at offset 58 of the OS/2 table. It must be given as exactly
        // four characters: left(4) trims a longer one, but a shorter one would shrink the file and
        // move every table behind it. The family name stays as it was, so the copy differs from
        // the installed font in its maker alone.
        bytes.replace(tables.value("OS/2") + 58, 4, vendor.left(4));
    });
}

// DejaVu Sans made half as wide again and named "DejaVu Wide": a face wider than the sample box was laid out
// for, like the desktop's wider stand-ins for the fonts of the older platform.
QString wideFont(const QString& folder)
{
    return editedFontCopy(
        QStringLiteral("DejaVuSans.ttf"), folder, [](QByteArray& bytes, const QHash<QByteArray, qsizetype>& tables) {
            const qsizetype metrics = tables.value("hmtx");
            // The number of glyphs with an advance of their own is kept at offset 34 of the hhea
            // table. It sets how many four-byte entries, an advance and then a left bearing, come
            // first in hmtx; what follows them holds bearings only and must not be scaled.
            const int advances = qFromBigEndian<quint16>(bytes.constData() + tables.value("hhea") + 34);
            for (int glyph = 0; glyph < advances; ++glyph) {
                char* advance = bytes.data() + metrics + 4 * glyph;
                // The product is worked out as an int and capped at what 16 bits can hold: 1000
                // becomes 1500, while 50000 would become 75000 and is stored as 65535. The bearing
                // in the next two bytes is left alone.
                qToBigEndian<quint16>(quint16(std::min(65535, qFromBigEndian<quint16>(advance) * 3 / 2)), advance);
            }
            // Advances kept per pixel size would undo the widening: that table goes out of sight.
            for (int table = 0; table < qFromBigEndian<quint16>(bytes.constData() + 4); ++table)
                if (bytes.mid(12 + 16 * table, 4) == "hdmx")
                    bytes.replace(12 + 16 * table, 4, "xdmx");
            // Same length, so no offset moves.
            bytes.replace(QStringLiteral("DejaVu Sans").toUtf8(), QByteArray("DejaVu Wide"));
            // The names in UTF-16, big-endian, as the name table keeps them.
            const auto utf16 = [](const QString& text) {
                // Two bytes per character, the high one first: "D" becomes 00 44. The 8-bit
                // replacement above can't match names kept this way, because of the zero bytes
                // between the letters.
                QByteArray encoded;
                for (const QChar c : text)
                    encoded.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
                return encoded;
            };
            bytes.replace(utf16(QStringLiteral("DejaVu Sans")), utf16(QStringLiteral("DejaVu Wide")));
        });
}

} // namespace

// Qt Test runs each private slot as a test, apart from init() and cleanup(), which it calls around
// every test and every data row, and the slots ending in _data, which supply the rows for the test
// of the same name. A new test has to be declared among the slots to be run at all.
class TestFontList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sortedNames_data();
    void sortedNames();
    void fillSelectsFirstSorted();
    void fontSelection_data();
    void fontSelection();
    void refusedThenUsable();
    void sizeList();
    void sampleStaysAt16();
    void wheelChangesSizeOnlyWithFocus_data();
    void wheelChangesSizeOnlyWithFocus();
    void refreshReadsFontsAgain();
    void refreshKeepsDriveOrFallsBackToC();
    void noFontsAtAll();
    void systemSource();
    void wideFaceShrinksTheSample();
    void sampleSize_data();
    void sampleSize();
    void withoutFoundry_data();
    void withoutFoundry();
    void familyOfTwoFoundriesListedOnce();

private:
    // Kept out of init() so that a test can change the fakes first; what the window shows at its
    // start depends on them.
    void build();
    template <typename T> T* child(const char* name) { return m_ui.child<T>(name); }
    void pick(const QString& font)
    {
        // The match is exact, case included, since the list may hold both "Courier" and "courier".
        // Picking the font that is already current changes nothing in the list and so sends no
        // signal; tests pick a font other than the current one.
        const auto items = child<QListWidget>("List1")->findItems(font, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        child<QListWidget>("List1")->setCurrentItem(items.first());
    }

    // Its fakes can be changed once init() has run, either before the window is built or later, to
    // be picked up by a refresh.
    WindowFixture m_ui;
};

void TestFontList::init()
{
    m_ui.init();
    // Out of order and in mixed case on purpose, with two names that differ only in case. Just one
    // of these two is refused, so a check that ignored case would show up as a wrong answer for
    // the other.
    m_ui.fakes->fonts.fonts = {"Zapf Chancery", "courier", "Bitstream Charter", "Courier", "arial", "DejaVu Sans"};
    m_ui.fakes->fonts.refused = {"Courier"};
}

void TestFontList::cleanup()
{
    m_ui.cleanup();
}

void TestFontList::build()
{
    m_ui.build();
}

void TestFontList::sortedNames_data()
{
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("case ignored") << QStringList{"b", "A", "c"} << QStringList{"A", "b", "c"};
    // The input has the lower-case name first, so a stable sort that merely ignored case would
    // leave the two the wrong way round. By exact name "C" comes before "c".
    QTest::newRow("ties by exact name") << QStringList{"courier", "Courier"} << QStringList{"Courier", "courier"};
    QTest::newRow("repeats once") << QStringList{"Sans", "Mono", "Sans"} << QStringList{"Mono", "Sans"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestFontList::sortedNames()
{
    QFETCH(QStringList, families);
    QFETCH(QStringList, expected);
    QCOMPARE(sortedFontNames(families), expected);
}

void TestFontList::fillSelectsFirstSorted()
{
    build();
    auto* list = child<QListWidget>("List1");
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown.append(list->item(i)->text());
    // In plain character order "arial" would come after "Zapf Chancery"; here it leads, and it is
    // also the font selected at the start.
    QCOMPARE(shown, (QStringList{"arial", "Bitstream Charter", "Courier", "courier", "DejaVu Sans", "Zapf Chancery"}));
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(child<QLabel>("lblSample")->font().family(), QStringLiteral("arial"));
    QCOMPARE(child<QLabel>("lblSample")->text(), sampleText);
    QVERIFY(child<QPushButton>("cmdPrint")->isEnabled());
    // A busy cursor set while the fonts were being read must have been taken off again.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestFontList::fontSelection_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("status");
    QTest::newRow("usable") << "DejaVu Sans" << true << "";
    QTest::newRow("refused") << "Courier" << false
                             << "'Courier' isn't a TrueType Font and can't be printed- select another font.";
    QTest::newRow("same name other case is its own font") << "courier" << true << "";
}

void TestFontList::fontSelection()
{
    QFETCH(QString, font);
    QFETCH(bool, accepted);
    QFETCH(QString, status);
    build();
    auto* sample = child<QLabel>("lblSample");
    // Bold, italic and an old status message are put in place first, so that the checks below
    // prove that selecting a font resets them and don't pass merely because nothing was ever set.
    QFont styled = sample->font();
    styled.setBold(true);
    styled.setItalic(true);
    sample->setFont(styled);
    child<QStatusBar>("staStatus")->showMessage("an earlier note");

    pick(font);
    // An accepted font clears the earlier note, a refused one replaces it with the reason. The
    // refused font stays the current row all the same; it is printing and preview that are
    // switched off.
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), status);
    QCOMPARE(child<QPushButton>("cmdPrint")->isEnabled(), accepted);
    QCOMPARE(child<QPushButton>("cmdPreview")->isEnabled(), accepted);
    QCOMPARE(child<QListWidget>("List1")->currentItem()->text(), font);
    if (accepted) {
        QCOMPARE(sample->text(), sampleText);
        QCOMPARE(sample->font().family(), font);
        QVERIFY(!sample->font().bold());
        QVERIFY(!sample->font().italic());
    } else {
        QCOMPARE(sample->text(), QString());
    }
    // 16 points, unless the face is too wide for the box at 16 (a desktop may stand a wide face in for a name
    // such as "courier"); a refused face leaves the size alone.
    const int margin = sample->margin();
    // contentsRect() leaves out the frame but not the label's own margin, so the margin is taken
    // off on all four sides to get the room the text really has.
    const QSize text = sample->contentsRect().marginsRemoved(QMargins(margin, margin, margin, margin)).size();
    QCOMPARE(sample->font().pointSize(), accepted ? fittingSampleSize(sample->font(), sampleText, text, sample) : 16);
    QVERIFY(sample->font().pointSize() <= 16);
}

void TestFontList::refusedThenUsable()
{
    build();
    // The refused font goes first because it leaves its mark in three places: the status message,
    // the empty sample and the disabled button. The usable font after it has to undo all of them.
    pick("Courier");
    QVERIFY(!child<QPushButton>("cmdPrint")->isEnabled());
    pick("Zapf Chancery");
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QString());
    QCOMPARE(child<QLabel>("lblSample")->text(), sampleText);
    QVERIFY(child<QPushButton>("cmdPrint")->isEnabled());
}

void TestFontList::sizeList()
{
    build();
    auto* sizes = child<QComboBox>("cmbSize");
    QStringList entries;
    for (int i = 0; i < sizes->count(); ++i)
        entries.append(sizes->itemText(i));
    QCOMPARE(entries, (QStringList{"5", "6", "7", "8", "9", "10"}));
    QCOMPARE(sizes->currentText(), QStringLiteral("6"));
    // With no free entry, the size can only be one of those listed.
    QVERIFY(!sizes->isEditable());
}

void TestFontList::wheelChangesSizeOnlyWithFocus_data()
{
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QString>("after");
    QTest::newRow("wheel passing over the size list: 6 stays") << false << "6";
    QTest::newRow("wheel on the size list that has the focus: 7") << true << "7";
}

void TestFontList::wheelChangesSizeOnlyWithFocus()
{
    QFETCH(bool, focused);
    QFETCH(QString, after);
    m_ui.start();
    m_ui.window->findChild<QTabBar*>(QStringLiteral("tabBar"))->setCurrentIndex(1);
    auto* sizes = child<QComboBox>("cmbSize");
    auto* fonts = child<QListWidget>("List1");
    // The cast gives both branches a common type; pointers to two unrelated widget classes can't
    // be mixed in one conditional expression.
    QWidget* focus = focused ? static_cast<QWidget*>(sizes) : fonts;
    focus->setFocus();
    // Focus takes effect only once the window is active, which the window system may bring about
    // some time later, so the test waits for it.
    QVERIFY(QTest::qWaitFor([focus] { return focus->hasFocus(); }));

    // One step of -1 moves a combo box to its next row, here from 6 to 7.
    turnWheel(sizes, -1);
    QCOMPARE(sizes->currentText(), after);
    // In the unfocused row the font list had the focus, so this also proves that the wheel didn't
    // pull the focus over to the size list.
    QCOMPARE(sizes->hasFocus(), focused);
}

void TestFontList::sampleStaysAt16()
{
    build();
    auto* sizes = child<QComboBox>("cmbSize");
    // The selected size is not the sample's size: each of the entries is tried, and the sample
    // must not follow. The loop ends on the last entry, so the font picked after it is shown with
    // a size other than the starting one selected.
    for (int i = 0; i < sizes->count(); ++i) {
        sizes->setCurrentIndex(i);
        QCOMPARE(child<QLabel>("lblSample")->font().pointSize(), 16);
    }
    pick("DejaVu Sans");
    QCOMPARE(child<QLabel>("lblSample")->font().pointSize(), 16);
}

void TestFontList::refreshReadsFontsAgain()
{
    build();
    // Index 4 of 5, 6, 7, 8, 9, 10 is "9". It is not the starting size, so finding it again after
    // the refresh proves that the choice was kept and not set anew.
    child<QComboBox>("cmbSize")->setCurrentIndex(4);
    pick("Zapf Chancery");
    // The font selected just before is missing from the new set, so the selection can't stay on it
    // and falls to the first row. "Courier" sorts first and is still in the refused list filled by
    // init().
    m_ui.fakes->fonts.fonts = {"Utopia", "Nimbus Mono", "Courier"};
    child<QAction>("selRefresh")->trigger();
    auto* list = child<QListWidget>("List1");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Courier"));
    QCOMPARE(list->currentRow(), 0);
    // The first font is checked again: this printer's first font is refused.
    QVERIFY(!child<QPushButton>("cmdPrint")->isEnabled());
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), refusalText("Courier"));
    QCOMPARE(child<QComboBox>("cmbSize")->currentText(), QStringLiteral("9"));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestFontList::refreshKeepsDriveOrFallsBackToC()
{
    QDir(m_ui.fakes->dir.path()).mkpath("d");
    QDir(m_ui.fakes->dir.path()).mkpath("e");
    m_ui.fakes->drives.setDrives({FakeDriveSource::makeDrive('c', m_ui.fakes->path("c")),
                                  FakeDriveSource::makeDrive('d', m_ui.fakes->path("d"), "STICK")});
    build();
    auto* drive = child<QComboBox>("drvDrive");
    drive->setCurrentIndex(1);
    // Setting the index from code doesn't send activated(), which a combo box emits only when the
    // user chooses, so the test sends it itself.
    emit drive->activated(1);
    QCOMPARE(drive->currentText(), QStringLiteral("d: [STICK]"));

    // A new medium appears: the list grows, the selector stays on d:.
    m_ui.fakes->drives.setDrives({FakeDriveSource::makeDrive('c', m_ui.fakes->path("c")),
                                  FakeDriveSource::makeDrive('d', m_ui.fakes->path("d"), "STICK"),
                                  FakeDriveSource::makeDrive('e', m_ui.fakes->path("e"))});
    child<QAction>("selRefresh")->trigger();
    QCOMPARE(drive->count(), 3);
    QCOMPARE(drive->currentText(), QStringLiteral("d: [STICK]"));

    // d: is gone: the selector goes to c: and the lists follow.
    m_ui.fakes->drives.setDrives({FakeDriveSource::makeDrive('c', m_ui.fakes->path("c"))});
    child<QAction>("selRefresh")->trigger();
    QCOMPARE(drive->count(), 1);
    QCOMPARE(drive->currentText(), QStringLiteral("c:"));
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("c:\\"));
}

void TestFontList::noFontsAtAll()
{
    // Cleared before the window is built, so that the start itself meets an empty list. The size
    // and drive selectors must still be filled, which shows that having no fonts doesn't cut the
    // rest of the setup short.
    m_ui.fakes->fonts.fonts.clear();
    build();
    QCOMPARE(child<QListWidget>("List1")->count(), 0);
    QCOMPARE(child<QLabel>("lblSample")->text(), QString());
    QVERIFY(!child<QPushButton>("cmdPrint")->isEnabled());
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QStringLiteral("No fonts were found for the printer."));
    QCOMPARE(child<QComboBox>("cmbSize")->currentText(), QStringLiteral("6"));
    QCOMPARE(child<QComboBox>("drvDrive")->currentText(), QStringLiteral("c:"));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestFontList::systemSource()
{
    SystemFontSource source;
    const QStringList families = source.families();
    // This holds whatever fonts are installed, so it comes before the skip. Private families are
    // those the system keeps for its own interface and doesn't offer for choice.
    for (const QString& family : families)
        QVERIFY2(!QFontDatabase::isPrivateFamily(family), qPrintable(family));
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
        QSKIP("DejaVu Sans is not installed");
    QVERIFY(families.contains(QStringLiteral("DejaVu Sans")));
    QVERIFY(source.canDisplay(QStringLiteral("DejaVu Sans")));
}

void TestFontList::wideFaceShrinksTheSample()
{
    QTemporaryDir folder;
    const QString copy = wideFont(folder.path());
    if (copy.isEmpty())
        QSKIP("DejaVuSans.ttf (fonts-dejavu-core) is not installed");
    // The database must know the face before the window is built and selects fonts. The temporary
    // folder lives until the end of the test, so the file stays there while the font is
    // registered.
    const int id = QFontDatabase::addApplicationFont(copy);
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{"DejaVu Wide"});
    // "DejaVu Sans" sorts first, so the window starts with the ordinary face and the wide one can
    // be picked as a change.
    m_ui.fakes->fonts.fonts = {"DejaVu Sans", "DejaVu Wide"};
    build();
    auto* sample = child<QLabel>("lblSample");
    // Where the label lays its text out: inside its margin.
    const int margin = sample->margin();
    const QRect textBox = sample->contentsRect().marginsRemoved(QMargins(margin, margin, margin, margin));
    // The font is read from the label at each call, so the same function measures whichever face
    // is selected at that moment. The text is wrapped to the width of the box; the rectangle
    // returned grows past the box when the lines need more room.
    const auto needed = [sample, textBox](int points) {
        QFont font = sample->font();
        font.setPointSize(points);
        return QFontMetrics(font, sample).boundingRect(textBox, Qt::TextWordWrap, sampleText);
    };

    // The ordinary face fits at 16 points.
    QCOMPARE(sample->font().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(sample->font().pointSize(), 16);
    QVERIFY(textBox.contains(needed(16)));

    // The wide one would run out of the box at 16: the largest size below at which every line shows.
    pick("DejaVu Wide");
    QCOMPARE(sample->font().family(), QStringLiteral("DejaVu Wide"));
    const int size = sample->font().pointSize();
    QVERIFY2(size < 16, qPrintable(QString::number(size)));
    QVERIFY(!textBox.contains(needed(16)));
    QVERIFY(textBox.contains(needed(size)));
    // The size found fits and the next one up doesn't, so it is the largest that fits and not just
    // a small enough one.
    QVERIFY(!textBox.contains(needed(size + 1)));
    QCOMPARE(sample->text(), sampleText);

    // Back on the ordinary face, back to 16; the size list has no say in it.
    child<QComboBox>("cmbSize")->setCurrentIndex(5);
    pick("DejaVu Sans");
    QCOMPARE(sample->font().pointSize(), 16);
    QVERIFY(QFontDatabase::removeApplicationFont(id));
}

void TestFontList::sampleSize_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("stretch");
    QTest::addColumn<bool>("atFull"); // the sample fits at 16 points
    // The stretch stands in for faces of different widths, as a percentage of the normal width:
    // 87, 100 and 150. It is kept as an int because setStretch() takes one.
    QTest::newRow("narrow face: 16 points") << "DejaVu Sans" << int(QFont::SemiCondensed) << true;
    QTest::newRow("ordinary face: 16 points") << "DejaVu Sans" << int(QFont::Unstretched) << true;
    QTest::newRow("wide face: smaller, all lines shown") << "DejaVu Sans" << int(QFont::ExtraExpanded) << false;
    QTest::newRow("wide fixed-width face") << "DejaVu Sans Mono" << int(QFont::ExtraExpanded) << false;
}

void TestFontList::sampleSize()
{
    QFETCH(QString, family);
    QFETCH(int, stretch);
    QFETCH(bool, atFull);
    if (!QFontDatabase::families().contains(family))
        QSKIP("the face is not installed (fonts-dejavu-core)");
    build();
    auto* sample = child<QLabel>("lblSample");
    // The same box goes to fittingSampleSize() and to the check below, so both judge by the same
    // room. The label's margin isn't taken off here.
    const QSize box = sample->contentsRect().size();
    QFont font(family);
    font.setStretch(stretch);
    // The font is captured by reference, so each call leaves it at the size last tried. The height
    // of 100000 is far more than the text needs: the width alone decides where lines break, and
    // the height that results is compared with the box.
    const auto fits = [&](int points) {
        font.setPointSize(points);
        const QRect needed =
            QFontMetrics(font, sample)
                .boundingRect(QRect(QPoint(0, 0), QSize(box.width(), 100000)), Qt::TextWordWrap, sampleText);
        return needed.height() <= box.height();
    };

    const int size = fittingSampleSize(font, sampleText, box, sample);
    QVERIFY(size <= 16);
    QVERIFY2(fits(size), qPrintable(QString::number(size)));
    if (atFull) {
        QCOMPARE(size, 16);
    } else {
        QVERIFY(size < 16);
        QVERIFY2(!fits(size + 1), "a larger size would have fitted");
        // Drawn as the label draws it, the last line, the digits, is inside the box.
        QImage image(sample->size(), QImage::Format_RGB32);
        // The image is as large as the label, so the label's contents rectangle can be used in it
        // unchanged.
        image.fill(Qt::white);
        QPainter painter(&image);
        // The check of size + 1 left the font one point too large, so it is set back before
        // drawing.
        font.setPointSize(size);
        painter.setFont(font);
        QRect drawn;
        // The last argument receives the rectangle the text really took up, which may reach beyond
        // the one asked for; that is how a line running out at the bottom would be noticed.
        painter.drawText(sample->contentsRect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, sampleText, &drawn);
        QVERIFY(sample->contentsRect().contains(drawn));
    }
    // However the face is, no text that fits nowhere sends the size below 1.
    QCOMPARE(fittingSampleSize(font, sampleText, QSize(4, 4)), 1);
}

void TestFontList::withoutFoundry_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("expected");
    // Only a bracketed part at the very end, after a blank and with a name in front of it, counts
    // as the maker. The later rows each break one of these conditions and must come back
    // unchanged, so that a family whose own name has brackets isn't cut short.
    QTest::newRow("foundry suffix") << "C059 [UKWN]"
                                    << "C059";
    QTest::newRow("name of several words") << "Nimbus Sans Narrow [URW]"
                                           << "Nimbus Sans Narrow";
    QTest::newRow("plain name") << "DejaVu Sans"
                                << "DejaVu Sans";
    QTest::newRow("brackets inside the name") << "Foo [Bar] Baz"
                                              << "Foo [Bar] Baz";
    QTest::newRow("brackets only") << "[x]"
                                   << "[x]";
    QTest::newRow("no blank before the bracket") << "Foo[Bar]"
                                                 << "Foo[Bar]";
}

void TestFontList::withoutFoundry()
{
    QFETCH(QString, family);
    QFETCH(QString, expected);
    // Called on the class itself, so this test needs neither a window nor installed fonts.
    QCOMPARE(SystemFontSource::withoutFoundry(family), expected);
}

void TestFontList::familyOfTwoFoundriesListedOnce()
{
    QTemporaryDir folder;
    const QString copy = fontFromAnotherFoundry(QStringLiteral("DejaVuSans.ttf"), "UKWN", folder.path());
    if (copy.isEmpty())
        QSKIP("DejaVuSans.ttf (fonts-dejavu-core) is not installed");
    const int id = QFontDatabase::addApplicationFont(copy);
    QVERIFY(id >= 0);
    // The database now tells the two makers apart, as it does on a desktop with both installed.
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans [UKWN]")));

    // Created after the copy was registered, so the list it reads has both makers in it.
    SystemFontSource source;
    const QStringList families = source.families();
    // Two entries that differ only in their maker become the same name once the maker is dropped,
    // so the source has to remove the repeat as well as the suffix.
    QCOMPARE(families.count(QStringLiteral("DejaVu Sans")), 1);
    for (const QString& family : families)
        QVERIFY2(!family.contains(QLatin1String(" [")), qPrintable(family));
    // The shortened name must still lead to a font that can be shown, although the database now
    // lists the family with its makers.
    QVERIFY(source.canDisplay(QStringLiteral("DejaVu Sans")));
    QVERIFY(QFontDatabase::removeApplicationFont(id));
}

// Supplies main(), which creates the application object and runs the slots. The class is declared
// in a source file and not in a header, so the code generated for its Q_OBJECT is included below,
// after the class is complete.
QTEST_MAIN(TestFontList)
#include "TestFontList.moc"
