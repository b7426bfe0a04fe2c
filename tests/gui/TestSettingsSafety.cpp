/*
 * Puts a FIFO or a folder where the settings file belongs, or makes its folder read-only, and
 * checks what is read, left in place and reported. One test builds a RealPlatform on the scratch
 * configuration folder that initTestCase sets up; the other two drive the main window through a
 * WindowFixture, each calling init, start and cleanup itself. Both of those leave through selExit
 * and expect one quit and one message, so a failed save is told without keeping the program open.
 */
#include "fakes/ReadOnlyFolder.h"
#include "fakes/WindowFixture.h"
#include "platform/SettingsFile.h"
#include "ui/desktop/RealPlatform.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The settings file is the user's to break: a pipe or a folder in its place, or a file that cannot be
// written, never hangs the program or loses the user's words.
class TestSettingsSafety : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void settingsThatAreNoFileStartEmpty_data();
    void settingsThatAreNoFileStartEmpty();
    void theProblemIsSaidAtStartAndAtExit();
    void settingsThatCannotBeWrittenAtExitAreSaid();

private:
    QTemporaryDir m_config;
};

void TestSettingsSafety::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Must come before a settings path is worked out: the path expected below lies under this
    // folder, not under the configuration of whoever runs the test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("KVT Lablix"));
    QCoreApplication::setApplicationName(QStringLiteral("KVT Lablix"));
}

void TestSettingsSafety::settingsThatAreNoFileStartEmpty_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe") << "fifo";
    QTest::newRow("a folder") << "folder";
}

void TestSettingsSafety::settingsThatAreNoFileStartEmpty()
{
    QFETCH(QString, kind);
    const QString path = settingsFilePath(QStringLiteral("KVT Lablix"), QStringLiteral("KVT Lablix"));
    // Also a guard: a failed comparison returns here, before anything is made or removed outside
    // the temporary folder.
    QCOMPARE(path, m_config.filePath(QStringLiteral("KVT Lablix/KVT Lablix.conf")));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    else
        QVERIFY(QDir().mkdir(path));
    {
        // A pipe opened for reading would wait for a writer for ever: the test would not end.
        RealPlatform platform;
        QCOMPARE(platform.services().settingsProblem, path + QStringLiteral(" is not a regular file"));
        QVERIFY(platform.services().settings.allKeys().isEmpty());
        // The write and the sync give the settings a reason to replace what stands at the path.
        // The block then ends, so whatever the platform writes while being destroyed is also done
        // before the type is checked.
        platform.services().settings.setValue(QStringLiteral("Settings/DiskLabelTitle"), QStringLiteral("x"));
        platform.services().settings.sync();
    }
    // What was there is left as it was.
    struct stat st {};
    // stat() looks at the entry without opening it, so a pipe does not block here.
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(kind == "fifo" ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
    // Both rows use the same path in one temporary folder; an entry left by the first would make
    // the second row's mkdir fail.
    if (kind == "fifo")
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(QDir().rmdir(path));
}

void TestSettingsSafety::theProblemIsSaidAtStartAndAtExit()
{
    WindowFixture ui;
    ui.init();
    ui.fakes->services.settingsProblem =
        QStringLiteral("/home/me/.config/KVT Lablix/KVT Lablix.conf is not a regular file");
    ui.start();
    QCOMPARE(ui.child<QStatusBar>("staStatus")->currentMessage(),
             QStringLiteral("The settings could not be read: ") + ui.fakes->services.settingsProblem);
    ui.child<QAction>("selExit")->trigger();
    QCOMPARE(ui.quits, 1);
    // One message in all: the problem known at start went to the status bar, and only the exit
    // adds to this list. The size is checked first because first() needs a list that is not empty.
    QCOMPARE(ui.fakes->messages.shown.size(), 1);
    QCOMPARE(ui.fakes->messages.shown.first().text,
             QStringLiteral("The settings could not be saved: ") + ui.fakes->services.settingsProblem);
    ui.cleanup();
}

void TestSettingsSafety::settingsThatCannotBeWrittenAtExitAreSaid()
{
    WindowFixture ui;
    ui.init();
    ui.start();
    const QString file = ui.fakes->settings.fileName();
    // The settings file's folder takes no new file, so the file cannot be replaced.
    const ReadOnlyFolder folder(QFileInfo(file).path());
    // Root, for one, may write whatever the permission bits say; the save would then succeed and
    // there would be no message to check.
    if (folder.stillWritable())
        QSKIP("a folder cannot be made read-only for this user here");
    ui.child<QAction>("selExit")->trigger();
    QCOMPARE(ui.quits, 1);
    QCOMPARE(ui.fakes->messages.shown.size(), 1);
    QCOMPARE(ui.fakes->messages.shown.first().text,
             QStringLiteral("The settings could not be saved: ") + file + QStringLiteral(" cannot be written"));
    ui.cleanup();
}

QTEST_MAIN(TestSettingsSafety)
#include "TestSettingsSafety.moc"
