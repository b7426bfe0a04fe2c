/*
 * Runs the description store against real files in a temporary folder that stands for diskette
 * drive a:, with a second path standing for the data folder of the fixed drives. Tests put store
 * files there as raw bytes, ask or save through a FolderContext, then compare the answers, the
 * bytes on disk and often the count of file reads. Many of them repeat the question with a second
 * store object over the same folders, which has nothing kept in memory and so shows what really
 * reached the disk. Functions ending in _data fill a table, and the test of the same name runs
 * once for each row.
 */
#include "descriptions/DescriptionStore.h"
#include "descriptions/DriveRequests.h"
#include "fakes/FileBytes.h"
#include "platform/LocalFileSystem.h"
#include "platform/NativeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns void because QVERIFY2 leaves the function it stands in with a plain return. A failed
// write is thus recorded against the running test with the path as its message, but control goes
// back to the caller, which carries on with its next line.
void putBytes(const QString& path, const QByteArray& bytes)
{
    QVERIFY2(writeBytes(path, bytes), qPrintable(path));
}

// Hidden and system entries are included so that a temporary file left behind by a save, or a link
// without a target, would show up in the comparison. QDir sorts by name without regard to case
// unless told otherwise, and saveKeepsFileEncoding() relies on that order.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Wrapped in an optional so that one QCOMPARE with a look-up's result checks both that something
// was found and what it is: text("") is a description found empty, which differs from
// std::nullopt.
std::optional<QString> text(const char* value)
{
    return QString::fromUtf8(value);
}

// A file in UTF-16 LE with its mark, as the platform's service writes Unicode profile files.
QByteArray utf16File(const char* text)
{
    QByteArray bytes("\xff\xfe");
    // The loop goes by UTF-16 units, low byte first: the check mark U+2713 becomes the bytes 13
    // 27, and an ASCII letter is followed by a zero byte. A character beyond the BMP would come
    // out as its two surrogates, which is right for UTF-16.
    for (const QChar c : QString::fromUtf8(text)) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// The diskette code page as the program finds it: from setting CodePage (when not empty), else 1252 for
// the C locale the tests run in.
int codePageFromSetting(const QString& setting)
{
    // Declared before the settings on purpose. Locals are destroyed in reverse order, so QSettings
    // can still write its file when it goes, and the folder is removed after that. A new folder
    // for each call also keeps the value of one data row out of the next, and the user's own
    // settings out of all of them.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    if (!setting.isEmpty())
        settings.setValue(QStringLiteral("Settings/CodePage"), setting);
    return CodePage::fromSettings(settings, QLocale::c());
}

// Moves the modification time three days back, so that a later write to the file would show as a
// plainly newer time, even on a file system that keeps times coarsely. QFile sets times only on an
// open file, hence the open for reading and writing, which by itself changes no content.
void setOldTime(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
}

// Uses lstat, so a link put in place of the file would be reported as itself and not as its
// target. The callers compare inode and modification time to tell whether a file was replaced or
// written to.
struct stat statOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

// Qt Test calls the private slots as tests, in the order declared here, and calls init() before
// each of them and again before each data row. The functions under the plain private section are
// helpers that the framework does not run, so a new test has to be declared among the slots.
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
    void listingTellsTheFolderStore_data();
    void listingTellsTheFolderStore();
    void folderListedWithoutStoreIsNotLookedInto_data();
    void folderListedWithoutStoreIsNotLookedInto();
    void rootListedWithoutStore();
    void otherDisketteLetter_data();
    void otherDisketteLetter();
    void saveLeavesOtherLetterAlone();
    void valueToSave_data();
    void valueToSave();
    void fixedDrivesShareOneStore();
    void existingStoreOfOtherCaseIsUsed_data();
    void existingStoreOfOtherCaseIsUsed();
    void failedSaveLeavesStoreAlone_data();
    void failedSaveLeavesStoreAlone();
    void symlinkedSubfolderSavesToRoot();
    void manyLookupsReadStoreOnce();
    void swappedDisketteIsReadAgain();
    void lookupOnlyOnEnteredMedium_data();
    void lookupOnlyOnEnteredMedium();
    void batchReadsOneState();
    void batchTellsMediaApart();

    void lookupInEachEncoding_data();
    void lookupInEachEncoding();
    void saveKeepsFileEncoding_data();
    void saveKeepsFileEncoding();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();

private:
    FolderContext diskette(const QString& sub = {}) const;
    FolderContext fixed(const QString& folderText) const;
    /// The subfolder as the Files page enters it: its listing tells whether it holds a store file.
    FolderContext listedDiskette(const QString& sub) const;

    // Owns the whole tree on disk. When init() assigns a new folder, the old object is destroyed
    // and its files go with it, so no row sees what an earlier one left.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;  // stands for drive a:
    QString m_fixed; // the per-user data folder (not yet there)
};

// Creates the diskette's root with the folders SUB and SUB/deeper, but only computes the path of
// the data folder. Neither that folder nor its parent exists at the start, which lets tests show
// that look-ups and diskette saves do not create it and that the first save for a fixed drive
// does.
void TestDescriptionStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->filePath(QStringLiteral("floppy"));
    m_fixed = m_dir->filePath(QStringLiteral("data/KVT Lablix"));
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/SUB/deeper")));
}

// Builds the context by hand, without listing the folder, so listedStore stays at NotKnown and the
// store has to look on disk itself. The path keeps the case of the disk while the text used in
// keys is lower case with backslashes and one at the end: for "SUB/deeper" the path ends in
// /SUB/deeper and the text is "a:\sub\deeper\".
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

// Lists the folder at the moment of the call and keeps only the result, None or Present. Files
// that come or go afterwards do not change the context returned, so a test must put its files in
// place first, or call again to see them.
FolderContext TestDescriptionStore::listedDiskette(const QString& sub) const
{
    FolderContext folder = diskette(sub);
    LocalFileSystem files;
    FolderListing listing;
    QString error;
    if (!files.listFolder(folder.folderPath, listing, error))
        return folder; // not known, which the tests tell from a listing
    // Temporary names of a save are taken out before the search for a store, so that a leftover
    // such as the one in listingTellsTheFolderStore_data() does not count as a store of the
    // folder.
    listing.files.removeIf([](const QString& name) { return isTemporaryStoreName(name); });
    folder.listedStore = listedStoreIn(listing.files);
    return folder;
}

// Leaves the diskette flag unset, which sends saves and look-ups to the store under m_fixed. All
// contexts made here share one folderPath and differ in folderText alone, so the text in the key
// is what keeps two folders apart. The drive's folder is not created here.
FolderContext TestDescriptionStore::fixed(const QString& folderText) const
{
    FolderContext folder;
    folder.designation = QStringLiteral("c:");
    folder.driveRoot = m_dir->filePath(QStringLiteral("c"));
    folder.folderPath = folder.driveRoot;
    folder.folderText = folderText;
    return folder;
}

