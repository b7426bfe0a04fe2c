/*
 * Checks the decisions behind a drive selector: which drive to start on, which to return to when
 * one cannot be read, which current folders and which selection survive a re-read, and whether two
 * lists count as the same. Each test slot takes its rows from the _data slot of the same name,
 * builds its drives as plain values and compares the result of one function. Most rows name a
 * drive by its index in the list, so the order of the letters fixes the expected number, and -1
 * stands for no drive.
 */
#include "descriptions/DriveChoice.h"
#include "fakes/FakeDriveSource.h"

#include <QTest>

namespace {
// Drives a:, b:, c: and d: on folders named after them, or the letters given.
QList<Drive> drivesOf(const QString& letters)
{
    QList<Drive> drives;
    // The list follows the string's order: "abcd" puts d: at index 3, "acd" puts it at 2, and an
    // empty string gives an empty list.
    for (QChar letter : letters)
        drives.append(FakeDriveSource::makeDrive(letter, QStringLiteral("/drives/") + letter));
    return drives;
}

// The texts come in the order of the drives, so one index means the same drive in both lists.
QStringList entriesOf(const QList<Drive>& drives)
{
    QStringList entries;
    for (const Drive& drive : drives)
        entries.append(drive.entryText());
    return entries;
}
} // namespace

// The drive selector's decisions, without a window.
class TestDriveChoice : public QObject {
    Q_OBJECT
private slots:
    void startDrive_data();
    void startDrive();
    void afterUnreadableDrive_data();
    void afterUnreadableDrive();
    void currentFoldersAcrossReread_data();
    void currentFoldersAcrossReread();
    void keptAfterReread_data();
    void keptAfterReread();
    void sameList_data();
    void sameList();
};

void TestDriveChoice::startDrive_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("startFolder");
    QTest::addColumn<int>("index");
    QTest::newRow("folder on a:") << "abcd"
                                  << "/drives/a/sub" << 0;
    QTest::newRow("root of d:") << "abcd"
                                << "/drives/d" << 3;
    QTest::newRow("held by none: c:") << "abcd"
                                      << "/elsewhere" << 2;
    QTest::newRow("no start folder: c:") << "abcd"
                                         << "" << 2;
    // Without c: the start falls back to index 0, which differs from the return after a failed
    // drive, where the same letters give -1.
    QTest::newRow("held by none, no c:: the first") << "abd"
                                                    << "/elsewhere" << 0;
    // "/drives/apple" begins with the characters of a:'s root "/drives/a" but is not inside that
    // folder. A plain prefix comparison would answer 0 here; the right answer is the fallback to
    // c: at 2.
    QTest::newRow("a name that only starts like a root") << "abcd"
                                                         << "/drives/apple" << 2;
    QTest::newRow("no drives") << ""
                               << "/drives/a" << -1;
}

void TestDriveChoice::startDrive()
{
    QFETCH(QString, letters);
    QFETCH(QString, startFolder);
    QFETCH(int, index);
    QCOMPARE(startDriveIndex(drivesOf(letters), startFolder), index);
}

void TestDriveChoice::afterUnreadableDrive_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("index");
    QTest::newRow("back to the saved drive") << "abcd"
                                             << "d:" << 0 << 3;
    QTest::newRow("nothing saved yet: c:") << "abcd"
                                           << "" << 0 << 2;
    // Going back to a: would run into the same failure again, so the saved entry is passed over
    // when its index equals the failed one.
    QTest::newRow("saved drive is the one that failed: c:") << "abcd"
                                                            << "a:" << 0 << 2;
    QTest::newRow("saved entry no longer listed: c:") << "abcd"
                                                      << "e:" << 1 << 2;
    // The fallback c: is itself the failed drive at index 2 and no other is saved, so there is
    // nowhere to go and the answer is -1.
    QTest::newRow("c: itself failed, nothing saved") << "abcd"
                                                     << "" << 2 << -1;
    QTest::newRow("c: itself failed, another saved") << "abcd"
                                                     << "a:" << 2 << 0;
    // No first-drive fallback here: b: and d: are listed, yet neither is chosen without being
    // saved.
    QTest::newRow("no c: and nothing saved") << "abd"
                                             << "" << 0 << -1;
}

void TestDriveChoice::afterUnreadableDrive()
{
    QFETCH(QString, letters);
    QFETCH(QString, saved);
    QFETCH(int, failed);
    QFETCH(int, index);
    const QList<Drive> drives = drivesOf(letters);
    // The saved drive is given as an entry's text and the failed one as an index, so the entries
    // must be built from the very list that is passed beside them.
    QCOMPARE(returnDriveIndex(entriesOf(drives), drives, saved, failed), index);
}

