/*
 * Checks how stored settings become a title, a flag and a window position, and what goes back into
 * the store at exit. Positions are stored in twips, 15 to a pixel, and count only when both
 * coordinates are usable; otherwise the window is centred. Tests that touch the store use an INI
 * file in a temporary folder of their own and look at the result through a second QSettings. Each
 * _data() slot feeds rows to the test it is named after.
 */
#include "ui/shell/AppSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestAppSettings : public QObject {
    Q_OBJECT
private slots:
    void readsStoredValues_data();
    void readsStoredValues();
    void placement_data();
    void placement();
    void writesInOrderAndReadsBack();
    void windowSystemsThatPlaceWindows_data();
    void windowSystemsThatPlaceWindows();
    void exitKeepsThePlaceTheWindowSystemHides_data();
    void exitKeepsThePlaceTheWindowSystemHides();
    void helpPath_data();
    void helpPath();
};

namespace {
const QSize screen(1024, 768);
const QSize window(460, 400);
// Works out to (282, 156): 564 / 2 across, and 368 * 0.85 / 2 = 156.4 cut to 156 down, so the
// window sits a little above the middle.
const QPoint centred((1024 - 460) / 2, int((768 - 400) * 0.85 / 2));
} // namespace

void TestAppSettings::readsStoredValues_data()
{
    // Each row: what the store holds (absent when null) -> what the window shows.
    QTest::addColumn<QVariant>("title");
    QTest::addColumn<QVariant>("printDesc");
    QTest::addColumn<QVariant>("top");
    QTest::addColumn<QVariant>("left");
    QTest::addColumn<QString>("expectTitle");
    QTest::addColumn<bool>("expectNoDesc");
    QTest::addColumn<QPoint>("expectPosition");

    // A null QVariant marks a key that put() leaves out of the store; QVariant("") stores an empty
    // text instead.
    const QVariant absent;
    QTest::newRow("first run, nothing stored") << absent << absent << absent << absent << "" << false << centred;
    QTest::newRow("all empty") << QVariant("") << QVariant("") << QVariant("") << QVariant("") << "" << false
                               << centred;
    // 1200 / 15 = 80 across and 900 / 15 = 60 down; the columns give top before left, while QPoint
    // takes x first.
    QTest::newRow("stored place") << QVariant("Utilities") << QVariant("1") << QVariant("900") << QVariant("1200")
                                  << "Utilities" << true << QPoint(80, 60);
    QTest::newRow("negative top centres")
        << absent << QVariant("0") << QVariant("-45") << QVariant("1200") << "" << false << centred;
    QTest::newRow("negative left centres")
        << absent << absent << QVariant("900") << QVariant("-1") << "" << false << centred;
    // One coordinate alone is not enough: the stored top is ignored as well, not combined with a
    // centred left.
    QTest::newRow("only top stored centres") << absent << absent << QVariant("900") << absent << "" << false << centred;
    QTest::newRow("non-numeric position centres")
        << absent << QVariant("x") << QVariant("abc") << QVariant("1200") << "" << false << centred;
    // Unlike PrintDesc below, a position must be a number to its last character, so 900px is not
    // read as 900.
    QTest::newRow("position with trailing junk centres")
        << absent << absent << QVariant("900px") << QVariant("1200") << "" << false << centred;
    // 3000000 / 15 = 200000 and 1500000 / 15 = 100000: a large place is not pulled back onto the
    // 1024 by 768 screen.
    QTest::newRow("huge position kept off screen")
        << absent << absent << QVariant("1500000") << QVariant("3000000") << "" << false << QPoint(200000, 100000);
    // The top does not fit a signed 64-bit integer either, so it counts as no number and must not
    // wrap round to some other place.
    QTest::newRow("position beyond any integer centres")
        << absent << absent << QVariant("99999999999999999999") << QVariant("15") << "" << false << centred;
    QTest::newRow("zero is a place") << absent << absent << QVariant("0") << QVariant("0") << "" << false
                                     << QPoint(0, 0);
    // Only the leading number counts, here 1; it must be exactly 1 to set noDesc, so the 0 and 2
    // rows leave it off.
    QTest::newRow("PrintDesc 1abc reads 1") << absent << QVariant("1abc") << absent << absent << "" << true << centred;
    QTest::newRow("PrintDesc 0 unchecked") << absent << QVariant("0") << absent << absent << "" << false << centred;
    QTest::newRow("PrintDesc 2 is not 1") << absent << QVariant("2") << absent << absent << "" << false << centred;
    QTest::newRow("PrintDesc blank 1") << absent << QVariant(" 1") << absent << absent << "" << true << centred;
    QTest::newRow("overlong title cut to 50") << QVariant(QString(60, QLatin1Char('T'))) << absent << absent << absent
                                              << QString(50, QLatin1Char('T')) << false << centred;
    // Outer blanks, a semicolon and an equals sign can have a meaning in INI files, so this row
    // checks that they survive the round trip.
    QTest::newRow("title kept as typed") << QVariant("  Disk 1 of 3; =x ") << absent << absent << absent
                                         << "  Disk 1 of 3; =x " << false << centred;
}

