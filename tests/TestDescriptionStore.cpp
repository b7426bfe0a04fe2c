#include "descriptions/DescriptionStore.h"
#include "fakes/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void putBytes(const QString& path, const QByteArray& bytes)
{
    QVERIFY2(writeBytes(path, bytes), qPrintable(path));
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

std::optional<QString> text(const char* value)
{
    return QString::fromUtf8(value);
}

} // namespace

class TestDescriptionStore : public QObject {
    Q_OBJECT

private slots:
    void init();

    void keyIsFolderTextAndName();
    void valueToDescription_data();
    void valueToDescription();
    void storePathSpelling_data();
    void storePathSpelling();

    void savedDescriptionReadsBack_data();
    void savedDescriptionReadsBack();
    void disketteSavesToRootFile_data();
    void disketteSavesToRootFile();
    void disketteLookupFallsBackToFolderFile_data();
    void disketteLookupFallsBackToFolderFile();
    void fixedDrivesShareOneStore();
    void existingStoreOfOtherCaseIsUsed_data();
    void existingStoreOfOtherCaseIsUsed();
    void failedSaveLeavesStoreAlone_data();
    void failedSaveLeavesStoreAlone();
    void symlinkedSubfolderSavesToRoot();
    void manyLookupsReadStoreOnce();
    void swappedDisketteIsReadAgain();

private:
    FolderContext diskette(const QString& sub = {}) const;
    FolderContext fixed(const QString& folderText) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;  // stands for drive a:
    QString m_fixed; // the per-user data folder (not yet there)
};

void TestDescriptionStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->filePath(QStringLiteral("floppy"));
    m_fixed = m_dir->filePath(QStringLiteral("data/KVT Lablix"));
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/SUB/deeper")));
}

FolderContext TestDescriptionStore::diskette(const QString& sub) const
{
    FolderContext folder;
    folder.designation = QStringLiteral("a:");
    folder.diskette = true;
    folder.driveRoot = m_root;
    folder.folderPath = sub.isEmpty() ? m_root : m_root + u'/' + sub;
    folder.folderText =
        QStringLiteral("a:\\") + (sub.isEmpty() ? QString() : sub.toLower().replace(u'/', u'\\') + u'\\');
    return folder;
}

FolderContext TestDescriptionStore::fixed(const QString& folderText) const
{
    FolderContext folder;
    folder.designation = QStringLiteral("c:");
    folder.driveRoot = m_dir->filePath(QStringLiteral("c"));
    folder.folderPath = folder.driveRoot;
    folder.folderText = folderText;
    return folder;
}

void TestDescriptionStore::keyIsFolderTextAndName()
{
    QCOMPARE(descriptionKey(QStringLiteral("a:\\"), QStringLiteral("README.TXT")), QStringLiteral("a:\\README.TXT"));
    QCOMPARE(descriptionKey(QStringLiteral("c:\\work\\letters\\"), QStringLiteral("MAY.DOC")),
             QStringLiteral("c:\\work\\letters\\MAY.DOC"));
}

void TestDescriptionStore::valueToDescription_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("description");

    QTest::newRow("absent") << false << QString() << false << QString();
    QTest::newRow("empty") << true << "" << false << QString();
    QTest::newRow("plain") << true << "Install disk 1 of 3" << true << "Install disk 1 of 3";
    QTest::newRow("cut before tilde") << true << "Backup~old" << true << "Backup";
    QTest::newRow("cut before first tilde") << true << "a~b~c" << true << "a";
    QTest::newRow("leading tilde found but empty") << true << "~hidden" << true << "";
    QTest::newRow("254 characters kept") << true << QString(254, u'x') << true << QString(254, u'x');
    QTest::newRow("300 characters give 254")
        << true << QString(254, u'x') + QString(46, u'y') << true << QString(254, u'x');
    QTest::newRow("tilde beyond 254 is not seen") << true << QString(260, u'x') + u'~' << true << QString(254, u'x');
    QTest::newRow("tilde at 254 cut") << true << QString(253, u'x') + u'~' + u'z' << true << QString(253, u'x');
    const QString clef = u8("\U0001D11E");
    QTest::newRow("character beyond BMP not halved")
        << true << QString(253, u'x') + clef + u'z' << true << QString(253, u'x');
}

