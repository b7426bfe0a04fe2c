#include "fakes/FileBytes.h"
#include "fakes/WindowFixture.h"
#include "ui/widgets/FileListBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

// The Files page on a drive that takes its time: every medium check waits while the test holds it, as the
// first step of each request does on a slow diskette. The window must answer meanwhile, show the wait,
// take the latest request only, and let the user abandon what has not answered.
class TestSlowDrives : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keysDuringASlowLookUpGiveOneLookUpForTheLastFile();
    void theWaitShowsAfterAMomentAndGoes();
    void escAbandonsAPendingRead();
    void escAbandonsASaveThatHasNotBegun();
    void exitWaitsForTheSaveToReachTheMedium();
    void aFolderLeftBeforeItWasListedIsNotShown();
    void aDriveSilentForLongIsNotRespondingUntilItAnswers();

private:
    template <typename T> T* child(const char* name) const { return m_ui.child<T>(name); }
    QString cPath(const QString& name) const { return m_ui.fakes->path(QStringLiteral("c/") + name); }
    QString storePath() const { return m_ui.fakes->path(QStringLiteral("data/Lablix.INI")); }
    /// Starts the window on c: with the drive answering at once, then lets its requests go to the background.
    void startSlow();
    void release();

    WindowFixture m_ui;
};

void TestSlowDrives::init()
{
    m_ui.init();
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"})
        QVERIFY(writeBytes(cPath(QString::fromLatin1(name)), "x"));
    QVERIFY(QDir().mkpath(cPath(QStringLiteral("SUB"))));
    QVERIFY(QDir().mkpath(m_ui.fakes->path(QStringLiteral("data"))));
    QVERIFY(writeBytes(storePath(), "[Lablix]\r\nc:\\A.TXT=first\r\nc:\\B.TXT=second\r\nc:\\C.TXT=third\r\n"
                                    "c:\\D.TXT=fourth\r\n"));
}

void TestSlowDrives::cleanup()
{
    // Nothing may stay blocked in a worker when the window goes.
    m_ui.fakes->drives.holdMediumChecks(false);
    m_ui.cleanup();
}

void TestSlowDrives::startSlow()
{
    m_ui.start();
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QStringLiteral("first"));
    // From now on no handler waits for the drive.
    m_ui.fakes->services.driveWaitMs = 0;
}

void TestSlowDrives::release()
{
    m_ui.fakes->drives.holdMediumChecks(false);
}

void TestSlowDrives::keysDuringASlowLookUpGiveOneLookUpForTheLastFile()
{
    startSlow();
    auto* files = child<FileListBox>("filList");
    files->setFocus();
    m_ui.fakes->drives.holdMediumChecks(true);
    QTest::keyClick(files, Qt::Key_Down); // B.TXT: its look-up begins and waits on the drive
    QTRY_COMPARE(m_ui.fakes->drives.heldMediumChecks(), 1);
    const int checksBefore = m_ui.fakes->drives.hasMediumCalls();
    QTest::keyClick(files, Qt::Key_Down);
    QTest::keyClick(files, Qt::Key_Down);
    QCOMPARE(files->selectedName(), QStringLiteral("D.TXT"));
    // The window took the keys while the drive was busy; the box shows nothing it does not know.
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QString());
    release();
    QTRY_COMPARE(child<QLineEdit>("txtDesc")->text(), QStringLiteral("fourth"));
    // C.TXT's look-up was replaced by D.TXT's before it began: one look-up after the one in hand.
    QCOMPARE(m_ui.fakes->drives.hasMediumCalls() - checksBefore, 1);
    QCOMPARE(child<QPushButton>("cmdUpdate")->isEnabled(), false);
}

void TestSlowDrives::theWaitShowsAfterAMomentAndGoes()
{
    startSlow();
    auto* status = child<QStatusBar>("staStatus");
    m_ui.fakes->drives.holdMediumChecks(true);
    child<FileListBox>("filList")->setSelectedIndex(1);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QTRY_COMPARE(status->currentMessage(), QStringLiteral("Reading c:\u2026"));
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    release();
    QTRY_COMPARE(child<QLineEdit>("txtDesc")->text(), QStringLiteral("second"));
    QTRY_COMPARE(status->currentMessage(), QString());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestSlowDrives::escAbandonsAPendingRead()
{
    startSlow();
    auto* files = child<FileListBox>("filList");
    files->setFocus();
    m_ui.fakes->drives.holdMediumChecks(true);
    QTest::keyClick(files, Qt::Key_Down);
    QTRY_COMPARE(child<QStatusBar>("staStatus")->currentMessage(), QStringLiteral("Reading c:\u2026"));
    QTest::keyClick(files, Qt::Key_Escape);
    // At once: no wait shows, though the drive has not answered.
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QString());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    release();
    // Its answer, when it comes, is for nothing the user still waits for.
    QTest::qWait(200);
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QString());
    // The drive is there for the next request.
    QTest::keyClick(files, Qt::Key_Down);
    QTRY_COMPARE(child<QLineEdit>("txtDesc")->text(), QStringLiteral("third"));
}