void TestAppSettings::readsStoredValues()
{
    QFETCH(QVariant, title);
    QFETCH(QVariant, printDesc);
    QFETCH(QVariant, top);
    QFETCH(QVariant, left);
    QFETCH(QString, expectTitle);
    QFETCH(bool, expectNoDesc);
    QFETCH(QPoint, expectPosition);

    QTemporaryDir dir;
    QSettings settings(dir.filePath("settings.conf"), QSettings::IniFormat);
    const auto put = [&](const char* key, const QVariant& value) {
        if (!value.isNull())
            settings.setValue(QStringLiteral("Settings/") + QLatin1String(key), value);
    };
    put("DiskLabelTitle", title);
    put("PrintDesc", printDesc);
    put("frmMainTop", top);
    put("frmMainLeft", left);
    settings.sync();

    QSettings reread(dir.filePath("settings.conf"), QSettings::IniFormat);
    const AppSettings values = readAppSettings(reread);
    QCOMPARE(values.title, expectTitle);
    QCOMPARE(values.noDesc, expectNoDesc);
    QCOMPARE(mainWindowPosition(values, screen, window), expectPosition);
}

void TestAppSettings::placement_data()
{
    QTest::addColumn<QSize>("screenSize");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("1024x768") << QSize(1024, 768) << QSize(460, 400) << QPoint(282, 156);
    // 1527 / 2 = 763.5 becomes 763 and 911 * 0.85 / 2 = 387.175 becomes 387: fractions are cut
    // off.
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(393, 169) << QPoint(763, 387);
    // -160 / 2 = -80 and -200 * 0.85 / 2 = -85: the window may start off screen, with no clamp to
    // zero.
    QTest::newRow("window larger than screen") << QSize(300, 200) << QSize(460, 400) << QPoint(-80, -85);
}

void TestAppSettings::placement()
{
    QFETCH(QSize, screenSize);
    QFETCH(QSize, windowSize);
    QFETCH(QPoint, expected);
    QCOMPARE(centredPosition(screenSize, windowSize), expected);
}

void TestAppSettings::writesInOrderAndReadsBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    {
        // The block ends the writer's life before check opens the file, since QSettings writes
        // pending changes out in its destructor.
        QSettings settings(path, QSettings::IniFormat);
        AppSettings values;
        values.title = QStringLiteral("Backup, May");
        values.noDesc = true;
        values.topTwips = 900;
        values.leftTwips = 1200;
        QVERIFY(writeAppSettings(settings, values));
    }
    // Flushed to disk: a fresh reader sees the values as text.
    QSettings check(path, QSettings::IniFormat);
    QCOMPARE(check.value("Settings/DiskLabelTitle").toString(), QStringLiteral("Backup, May"));
    QCOMPARE(check.value("Settings/PrintDesc").toString(), QStringLiteral("1"));
    QCOMPARE(check.value("Settings/frmMainTop").toString(), QStringLiteral("900"));
    QCOMPARE(check.value("Settings/frmMainLeft").toString(), QStringLiteral("1200"));
    const AppSettings back = readAppSettings(check);
    QCOMPARE(back.title, QStringLiteral("Backup, May"));
    QVERIFY(back.noDesc);
    QCOMPARE(mainWindowPosition(back, screen, window), QPoint(80, 60));
}