void TestDescriptionStore::valueToDescription()
{
    QFETCH(bool, stored);
    QFETCH(QString, value);
    QFETCH(bool, found);
    QFETCH(QString, description);

    const std::optional<QString> got = descriptionFromValue(stored ? std::optional<QString>(value) : std::nullopt);
    QCOMPARE(got.has_value(), found);
    if (found)
        QCOMPARE(*got, description);
}

void TestDescriptionStore::storePathSpelling_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::newRow("none there: the program's spelling") << QStringList() << "Lablix.INI";
    QTest::newRow("exact spelling there") << QStringList{"Lablix.INI"} << "Lablix.INI";
    QTest::newRow("older upper-case file") << QStringList{"LABLIX.INI"} << "LABLIX.INI";
    QTest::newRow("lower-case file") << QStringList{"lablix.ini"} << "lablix.ini";
    QTest::newRow("exact spelling wins over others") << QStringList{"LABLIX.INI", "Lablix.INI"} << "Lablix.INI";
    QTest::newRow("first of several others") << QStringList{"LABLIX.INI", "lablix.ini"} << "LABLIX.INI";
}

void TestDescriptionStore::storePathSpelling()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QCOMPARE(storePathIn(QStringLiteral("/media/floppy"), existing), QStringLiteral("/media/floppy/") + name);
    QCOMPARE(storePathIn(QStringLiteral("/"), existing), QStringLiteral("/") + name);
}

void TestDescriptionStore::savedDescriptionReadsBack_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QByteArray>("line"); // the entry as it stands in the file
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("description");

    QTest::newRow("plain") << "Install disk 1 of 3" << QByteArray("a:\\README.TXT=Install disk 1 of 3") << true
                           << "Install disk 1 of 3";
    QTest::newRow("saved whole, read before tilde")
        << "Backup~old" << QByteArray("a:\\README.TXT=Backup~old") << true << "Backup";
    QTest::newRow("leading tilde is found, empty") << "~old" << QByteArray("a:\\README.TXT=~old") << true << "";
    QTest::newRow("300 characters saved whole, 254 read")
        << QString(300, u'd') << "a:\\README.TXT=" + QByteArray(300, 'd') << true << QString(254, u'd');
    QTest::newRow("empty description written, none read") << "" << QByteArray("a:\\README.TXT=") << false << QString();
    QTest::newRow("non-ASCII") << u8("Grüße, 5 €") << u8("a:\\README.TXT=Grüße, 5 €").toUtf8() << true
                               << u8("Grüße, 5 €");
    QTest::newRow("quotes as typed, read unquoted")
        << "\"quoted\"" << QByteArray("a:\\README.TXT=\"quoted\"") << true << "quoted";
}

void TestDescriptionStore::savedDescriptionReadsBack()
{
    QFETCH(QString, saved);
    QFETCH(QByteArray, line);
    QFETCH(bool, found);
    QFETCH(QString, description);

    DescriptionStore store(m_fixed);
    QVERIFY(store.save(diskette(), QStringLiteral("README.TXT"), saved));
    QCOMPARE(bytesOf(m_root + QStringLiteral("/Lablix.INI")), "[Lablix]\r\n" + line + "\r\n");
    DescriptionStore fresh(m_fixed);
    for (DescriptionStore* reader : {&store, &fresh}) {
        const std::optional<QString> got = reader->lookup(diskette(), QStringLiteral("readme.txt"));
        QCOMPARE(got.has_value(), found);
        if (found)
            QCOMPARE(*got, description);
    }
}