// The key is the plain joining of both texts: no separator is put in, which is why the folder text
// must end in a backslash, and no case is changed. Matching without regard to case is left to the
// look-up, as savedDescriptionReadsBack() shows with "readme.txt".
void TestDescriptionStore::keyIsFolderTextAndName()
{
    QCOMPARE(descriptionKey(QStringLiteral("a:\\"), QStringLiteral("README.TXT")), QStringLiteral("a:\\README.TXT"));
    QCOMPARE(descriptionKey(QStringLiteral("c:\\work\\letters\\"), QStringLiteral("MAY.DOC")),
             QStringLiteral("c:\\work\\letters\\MAY.DOC"));
}

// The rows pin down two steps and their order: the value is first limited to 254 UTF-16 units,
// then cut before the first tilde that is left. A key that is absent and a key with an empty value
// both count as not found, while a value that becomes empty through its tilde is found.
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
    // The tilde is the 261st character here and falls away with the limit, so all 254 characters
    // remain. In the next row it is the 254th, just inside the limit, and the result is the 253
    // characters before it.
    QTest::newRow("tilde beyond 254 is not seen") << true << QString(260, u'x') + u'~' << true << QString(254, u'x');
    QTest::newRow("tilde at 254 cut") << true << QString(253, u'x') + u'~' + u'z' << true << QString(253, u'x');
    // The clef takes two UTF-16 units. After 253 letters they would be units 254 and 255, so the
    // limit falls between them. The whole character is dropped and 253 letters remain, not 253 and
    // half a surrogate pair.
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

    // The two forms of "no value" are kept apart on the way in: the first row passes std::nullopt,
    // as for a missing key, the second an optional holding an empty string.
    const std::optional<QString> got = descriptionFromValue(stored ? std::optional<QString>(value) : std::nullopt);
    QCOMPARE(got.has_value(), found);
    if (found)
        QCOMPARE(*got, description);
}

// The order of choice is the exact spelling wherever it stands in the list, then the first name
// that matches when case is ignored, then the exact spelling again as the name for a file still to
// be made.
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
    // A folder path that already ends in a slash must not get another: the result is "/Lablix.INI"
    // and not "//Lablix.INI".
    QCOMPARE(storePathIn(QStringLiteral("/"), existing), QStringLiteral("/") + name);
}

// Saving writes the text as it was given. The limit of 254, the cut at the tilde and the removal
// of quotes belong to reading, so the line in the file can hold more than the look-up returns.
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
    // Emptying a description leaves the key in the file with nothing after the equals sign. The
    // look-up reports that as no description, yet the key still counts as present, which matters
    // for the fall-back to other keys and files.
    QTest::newRow("empty description written, none read") << "" << QByteArray("a:\\README.TXT=") << false << QString();
    // In code page 1252 the umlaut is FC, the sharp s is DF and the euro sign is 80. The literal
    // is split after \xdf because a hexadecimal escape takes in every hexadecimal digit that
    // follows, and the letter e is one.
    QTest::newRow("non-ASCII, in the code page") << u8("Grüße, 5 €")
                                                 << QByteArray("a:\\README.TXT=Gr\xfc\xdf"
                                                               "e, 5 \x80")
                                                 << true << u8("Grüße, 5 €");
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
    // Compares the whole file, so a new store must consist of exactly the section line and one
    // entry, both ended by CR LF, without a mark at the front.
    QCOMPARE(bytesOf(m_root + QStringLiteral("/Lablix.INI")), "[Lablix]\r\n" + line + "\r\n");
    DescriptionStore fresh(m_fixed);
    // The first reader wrote the file itself and may answer from memory; the second has to read it
    // from disk. Both are asked in lower case for a key saved in upper case.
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

// However deep the folder is, the entry goes into the store in the diskette's root, and the folder
// is told by the key alone. "SUB/deeper" on disk thus becomes a:\sub\deeper\README.TXT in the
// root's file, with the name's own case kept.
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
    // A diskette save must leave nothing on the fixed drive, not even the empty data folder.
    QVERIFY(!QFileInfo::exists(m_fixed));

    QCOMPARE(store.lookup(folder, QStringLiteral("README.TXT")), text("Disk one"));
    DescriptionStore fresh(m_fixed);
    QCOMPARE(fresh.lookup(folder, QStringLiteral("README.TXT")), text("Disk one"));
    // The same name in another folder of the diskette is another file.
    const FolderContext other = diskette(sub.isEmpty() ? QStringLiteral("SUB") : QString());
    QVERIFY(!fresh.lookup(other, QStringLiteral("README.TXT")));
}

// The search goes to the root's store first and to the folder's own store only if the root's has
// no such key. The keys are the same in both files: each carries the full folder text, wherever
// the file itself lies.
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
    // A key with an empty value ends the search. Without that rule, a description the user has
    // emptied would give way to the old one still lying in the folder's file.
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

// A name counts as a store when it equals Lablix.INI with case ignored and belongs to a file. A
// longer name does not count, nor does a folder that happens to be called that.
void TestDescriptionStore::listingTellsTheFolderStore_data()
{
    QTest::addColumn<QStringList>("files"); // in the subfolder; a name ending in '/' is a folder
    QTest::addColumn<bool>("storeListed");  // the listing found a store file there
    QTest::newRow("no store") << QStringList{"X.TXT"} << false;
    QTest::newRow("exact spelling") << QStringList{"Lablix.INI", "X.TXT"} << true;
    QTest::newRow("lower case") << QStringList{"lablix.ini"} << true;
    QTest::newRow("upper case") << QStringList{"LABLIX.INI"} << true;
    QTest::newRow("leftover of a save only") << QStringList{"Lablix.INI.lablix-save-old123"} << false;
    QTest::newRow("longer name") << QStringList{"Lablix.INI.bak"} << false;
    QTest::newRow("folder of that name") << QStringList{"Lablix.INI/"} << false;
}

void TestDescriptionStore::listingTellsTheFolderStore()
{
    QFETCH(QStringList, files);
    QFETCH(bool, storeListed);

    putBytes(m_root + QStringLiteral("/Lablix.INI"), "[Lablix]\r\na:\\sub\\R.TXT=from root\r\n");
    for (const QString& name : std::as_const(files)) {
        const QString path = m_root + QStringLiteral("/SUB/") + name;
        if (name.endsWith(u'/'))
            QVERIFY(QDir().mkpath(path));
        else
            putBytes(path, "[Lablix]\r\na:\\sub\\S.TXT=in sub\r\n");
    }
    // Taken after all files are in place, since the context keeps what the listing saw at that
    // moment. The next line makes sure the listing itself worked; otherwise both contexts below
    // would be the same case.
    const FolderContext listed = listedDiskette(QStringLiteral("SUB"));
    QVERIFY(listed.listedStore != ListedStore::NotKnown);
    QCOMPARE(listed.listedStore == ListedStore::Present, storeListed);

    // The listing and a look on disk agree: the same descriptions either way, the root's in every case.
    const std::optional<QString> inSub = storeListed ? text("in sub") : std::nullopt;
    for (const FolderContext& folder : {listed, diskette(QStringLiteral("SUB"))}) {
        // A new store for each context makes its read count start at zero, so the count below
        // belongs to these two look-ups alone.
        DescriptionStore store(m_fixed);
        QCOMPARE(store.lookup(folder, QStringLiteral("R.TXT")), text("from root"));
        QCOMPARE(store.lookup(folder, QStringLiteral("S.TXT")), inSub);
        // R.TXT is found in the root's store, which is one read. S.TXT is not in it, so the
        // folder's own store is wanted: a second read where there is one. Where there is none,
        // nothing is read and the count stays at 1, whether that came from the listing or from a
        // look on disk.
        QCOMPARE(store.readCount(), storeListed ? 2 : 1);
    }
}

