/*
 * Checks that a store file survives what other processes do to it. Each test starts the helper
 * program store_driver on a store in a fresh folder, then reads the file with IniFile once the
 * helper has ended. The first test kills the helper while it saves in a loop and compares the
 * bytes left behind with what a complete save would give. The second lets two helpers add keys to
 * one store at the same time and counts the keys that got lost.
 */
#include "descriptions/IniFile.h"
#include "fakes/FileBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Saves of other processes: one killed at random moments, and two saving at once. For a manual run on
// another file system (a FAT image on fusefat), LABLIX_STORE_FOLDER names the folder to use and
// LABLIX_CRASH_TRIALS the number of kills.
class TestStoreDurability : public QObject {
    Q_OBJECT

private slots:
    void init();
    void killedSaveLeavesOldOrNewVersion();
    void twoProcessesLoseNoUpdate();

private:
    QString driver() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/store_driver"); }
    // Hidden entries are listed too, so a temporary or lock file whose name starts with a dot is
    // also seen.
    QStringList entries() const
    {
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Held by pointer so that init(), which QTest runs before each test, can replace it; the old
    // folder is removed with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestStoreDurability::init()
{
    const QString folder = qEnvironmentVariable("LABLIX_STORE_FOLDER");
    m_dir = std::make_unique<QTemporaryDir>(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/store-XXXXXX")
                                                             : folder + QStringLiteral("/store-XXXXXX"));
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("Lablix.INI"));
    QVERIFY2(QFileInfo(driver()).isExecutable(), qPrintable(driver()));
}

void TestStoreDurability::killedSaveLeavesOldOrNewVersion()
{
    const QString section = QStringLiteral("Lablix");
    const QString key = QStringLiteral("a:\\LOOP.TXT");
    // Large enough that a kill often lands in the middle of writing it.
    QByteArray base = "; kept\r\n[Lablix]\r\n";
    for (int i = 0; i < 3000; ++i)
        base += "a:\\FILE" + QByteArray::number(i) + ".TXT=Description number " + QByteArray::number(i) + "\r\n";
    // With a section behind [Lablix], a new entry has to go into the middle of the file.
    base += "[Other]\r\nx=1\r\n";

    // A fixed seed repeats the delays from run to run, though not the exact point where a kill
    // lands.
    QRandomGenerator random(20261218);
    int interrupted = 0;
    const int trials = qEnvironmentVariableIntValue("LABLIX_CRASH_TRIALS") > 0
                           ? qEnvironmentVariableIntValue("LABLIX_CRASH_TRIALS")
                           : 100;
    for (int trial = 0; trial < trials; ++trial) {
        QVERIFY(writeBytes(m_path, base));
        QProcess process;
        process.start(driver(), {QStringLiteral("loop"), m_path, key});
        QVERIFY(process.waitForStarted());
        QThread::msleep(20 + random.bounded(60));
        process.kill();
        QVERIFY(process.waitForFinished());
        // Shows that the kill ended the helper; had it left its loop by itself, the trial would
        // prove nothing.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);

        // The store is the version before a save or the one after it, byte for byte.
        const QByteArray bytes = bytesOf(m_path);
        const std::optional<QString> value = IniFile::valueIn(bytes, section, key);
        if (value) {
            QVERIFY2(value->startsWith(u'v'), qPrintable(*value));
            // The helper rewrites one key again and again, so after many saves the file must still
            // equal the base with that single entry added. A failed rebuild gives empty bytes and
            // fails the comparison.
            QCOMPARE(bytes, IniFile::bytesAfterWrite(base, section, key, *value).value_or(QByteArray()));
        } else {
            QCOMPARE(bytes, base);
        }
        if (entries().size() > 1)
            ++interrupted;
        // The next save leaves nothing behind.
        IniFile next(m_path);
        // It must also succeed at once, so nothing the killed process held may block it.
        QVERIFY(next.write(section, QStringLiteral("a:\\NEXT.TXT"), QString::number(trial)));
        QCOMPARE(entries(), QStringList{QStringLiteral("Lablix.INI")});
    }
    qInfo("%d of %d kills left a temporary file", interrupted, trials);
}

void TestStoreDurability::twoProcessesLoseNoUpdate()
{
    QVERIFY(writeBytes(m_path, "[Lablix]\r\n"));
    QProcess first, second;
    first.start(driver(), {QStringLiteral("keys"), m_path, QStringLiteral("a:\\ONE"), QStringLiteral("1000")});
    second.start(driver(), {QStringLiteral("keys"), m_path, QStringLiteral("a:\\TWO"), QStringLiteral("1000")});
    QVERIFY(first.waitForFinished(100000));
    QVERIFY(second.waitForFinished(100000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);

    IniFile file(m_path);
    // Counted to the end, so a failure tells how many of the 2000 updates were lost.
    int missing = 0;
    for (int n = 0; n < 1000; ++n) {
        for (const char* prefix : {"a:\\ONE", "a:\\TWO"}) {
            if (file.value(QStringLiteral("Lablix"), QString::fromLatin1(prefix) + QString::number(n)) !=
                std::optional<QString>(QStringLiteral("d%1").arg(n)))
                ++missing;
        }
    }
    QCOMPARE(missing, 0);
    QCOMPARE(entries(), QStringList{QStringLiteral("Lablix.INI")});
}

QTEST_GUILESS_MAIN(TestStoreDurability)
#include "TestStoreDurability.moc"