void TestDescriptionStore::disketteSavesToRootFile_data()
{
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("root") << "" << QByteArray("a:\\README.TXT");
    QTest::newRow("subfolder") << "SUB" << QByteArray("a:\\sub\\README.TXT");
    QTest::newRow("two levels down") << "SUB/deeper" << QByteArray("a:\\sub\\deeper\\README.TXT");
}

void TestDescriptionStore::disketteSavesToRootFile()
{
    QFETCH(QString, sub);
    QFETCH(QByteArray, key);

    DescriptionStore store(m_fixed);
    const FolderContext folder = diskette(sub);
    QCOMPARE(store.savePath(folder), m_root + QStringLiteral("/Lablix.INI"));
    QVERIFY(store.save(folder, QStringLiteral("README.TXT"), QStringLiteral("Disk one")));
    QCOMPARE(bytesOf(m_root + QStringLiteral("/Lablix.INI")), "[Lablix]\r\n" + key + "=Disk one\r\n");
    if (!sub.isEmpty())
        QVERIFY(!QFileInfo::exists(folder.folderPath + QStringLiteral("/Lablix.INI")));
    QVERIFY(!QFileInfo::exists(m_fixed));

    QCOMPARE(store.lookup(folder, QStringLiteral("README.TXT")), text("Disk one"));
    DescriptionStore fresh(m_fixed);
    QCOMPARE(fresh.lookup(folder, QStringLiteral("README.TXT")), text("Disk one"));
    // The same name in another folder of the diskette is another file.
    const FolderContext other = diskette(sub.isEmpty() ? QStringLiteral("SUB") : QString());
    QVERIFY(!fresh.lookup(other, QStringLiteral("README.TXT")));
}

void TestDescriptionStore::disketteLookupFallsBackToFolderFile_data()
{
    QTest::addColumn<QByteArray>("rootFile"); // empty: none
    QTest::addColumn<QByteArray>("subFile");  // empty: none
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("description");

    const QByteArray rootHas("[Lablix]\r\na:\\sub\\X.TXT=from root\r\n");
    const QByteArray rootEmpty("[Lablix]\r\na:\\sub\\X.TXT=\r\n");
    const QByteArray rootOther("[Lablix]\r\na:\\sub\\Y.TXT=other\r\n");
    const QByteArray subHas("[Lablix]\r\na:\\sub\\X.TXT=from folder\r\n");
    QTest::newRow("root only") << rootHas << QByteArray() << true << "from root";
    QTest::newRow("folder only, as older installations left it") << QByteArray() << subHas << true << "from folder";
    QTest::newRow("root without the key, folder has it") << rootOther << subHas << true << "from folder";
    QTest::newRow("root wins over folder") << rootHas << subHas << true << "from root";
    QTest::newRow("empty value in root is a key found") << rootEmpty << subHas << false << QString();
    QTest::newRow("neither") << rootOther << QByteArray("[Lablix]\r\n") << false << QString();
    QTest::newRow("folder file with root-style key only")
        << QByteArray() << QByteArray("[Lablix]\r\na:\\X.TXT=x\r\n") << false << QString();
}

void TestDescriptionStore::disketteLookupFallsBackToFolderFile()
{
    QFETCH(QByteArray, rootFile);
    QFETCH(QByteArray, subFile);
    QFETCH(bool, found);
    QFETCH(QString, description);

    if (!rootFile.isEmpty())
        putBytes(m_root + QStringLiteral("/Lablix.INI"), rootFile);
    if (!subFile.isEmpty())
        putBytes(m_root + QStringLiteral("/SUB/Lablix.INI"), subFile);

    DescriptionStore store(m_fixed);
    const std::optional<QString> got = store.lookup(diskette(QStringLiteral("SUB")), QStringLiteral("X.TXT"));
    QCOMPARE(got.has_value(), found);
    if (found)
        QCOMPARE(*got, description);
    // The folder's own file serves its own folder only, not the root.
    if (rootFile.isEmpty())
        QVERIFY(!store.lookup(diskette(), QStringLiteral("X.TXT")));
}