void TestDescriptionStore::folderListedWithoutStoreIsNotLookedInto_data()
{
    QTest::addColumn<bool>("listed"); // the context comes from a listing (else: not known)
    QTest::newRow("listed before the folder's store came") << true;
    QTest::newRow("not listed: looked for on disk") << false;
}

// Shows what a listing is worth: with None in the context the store does not look for a file in
// the folder, which saves a disk access for each name without a key. With NotKnown it looks every
// time and finds a file that has just arrived.
void TestDescriptionStore::folderListedWithoutStoreIsNotLookedInto()
{
    QFETCH(bool, listed);

    const QString rootStore = m_root + QStringLiteral("/Lablix.INI");
    putBytes(rootStore, "[Lablix]\r\na:\\sub\\R.TXT=from root\r\n");
    const FolderContext folder = listed ? listedDiskette(QStringLiteral("SUB")) : diskette(QStringLiteral("SUB"));
    QCOMPARE(folder.listedStore, listed ? ListedStore::None : ListedStore::NotKnown);
    DescriptionStore store(m_fixed);
    QCOMPARE(store.lookup(folder, QStringLiteral("R.TXT")), text("from root"));

    // Another program puts a store into the folder after it was listed.
    putBytes(m_root + QStringLiteral("/SUB/Lablix.INI"), "[Lablix]\r\na:\\sub\\S.TXT=in sub\r\n");
    QCOMPARE(store.lookup(folder, QStringLiteral("S.TXT")), listed ? std::nullopt : text("in sub"));
    // The count proves the way taken and not just the answer: 1 means that only the root's file
    // was read, 2 that the folder's new file was read as well.
    QCOMPARE(store.readCount(), listed ? 1 : 2);
    // The root's store is still checked on disk at each look-up: a change there is read.
    putBytes(rootStore, "[Lablix]\r\na:\\sub\\R.TXT=root changed\r\n");
    QCOMPARE(store.lookup(folder, QStringLiteral("R.TXT")), text("root changed"));

    // Listed again, the folder's store is found.
    const FolderContext again = listedDiskette(QStringLiteral("SUB"));
    QCOMPARE(again.listedStore, ListedStore::Present);
    QCOMPARE(store.lookup(again, QStringLiteral("S.TXT")), text("in sub"));
    QCOMPARE(store.lookup(again, QStringLiteral("R.TXT")), text("root changed"));
}

void TestDescriptionStore::rootListedWithoutStore()
{
    const QString rootStore = m_root + QStringLiteral("/Lablix.INI");
    const QByteArray theirs = "[Lablix]\r\na:\\X.TXT=theirs\r\na:\\sub\\X.TXT=theirs in sub\r\n";
    DescriptionStore store(m_fixed);
    LocalFileSystem files;
    // Enters a folder the way the requests do it: readFolder() lists it with the store at hand,
    // and what it learned about medium and store file is copied into the context. Its last
    // argument is true for the root alone, because a listing of a subfolder says nothing about the
    // root's store.
    const auto entered = [&](const QString& sub) {
        const FolderContext folder = diskette(sub);
        const FolderRead read = readFolder(files, store, folder, sub.isEmpty());
        FolderContext listed = folder;
        listed.rootDevice = read.rootDevice;
        listed.listedStore = read.listedStore;
        return listed;
    };

    // Listed without a store, the root has none as the file list shown has it: another program's is not
    // looked for until the next listing.
    const FolderContext root = entered(QString());
    QCOMPARE(root.listedStore, ListedStore::None);
    putBytes(rootStore, theirs);
    QVERIFY(!store.lookup(root, QStringLiteral("X.TXT")));
    QVERIFY(!store.lastLookupFailed());
    // No read at all: the listing's word was enough, and the file that has appeared since was not
    // opened.
    QCOMPARE(store.readCount(), 0);
    // A save of our own looks again, and keeps theirs beside ours.
    QVERIFY(store.save(root, QStringLiteral("Y.TXT"), QStringLiteral("ours")));
    QCOMPARE(store.lookup(root, QStringLiteral("Y.TXT")), text("ours"));
    QCOMPARE(store.lookup(root, QStringLiteral("X.TXT")), text("theirs"));

    // Gone, listed anew without it, and back: not looked for again.
    QVERIFY(QFile::remove(rootStore));
    QVERIFY(!store.lookup(root, QStringLiteral("X.TXT")));
    const FolderContext again = entered(QString());
    QCOMPARE(again.listedStore, ListedStore::None);
    putBytes(rootStore, theirs);
    QVERIFY(!store.lookup(again, QStringLiteral("X.TXT")));
    // Another folder entered: its listing tells nothing of the root, which is looked at on disk.
    const FolderContext sub = entered(QStringLiteral("SUB"));
    QCOMPARE(store.lookup(sub, QStringLiteral("X.TXT")), text("theirs in sub"));
    // The very context that found nothing four steps earlier now gets an answer. The look-up
    // through the subfolder found the root's file on disk, and that knowledge is kept in the store
    // object, not in the context.
    QCOMPARE(store.lookup(again, QStringLiteral("X.TXT")), text("theirs"));
    // Listed with it, the root's store is read as ever.
    const FolderContext present = entered(QString());
    QCOMPARE(present.listedStore, ListedStore::Present);
    QCOMPARE(store.lookup(present, QStringLiteral("X.TXT")), text("theirs"));
}

// The drive's own letter is tried first, wherever its line stands in the file, and the other
// diskette letter only if there is no such key. Folder and name must match in both cases. The last
// column is the raw value, with the part behind the tilde that the description leaves out.
void TestDescriptionStore::otherDisketteLetter_data()
{
    QTest::addColumn<QString>("letter"); // the drive the diskette is in
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("stored");
    QTest::newRow("b: key read in a:") << "a" << QByteArray("[Lablix]\r\nb:\\X.TXT=From b~rest\r\n") << true << "From b"
                                       << "From b~rest";
    QTest::newRow("a: key read in b:") << "b" << QByteArray("[Lablix]\r\na:\\X.TXT=From a\r\n") << true << "From a"
                                       << "From a";
    QTest::newRow("own letter wins in a:")
        << "a" << QByteArray("[Lablix]\r\nb:\\X.TXT=From b\r\na:\\X.TXT=From a\r\n") << true << "From a"
        << "From a";
    QTest::newRow("own letter wins in b:")
        << "b" << QByteArray("[Lablix]\r\nb:\\X.TXT=From b\r\na:\\X.TXT=From a\r\n") << true << "From b"
        << "From b";
    // The same rule as between root and folder file: a key that is present but empty stops the
    // search, so the description under the other letter does not come back.
    QTest::newRow("own key with an empty value wins")
        << "a" << QByteArray("[Lablix]\r\na:\\X.TXT=\r\nb:\\X.TXT=From b\r\n") << false << ""
        << "";
    QTest::newRow("other letter's key of another folder")
        << "a" << QByteArray("[Lablix]\r\nb:\\sub\\X.TXT=From b\r\n") << false << ""
        << "";
    QTest::newRow("other letter in the subfolder key")
        << "a" << QByteArray("[Lablix]\r\nb:\\sub\\X.TXT=In sub\r\n") << true << "In sub"
        << "In sub";
}