void TestDriveChoice::currentFoldersAcrossReread_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("readFolder");
    QTest::addColumn<QString>("expected");
    // Before the re-read, d: was on /drives/d with its current folder /drives/d/work.
    QTest::newRow("same letter, same root: kept") << "/drives/d"
                                                  << "/drives/d"
                                                  << "/drives/d/work";
    QTest::newRow("same letter, other root: as read") << "/media/stick"
                                                      << "/media/stick"
                                                      << "/media/stick";
    QTest::newRow("read with a folder of its own: the earlier one wins") << "/drives/d"
                                                                         << "/drives/d/other"
                                                                         << "/drives/d/work";
}

void TestDriveChoice::currentFoldersAcrossReread()
{
    QFETCH(QString, root);
    QFETCH(QString, readFolder);
    QFETCH(QString, expected);
    // The earlier list has no e:, so the e: of the new list has nothing to take over and must keep
    // the folder it was read with.
    const QList<Drive> before{FakeDriveSource::makeDrive('c', "/drives/c"),
                              FakeDriveSource::makeDrive('d', "/drives/d", {}, "/drives/d/work")};
    const QList<Drive> read{FakeDriveSource::makeDrive('c', "/drives/c"),
                            FakeDriveSource::makeDrive('d', root, {}, readFolder),
                            FakeDriveSource::makeDrive('e', "/drives/e")};
    const QList<Drive> after = carryCurrentFolders(before, read);
    QCOMPARE(after.size(), 3);
    QCOMPARE(after[0].currentFolder, QStringLiteral("/drives/c"));
    QCOMPARE(after[1].currentFolder, expected);
    // Only the current folder may be carried over; the root must stay the newly read one, even
    // where the letter was on another root before.
    QCOMPARE(after[1].root, root);
    QCOMPARE(after[2].currentFolder, QStringLiteral("/drives/e"));
}

void TestDriveChoice::keptAfterReread_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("shownRoot");
    QTest::addColumn<int>("index");
    QTest::newRow("still there") << "abcd"
                                 << "d"
                                 << "/drives/d" << 3;
    // The drive is found by what it is, not by its old position: with b: gone, d: moves from index
    // 3 to 2.
    QTest::newRow("moved up after a drive before it went") << "acd"
                                                           << "d"
                                                           << "/drives/d" << 2;
    QTest::newRow("gone") << "abc"
                          << "d"
                          << "/drives/d" << -1;
    // A letter alone does not identify a drive. The d: in the list has the root "/drives/d", so a
    // shown d: on "/media/stick" counts as gone.
    QTest::newRow("letter now on another root") << "abcd"
                                                << "d"
                                                << "/media/stick" << -1;
    QTest::newRow("nothing shown") << "abcd"
                                   << ""
                                   << "" << -1;
}

void TestDriveChoice::keptAfterReread()
{
    QFETCH(QString, letters);
    QFETCH(QString, shown);
    QFETCH(QString, shownRoot);
    QFETCH(int, index);
    // An empty text stands for nothing shown and becomes a null QChar, because at(0) must not be
    // called on an empty string.
    QCOMPARE(keptDriveIndex(drivesOf(letters), shown.isEmpty() ? QChar() : shown.at(0), shownRoot), index);
}

void TestDriveChoice::sameList_data()
{
    QTest::addColumn<QList<Drive>>("after");
    QTest::addColumn<bool>("same");
    // Each changed list differs from the plain "abcd" list in one field of one drive, so a wrong
    // answer points at the field that was compared wrongly or left out.
    QList<Drive> labelled = drivesOf(QStringLiteral("abcd"));
    labelled[0].label = QStringLiteral("DISK2");
    QList<Drive> remounted = drivesOf(QStringLiteral("abcd"));
    remounted[0].root = QStringLiteral("/media/user/DISK1");
    QList<Drive> browsed = drivesOf(QStringLiteral("abcd"));
    browsed[3].currentFolder = QStringLiteral("/drives/d/sub");
    QTest::newRow("read again unchanged") << drivesOf(QStringLiteral("abcd")) << true;
    // Moving to another folder on d: does not make the list a different one, whereas a new label
    // or root does.
    QTest::newRow("another current folder only") << browsed << true;
    QTest::newRow("a diskette with another label") << labelled << false;
    QTest::newRow("a diskette mounted elsewhere") << remounted << false;
    QTest::newRow("a drive gone") << drivesOf(QStringLiteral("acd")) << false;
    QTest::newRow("a drive added") << drivesOf(QStringLiteral("abcde")) << false;
}

void TestDriveChoice::sameList()
{
    QFETCH(QList<Drive>, after);
    QFETCH(bool, same);
    QCOMPARE(sameDriveList(drivesOf(QStringLiteral("abcd")), after), same);
}

QTEST_MAIN(TestDriveChoice)
#include "TestDriveChoice.moc"