void TestDescriptionStore::fixedDrivesShareOneStore()
{
    DescriptionStore store(m_fixed);
    const FolderContext work = fixed(QStringLiteral("c:\\work\\"));
    const FolderContext letters = fixed(QStringLiteral("c:\\work\\letters\\"));

    // Looking up creates nothing.
    QVERIFY(!store.lookup(work, QStringLiteral("MAY.DOC")));
    QVERIFY(!QFileInfo::exists(m_fixed));

    // A store file lying in the folder on the drive is not the fixed drives' store.
    QVERIFY(QDir().mkpath(work.folderPath));
    putBytes(work.folderPath + QStringLiteral("/Lablix.INI"), "[Lablix]\r\nc:\\work\\MAY.DOC=on the drive\r\n");
    QVERIFY(!store.lookup(work, QStringLiteral("MAY.DOC")));

    QCOMPARE(store.savePath(work), m_fixed + QStringLiteral("/Lablix.INI"));
    QVERIFY(store.save(work, QStringLiteral("MAY.DOC"), QStringLiteral("in work")));
    QVERIFY(QFileInfo(m_fixed).isDir());
    QVERIFY(store.save(letters, QStringLiteral("MAY.DOC"), QStringLiteral("in letters")));
    QCOMPARE(bytesOf(m_fixed + QStringLiteral("/Lablix.INI")),
             QByteArray("[Lablix]\r\nc:\\work\\MAY.DOC=in work\r\nc:\\work\\letters\\MAY.DOC=in letters\r\n"));
    QCOMPARE(entriesOf(m_fixed), QStringList{QStringLiteral("Lablix.INI")});
    QCOMPARE(bytesOf(work.folderPath + QStringLiteral("/Lablix.INI")),
             QByteArray("[Lablix]\r\nc:\\work\\MAY.DOC=on the drive\r\n"));

    DescriptionStore fresh(m_fixed);
    QCOMPARE(fresh.lookup(work, QStringLiteral("may.doc")), text("in work"));
    QCOMPARE(fresh.lookup(letters, QStringLiteral("MAY.DOC")), text("in letters"));
    // A store on a diskette is not the fixed drives' store either.
    QVERIFY(!fresh.lookup(diskette(), QStringLiteral("MAY.DOC")));
}

void TestDescriptionStore::existingStoreOfOtherCaseIsUsed_data()
{
    QTest::addColumn<QStringList>("present"); // store files in the diskette's root before the save
    QTest::addColumn<QString>("used");
    QTest::newRow("upper case from older installation") << QStringList{"LABLIX.INI"} << "LABLIX.INI";
    QTest::newRow("lower case") << QStringList{"lablix.ini"} << "lablix.ini";
    QTest::newRow("exact spelling preferred") << QStringList{"LABLIX.INI", "Lablix.INI"} << "Lablix.INI";
}

void TestDescriptionStore::existingStoreOfOtherCaseIsUsed()
{
    QFETCH(QStringList, present);
    QFETCH(QString, used);

    for (const QString& name : present)
        putBytes(m_root + u'/' + name, "[Lablix]\r\na:\\OLD.TXT=" + name.toUtf8() + "\r\n");
    DescriptionStore store(m_fixed);
    QCOMPARE(store.lookup(diskette(), QStringLiteral("OLD.TXT")), std::optional<QString>(used));
    QCOMPARE(store.savePath(diskette()), m_root + u'/' + used);
    QVERIFY(store.save(diskette(), QStringLiteral("NEW.TXT"), QStringLiteral("new")));

    QStringList expected = present;
    expected << QStringLiteral("SUB");
    expected.sort();
    QStringList there = entriesOf(m_root);
    there.sort();
    QCOMPARE(there, expected);
    QCOMPARE(bytesOf(m_root + u'/' + used), "[Lablix]\r\na:\\OLD.TXT=" + used.toUtf8() + "\r\na:\\NEW.TXT=new\r\n");
    QCOMPARE(DescriptionStore(m_fixed).lookup(diskette(), QStringLiteral("NEW.TXT")), text("new"));

    // The subfolder's own file of another spelling serves the fall-back too, also when it comes later.
    const QByteArray sub = QFile::encodeName(m_root + QStringLiteral("/SUB"));
    const timespec past{::time(nullptr) - 100, 0};
    const timespec times[2] = {past, past};
    QCOMPARE(::utimensat(AT_FDCWD, sub.constData(), times, 0), 0);
    QVERIFY(!store.lookup(diskette(QStringLiteral("SUB")), QStringLiteral("S.TXT")));
    putBytes(m_root + QStringLiteral("/SUB/LABLIX.INI"), "[Lablix]\r\na:\\sub\\S.TXT=in sub\r\n");
    QCOMPARE(store.lookup(diskette(QStringLiteral("SUB")), QStringLiteral("S.TXT")), text("in sub"));
}

