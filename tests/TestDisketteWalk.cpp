/*
 * Runs a DisketteWalk over a real folder tree in a temporary directory and checks which files it
 * collects, in what order, with which descriptions, and how it ends. Before each test, init()
 * builds the tree afresh along with a DescriptionStore; the tests then call step() until it no
 * longer answers More. FakeFileSystem stands between the walk and the tree, so that a chosen path
 * can be made to fail and listings can be counted. The expected steps and file counts all follow
 * from the tree in init(), so a file or folder added there changes them.
 */
#include "catalogue/DisketteWalk.h"
#include "descriptions/DescriptionStore.h"
#include "fakes/FakeDriveSource.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Given to every file put() writes, so that the time the walk reports can be compared exactly.
const QDateTime kMay14 = QDateTime(QDate(1996, 5, 14), QTime(10, 5, 12));

// One file of a diskette as a table row writes it: "\GAMES|TETRIS.COM|3|description".
QString rowOf(const CataloguedFile& file)
{
    return file.folder + '|' + file.name + '|' + QString::number(file.size) + '|' + file.description;
}

// Whole lists are compared as text, which makes a mismatch readable. The modification time is not
// in the row and needs its own check.
QStringList rowsOf(const QList<CataloguedFile>& files)
{
    QStringList rows;
    for (const CataloguedFile& file : files)
        rows.append(rowOf(file));
    return rows;
}

// Writes a file, making its folders first. It returns false on failure instead of using QVERIFY,
// whose bare return does not compile in a function with a result; callers wrap the call in
// QVERIFY.
bool put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    if (!writeBytes(path, bytes))
        return false;
    // The time is set after the bytes, since writing would change it again. setFileTime() needs an
    // open file, and ReadWrite opens it without emptying it.
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(kMay14, QFileDevice::FileModificationTime);
}

} // namespace

// The walk of a diskette a folder at a time, on a folder tree with described files.
class TestDisketteWalk : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyFileOfEveryFolder();
    void firstFailureEndsTheWalk_data();
    void firstFailureEndsTheWalk();
    void savedDescriptionReplacesTheOneRead();
    void catalogueFolders_data();
    void catalogueFolders();

private:
    /// Walks to the end; the steps taken.
    int walkAll(DisketteWalk& walk);

    // Declared ahead of the store so that it is destroyed after it: the directory is removed only
    // once the store is gone.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    FakeFileSystem m_files;
    std::unique_ptr<DescriptionStore> m_store;
};

// Qt Test calls this before every test function and every data row, and skips the test if a check
// in here fails.
void TestDisketteWalk::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->filePath("disk");
    // m_files lives on from test to test, unlike the directory and the store, so failures set by
    // an earlier row are dropped here.
    m_files.clearFailures();
    m_store = std::make_unique<DescriptionStore>(m_dir->filePath("data"), 1252);
    QVERIFY(put(m_root + "/README.TXT", "Read me."));
    QVERIFY(put(m_root + "/SETUP.EXE", QByteArray(45312, '\0')));
    QVERIFY(put(m_root + "/.hidden", "x"));
    QVERIFY(put(m_root + "/Lablix.INI.lablix-save-ab12cd", "left by a save cut short"));
    QVERIFY(put(m_root + "/GAMES/TETRIS.COM", "abc"));
    QVERIFY(put(m_root + "/GAMES/DOOM/DOOM.EXE", "boom"));
    QVERIFY(put(m_root + "/GAMES/.secret/X.TXT", "hidden folder"));
    QVERIFY(put(m_root + "/UTILS/ZIP.EXE", "packs"));
    // A folder without files still costs the walk one step.
    QVERIFY(QDir().mkpath(m_root + "/EMPTY"));
    // A link back up to the root is read once, not for ever.
    QVERIFY(QFile::link(m_root, m_root + "/GAMES/DOOM/UP"));
    // Descriptions are keyed by drive letter and path. "games\doom" is in lower case here but
    // GAMES/DOOM on disk, and must still match; text from "~" on is left out. TETRIS.COM has no
    // line, so its description stays empty.
    QVERIFY(put(m_root + "/Lablix.INI", "[Lablix]\r\n"
                                        "a:\\README.TXT=Read me first\r\n"
                                        "a:\\SETUP.EXE=Run first~the rest is not shown\r\n"
                                        "a:\\games\\doom\\DOOM.EXE=Shoot\r\n"
                                        "a:\\utils\\ZIP.EXE=Packer\r\n"));
}

// Counts the calls that answered More and adds the last one, which did not: five times More gives
// 6. The limit of 100 turns a walk that never ends into a wrong count instead of a hanging test.
int TestDisketteWalk::walkAll(DisketteWalk& walk)
{
    int steps = 0;
    while (walk.step(m_files, *m_store, true) == DisketteWalk::Step::More && steps < 100)
        ++steps;
    return steps + 1;
}