// A diskette reads the same in either diskette drive: keys carry the letter of the drive it was described in.
void TestDescriptionStore::otherDisketteLetter()
{
    QFETCH(QString, letter);
    QFETCH(QByteArray, file);
    QFETCH(bool, found);
    QFETCH(QString, description);
    QFETCH(QString, stored);
    putBytes(m_root + QStringLiteral("/Lablix.INI"), file);
    // The row's name decides here: only the last row contains "subfolder" and gets the folder
    // "sub". Renaming a row can therefore change what it tests.
    const bool inSub = QString(QTest::currentDataTag()).contains(QLatin1String("subfolder"));
    if (inSub)
        QVERIFY(QDir(m_root).mkpath(QStringLiteral("sub")));
    FolderContext folder = diskette(inSub ? QStringLiteral("sub") : QString());
    folder.designation = letter + u':';
    // Only the letter is exchanged, so "a:\sub\" becomes "b:\sub\", while the paths on disk stay
    // the same. That is the situation of one diskette put into the other drive.
    folder.folderText.replace(0, 1, letter);
    DescriptionStore store(m_fixed);
    const std::optional<QString> got = store.lookup(folder, QStringLiteral("X.TXT"));
    QCOMPARE(got.has_value(), found);
    if (found)
        QCOMPARE(*got, description);
    // An absent key and an empty value both come out as an empty string here. The check of
    // got.has_value() above covers whether a description was found.
    QCOMPARE(store.storedValue(folder, QStringLiteral("X.TXT")).value_or(QString()), stored);
}

// The save puts a line of its own under letter a: and does not touch the line for b:, although the
// look-up had answered from it. Afterwards the new line wins in drive a:, and the diskette still
// shows the old text in drive b:.
void TestDescriptionStore::saveLeavesOtherLetterAlone()
{
    putBytes(m_root + QStringLiteral("/Lablix.INI"), "[Lablix]\r\nb:\\X.TXT=From b\r\n");
    DescriptionStore store(m_fixed);
    QCOMPARE(store.lookup(diskette(), QStringLiteral("X.TXT")), text("From b"));
    QVERIFY(store.save(diskette(), QStringLiteral("X.TXT"), QStringLiteral("Now in a")));
    QCOMPARE(bytesOf(m_root + QStringLiteral("/Lablix.INI")),
             QByteArray("[Lablix]\r\nb:\\X.TXT=From b\r\na:\\X.TXT=Now in a\r\n"));
    QCOMPARE(store.lookup(diskette(), QStringLiteral("X.TXT")), text("Now in a"));
}

void TestDescriptionStore::valueToSave_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    // The tilde is character 251 here and character 255 in the next one, on either side of the 254
    // characters that are read. In the first case the user saw a text cut at the tilde, and the
    // tail is kept: "short" becomes "short~tail". In the second the tail was out of reach, and the
    // value is replaced as a whole.
    const QString tilde250 = QString(250, u'x') + QStringLiteral("~tail");
    const QString tilde254 = QString(254, u'x') + QStringLiteral("~tail");
    QTest::newRow("no key") << std::optional<QString>() << "New"
                            << "New";
    QTest::newRow("plain value") << text("Old") << "New"
                                 << "New";
    QTest::newRow("hidden part kept") << text("Backup~old") << "Backup2"
                                      << "Backup2~old";
    QTest::newRow("from the first ~ on") << text("a~b~c") << "z"
                                         << "z~b~c";
    QTest::newRow("value starting with ~") << text("~hidden") << "Shown"
                                           << "Shown~hidden";
    // A tilde typed by the user takes over the role of the stored one. The old tail is then
    // dropped and not appended behind the new one.
    QTest::newRow("typed ~ makes the whole value") << text("Backup~old") << "Backup~new"
                                                   << "Backup~new";
    QTest::newRow("emptied: the hidden part stays") << text("Backup~old") << ""
                                                    << "~old";
    QTest::newRow("~ within the 254 read") << std::optional<QString>(tilde250) << "short"
                                           << "short~tail";
    QTest::newRow("~ beyond the 254 read: replaced") << std::optional<QString>(tilde254) << "short"
                                                     << "short";
    QTest::newRow("300 characters, no ~: replaced") << std::optional<QString>(QString(300, u'y')) << "short"
                                                    << "short";
}

void TestDescriptionStore::valueToSave()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, text);
    QFETCH(QString, value);
    // The leading :: is needed because the test method has the same name and would hide the free
    // function inside the class. In the same way the fetched variable "text" hides the helper
    // text() in this function.
    QCOMPARE(::valueToSave(stored, text), value);
}

// All fixed drives' folders write into one file in the data folder, and their full folder text
// keeps entries of the same name apart. Two saves of MAY.DOC give two lines, in the order they
// were saved.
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
    // A save may use a temporary file on its way, but nothing except the store may remain in the
    // folder.
    QCOMPARE(entriesOf(m_fixed), QStringList{QStringLiteral("Lablix.INI")});
    QCOMPARE(bytesOf(work.folderPath + QStringLiteral("/Lablix.INI")),
             QByteArray("[Lablix]\r\nc:\\work\\MAY.DOC=on the drive\r\n"));

    DescriptionStore fresh(m_fixed);
    QCOMPARE(fresh.lookup(work, QStringLiteral("may.doc")), text("in work"));
    QCOMPARE(fresh.lookup(letters, QStringLiteral("MAY.DOC")), text("in letters"));
    // A store on a diskette is not the fixed drives' store either.
    QVERIFY(!fresh.lookup(diskette(), QStringLiteral("MAY.DOC")));
}

// Files that differ only in case have to exist side by side for the last row, so it needs a file
// system that tells case apart.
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

    // Each file carries its own name as the description of OLD.TXT. The look-up thus reveals which
    // of the files was read, without asking the store for a path.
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
    // The save went into the file already there: no further file in the program's spelling was
    // created, and no temporary file is left. Both lists are sorted first, so only their contents
    // count.
    QCOMPARE(there, expected);
    QCOMPARE(bytesOf(m_root + u'/' + used), "[Lablix]\r\na:\\OLD.TXT=" + used.toUtf8() + "\r\na:\\NEW.TXT=new\r\n");
    QCOMPARE(DescriptionStore(m_fixed).lookup(diskette(), QStringLiteral("NEW.TXT")), text("new"));

    // The subfolder's own file of another spelling serves the fall-back too, also when it comes later.
    const QByteArray sub = QFile::encodeName(m_root + QStringLiteral("/SUB"));
    // Puts the subfolder's times 100 seconds into the past before the first look-up. The file
    // added below then changes the folder's modification time by far more than a clock tick; if
    // both fell into the same tick, the folder could look unchanged.
    const timespec past{::time(nullptr) - 100, 0};
    const timespec times[2] = {past, past};
    QCOMPARE(::utimensat(AT_FDCWD, sub.constData(), times, 0), 0);
    QVERIFY(!store.lookup(diskette(QStringLiteral("SUB")), QStringLiteral("S.TXT")));
    putBytes(m_root + QStringLiteral("/SUB/LABLIX.INI"), "[Lablix]\r\na:\\sub\\S.TXT=in sub\r\n");
    QCOMPARE(store.lookup(diskette(QStringLiteral("SUB")), QStringLiteral("S.TXT")), text("in sub"));
}