void TestDescriptionStore::failedSaveLeavesStoreAlone_data()
{
    QTest::addColumn<QString>("setup"); // file, folder, link, readonly, nomedium
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    const QString file = QStringLiteral("file");
    QTest::newRow("CR in description") << file << "X.TXT"
                                       << "one\rtwo";
    QTest::newRow("LF in description") << file << "X.TXT"
                                       << "one\nBAD=1";
    QTest::newRow("CR LF in description") << file << "X.TXT"
                                          << "one\r\n[Other]";
    QTest::newRow("NUL in description") << file << "X.TXT" << QString::fromUtf16(u"one\0two", 7);
    QTest::newRow("equals sign in name") << file << "A=B.TXT"
                                         << "d";
    QTest::newRow("CR in name") << file << "A\rB"
                                << "d";
    QTest::newRow("LF in name") << file << "A\nB"
                                << "d";
    QTest::newRow("NUL in name") << file << QString::fromUtf16(u"A\0B", 3) << "d";
    QTest::newRow("name ending in a blank") << file << "X.TXT "
                                            << "d";
    QTest::newRow("folder named Lablix.INI") << QStringLiteral("folder") << "X.TXT"
                                             << "d";
    QTest::newRow("link in place of the store") << QStringLiteral("link") << "X.TXT"
                                                << "d";
    QTest::newRow("write-protected diskette") << QStringLiteral("readonly") << "X.TXT"
                                              << "d";
    QTest::newRow("no medium") << QStringLiteral("nomedium") << "X.TXT"
                               << "d";
}

void TestDescriptionStore::failedSaveLeavesStoreAlone()
{
    QFETCH(QString, setup);
    QFETCH(QString, name);
    QFETCH(QString, description);

    const QByteArray bytes("[Lablix]\r\na:\\X.TXT=old\r\n");
    const QString storePath = m_root + QStringLiteral("/Lablix.INI");
    const QString target = m_dir->filePath(QStringLiteral("target.ini"));
    FolderContext folder = diskette();
    if (setup == u"folder") {
        QVERIFY(QDir().mkdir(storePath));
    } else if (setup == u"link") {
        putBytes(target, bytes);
        QVERIFY(QFile::link(target, storePath));
    } else if (setup == u"nomedium") {
        folder.driveRoot = m_dir->filePath(QStringLiteral("absent"));
        folder.folderPath = folder.driveRoot;
    } else {
        putBytes(storePath, bytes);
    }
    bool immutable = false;
    if (setup == u"readonly") {
        ::chmod(QFile::encodeName(m_root).constData(), 0555);
        if (::geteuid() == 0)
            immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_root}) == 0;
    }
    const auto unprotect = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_root});
        ::chmod(QFile::encodeName(m_root).constData(), 0755);
    });
    const QStringList before = entriesOf(m_root);

    DescriptionStore store(m_fixed);
    const bool saved = store.save(folder, name, description);
    if (saved && setup == u"readonly")
        QSKIP("the folder stays writable for this user");
    QVERIFY(!saved);

    QCOMPARE(entriesOf(m_root), before);
    QVERIFY(!QFileInfo::exists(m_fixed));
    if (setup == u"folder") {
        QVERIFY(QFileInfo(storePath).isDir());
    } else if (setup == u"link") {
        QVERIFY(QFileInfo(storePath).isSymLink());
        QCOMPARE(bytesOf(target), bytes);
    } else if (setup == u"nomedium") {
        QVERIFY(!QFileInfo::exists(folder.driveRoot));
    } else {
        QCOMPARE(bytesOf(storePath), bytes);
        QCOMPARE(store.lookup(folder, QStringLiteral("X.TXT")), text("old"));
    }
}

