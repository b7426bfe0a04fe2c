/*
 * Runs userDataFolder() on real directory trees and checks what it does with a store file left in
 * the old folder. Each test builds its tree in a temporary directory, makes the call, then
 * compares the returned path or the files, bytes, permissions and links found on disk. The
 * table-driven test covers the plain combinations of old and present store, while the other two
 * cover a repeated call and symbolic links. The path and byte constants at the top are shared by
 * all of them.
 */
#include "fakes/FileBytes.h"
#include "platform/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The old folder is a child of the data folder, not a sibling. Creating it with mkpath() therefore
// creates the data folder too, so a data folder without a store is the normal starting point for a
// move.
const QString oldFolderPath = QStringLiteral("KVT Lablix/KVT Lablix");
const QString folderPath = QStringLiteral("KVT Lablix");
// The lone byte E9 is not valid UTF-8, so a move that decoded and rewrote the text would show up
// in the byte comparison. It also differs from newBytes, which tells the two stores apart
// afterwards.
const QByteArray oldBytes = QByteArrayLiteral("[Lablix]\r\nc:\\docs\\a.txt=Old note \xe9\r\n");
const QByteArray newBytes = QByteArrayLiteral("[Lablix]\r\nc:\\b.txt=Kept\r\n");

} // namespace

class TestDataFolder : public QObject {
    Q_OBJECT

private slots:
    void storeFileFromTheOldFolder_data();
    void storeFileFromTheOldFolder();
    void movedOnlyOnce();
    void linksAreLeftAlone();
};

void TestDataFolder::storeFileFromTheOldFolder_data()
{
    // Null and empty mean different things in the store columns: QByteArray() writes no file,
    // QByteArray("") writes a file of zero bytes.
    QTest::addColumn<QByteArray>("oldStore"); // null: none in the old folder
    QTest::addColumn<bool>("oldFolderHoldsMore");
    QTest::addColumn<QByteArray>("store"); // null: none in the data folder
    QTest::addColumn<QByteArray>("storeAfter");
    QTest::addColumn<bool>("oldStoreStays");
    QTest::addColumn<bool>("oldFolderStays");

    QTest::newRow("first start: nothing anywhere, nothing created")
        << QByteArray() << false << QByteArray() << QByteArray() << false << false;
    QTest::newRow("old store alone: moved up, old folder removed")
        << oldBytes << false << QByteArray() << oldBytes << false << false;
    QTest::newRow("old store beside other files: moved up, the folder and the others stay")
        << oldBytes << true << QByteArray() << oldBytes << false << true;
    // The old folder stays here although it holds nothing but the store, because a store that is
    // not moved keeps its folder in use.
    QTest::newRow("both stores: the data folder's is kept, the old one not touched")
        << oldBytes << false << newBytes << newBytes << true << true;
    QTest::newRow("empty old store: moved all the same")
        << QByteArray("") << false << QByteArray() << QByteArray("") << false << false;
    QTest::newRow("store in the data folder only: nothing changes")
        << QByteArray() << false << newBytes << newBytes << false << false;
}

void TestDataFolder::storeFileFromTheOldFolder()
{
    QFETCH(QByteArray, oldStore);
    QFETCH(bool, oldFolderHoldsMore);
    QFETCH(QByteArray, store);
    QFETCH(QByteArray, storeAfter);
    QFETCH(bool, oldStoreStays);
    QFETCH(bool, oldFolderStays);

    // The directory and all it holds are deleted when this goes out of scope, so each row starts
    // with an empty tree.
    QTemporaryDir data;
    const QDir root(data.path());
    if (!oldStore.isNull() || oldFolderHoldsMore)
        QVERIFY(root.mkpath(oldFolderPath));
    if (!oldStore.isNull())
        QVERIFY(writeBytes(root.filePath(oldFolderPath + QStringLiteral("/Lablix.INI")), oldStore));
    if (oldFolderHoldsMore)
        QVERIFY(writeBytes(root.filePath(oldFolderPath + QStringLiteral("/notes.txt")), "mine"));
    if (!store.isNull()) {
        QVERIFY(root.mkpath(folderPath));
        QVERIFY(writeBytes(root.filePath(folderPath + QStringLiteral("/Lablix.INI")), store));
    }

    // The path is expected even in the first row, where the folder itself must not have been
    // created.
    QCOMPARE(userDataFolder(data.path()), root.filePath(folderPath));

    const QString storePath = root.filePath(folderPath + QStringLiteral("/Lablix.INI"));
    // Existence is checked apart from the bytes, since a null and an empty QByteArray compare
    // equal and a missing file could pass for an empty one.
    QCOMPARE(QFile::exists(storePath), !storeAfter.isNull());
    if (!storeAfter.isNull())
        QCOMPARE(bytesOf(storePath), storeAfter);
    const QString oldStorePath = root.filePath(oldFolderPath + QStringLiteral("/Lablix.INI"));
    QCOMPARE(QFile::exists(oldStorePath), oldStoreStays);
    if (oldStoreStays)
        QCOMPARE(bytesOf(oldStorePath), oldStore);
    QCOMPARE(root.exists(oldFolderPath), oldFolderStays);
    if (oldFolderHoldsMore)
        QCOMPARE(bytesOf(root.filePath(oldFolderPath + QStringLiteral("/notes.txt"))), QByteArray("mine"));
    if (storeAfter.isNull())
        QVERIFY(!root.exists(folderPath));
}