// The texts refused here would not come back as they went in. A line break in a description would
// end the entry and turn the rest into a line of its own, such as a key BAD or a section [Other].
// An equals sign in a name would end the key early, so that A=B.TXT would be read as key A.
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
    // The length is passed because fromUtf16 would otherwise stop at the first zero: 7 units are
    // three letters, the NUL and three more letters. The name "A\0B" further down has 3.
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
        // Permission bits do not hold back the superuser, so under that user the folder is also
        // marked immutable. The flag records whether chattr worked, as it is not available on
        // every file system.
        if (::geteuid() == 0)
            immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_root}) == 0;
    }
    // Runs on every way out, also when a check fails or the test is skipped; otherwise the
    // temporary folder could not be removed. The immutable mark has to go first, since the mode of
    // an immutable folder cannot be changed.
    const auto unprotect = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_root});
        ::chmod(QFile::encodeName(m_root).constData(), 0755);
    });
    const QStringList before = entriesOf(m_root);

    DescriptionStore store(m_fixed);
    const bool saved = store.save(folder, name, description);
    // If neither measure took effect, the save rightly works and there is nothing to test, so the
    // row is skipped and not counted as failed.
    if (saved && setup == u"readonly")
        QSKIP("the folder stays writable for this user");
    QVERIFY(!saved);

    QCOMPARE(entriesOf(m_root), before);
    QVERIFY(!QFileInfo::exists(m_fixed));
    if (setup == u"folder") {
        QVERIFY(QFileInfo(storePath).isDir());
    } else if (setup == u"link") {
        QVERIFY(QFileInfo(storePath).isSymLink());
        // The link itself is still there and its target holds the old bytes: the save has neither
        // written through the link nor put a file in its place.
        QCOMPARE(bytesOf(target), bytes);
    } else if (setup == u"nomedium") {
        // A missing root means no diskette in the drive. The save must fail without creating the
        // folder it would have needed.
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
    // Nothing was written behind the link. The root is taken from the context's driveRoot and not
    // worked out from the folder's path, which leads outside the diskette.
    QCOMPARE(entriesOf(outside), QStringList());
    QCOMPARE(store.lookup(folder, QStringLiteral("X.TXT")), text("linked"));
}

// The file gets keys for the 1000 even numbers below 2000, so half of the 2000 look-ups succeed
// and the other half go through the whole search.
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
    // One read for 2000 look-ups: the parsed file is kept as long as it is unchanged on disk, and
    // looking for the folder's missing store does not count as a read.
    QCOMPARE(store.readCount(), 1);

    QVERIFY(store.save(folder, QStringLiteral("F1.TXT"), QStringLiteral("new")));
    QCOMPARE(store.lookup(folder, QStringLiteral("F1.TXT")), text("new"));
    QCOMPARE(store.lookup(folder, QStringLiteral("F2.TXT")), text("d2"));
    // Neither the save nor the look-ups after it add to the count. The store goes on with the
    // contents it has just written and does not read them back.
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
    // The rename puts a different file under the old name in one step. "first disk" and "other
    // disk" both have 10 characters, and both files may have been written within one clock tick,
    // so size and time alone could not be relied on to tell them apart.
    QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(storePath).constData()), 0);
    QCOMPARE(store.lookup(diskette(), QStringLiteral("X.TXT")), text("other disk"));

    // A diskette without a store file: nothing, and nothing from before.
    QVERIFY(QFile::remove(storePath));
    QVERIFY(!store.lookup(diskette(), QStringLiteral("X.TXT")));
}

// A context may carry the device number of the medium the folder was entered on. If the root now
// lies on another device, descriptions found there belong to another diskette and must not be
// shown, no matter which of the two store files holds them.
void TestDescriptionStore::lookupOnlyOnEnteredMedium_data()
{
    QTest::addColumn<bool>("rootStore"); // the key in the root's store file, else in the folder's own
    QTest::addColumn<int>("medium");     // 0: not known, 1: the one entered, 2: another
    QTest::addColumn<bool>("found");

    QTest::newRow("root's store, medium not known") << true << 0 << true;
    QTest::newRow("root's store, the medium entered") << true << 1 << true;
    QTest::newRow("root's store, another medium") << true << 2 << false;
    QTest::newRow("folder's own store, the medium entered") << false << 1 << true;
    QTest::newRow("folder's own store, another medium") << false << 2 << false;
}

void TestDescriptionStore::lookupOnlyOnEnteredMedium()
{
    QFETCH(bool, rootStore);
    QFETCH(int, medium);
    QFETCH(bool, found);

    if (rootStore)
        putBytes(m_root + QStringLiteral("/Lablix.INI"), "[Lablix]\r\na:\\sub\\X.TXT=here\r\n");
    else
        putBytes(m_root + QStringLiteral("/SUB/Lablix.INI"), "[Lablix]\r\na:\\sub\\X.TXT=here\r\n");
    FolderContext folder = diskette(QStringLiteral("SUB"));
    const quint64 device = deviceOf(m_root);
    QVERIFY(device != 0);
    // One more than the real number stands for some other medium; 0 means that the context makes
    // no claim, and then no check is made.
    folder.rootDevice = medium == 0 ? 0 : medium == 1 ? device : device + 1;
    DescriptionStore store(m_fixed);
    // Asked twice: the first look-up reads the store file, the second answers from it.
    for (int round = 0; round < 2; ++round)
        QCOMPARE(store.lookup(folder, QStringLiteral("X.TXT")), found ? text("here") : std::nullopt);
}