void TestDisketteWalk::everyFileOfEveryFolder()
{
    DisketteWalk walk(FakeDriveSource::makeDrive('a', m_root), 0);
    const int steps = walkAll(walk);
    QVERIFY(walk.done());
    QVERIFY(!walk.failed());
    // The root, then each folder before its later siblings, each one's files in the listing's order; the
    // store file, hidden files and folders and what a save left are no files of the diskette.
    QCOMPARE(rowsOf(walk.files()), (QStringList{
                                       "\\|README.TXT|8|Read me first",
                                       "\\|SETUP.EXE|45312|Run first",
                                       "\\GAMES|TETRIS.COM|3|",
                                       "\\GAMES\\DOOM|DOOM.EXE|4|Shoot",
                                       "\\UTILS|ZIP.EXE|5|Packer",
                                   }));
    for (const CataloguedFile& file : walk.files())
        QCOMPARE(file.modified, kMay14);
    // One folder a step: the root, EMPTY, GAMES, DOOM, the link back up (seen, not read again), UTILS.
    QCOMPARE(steps, 6);
    QCOMPARE(walk.foldersRead(), 5);
}

// The steps count folders in walking order: root 1, EMPTY 2, GAMES 3, DOOM 4, the link 5, UTILS 6.
// filesRead is what was collected before the failure: the root's two files by step 3, and
// TETRIS.COM and DOOM.EXE as well by step 6.
void TestDisketteWalk::firstFailureEndsTheWalk_data()
{
    QTest::addColumn<QString>("failing"); // below the root; empty: the diskette is taken out at that step
    QTest::addColumn<int>("failingStep");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("filesRead");
    QTest::newRow("a folder that cannot be read") << "GAMES" << 3 << "Input/output error" << 2;
    QTest::newRow("a file whose size cannot be read") << "UTILS/ZIP.EXE" << 6 << "Input/output error" << 4;
    QTest::newRow("the diskette taken out") << "" << 2 << "the diskette is no longer in a:" << 2;
}

void TestDisketteWalk::firstFailureEndsTheWalk()
{
    QFETCH(QString, failing);
    QFETCH(int, failingStep);
    QFETCH(QString, failure);
    QFETCH(int, filesRead);
    if (!failing.isEmpty())
        m_files.failPath(m_root + '/' + failing, "Input/output error");
    DisketteWalk walk(FakeDriveSource::makeDrive('a', m_root), 0);
    DisketteWalk::Step step = DisketteWalk::Step::More;
    int steps = 0;
    while (step == DisketteWalk::Step::More && steps < 100) {
        ++steps;
        // The last argument says whether the diskette is still in the drive. It is false only in
        // the row with an empty failing path, and there only at step 2; the other rows fail
        // through m_files.
        step = walk.step(m_files, *m_store, !(failing.isEmpty() && steps == failingStep));
    }
    QCOMPARE(step, DisketteWalk::Step::Failed);
    QCOMPARE(steps, failingStep);
    QVERIFY(walk.failed());
    QCOMPARE(walk.failure(), failure);
    QCOMPARE(walk.files().size(), filesRead);
    // Nothing is tried again.
    const int listed = m_files.listFilesCalls();
    QCOMPARE(walk.step(m_files, *m_store, true), DisketteWalk::Step::Failed);
    QCOMPARE(m_files.listFilesCalls(), listed);
}

// A description can be saved while the walk is still under way. describe() changes a file already
// collected; for one not yet reached it leaves nothing behind, and the store's text is used when
// its folder is read.
void TestDisketteWalk::savedDescriptionReplacesTheOneRead()
{
    DisketteWalk walk(FakeDriveSource::makeDrive('a', m_root), 0);
    // One step reads the root alone, so README.TXT is known by now and ZIP.EXE is not.
    QCOMPARE(walk.step(m_files, *m_store, true), DisketteWalk::Step::More);
    walk.describe("\\", "README.TXT", "Typed meanwhile");
    walk.describe("\\UTILS", "ZIP.EXE", "Not read yet: read as it is then");
    walkAll(walk);
    QCOMPARE(walk.files().at(0).description, QStringLiteral("Typed meanwhile"));
    QCOMPARE(walk.files().last().description, QStringLiteral("Packer"));
}

void TestDisketteWalk::catalogueFolders_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::newRow("the root") << "/media/floppy"
                              << "/media/floppy"
                              << "\\";
    QTest::newRow("a folder") << "/media/floppy"
                              << "/media/floppy/GAMES"
                              << "\\GAMES";
    QTest::newRow("two down, case kept") << "/media/floppy"
                                         << "/media/floppy/Games/Doom"
                                         << "\\Games\\Doom";
    // The root's own slash must not be counted twice or lost: "/" and "/GAMES" give "\GAMES".
    QTest::newRow("a root ending in a slash") << "/"
                                              << "/GAMES"
                                              << "\\GAMES";
    // "/media/floppy2" begins with the same characters as the root but is another folder, so the
    // match has to end at a separator. An empty result means the path is not below the root.
    QTest::newRow("not on the drive") << "/media/floppy"
                                      << "/media/floppy2/GAMES"
                                      << "";
}

void TestDisketteWalk::catalogueFolders()
{
    QFETCH(QString, root);
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QCOMPARE(catalogueFolder(root, path), folder);
}

// Nothing here needs a window, so the test runs with a QCoreApplication and no display.
QTEST_GUILESS_MAIN(TestDisketteWalk)
#include "TestDisketteWalk.moc"