void TestDataFolder::movedOnlyOnce()
{
    QTemporaryDir data;
    const QDir root(data.path());
    QVERIFY(root.mkpath(oldFolderPath));
    QVERIFY(writeBytes(root.filePath(oldFolderPath + QStringLiteral("/Lablix.INI")), oldBytes));
    // Owner-only permissions are set before the move so that the check further down can tell
    // whether the moved file kept them.
    QFile::setPermissions(root.filePath(oldFolderPath + QStringLiteral("/Lablix.INI")),
                          QFile::ReadOwner | QFile::WriteOwner);
    userDataFolder(data.path());

    // The moved file is then saved to as usual; an old copy put back later is not moved over it.
    const QString storePath = root.filePath(folderPath + QStringLiteral("/Lablix.INI"));
    // Owner, group and others: the user bits only repeat the owner's.
    QCOMPARE(QFile::permissions(storePath) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(writeBytes(storePath, newBytes));
    // The first call removed the old folder along with its only file, so it has to be made again
    // before the old copy can be put back.
    QVERIFY(root.mkpath(oldFolderPath));
    QVERIFY(writeBytes(root.filePath(oldFolderPath + QStringLiteral("/Lablix.INI")), oldBytes));
    userDataFolder(data.path());
    QCOMPARE(bytesOf(storePath), newBytes);
    QCOMPARE(bytesOf(root.filePath(oldFolderPath + QStringLiteral("/Lablix.INI"))), oldBytes);
}

void TestDataFolder::linksAreLeftAlone()
{
    // A link is not the program's own file: moving it would make the store write through it.
    QTemporaryDir data;
    const QDir root(data.path());
    QVERIFY(root.mkpath(oldFolderPath));
    QVERIFY(writeBytes(root.filePath(QStringLiteral("elsewhere.ini")), oldBytes));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere.ini")),
                        root.filePath(oldFolderPath + QStringLiteral("/Lablix.INI"))));
    userDataFolder(data.path());
    // exists() follows links, and the target is an existing file given by its full path. A link
    // that had been moved here would still resolve and fail this check.
    QVERIFY(!QFileInfo::exists(root.filePath(folderPath + QStringLiteral("/Lablix.INI"))));
    QVERIFY(QFileInfo(root.filePath(oldFolderPath + QStringLiteral("/Lablix.INI"))).isSymLink());

    // Nor is a store taken over when a dangling link already stands in the data folder's place.
    QTemporaryDir second;
    const QDir other(second.path());
    QVERIFY(other.mkpath(oldFolderPath));
    QVERIFY(writeBytes(other.filePath(oldFolderPath + QStringLiteral("/Lablix.INI")), oldBytes));
    // The target gone.ini is not created, so exists() reports false for this link although its
    // name is taken. A test of the destination by exists() alone would treat the place as free.
    QVERIFY(QFile::link(other.filePath(QStringLiteral("gone.ini")),
                        other.filePath(folderPath + QStringLiteral("/Lablix.INI"))));
    userDataFolder(second.path());
    QCOMPARE(bytesOf(other.filePath(oldFolderPath + QStringLiteral("/Lablix.INI"))), oldBytes);
    // isSymLink() looks at the link itself, so it still finds one whose target is missing.
    QVERIFY(QFileInfo(other.filePath(folderPath + QStringLiteral("/Lablix.INI"))).isSymLink());
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "TestDataFolder.moc"