void TestDescriptionStore::batchReadsOneState()
{
    const QString storePath = m_root + QStringLiteral("/Lablix.INI");
    // Writes the new contents aside and renames them into place, so the store file changes in one
    // step and is a different file afterwards.
    const auto replaceStore = [&](const QByteArray& bytes) {
        const QString next = m_dir->filePath(QStringLiteral("next.ini"));
        putBytes(next, bytes);
        QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(storePath).constData()), 0);
    };
    putBytes(storePath, "[Lablix]\r\na:\\X.TXT=first\r\n");
    DescriptionStore store(m_fixed);
    const FolderContext root = diskette();
    const FolderContext sub = diskette(QStringLiteral("SUB"));
    {
        // While this object lives, the store does not check its files on disk again. The inner
        // braces end its life before the last two checks.
        const DescriptionStore::Batch batch(store);
        QCOMPARE(store.lookup(root, QStringLiteral("X.TXT")), text("first"));
        QVERIFY(!store.lookup(sub, QStringLiteral("S.TXT")));
        // Changed by another program while the batch reads: it keeps the state it found.
        replaceStore("[Lablix]\r\na:\\X.TXT=second\r\n");
        putBytes(m_root + QStringLiteral("/SUB/Lablix.INI"), "[Lablix]\r\na:\\sub\\S.TXT=in sub\r\n");
        QCOMPARE(store.lookup(root, QStringLiteral("X.TXT")), text("first"));
        // What was missing is remembered as well as what was read: the folder had no store when
        // the batch first looked, so the file added since is not noticed until the save.
        QVERIFY(!store.lookup(sub, QStringLiteral("S.TXT")));
        // A save ends that state: what it wrote and what the other program wrote are read.
        QVERIFY(store.save(root, QStringLiteral("Y.TXT"), QStringLiteral("saved")));
        QCOMPARE(store.lookup(root, QStringLiteral("Y.TXT")), text("saved"));
        QCOMPARE(store.lookup(root, QStringLiteral("X.TXT")), text("second"));
        QCOMPARE(store.lookup(sub, QStringLiteral("S.TXT")), text("in sub"));
        replaceStore("[Lablix]\r\na:\\X.TXT=third\r\n");
        // The save started a new state and did not end the batch. The files were read once more
        // after it, and that state is kept in turn, so the third version is not seen yet.
        QCOMPARE(store.lookup(root, QStringLiteral("X.TXT")), text("second"));
    }
    // Without a batch every look-up checks the file again.
    QCOMPARE(store.lookup(root, QStringLiteral("X.TXT")), text("third"));
    // The third version was written by the other program without the Y.TXT line, so the entry
    // saved above is really gone and must not be answered from memory.
    QVERIFY(!store.lookup(root, QStringLiteral("Y.TXT")));
}

// The wrong medium is asked about first, then the right one, then the wrong one again. If the
// batch kept the yes or no of its first check and not the device it found, one of the three would
// get the answer meant for another.
void TestDescriptionStore::batchTellsMediaApart()
{
    // The folder's own store, so that the medium is checked on the root itself.
    putBytes(m_root + QStringLiteral("/SUB/Lablix.INI"), "[Lablix]\r\na:\\sub\\X.TXT=here\r\n");
    FolderContext entered = diskette(QStringLiteral("SUB"));
    entered.rootDevice = deviceOf(m_root);
    QVERIFY(entered.rootDevice != 0);
    FolderContext other = entered;
    other.rootDevice = entered.rootDevice + 1;
    DescriptionStore store(m_fixed);
    const DescriptionStore::Batch batch(store);
    // The medium as found once in the batch is that of the device asked about, not of the first look-up.
    QVERIFY(!store.lookup(other, QStringLiteral("X.TXT")));
    QCOMPARE(store.lookup(entered, QStringLiteral("X.TXT")), text("here"));
    QVERIFY(!store.lookup(other, QStringLiteral("X.TXT")));
}

// A mark at the front settles the encoding, whatever the setting says. Without one, the file is
// read as UTF-8 if all of its bytes form UTF-8 and the characters exist in the code page;
// otherwise every line is read in the code page. Keys are matched without regard to case beyond
// ASCII too.
void TestDescriptionStore::lookupInEachEncoding_data()
{
    QTest::addColumn<QString>("setting"); // CodePage, empty for none
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("description");

    const QByteArray western = "; written on Windows\r\n[Other]\r\nx=1\r\n[Lablix]\r\n"
                               "a:\\R\xc9SUM\xc9.DOC=Lebenslauf \x96 alt\r\n"
                               "a:\\CAF\xc9.TXT=Men\xfc \x80 5\r\n";
    QTest::newRow("1252, key beyond ASCII in other case")
        << "" << western << u8("résumé.doc") << true << u8("Lebenslauf – alt");
    QTest::newRow("1252, upper-case name finds the key") << "" << western << u8("CAFÉ.TXT") << true << u8("Menü € 5");
    // The name holds the two characters that the UTF-8 bytes C3 A9 give in code page 1252. The key
    // in the file has the single byte C9, so they are different names and nothing is found.
    QTest::newRow("1252, name in UTF-8 bytes is another name")
        << "" << western << u8("cafÃ©.txt") << false << QString();
    // DF 96 would be one character in UTF-8, but the byte E9 before the line end of the next entry
    // fits no UTF-8 sequence. The decision is made for the whole file, so DF and 96 are read as
    // sharp s and dash.
    QTest::newRow("1252 bytes that form UTF-8 in a mixed file")
        << "" << QByteArray("[Lablix]\r\na:\\A=Ma\xdf\x96Tabelle\r\na:\\B=caf\xe9\r\n") << "A" << true
        << u8("Maß–Tabelle");
    QTest::newRow("mixed file reads its UTF-8 lines in the code page too")
        << "" << QByteArray("[Lablix]\r\na:\\A=\xc3\xa9\r\na:\\B=caf\xe9\r\n") << "A" << true << u8("Ã©");
    QTest::newRow("1250 through the setting") << "1250" << QByteArray("[Lablix]\r\na:\\\x8aKODA.TXT=\x9e\x9a\xe8\r\n")
                                              << u8("škoda.txt") << true << u8("žšč");
    QTest::newRow("1251 through the setting")
        << "1251" << QByteArray("[Lablix]\r\na:\\\xc4\xce\xca.TXT=\xef\xf0\xe8\xe2\xe5\xf2\r\n") << u8("док.txt")
        << true << u8("привет");
    // Characters of this code page can take two bytes, and the second may be an ASCII value: 96 7B
    // is one character, although 7B alone is a brace. Lines must therefore be decoded as text and
    // not searched byte by byte.
    QTest::newRow("932 through the setting")
        << "932" << QByteArray("[Lablix]\r\na:\\\x93\xfa\x96\x7b.TXT=\x93\xfa\x96\x7b\r\n") << u8("日本.txt") << true
        << u8("日本");
    QTest::newRow("unusable setting falls back to 1252")
        << "none" << QByteArray("[Lablix]\r\na:\\X=\xe9t\xe9\r\n") << "X" << true << u8("été");
    QTest::newRow("UTF-8 with mark") << "1251"
                                     << "\xef\xbb\xbf" + u8("[Lablix]\r\na:\\ÉTÉ.TXT=Grüße\r\n").toUtf8()
                                     << u8("été.txt") << true << u8("Grüße");
    QTest::newRow("UTF-8 without mark") << "" << u8("[Lablix]\r\na:\\ÉTÉ.TXT=Grüße\r\na:\\B=x\r\n").toUtf8()
                                        << u8("été.txt") << true << u8("Grüße");
    QTest::newRow("UTF-16 LE") << "" << utf16File("[Lablix]\r\na:\\ÉTÉ.TXT=Grüße ✓\r\n") << u8("été.txt") << true
                               << u8("Grüße ✓");
    QTest::newRow("UTF-16 LE, other section only")
        << "" << utf16File("[Other]\r\na:\\X=1\r\n") << "X" << false << QString();
    QTest::newRow("UTF-16 LE, ASCII only") << "" << utf16File("[Lablix]\r\na:\\X=y\r\n") << u8("X") << true << "y";
}

void TestDescriptionStore::lookupInEachEncoding()
{
    QFETCH(QString, setting);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(QString, description);

    putBytes(m_root + QStringLiteral("/Lablix.INI"), bytes);
    // The store gets the code page when it is made, so each row builds its own with the page its
    // setting leads to.
    DescriptionStore store(m_fixed, codePageFromSetting(setting));
    const std::optional<QString> got = store.lookup(diskette(), name);
    QCOMPARE(got.has_value(), found);
    if (found)
        QCOMPARE(*got, description);
}