void TestSlowDrives::escAbandonsASaveThatHasNotBegun()
{
    startSlow();
    const QByteArray before = bytesOf(storePath());
    auto* box = child<QLineEdit>("txtDesc");
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral(" edited"));
    m_ui.fakes->drives.holdMediumChecks(true);
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_COMPARE(m_ui.fakes->drives.heldMediumChecks(), 1);
    QTRY_COMPARE(child<QStatusBar>("staStatus")->currentMessage(), QStringLiteral("Saving to c:\u2026"));
    QTest::keyClick(box, Qt::Key_Escape);
    release();
    QTRY_COMPARE(child<QStatusBar>("staStatus")->currentMessage(),
                 QStringLiteral("Did not save the description to c: (abandoned)"));
    // The typed text stays, offered for saving again; nothing reached the store.
    QCOMPARE(box->text(), QStringLiteral("first edited"));
    QCOMPARE(child<QPushButton>("cmdUpdate")->isEnabled(), true);
    QCOMPARE(child<QAction>("selUpdate")->isEnabled(), true);
    QCOMPARE(bytesOf(storePath()), before);
}

void TestSlowDrives::exitWaitsForTheSaveToReachTheMedium()
{
    startSlow();
    auto* box = child<QLineEdit>("txtDesc");
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("!"));
    m_ui.fakes->drives.holdMediumChecks(true);
    child<QAction>("selExit")->trigger();
    QTRY_COMPARE(m_ui.fakes->drives.heldMediumChecks(), 1);
    // The program does not end while its edit is on the way to the medium.
    QTest::qWait(100);
    QCOMPARE(m_ui.quits, 0);
    release();
    QTRY_COMPARE(m_ui.quits, 1);
    QVERIFY(bytesOf(storePath()).contains("c:\\A.TXT=first!\r\n"));
}

void TestSlowDrives::aFolderLeftBeforeItWasListedIsNotShown()
{
    startSlow();
    auto* folders = child<QListWidget>("dirDirectory");
    const QList<QListWidgetItem*> sub = folders->findItems(QStringLiteral("SUB"), Qt::MatchExactly);
    QCOMPARE(sub.size(), 1);
    m_ui.fakes->drives.holdMediumChecks(true);
    folders->setCurrentItem(sub.first());
    folders->setFocus();
    QTest::keyClick(folders, Qt::Key_Return); // SUB: its reading waits on the drive
    QTRY_COMPARE(m_ui.fakes->drives.heldMediumChecks(), 1);
    QTest::keyClick(folders, Qt::Key_Escape);
    release();
    QTest::qWait(200);
    // The lists stay where they were: the folder the user left is not listed.
    QCOMPARE(child<FileListBox>("filList")->count(), 4);
    QVERIFY(folders->findItems(QStringLiteral("SUB"), Qt::MatchExactly).size() == 1);
}

void TestSlowDrives::aDriveSilentForLongIsNotRespondingUntilItAnswers()
{
    startSlow();
    auto* status = child<QStatusBar>("staStatus");
    auto* files = child<FileListBox>("filList");
    auto* box = child<QLineEdit>("txtDesc");
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("!"));
    m_ui.fakes->drives.holdMediumChecks(true);
    files->setSelectedIndex(1); // the edit's save and B.TXT's look-up go to the drive, which does not answer
    QTRY_VERIFY_WITH_TIMEOUT(status->currentMessage() == QStringLiteral("c: is not responding"), 20000);
    // New requests are answered at once instead of waiting behind the stuck one.
    const int checks = m_ui.fakes->drives.hasMediumCalls();
    files->setSelectedIndex(2);
    QCOMPARE(status->currentMessage(), QStringLiteral("c: is not responding"));
    QCOMPARE(m_ui.fakes->drives.hasMediumCalls(), checks);
    // Exit does not wait for a drive that does not respond.
    child<QAction>("selExit")->trigger();
    QCOMPARE(m_ui.quits, 1);
    // Once it answers, the drive is asked again.
    release();
    QTRY_VERIFY(status->currentMessage() != QStringLiteral("c: is not responding"));
    files->setSelectedIndex(3);
    QTRY_COMPARE(box->text(), QStringLiteral("fourth"));
}

QTEST_MAIN(TestSlowDrives)
#include "TestSlowDrives.moc"