void TestAppSettings::windowSystemsThatPlaceWindows_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("known");
    QTest::newRow("X11") << "xcb" << true;
    QTest::newRow("offscreen") << "offscreen" << true;
    QTest::newRow("Windows") << "windows" << true;
    QTest::newRow("Wayland") << "wayland" << false;
    // Variants of the plugin name count as Wayland too, and so does another spelling in capitals.
    QTest::newRow("Wayland with EGL") << "wayland-egl" << false;
    QTest::newRow("Wayland with XComposite") << "wayland-xcomposite-glx" << false;
    QTest::newRow("Wayland spelt in capitals") << "Wayland" << false;
}

void TestAppSettings::windowSystemsThatPlaceWindows()
{
    QFETCH(QString, platform);
    QFETCH(bool, known);
    QCOMPARE(windowPositionsKnown(platform), known);
    // -3 * 15 = -45 and -30 * 15 = -450: a negative place is still converted here; it is on
    // reading that it gives a centred window.
    const std::optional<QPoint> stored = exitPositionTwips(platform, QPoint(-3, -30));
    QCOMPARE(stored.has_value(), known);
    if (known)
        QCOMPARE(*stored, QPoint(-45, -450));
}

void TestAppSettings::exitKeepsThePlaceTheWindowSystemHides_data()
{
    // What the store held before Exit (absent when null), on which window system -> what it holds after.
    QTest::addColumn<QVariant>("top");
    QTest::addColumn<QVariant>("left");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QVariant>("expectTop");
    QTest::addColumn<QVariant>("expectLeft");
    const QVariant absent;
    // The window stands at (20, 30), so the top becomes 30 * 15 = 450 and the left 20 * 15 = 300,
    // replacing the old texts.
    QTest::newRow("X11 writes the window's place")
        << QVariant("900") << QVariant("1200") << "xcb" << QVariant("450") << QVariant("300");
    QTest::newRow("Wayland keeps the stored place")
        << QVariant("900") << QVariant("1200") << "wayland" << QVariant("900") << QVariant("1200");
    QTest::newRow("Wayland on a first run stores no place") << absent << absent << "wayland" << absent << absent;
    // The text abc could not survive a trip through a number, so this row shows that the keys are
    // left alone, not read and rewritten.
    QTest::newRow("Wayland keeps a place as it was written")
        << QVariant("-45") << QVariant("abc") << "wayland" << QVariant("-45") << QVariant("abc");
}

void TestAppSettings::exitKeepsThePlaceTheWindowSystemHides()
{
    QFETCH(QVariant, top);
    QFETCH(QVariant, left);
    QFETCH(QString, platform);
    QFETCH(QVariant, expectTop);
    QFETCH(QVariant, expectLeft);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    {
        QSettings settings(path, QSettings::IniFormat);
        if (!top.isNull())
            settings.setValue("Settings/frmMainTop", top);
        if (!left.isNull())
            settings.setValue("Settings/frmMainLeft", left);
        // The place starts unset; on Wayland it stays so, and writeAppSettings() then leaves both
        // keys as they are.
        AppSettings values;
        values.title = QStringLiteral("Games");
        // The window as a Wayland compositor reports it, or where it stands on X11.
        if (const std::optional<QPoint> place = exitPositionTwips(platform, QPoint(20, 30))) {
            values.topTwips = place->y();
            values.leftTwips = place->x();
        }
        QVERIFY(writeAppSettings(settings, values));
    }
    QSettings check(path, QSettings::IniFormat);
    // The title shows that the write took place, so unchanged position keys cannot come from a
    // write that did nothing.
    QCOMPARE(check.value("Settings/DiskLabelTitle").toString(), QStringLiteral("Games"));
    QCOMPARE(check.value("Settings/frmMainTop"), expectTop);
    QCOMPARE(check.value("Settings/frmMainLeft"), expectLeft);
}

void TestAppSettings::helpPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    // The root already ends in a slash, and the joined path must not start with two.
    QTest::newRow("root") << "/"
                          << "/LABLIX.HLP";
    QTest::newRow("folder") << "/opt/lablix"
                            << "/opt/lablix/LABLIX.HLP";
    QTest::newRow("folder with slash") << "/opt/lablix/"
                                       << "/opt/lablix/LABLIX.HLP";
}

void TestAppSettings::helpPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(helpFilePath(folder), expected);
}

// No GUI application is created: the platform names are plain texts passed in, so one run covers
// several window systems.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "TestAppSettings.moc"