// A save keeps the encoding the file already has. If the new text does not fit into it, the save
// is refused and the file stays as it was, which is why the refused rows have the same bytes
// before and after. Only a new file may choose, taking the code page if the text fits and UTF-8
// with a mark if not.
void TestDescriptionStore::saveKeepsFileEncoding_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("failure"); // WriteFailure; None when the save works
    QTest::addColumn<QByteArray>("after");

    const int none = int(WriteFailure::None);
    const QByteArray western = "; written on Windows\r\n[Lablix]\r\na:\\R\xc9SUM\xc9.DOC=alt\r\n[Other]\r\nx=1\r\n";
    // Covers the common case of an existing file and no setting. Rows that need a code page
    // setting or start without a file are added directly below.
    const auto row = [&](const char* rowName, const QByteArray& before, const QString& name, const QString& description,
                         int failure, const QByteArray& after) {
        QTest::newRow(rowName) << QString() << true << before << name << description << failure << after;
    };

    row("replace in a 1252 line keeps the key's bytes, value in 1252", western, u8("résumé.doc"), u8("Grüße"), none,
        "; written on Windows\r\n[Lablix]\r\na:\\R\xc9SUM\xc9.DOC=Gr\xfc\xdf"
        "e\r\n[Other]\r\nx=1\r\n");
    // The new line goes to the end of its own section, before [Other], and not to the end of the
    // file, where it would belong to the wrong section.
    row("new key in a 1252 file", western, u8("été.txt"), u8("Grüße"), none,
        "; written on Windows\r\n[Lablix]\r\na:\\R\xc9SUM\xc9.DOC=alt\r\na:\\\xe9t\xe9.txt=Gr\xfc\xdf"
        "e\r\n[Other]\r\nx=1\r\n");
    row("text beyond the code page refused in a 1252 file", western, u8("résumé.doc"), u8("привет"),
        int(WriteFailure::CodePage), western);
    row("name beyond the code page refused in a 1252 file", western, u8("док.txt"), "x", int(WriteFailure::CodePage),
        western);
    // Its bytes read as UTF-8 beyond the code page (U+07D6), so the file stays 1252 when the other line goes.
    row("1252 text whose bytes form UTF-8 beyond the code page keeps the file 1252",
        "[Lablix]\r\na:\\A=Ma\xdf\x96Tabelle\r\na:\\B=caf\xe9\r\n", "B", "cafe", none,
        "[Lablix]\r\na:\\A=Ma\xdf\x96Tabelle\r\na:\\B=cafe\r\n");
    // The E9 in line B is all that keeps this file from being read as UTF-8. Once it is gone, C3
    // A9 in line A would form one character that the code page also has, and the description of A
    // would change without anyone touching it. The save is refused to prevent that.
    row("1252 text whose bytes form UTF-8 in the code page refused where the file would turn UTF-8",
        "[Lablix]\r\na:\\A=\xc3\xa9\r\na:\\B=caf\xe9\r\n", "B", "cafe", int(WriteFailure::CodePage),
        "[Lablix]\r\na:\\A=\xc3\xa9\r\na:\\B=caf\xe9\r\n");
    row("pure ASCII file takes 1252 text in 1252", "[Lablix]\r\na:\\X=1\r\n", "Y", u8("Grüße"), none,
        "[Lablix]\r\na:\\X=1\r\na:\\Y=Gr\xfc\xdf"
        "e\r\n");
    // The older installations read a pure ASCII file as code-page text: it stays so.
    row("pure ASCII file refuses text beyond the code page", "[Lablix]\r\na:\\X=1\r\n", "Y", u8("Grüße ✓"),
        int(WriteFailure::CodePage), "[Lablix]\r\na:\\X=1\r\n");
    row("pure ASCII file takes 1252 text whose bytes form UTF-8 beyond the code page in 1252", "[Lablix]\r\n", "Y",
        u8("Maß–Tabelle"), none, "[Lablix]\r\na:\\Y=Ma\xdf\x96Tabelle\r\n");
    row("UTF-8 file without mark stays UTF-8", u8("[Lablix]\r\na:\\É=1\r\n").toUtf8(), "Y", u8("Grüße"), none,
        u8("[Lablix]\r\na:\\É=1\r\na:\\Y=Grüße\r\n").toUtf8());
    row("UTF-8 file with mark stays UTF-8", "\xef\xbb\xbf[Lablix]\r\n", u8("été.txt"), u8("привет"), none,
        "\xef\xbb\xbf" + u8("[Lablix]\r\na:\\été.txt=привет\r\n").toUtf8());
    row("UTF-16 file keeps its mark and encoding", utf16File("[Lablix]\r\na:\\ÉTÉ.TXT=old\r\n"), u8("été.txt"),
        u8("Grüße ✓"), none, utf16File("[Lablix]\r\na:\\ÉTÉ.TXT=Grüße ✓\r\n"));
    row("UTF-16 file, new key", utf16File("[Lablix]\r\na:\\X=1\r\n"), "Y", u8("привет"), none,
        utf16File("[Lablix]\r\na:\\X=1\r\na:\\Y=привет\r\n"));
    // The file's last line has no line end. The save has to add one before the section line, or
    // the two would run together.
    row("UTF-16 file, new section", utf16File("[Other]\r\nx=1"), "Y", "2", none,
        utf16File("[Other]\r\nx=1\r\n[Lablix]\r\na:\\Y=2\r\n"));
    // The single byte at the end leaves half a UTF-16 unit. Rewriting would lose or alter it, so
    // the save fails as Unreadable and the bytes stay.
    row("UTF-16 file that is not whole UTF-16 is never rewritten", utf16File("[Lablix]\r\n") + 'x', "Y", "2",
        int(WriteFailure::Unreadable), utf16File("[Lablix]\r\n") + 'x');
    QTest::newRow("1251 file through the setting")
        << "1251" << true << QByteArray("[Lablix]\r\na:\\\xc4\xce\xca.TXT=old\r\n") << u8("док.txt") << u8("привет")
        << none << QByteArray("[Lablix]\r\na:\\\xc4\xce\xca.TXT=\xef\xf0\xe8\xe2\xe5\xf2\r\n");
    QTest::newRow("new file with 1252 text, no mark")
        << "" << false << QByteArray() << u8("été.txt") << u8("Grüße") << none
        << QByteArray("[Lablix]\r\na:\\\xe9t\xe9.txt=Gr\xfc\xdf"
                      "e\r\n");
    QTest::newRow("new file with text beyond the code page, UTF-8 mark")
        << "" << false << QByteArray() << u8("été.txt") << u8("привет") << none
        << "\xef\xbb\xbf" + u8("[Lablix]\r\na:\\été.txt=привет\r\n").toUtf8();
    QTest::newRow("new file with 1251 text through the setting, no mark")
        << "1251" << false << QByteArray() << "X" << u8("привет") << none
        << QByteArray("[Lablix]\r\na:\\X=\xef\xf0\xe8\xe2\xe5\xf2\r\n");
}