void TestDescriptionStore::symlinkedSubfolderSavesToRoot()
{
    // A subfolder of the diskette that links out of it: the save still goes to the root's store.
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkdir(outside));
    QVERIFY(QFile::link(outside, m_root + QStringLiteral("/LINKED")));
    const FolderContext folder = diskette(QStringLiteral("LINKED"));
    DescriptionStore store(m_fixed);
    QVERIFY(store.save(folder, QStringLiteral("X.TXT"), QStringLiteral("linked")));
    QCOMPARE(bytesOf(m_root + QStringLiteral("/Lablix.INI")), QByteArray("[Lablix]\r\na:\\linked\\X.TXT=linked\r\n"));
    QCOMPARE(entriesOf(outside), QStringList());
    QCOMPARE(store.lookup(folder, QStringLiteral("X.TXT")), text("linked"));
}

void TestDescriptionStore::manyLookupsReadStoreOnce()
{
    QByteArray bytes = "[Lablix]\r\n";
    for (int i = 0; i < 2000; i += 2)
        bytes += "a:\\sub\\F" + QByteArray::number(i) + ".TXT=d" + QByteArray::number(i) + "\r\n";
    putBytes(m_root + QStringLiteral("/Lablix.INI"), bytes);

    DescriptionStore store(m_fixed);
    const FolderContext folder = diskette(QStringLiteral("SUB"));
    // Every other file has no key, so its look-up also tries the folder's own (missing) store.
    for (int i = 0; i < 2000; ++i) {
        const std::optional<QString> got =
            store.lookup(folder, QStringLiteral("F") + QString::number(i) + QStringLiteral(".TXT"));
        QCOMPARE(got.has_value(), i % 2 == 0);
    }
    QCOMPARE(store.readCount(), 1);

    QVERIFY(store.save(folder, QStringLiteral("F1.TXT"), QStringLiteral("new")));
    QCOMPARE(store.lookup(folder, QStringLiteral("F1.TXT")), text("new"));
    QCOMPARE(store.lookup(folder, QStringLiteral("F2.TXT")), text("d2"));
    QCOMPARE(store.readCount(), 1);
}

void TestDescriptionStore::swappedDisketteIsReadAgain()
{
    const QString storePath = m_root + QStringLiteral("/Lablix.INI");
    putBytes(storePath, "[Lablix]\r\na:\\X.TXT=first disk\r\n");
    DescriptionStore store(m_fixed);
    QCOMPARE(store.lookup(diskette(), QStringLiteral("X.TXT")), text("first disk"));

    // Another diskette in the drive: another file of the same size under the same name.
    const QString other = m_dir->filePath(QStringLiteral("other.ini"));
    putBytes(other, "[Lablix]\r\na:\\X.TXT=other disk\r\n");
    QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(storePath).constData()), 0);
    QCOMPARE(store.lookup(diskette(), QStringLiteral("X.TXT")), text("other disk"));

    // A diskette without a store file: nothing, and nothing from before.
    QVERIFY(QFile::remove(storePath));
    QVERIFY(!store.lookup(diskette(), QStringLiteral("X.TXT")));
}

QTEST_GUILESS_MAIN(TestDescriptionStore)
#include "TestDescriptionStore.moc"