void TestDescriptionStore::saveKeepsFileEncoding()
{
    QFETCH(QString, setting);
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(int, failure);
    QFETCH(QByteArray, after);

    const QString storePath = m_root + QStringLiteral("/Lablix.INI");
    if (exists)
        putBytes(storePath, before);
    const int codePage = codePageFromSetting(setting);
    DescriptionStore store(m_fixed, codePage);
    const bool saved = store.save(diskette(), name, description);
    QCOMPARE(int(store.lastSaveFailure()), failure);
    QCOMPARE(saved, failure == int(WriteFailure::None));
    QCOMPARE(bytesOf(storePath), after);
    // Checked after refused saves too: neither kind may leave a temporary file. The expected order
    // is that of entriesOf(), which sorts by name.
    QCOMPARE(entriesOf(m_root), (QStringList{QStringLiteral("Lablix.INI"), QStringLiteral("SUB")}));
    if (!saved)
        return;
    // Read back by this store and by a fresh one; saving the same text again leaves the file alone.
    DescriptionStore fresh(m_fixed, codePage);
    // The names are asked for in upper case, so letters such as the accented e have to match
    // across case in every encoding.
    for (DescriptionStore* reader : {&store, &fresh})
        QCOMPARE(reader->lookup(diskette(), name.toUpper()), std::optional<QString>(description));
    // Set after the reading above and before the first stat. The save that follows must leave both
    // inode and time as they are: a new inode would mean that the file was replaced, a new time
    // that it was written in place.
    setOldTime(storePath);
    const struct stat old = statOf(storePath);
    QVERIFY(fresh.save(diskette(), name, description));
    const struct stat now = statOf(storePath);
    QCOMPARE(now.st_ino, old.st_ino);
    QCOMPARE(now.st_mtim.tv_sec, old.st_mtim.tv_sec);
    QCOMPARE(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
    QCOMPARE(bytesOf(storePath), after);
}

// File names are bytes on disk and need not be UTF-8. Those that are not are shown through the
// code page, so FF is one letter under 1252 and another under 1251. Keys are written in the code
// page as well: the name with the bytes C3 A9 is stored with the single byte E9.
void TestDescriptionStore::namesThatAreNotUtf8_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QList<QByteArray>>("names"); // the files' names, as bytes
    QTest::addColumn<QStringList>("shown");       // the names as shown and keyed, in listing order
    QTest::addColumn<QList<bool>>("keyable");     // whether each can be described
    QTest::addColumn<QByteArray>("store");        // the store afterwards

    // The name with a backslash can be shown but not described, since a backslash separates
    // folders in a key. It still takes index 0 in the list, which is why the stored descriptions
    // start at "file 1".
    QTest::newRow("1252") << QString()
                          << QList<QByteArray>{"caf\xe9.txt", "bad\xff.txt", "bad\xfe.txt", "back\\slash.txt",
                                               "caf\xc3\xa9.doc"}
                          << QStringList{u8("back\\slash.txt"), u8("badþ.txt"), u8("badÿ.txt"), u8("café.doc"),
                                         u8("café.txt")}
                          << QList<bool>{false, true, true, true, true}
                          << QByteArray("[Lablix]\r\na:\\bad\xfe.txt=file 1\r\na:\\bad\xff.txt=file 2\r\n"
                                        "a:\\caf\xe9.doc=file 3\r\na:\\caf\xe9.txt=file 4\r\n");
    QTest::newRow("1251 through the setting")
        << QStringLiteral("1251") << QList<QByteArray>{"\xc4\xce\xca.txt", "x\xff.txt"}
        << QStringList{u8("x\u044f.txt"), u8("ДОК.txt")} << QList<bool>{true, true}
        << QByteArray("[Lablix]\r\na:\\x\xff.txt=file 0\r\na:\\\xc4\xce\xca.txt=file 1\r\n");
}

void TestDescriptionStore::namesThatAreNotUtf8()
{
    QFETCH(QString, setting);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QStringList, shown);
    QFETCH(QList<bool>, keyable);
    QFETCH(QByteArray, store);

    const QByteArray root = QFile::encodeName(m_root);
    // Removed by their bytes: the temporary folder's own clean-up goes by decoded names.
    const auto removeFiles = qScopeGuard([&] {
        for (const QByteArray& name : names)
            ::unlink((root + '/' + name).constData());
    });
    for (const QByteArray& name : names) {
        // Created through the system call because these bytes might not survive the way through
        // QString. O_EXCL makes a name that already exists fail, so two rows' names cannot
        // silently fall on one file.
        const int fd = ::open((root + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY2(fd >= 0, name.constData());
        // Each file contains its own name, so its size equals the length of the name in bytes. The
        // check of fileFacts() below uses that.
        QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
        ::close(fd);
    }
    LocalFileSystem files;
    QStringList listed;
    QString error;
    QVERIFY(files.listFiles(m_root, listed, error));
    QCOMPARE(listed.size(), names.size());

    DescriptionStore descriptions(m_fixed, codePageFromSetting(setting));
    QStringList shownNames;
    for (const QString& name : std::as_const(listed)) {
        shownNames.append(descriptions.shownName(name));
        // Every listed name leads back to its file.
        const auto facts = files.fileFacts(m_root + u'/' + name);
        QVERIFY2(facts, qPrintable(name));
        // Turns the listed name back into bytes and compares their count with the size of the file
        // reached through it, so a name that lost or gained bytes on the way would show.
        QCOMPARE(facts->first, qint64(toNativeName(name).size()));
    }
    std::sort(shownNames.begin(), shownNames.end());
    QStringList sortedShown = shown;
    std::sort(sortedShown.begin(), sortedShown.end());
    // Both lists are sorted the same way and must be equal. This also guarantees that the
    // indexOf() calls below find every shown name and do not return -1.
    QCOMPARE(shownNames, sortedShown);

    for (int i = 0; i < listed.size(); ++i) {
        const QString name = listed.at(i);
        // The place in the expected list serves as the number in the description. It ties each
        // saved text to its name, whatever order the listing has.
        const qsizetype at = shown.indexOf(descriptions.shownName(name));
        const QString description = QStringLiteral("file %1").arg(at);
        // The listed name is passed to the store, not the shown one: the store itself works out
        // the key from it. A name that cannot be a key must be refused with Unstorable, and the
        // other names are saved all the same.
        QCOMPARE(descriptions.save(diskette(), name, description), keyable.at(at));
        if (!keyable.at(at))
            QCOMPARE(descriptions.lastSaveFailure(), WriteFailure::Unstorable);
    }
    QCOMPARE(bytesOf(m_root + QStringLiteral("/Lablix.INI")), store);
    DescriptionStore fresh(m_fixed, codePageFromSetting(setting));
    for (const QString& name : std::as_const(listed)) {
        const qsizetype at = shown.indexOf(fresh.shownName(name));
        const std::optional<QString> got = fresh.lookup(diskette(), name);
        QCOMPARE(got.has_value(), keyable.at(at));
        if (got)
            QCOMPARE(*got, QStringLiteral("file %1").arg(at));
    }
}

// Starts a QCoreApplication only, so the tests need no display. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDescriptionStore)
#include "TestDescriptionStore.moc"
