/*
 * Makes FAT12 diskette images with mkfs.fat and mtools, has them read and recorded, and compares
 * the records with what was put in. A Build function says how one image is made; makeImage runs it
 * on an ImageMaker in a temporary folder that init makes afresh. The image then goes to
 * readDisketteImage alone, to catalogueImages or catalogueImagesCommand with others, or to the
 * program run as a child process. Records land in a MemoryTarget, or in a real Catalogue where
 * storing and searching matter. The last test compares an image's record with a walk over the same
 * diskette mounted.
 */
#include "catalogue/Catalogue.h"
#include "catalogue/DisketteWalk.h"
#include "catalogue/ImageCataloguing.h"
#include "descriptions/DescriptionStore.h"
#include "platform/DataFolder.h"
#include "platform/ImageFileSystem.h"
#include "platform/LocalFileSystem.h"
#include "platform/NativeName.h"
#include "platform/VolumeProbe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace {

// Makes a FAT12 diskette image with the tools users make theirs with: mkfs.fat, mmd, mcopy, mlabel.
class ImageMaker {
public:
    ImageMaker(QString folder, QString image) : m_folder(std::move(folder)), m_image(std::move(image)) {}
    const QString& image() const { return m_image; }

    // The checks in here return from this function only. A failed tool marks the test as failed,
    // but the calling Build goes on with its next step, so a test that must not continue asks
    // QTest::currentTestFailed() afterwards.
    void run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tester's own environment may switch long names off for mtools; the images need them,
        // so the setting is forced here.
        environment.insert(QStringLiteral("MTOOLS_NO_VFAT"), QStringLiteral("0"));
        // Spares the images the sanity checks with which mtools may refuse a disk whose geometry
        // it finds odd.
        environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        // Also false when the program could not be started at all, so a missing tool fails here
        // under its own name.
        QVERIFY2(process.waitForFinished(30000), qPrintable(program));
        // The exit code means nothing after a crash, so the exit status is asked first. The
        // message carries the whole command and what the tool wrote to standard error.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 qPrintable(program + u' ' + arguments.join(u' ') + QStringLiteral(": ") +
                            QString::fromLocal8Bit(process.readAllStandardError())));
    }
    /// A 1.44 MB FAT12 image; serial as eight hex digits, label the boot sector's and the root's.
    void format(const QString& label = {}, const QString& serial = QStringLiteral("1A2B3C4D"), int kilobytes = 1440)
    {
        // With -C mkfs.fat creates the image file itself and refuses one that already exists.
        QFile::remove(m_image);
        QStringList arguments{QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("12"), QStringLiteral("-i"),
                              serial};
        // Without -n mkfs.fat writes its placeholder "NO NAME" into the boot sector. The rows
        // formatted without a label expect an empty one, so the reader has to take the placeholder
        // for no label.
        if (!label.isEmpty())
            arguments << QStringLiteral("-n") << label;
        // The size is counted in blocks of 1024 bytes: 1440 gives 1474560 bytes, the total that
        // readsImages expects.
        run(QStringLiteral("mkfs.fat"), arguments << m_image << QString::number(kilobytes));
    }
    void folder(const QString& path)
    {
        // To mtools "::" is the drive given with -i, here the image file. The folder above must
        // exist already, so a Build makes its folders from the top down.
        run(QStringLiteral("mmd"), {QStringLiteral("-i"), m_image, QStringLiteral("::") + path});
    }
    /// A file of these bytes, last written at modified (local time; FAT keeps even seconds).
    void file(const QString& path, const QByteArray& bytes, const QDateTime& modified = {})
    {
        // The counter gives each file of this maker a source of its own. It starts again with
        // another ImageMaker, which then overwrites source-1; that does no harm, since mcopy has
        // already copied the earlier content.
        const QString local = m_folder + QStringLiteral("/source-%1").arg(++m_files);
        QFile source(local);
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write(bytes);
        source.close();
        // The time is set after the content was written and closed, because a write still to come
        // would move the modification time again. setFileTime needs an open file, hence the second
        // opening.
        if (modified.isValid()) {
            QVERIFY(source.open(QIODevice::ReadWrite));
            QVERIFY(source.setFileTime(modified, QFileDevice::FileModificationTime));
            source.close();
        }
        // With -m mcopy keeps the source's modification time; otherwise the file on the image
        // would bear the time of the copying.
        run(QStringLiteral("mcopy"),
            {QStringLiteral("-m"), QStringLiteral("-i"), m_image, local, QStringLiteral("::") + path});
    }
    // To give the two labels different texts, call this first and bootLabel after it; the other
    // way round this would overwrite the boot sector's label.
    void label(const QString& text)
    {
        run(QStringLiteral("mlabel"), {QStringLiteral("-i"), m_image, QStringLiteral("::") + text});
    }
    /// Overwrites bytes of the image at offset.
    void poke(qint64 offset, const QByteArray& bytes)
    {
        QFile file(m_image);
        // ReadWrite leaves the existing content in place, so only the bytes at the offset change
        // and the image keeps its size.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(offset));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    /// The boot sector's label alone (mlabel writes both).
    void bootLabel(const QByteArray& text) { poke(43, text.leftJustified(11, ' ')); }
    // Makes the image file out of exactly these bytes, without any tool. An empty array leaves a
    // file of no length.
    void raw(const QByteArray& bytes)
    {
        QFile file(m_image);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private:
    QString m_folder;
    QString m_image;
    int m_files = 0;
};

using Build = std::function<void(ImageMaker&)>;

// Where a 1.44 MB diskette's root folder begins: after the boot sector and two allocation tables of nine sectors.
constexpr qint64 rootFolderOffset = 19 * 512;

// Fits only the characters that code page 1252 shares with Latin-1: é, U+00E9, becomes the byte
// E9. Anything from U+0100 on becomes a question mark, so a text with such characters belongs in
// utf16Le.
QByteArray cp1252(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text)
        bytes.append(c.unicode() < 0x100 ? char(c.unicode()) : '?');
    return bytes;
}

QByteArray utf16Le(const QString& text)
{
    // The two leading bytes are the byte order mark for little-endian UTF-16; the loop then writes
    // the low byte first, so A becomes 41 00.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// One line a file: "folder|name|size|description".
QStringList filesOf(const QList<CataloguedFile>& files)
{
    // The modification time is left out, so tests that compare these lines alone say nothing about
    // times.
    QStringList lines;
    for (const CataloguedFile& file : files)
        lines.append(QStringLiteral("%1|%2|%3|%4").arg(file.folder, file.name).arg(file.size).arg(file.description));
    return lines;
}

// Keeps records in memory, as the catalogue would, and tells which images it holds.
class MemoryTarget : public RecordTarget {
public:
    bool hasImage(const QString& sha256) override
    {
        // Counts the questions, so that a test can tell that a refused command line never got as
        // far as asking about an image.
        ++asked;
        for (const DisketteRecord& record : std::as_const(records))
            if (record.imageSha256 == sha256)
                return true;
        return false;
    }
    bool record(const DisketteRecord& diskette, QString&) override
    {
        // Remembered in a flag and checked at the end by the test, since images are read by
        // several workers but must be recorded on the thread that owns the target.
        if (QThread::currentThread() != owner)
            wrongThread = true;
        // An image that changed is appended as a further record and the older one stays, so last()
        // is the latest recorded.
        records.append(diskette);
        return true;
    }
    QList<DisketteRecord> records;
    // The thread that constructs the target, which in these tests is the one that calls the
    // cataloguing.
    QThread* owner = QThread::currentThread();
    bool wrongThread = false;
    int asked = 0;
};

// Without a time zone given, QDateTime means local time. That suits FAT, whose time stamps carry
// no zone.
QDateTime local(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

bool commandThere(const char* name)
{
    // The system folders are searched as well, because mkfs.fat is often installed there and a
    // user's PATH may leave them out.
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty() ||
           !QStandardPaths::findExecutable(QString::fromLatin1(name),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty();
}

bool isMountPoint(const QString& folder)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    // The fields in this list are separated by spaces, so the spaces around the folder keep
    // "/x/floppy" from matching "/x/floppy2". A folder with a space in its name would not be
    // found, since the kernel writes that space as an escape.
    return mounts.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(mounts.readAll()).contains(u' ' + folder + u' ');
}

} // namespace

// Lets a Build travel through a test column and QFETCH. The macro has to stand outside any
// namespace, which is why it comes after the unnamed one.
Q_DECLARE_METATYPE(Build)

class TestImageCataloguing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readsImages_data();
    void readsImages();
    void foldersAreSearchedForImages();
    void secondRunSkipsUnchangedImages();
    void commandSaysEachFailureAndExits();
    void commandLineItCannotUse_data();
    void commandLineItCannotUse();
    void recordsIntoTheCatalogue();
    void killedRunIsTakenUpAgain();
    void sameRecordAsTheMountedDiskette();

private:
    QString makeImage(const QString& name, const Build& build);
    // Replaced by init before each test function and each data row; replacing it deletes the
    // earlier folder with its images.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Where readDisketteImage may put working files; readsImages checks that it is empty again
    // afterwards.
    QString m_scratch;
};

void TestImageCataloguing::initTestCase()
{
    // A skip in initTestCase skips the whole test program, so without these tools no test here
    // runs, not even those that need no image.
    for (const char* tool : {"mkfs.fat", "mcopy", "mmd", "mlabel"})
        if (!commandThere(tool))
            QSKIP("needs mkfs.fat (dosfstools) and mtools");
}

void TestImageCataloguing::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_scratch = m_dir->filePath(QStringLiteral("scratch"));
    QVERIFY(QDir().mkpath(m_scratch));
}

QString TestImageCataloguing::makeImage(const QString& name, const Build& build)
{
    const QString path = m_dir->filePath(name);
    // Names such as "many/disk0.img" need their folder made first, as mkfs.fat does not create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The maker's source files go into the top folder and not beside the image, so a folder of
    // images that is searched later holds nothing but images.
    ImageMaker maker(m_dir->path(), path);
    build(maker);
    // The path is returned even when a step of the build failed; the caller has to check.
    return path;
}

void TestImageCataloguing::readsImages_data()
{
    QTest::addColumn<Build>("build");
    // A problem ending in a space is only the beginning of the expected text; any other must match
    // in full.
    QTest::addColumn<QString>("problem"); // empty: recorded
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("identity"); // serial, boot label, volume label, file system

    const QDateTime when = local(2003, 4, 5, 6, 7, 8);
    QTest::newRow("folders and long names")
        << Build([when](ImageMaker& image) {
               image.format(QStringLiteral("DISK ONE"));
               image.folder(QStringLiteral("GAMES"));
               image.folder(QStringLiteral("GAMES/Strategy and war"));
               // Adds nothing to the expected list, which holds files only; a folder shows up
               // there just as the place of its files.
               image.folder(QStringLiteral("Empty folder"));
               image.file(QStringLiteral("README.TXT"), "read me", when);
               image.file(QStringLiteral("A long file name.document"), QByteArray(3000, 'x'), when);
               // At 70000 bytes the file takes 137 sectors, so its size has to come out right for
               // content spread over a long chain of clusters.
               image.file(QStringLiteral("GAMES/Strategy and war/Civilization save.sav"), QByteArray(70000, 'y'), when);
               // A file without content has no cluster at all and must still be listed, with size
               // 0.
               image.file(QStringLiteral("GAMES/DOOM.WAD"), "", when);
           })
        << QString()
        << QStringList{QStringLiteral("\\|A long file name.document|3000|"), QStringLiteral("\\|README.TXT|7|"),
                       QStringLiteral("\\GAMES|DOOM.WAD|0|"),
                       QStringLiteral("\\GAMES\\Strategy and war|Civilization save.sav|70000|")}
        << QStringList{QStringLiteral("1A2B-3C4D"), QStringLiteral("DISK ONE"), QStringLiteral("DISK ONE"),
                       QStringLiteral("vfat FAT12")};
    QTest::newRow("store in code page 1252")
        << Build([](ImageMaker& image) {
               image.format();
               image.folder(QStringLiteral("SUB"));
               image.file(QStringLiteral("Café menu.txt"), "menu");
               image.file(QStringLiteral("SUB/Smörgåsbord.doc"), "food");
               image.file(QStringLiteral("PLAIN.TXT"), "plain");
               // The keys are lower-case while the names on the diskette are not, so matching
               // ignores case, for é and ö too. The line for b: still describes PLAIN.TXT, so the
               // drive letter does not decide. A "~" ends the description, leaving "Fika", and
               // quotes around a text are dropped.
               image.file(QStringLiteral("Lablix.INI"),
                          cp1252(QStringLiteral("[Lablix]\r\na:\\café menu.txt=Spécialités du jour\r\n"
                                                "a:\\sub\\smörgåsbord.doc=Fika~hidden part\r\n"
                                                "b:\\plain.txt=\"Described in the other drive\"\r\n")));
           })
        << QString()
        << QStringList{QStringLiteral("\\|Café menu.txt|4|Spécialités du jour"),
                       QStringLiteral("\\|PLAIN.TXT|5|Described in the other drive"),
                       QStringLiteral("\\SUB|Smörgåsbord.doc|4|Fika")}
        << QStringList{QStringLiteral("1A2B-3C4D"), QString(), QString(), QStringLiteral("vfat FAT12")};
    QTest::newRow("store in UTF-16, another spelling")
        << Build([](ImageMaker& image) {
               image.format(QString(), QStringLiteral("0BADF00D"));
               image.file(QStringLiteral("Ελληνικά.txt"), "greek");
               image.file(QStringLiteral("DATA.BIN"), "1234");
               // The byte order mark tells this store from one in a code page. Its name is spelled
               // in capitals here, unlike in the other rows, and must be found all the same.
               image.file(QStringLiteral("LABLIX.INI"),
                          utf16Le(QStringLiteral("[Lablix]\r\na:\\ελληνικά.txt=Καλημέρα κόσμε\r\n"
                                                 "a:\\data.bin=Numbers 日本\r\n")));
           })
        << QString()
        << QStringList{QStringLiteral("\\|DATA.BIN|4|Numbers 日本"), QStringLiteral("\\|Ελληνικά.txt|5|Καλημέρα κόσμε")}
        << QStringList{QStringLiteral("0BAD-F00D"), QString(), QString(), QStringLiteral("vfat FAT12")};
    QTest::newRow("short names beyond ASCII")
        << Build([](ImageMaker& image) {
               image.format();
               // The name is plain ASCII at first, so that mcopy stores it as a short name without
               // a long one. It must be the first file on an unlabelled image, because the next
               // step patches the first entry of the root folder.
               image.file(QStringLiteral("CAFX.TXT"), "coffee");
               // The first entry starts at byte 9728 and its name comes first in it, so offset
               // 9731 is the X of CAFX.
               image.poke(rootFolderOffset + 3, "\x90"); // É in code page 850, unmapped in 1252
               // The key holds the same byte 90 as the patched name. Read by code page 1252 it
               // would have no letter, so the description is found only if name and key are
               // understood alike.
               image.file(QStringLiteral("Lablix.INI"), "[Lablix]\r\na:\\caf\x90.txt=Named in the DOS code page\r\n");
           })
        << QString()
        << QStringList{shownFileName(fromNativeName("CAF\x90.TXT"), CodePage(1252)) +
                       QStringLiteral("|6|Named in the DOS code page")}
               .replaceInStrings(QRegularExpression(QStringLiteral("^")), QStringLiteral("\\|"))
        << QStringList{QStringLiteral("1A2B-3C4D"), QString(), QString(), QStringLiteral("vfat FAT12")};
    QTest::newRow("a folder's own store") << Build([](ImageMaker& image) {
        image.format();
        image.folder(QStringLiteral("OLD"));
        image.file(QStringLiteral("OLD/LETTER.DOC"), "dear");
        // This image has no store in its root; the one in OLD is used although its key gives the
        // full path from the root.
        image.file(QStringLiteral("OLD/LABLIX.INI"), "[Lablix]\r\na:\\old\\letter.doc=Kept here by an older one\r\n");
    }) << QString() << QStringList{QStringLiteral("\\OLD|LETTER.DOC|4|Kept here by an older one")}
                                          << QStringList{QStringLiteral("1A2B-3C4D"), QString(), QString(),
                                                         QStringLiteral("vfat FAT12")};
    QTest::newRow("both labels") << Build([](ImageMaker& image) {
        image.format(QStringLiteral("OLDNAME"));
        // Replaces OLDNAME in both places, and the next step then changes the boot sector's copy
        // alone. The record must therefore show two different labels and no trace of the first.
        image.label(QStringLiteral("ROOT LABEL"));
        image.bootLabel("BOOT LABEL");
        image.file(QStringLiteral("ONE.TXT"), "1");
    }) << QString() << QStringList{QStringLiteral("\\|ONE.TXT|1|")}
                                 << QStringList{QStringLiteral("1A2B-3C4D"), QStringLiteral("BOOT LABEL"),
                                                QStringLiteral("ROOT LABEL"), QStringLiteral("vfat FAT12")};
    QTest::newRow("damaged boot sector") << Build([](ImageMaker& image) {
        image.format();
        image.file(QStringLiteral("ONE.TXT"), "1");
        image.poke(11, QByteArray(2, '\0')); // no bytes per sector
    }) << QStringLiteral("damaged: ") << QStringList()
                                         << QStringList();
    QTest::newRow("cut short before its root folder") << Build([](ImageMaker& image) {
        image.format();
        image.file(QStringLiteral("ONE.TXT"), "1");
        // The tables end and the root folder begins at byte 9728, so a file of 9000 bytes has a
        // whole boot sector but no folder to read.
        QVERIFY(QFile::resize(image.image(), 9000));
    }) << QStringLiteral("damaged: ") << QStringList() << QStringList();
    QTest::newRow("cut short in a folder") << Build([](ImageMaker& image) {
        image.format();
        // The order matters: FIRST gets the first cluster and SECOND the next, so that the cut
        // below falls between them.
        image.folder(QStringLiteral("FIRST"));
        image.folder(QStringLiteral("SECOND"));
        image.file(QStringLiteral("SECOND/TWO.TXT"), "2");
        // The root folder's 224 entries of 32 bytes end at 9728 + 7168 = 16896, where the first
        // cluster begins. The second begins at 17408, beyond the cut. One folder that cannot be
        // read fails the whole image; no partial record is made.
        QVERIFY(QFile::resize(image.image(), 17000)); // the first folder's cluster is there, the second's is not
    }) << QStringLiteral("damaged: ") << QStringList()
                                           << QStringList();
    // The size is that of a 1.44 MB diskette, so only the missing boot sector gives it away.
    QTest::newRow("not FAT") << Build([](ImageMaker& image) { image.raw(QByteArray(1474560, '\0')); })
                             << QStringLiteral("not a FAT diskette") << QStringList() << QStringList();
    QTest::newRow("text file") << Build([](ImageMaker& image) { image.raw("just some words\n"); })
                               << QStringLiteral("not a FAT diskette") << QStringList() << QStringList();
    // 2949120 bytes are 2880 blocks of 1024. One sector more is past the limit, and the problem
    // text must name the size as the reason.
    QTest::newRow("larger than a diskette")
        << Build([](ImageMaker& image) { image.raw(QByteArray(2949120 + 512, '\0')); })
        << QStringLiteral("not a FAT diskette (larger than a 2.88 MB diskette)") << QStringList() << QStringList();
    QTest::newRow("empty file") << Build([](ImageMaker& image) { image.raw(QByteArray()); })
                                << QStringLiteral("empty file") << QStringList() << QStringList();
}

void TestImageCataloguing::readsImages()
{
    QFETCH(Build, build);
    QFETCH(QString, problem);
    QFETCH(QStringList, files);
    QFETCH(QStringList, identity);

    const QString path = makeImage(QStringLiteral("disk.img"), build);
    // With a half-made image the comparisons below would only pile further failures on the real
    // one.
    if (QTest::currentTestFailed())
        return;
    // The two numbers are the Windows and the DOS code page, by which stores and short names
    // beyond ASCII are read.
    const ImageReading reading = readDisketteImage(path, 1252, 850, m_scratch);
    if (!problem.isEmpty()) {
        QCOMPARE(reading.outcome, ImageReading::Outcome::Failed);
        QVERIFY2(reading.problem.startsWith(problem), qPrintable(reading.problem));
        // The trailing space marks a text that goes on with a reason. The beginning was checked
        // above; here the reason must not be empty.
        if (!problem.endsWith(u' '))
            QCOMPARE(reading.problem, problem);
        else
            QVERIFY2(reading.problem.size() > problem.size(), qPrintable(reading.problem)); // says why
    } else {
        QVERIFY2(reading.outcome == ImageReading::Outcome::Read, qPrintable(reading.problem));
        // The order counts as well: files of the root first, then folder by folder.
        QCOMPARE(filesOf(reading.record.files), files);
        const DisketteIdentity& found = reading.record.identity;
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // separators of its own arguments.
        QCOMPARE((QStringList{found.serial, found.bootLabel, found.volumeLabel, found.fileSystem}), identity);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Worked out here from the file itself, since the hash is what later tells a known image
        // from a changed one and so must cover every byte.
        const QString sha =
            QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(reading.sha256, sha);
        QCOMPARE(reading.record.imageSha256, sha);
        QCOMPARE(reading.record.imagePath, QFileInfo(path).absoluteFilePath());
        QCOMPARE(reading.record.source, QFileInfo(path).absoluteFilePath());
        QCOMPARE(reading.record.totalBytes, std::optional<qint64>(1474560));
        // Free as mtools counts it: the free clusters' bytes, as a mounted FAT tells them.
        QProcess mdir;
        mdir.start(QStringLiteral("mdir"), {QStringLiteral("-i"), path, QStringLiteral("::")});
        QVERIFY(mdir.waitForFinished(10000));
        // mdir writes the number in groups parted by spaces, so the pattern takes digits and
        // spaces, and the spaces are removed before the number is read.
        const QRegularExpressionMatch free = QRegularExpression(QStringLiteral("([0-9 ]+) bytes free"))
                                                 .match(QString::fromLocal8Bit(mdir.readAllStandardOutput()));
        QVERIFY(free.hasMatch());
        QCOMPARE(reading.record.freeBytes, std::optional<qint64>(free.captured(1).remove(u' ').toLongLong()));
        QVERIFY(reading.record.seen.isValid());
    }
    // Nothing of the image is left in the scratch folder.
    QCOMPARE(QDir(m_scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestImageCataloguing::foldersAreSearchedForImages()
{
    QDir root(m_dir->path());
    // The endings are in mixed case and some files lie two folders deep. notes.txt and
    // image.img.bak must be passed over, and single.bin lies outside the folder that is searched.
    for (const char* name : {"set/a.img", "set/B.IMA", "set/deep/c.Vfd", "set/deep/d.dsk", "set/deep/er/e.FLP",
                             "set/notes.txt", "set/image.img.bak", "single.bin"}) {
        QVERIFY(root.mkpath(QFileInfo(root.filePath(QString::fromLatin1(name))).path()));
        QFile file(root.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList missing;
    // Given are a folder, a file with an ending that a search would pass over, a file the folder
    // already covers, and one that does not exist.
    const QStringList found =
        imageFilesIn({root.filePath(QStringLiteral("set")), root.filePath(QStringLiteral("single.bin")),
                      root.filePath(QStringLiteral("set/a.img")), root.filePath(QStringLiteral("nothing.img"))},
                     missing);
    // Paths relative to the temporary folder, whose name differs from run to run. B.IMA comes
    // before a.img, so the order goes by character codes and not by the alphabet.
    QStringList names;
    for (const QString& path : found)
        names.append(root.relativeFilePath(path));
    // A file named is tried whatever its name; each file once.
    QCOMPARE(names, (QStringList{QStringLiteral("set/B.IMA"), QStringLiteral("set/a.img"),
                                 QStringLiteral("set/deep/c.Vfd"), QStringLiteral("set/deep/d.dsk"),
                                 QStringLiteral("set/deep/er/e.FLP"), QStringLiteral("single.bin")}));
    QCOMPARE(missing, QStringList{root.filePath(QStringLiteral("nothing.img"))});
}

void TestImageCataloguing::secondRunSkipsUnchangedImages()
{
    QStringList images;
    for (int i = 0; i < 6; ++i)
        images.append(makeImage(QStringLiteral("many/disk%1.img").arg(i), [i](ImageMaker& image) {
            // Label, serial and file differ from image to image. Equal images would have the same
            // hash and be taken for one already recorded.
            image.format(QStringLiteral("DISK%1").arg(i), QStringLiteral("0000000%1").arg(i));
            image.file(QStringLiteral("FILE%1.TXT").arg(i), QByteArray(i * 100, 'z'));
        }));
    // Two bytes are no diskette; this one image must fail without holding up the other six.
    images.append(makeImage(QStringLiteral("many/broken.img"), [](ImageMaker& image) { image.raw("no"); }));
    MemoryTarget target;
    CataloguingOptions options;
    // Several workers, so that the check on the recording thread means something.
    options.workers = 3;
    int reported = 0;
    CataloguingReport report;
    report.imageDone = [&reported](const QString&, ImageReading::Outcome, const QString&) { ++reported; };
    CataloguingTally tally = catalogueImages(images, target, options, report);
    QCOMPARE(tally.recorded, 6);
    QCOMPARE(tally.failed, 1);
    // Six recorded and one failed: the report is called once for each image, whatever its outcome.
    QCOMPARE(reported, 7);
    QVERIFY(!target.wrongThread);
    QCOMPARE(target.records.size(), 6);

    // One image changed since: only it is read and recorded again.
    ImageMaker changed(m_dir->path(), images.at(2));
    // The existing image gets one more file, which changes its bytes and so its hash; its path
    // stays the same.
    changed.file(QStringLiteral("NEW.TXT"), "new");
    tally = catalogueImages(images, target, options);
    QCOMPARE(tally.recorded, 1);
    QCOMPARE(tally.unchanged, 5);
    // The broken image is tried again and fails again, as a failure is not recorded. The counts
    // still add up to seven: 1 + 5 + 1.
    QCOMPARE(tally.failed, 1);
    QCOMPARE(target.records.last().imagePath, QFileInfo(images.at(2)).absoluteFilePath());
    // FILE2.TXT and NEW.TXT: the changed image is read anew as a whole, not just for what was
    // added.
    QCOMPARE(target.records.last().files.size(), 2);
}

void TestImageCataloguing::commandSaysEachFailureAndExits()
{
    makeImage(QStringLiteral("run/good.img"), [](ImageMaker& image) {
        image.format();
        image.file(QStringLiteral("A.TXT"), "a");
    });
    makeImage(QStringLiteral("run/disk1.img"), [](ImageMaker& image) { image.raw(QByteArray(1474560, '\0')); });
    makeImage(QStringLiteral("run/empty.img"), [](ImageMaker& image) { image.raw(QByteArray()); });
    const QString folder = m_dir->filePath(QStringLiteral("run"));

    const auto runCommand = [&](const QStringList& arguments, RecordTarget& target, bool terminal, QByteArray& out,
                                QByteArray& err) {
        // The arrays are used again for the next run, and what an earlier run wrote would spoil
        // the comparison.
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const int code = catalogueImagesCommand(arguments, target, 1252, 850, outStream, errStream, terminal);
        // The streams hold text back, so without the flush the arrays could still be incomplete
        // when the caller looks at them.
        outStream.flush();
        errStream.flush();
        return code;
    };
    MemoryTarget target;
    QByteArray out, err;
    // One good image does not outweigh the failed ones: the exit code is 1 as soon as something
    // failed, yet the good image is recorded.
    QCOMPARE(runCommand({folder}, target, false, out, err), 1);
    const QString disk1 = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("run/disk1.img")));
    const QString empty = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("run/empty.img")));
    QStringList lines = QString::fromLocal8Bit(err).split(u'\n', Qt::SkipEmptyParts);
    lines.sort(); // in the order the images were done
    QCOMPARE(lines,
             (QStringList{disk1 + QStringLiteral(": not a FAT diskette"), empty + QStringLiteral(": empty file")}));
    // Off a terminal, the progress line once at the end and nothing else.
    QVERIFY2(QRegularExpression(QStringLiteral("^3 images done, [0-9.]+ per second, 2 failed\n$"))
                 .match(QString::fromLatin1(out))
                 .hasMatch(),
             out.constData());
    QCOMPARE(target.records.size(), 1);

    // On a terminal the line is rewritten in place; --verbose says every image; the good one is unchanged now.
    const QString good = m_dir->filePath(QStringLiteral("run/good.img"));
    // The same target is passed again and already holds good.img, so this run has nothing to
    // record and ends with 0. The number of workers is given here as an argument of its own after
    // -j.
    QCOMPARE(runCommand({QStringLiteral("--verbose"), QStringLiteral("-j"), QStringLiteral("2"), good}, target, true,
                        out, err),
             0);
    QCOMPARE(err, QByteArray());
    QVERIFY2(out.contains(QDir::toNativeSeparators(good).toLocal8Bit() + ": unchanged, not read again\n"),
             out.constData());
    // The carriage return takes the cursor back to the start of the line, so that the next
    // progress text covers the last.
    QVERIFY2(out.contains('\r'), out.constData());
    QVERIFY2(out.endsWith(" 0 failed\n"), out.constData());
    QCOMPARE(target.records.size(), 1);

    // A name that is no file is a failure of its own.
    QCOMPARE(runCommand({good, m_dir->filePath(QStringLiteral("gone.img"))}, target, false, out, err), 1);
    QVERIFY2(err.endsWith("gone.img: no such file or folder\n"), err.constData());
}

void TestImageCataloguing::commandLineItCannotUse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no files") << QStringList();
    QTest::newRow("only options") << QStringList{QStringLiteral("--verbose")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast"), QStringLiteral("x.img")};
    QTest::newRow("workers not a number")
        << QStringList{QStringLiteral("-j"), QStringLiteral("many"), QStringLiteral("x.img")};
    // The number may also be joined to -j; zero workers could never finish and is refused.
    QTest::newRow("no workers") << QStringList{QStringLiteral("-j0"), QStringLiteral("x.img")};
    QTest::newRow("-j at the end") << QStringList{QStringLiteral("x.img"), QStringLiteral("-j")};
}

void TestImageCataloguing::commandLineItCannotUse()
{
    QFETCH(QStringList, arguments);
    MemoryTarget target;
    QByteArray out, err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // 2 tells a command line that cannot be used from a run in which images failed, which ends
    // with 1.
    QCOMPARE(catalogueImagesCommand(arguments, target, 1252, 850, outStream, errStream, false), 2);
    outStream.flush();
    errStream.flush();
    QVERIFY(err.startsWith("lablix: ") || err.startsWith("Usage: "));
    QCOMPARE(out, QByteArray());
    // The arguments are judged before any work starts: although some rows name a file, the target
    // was not asked about any image.
    QCOMPARE(target.asked, 0);
}

void TestImageCataloguing::recordsIntoTheCatalogue()
{
    const QString path = makeImage(QStringLiteral("disk.img"), [](ImageMaker& image) {
        image.format(QStringLiteral("CATALOGUED"));
        image.file(QStringLiteral("Report for the catalogue.txt"), "report");
        image.file(QStringLiteral("Lablix.INI"), "[Lablix]\r\na:\\report for the catalogue.txt=Quarterly figures\r\n");
    });
    Catalogue catalogue(m_dir->filePath(QStringLiteral("catalogue.sqlite")));
    QVERIFY(catalogue.isOpen());
    // Passes what the cataloguing records on to the catalogue, in the place of the MemoryTarget
    // used above.
    CatalogueTarget target(catalogue);
    QString problem;
    CataloguingReport report;
    // Keeps the text of the one image, so that a failed run can say why.
    report.imageDone = [&problem](const QString&, ImageReading::Outcome, const QString& text) { problem = text; };
    QVERIFY2(catalogueImages({path}, target, {}, report).recorded == 1, qPrintable(problem));
    const QList<DisketteSummary> diskettes = catalogue.diskettes();
    QCOMPARE(diskettes.size(), 1);
    QCOMPARE(diskettes.first().imagePath, QFileInfo(path).absoluteFilePath());
    QVERIFY(catalogue.findImage(diskettes.first().imageSha256));
    // "quarterly" stands in lower case in the search and with a capital in the store, and only in
    // the description. So descriptions are searched, whatever the case.
    const SearchResult found = catalogue.search(QStringLiteral("quarterly"));
    QCOMPARE(found.rows.size(), 1);
    QCOMPARE(found.rows.first().file.name, QStringLiteral("Report for the catalogue.txt"));
    // Again: the catalogue knows the image, nothing is written.
    const CataloguingTally again = catalogueImages({path}, target, {});
    QCOMPARE(again.unchanged, 1);
    QCOMPARE(catalogue.diskettes().size(), 1);
}

void TestImageCataloguing::killedRunIsTakenUpAgain()
{
    // Many small images, each another diskette (its own serial) with the same files.
    const QString first = makeImage(QStringLiteral("model.img"), [](ImageMaker& image) {
        // 360 KB keeps two hundred copies small and quick to write.
        image.format(QStringLiteral("MANY"), QStringLiteral("1A2B3C4D"), 360);
        image.folder(QStringLiteral("/DOCS"));
        for (int i = 0; i < 12; ++i)
            image.file(QStringLiteral("/DOCS/NOTE%1.TXT").arg(i), QByteArray(100 + i, 'n'));
        image.file(QStringLiteral("README.TXT"), "read me");
        image.file(QStringLiteral("Lablix.INI"), "[Lablix]\r\na:\\readme.txt=Collected notes\r\n");
    });
    // Read once directly, as the measure for each record that the killed run left behind.
    const ImageReading model = readDisketteImage(first, 1252, 850, m_scratch);
    QCOMPARE(model.outcome, ImageReading::Outcome::Read);
    QFile modelFile(first);
    QVERIFY(modelFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = modelFile.readAll();
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("many"))));
    constexpr int count = 200;
    for (int n = 0; n < count; ++n) {
        QByteArray copy = bytes;
        const quint32 serial = 0x10000000u + quint32(n);
        // The serial takes four bytes from offset 39 of the boot sector, just before the label at
        // 43, lowest byte first. For n = 5 it is 10000005 and is written as 05 00 00 10. Running
        // mkfs.fat two hundred times is avoided this way.
        for (int k = 0; k < 4; ++k)
            copy[39 + k] = char((serial >> (8 * k)) & 0xFF);
        QFile file(m_dir->filePath(QStringLiteral("many/disk%1.img").arg(n, 3, 10, QLatin1Char('0'))));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(copy) == copy.size());
    }
    const QString dataHome = m_dir->filePath(QStringLiteral("data"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child process must find its home, data and configuration in the temporary folder;
    // otherwise it would write into the tester's own catalogue.
    environment.insert(QStringLiteral("HOME"), m_dir->path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    const QStringList arguments{QStringLiteral("--catalogue-image"), QStringLiteral("--verbose"), QStringLiteral("-j"),
                                QStringLiteral("2"), m_dir->filePath(QStringLiteral("many"))};
    // Put together with the program's own function and file name, so the test opens the very file
    // that the child writes.
    const QString cataloguePath = QDir(userDataFolder(dataHome)).filePath(QLatin1String(catalogueFileName));

    // Killed once some images are said to be recorded: those are all in the catalogue, each whole.
    int saidRecorded = 0;
    {
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral(LABLIX_PROGRAM), arguments);
        QVERIFY(run.waitForStarted());
        QByteArray said;
        // Also ends when the program stops by itself, so a run that fails early or is very quick
        // does not hang the test.
        while (saidRecorded < 40 && run.state() == QProcess::Running) {
            run.waitForReadyRead(1000);
            said += run.readAllStandardOutput();
            // Counted over the whole output so far, because one read may end in the middle of a
            // line.
            saidRecorded = int(said.count(": recorded\n"));
        }
        // The program gets no chance to finish or tidy up, so whatever is in the catalogue was
        // written before.
        run.kill();
        QVERIFY(run.waitForFinished());
        // Lines written just before the end may still wait in the pipe. They are promises too and
        // have to be counted.
        said += run.readAllStandardOutput();
        saidRecorded = int(said.count(": recorded\n"));
    }
    QVERIFY(saidRecorded > 0);
    {
        Catalogue catalogue(cataloguePath);
        // The catalogue must open as it stands after the kill, not end up in some other state.
        QCOMPARE(catalogue.opening().state, CatalogueOpening::State::Opened);
        const QList<DisketteSummary> diskettes = catalogue.diskettes();
        // More may be stored than was said, since an image is recorded before its line is written.
        // Fewer would mean that an image was reported too early.
        QVERIFY2(diskettes.size() >= saidRecorded, qPrintable(QString::number(diskettes.size())));
        for (const DisketteSummary& summary : diskettes) {
            const std::optional<DisketteRecord> record = catalogue.diskette(summary.id);
            QVERIFY(record);
            // The images differ in their serials alone, so a diskette stored in part would show as
            // a shorter or different list.
            QCOMPARE(record->files, model.record.files);
        }
        // Each image has one file with this description, so the search must find as many files as
        // there are diskettes; it would fall behind if records and search data were not stored
        // together.
        QCOMPARE(catalogue.search(QStringLiteral("collected notes")).fileCount, diskettes.size());
    }

    // Run again: what was recorded is known by its bytes, the rest is recorded now.
    QProcess again;
    again.setProcessEnvironment(environment);
    again.start(QStringLiteral(LABLIX_PROGRAM), arguments);
    QVERIFY(again.waitForFinished(60000));
    const QByteArray said = again.readAllStandardOutput();
    QVERIFY2(again.exitCode() == 0, again.readAllStandardError().constData());
    QVERIFY2(said.contains(QByteArray::number(count) + " images done") && said.contains(" 0 failed"), said.right(200));
    // What was reported before the kill must not be read again; images recorded without a report
    // may add to the number.
    QVERIFY(int(said.count(": unchanged, not read again\n")) >= saidRecorded);
    Catalogue catalogue(cataloguePath);
    // Exactly two hundred: none lost by the kill and none recorded twice by the second run.
    QCOMPARE(catalogue.diskettes().size(), count);
    const SearchResult found = catalogue.search(QStringLiteral("collected notes"));
    QCOMPARE(found.disketteCount, count);
    QCOMPARE(found.fileCount, count);
}

void TestImageCataloguing::sameRecordAsTheMountedDiskette()
{
    if (!QFile::exists(QStringLiteral("/dev/fuse")) || !commandThere("fusefat"))
        QSKIP("needs /dev/fuse and fusefat");
    // Files with long names (fusefat shows no lower-case short names as such and cannot open short names beyond
    // ASCII), a folder tree, a store with descriptions beyond ASCII, both labels.
    const QString path = makeImage(QStringLiteral("mounted.img"), [](ImageMaker& image) {
        image.format(QStringLiteral("OLDNAME"), QStringLiteral("C0FFEE11"));
        image.label(QStringLiteral("ROOT LABEL"));
        image.bootLabel("BOOT LABEL");
        image.folder(QStringLiteral("Letters"));
        image.folder(QStringLiteral("Letters/To the bank"));
        image.folder(QStringLiteral("PROGRAMS"));
        // The seconds of the times given here are even, so FAT keeps them exactly and they can be
        // compared without rounding.
        image.file(QStringLiteral("README.TXT"), "hello", local(1995, 8, 24, 9, 30, 0));
        image.file(QStringLiteral("Letters/Mortgage offer.doc"), QByteArray(12345, 'm'),
                   local(1998, 2, 14, 23, 59, 58));
        image.file(QStringLiteral("Letters/To the bank/Überweisung März.txt"), "geld", local(2001, 10, 27, 14, 30, 0));
        image.file(QStringLiteral("PROGRAMS/EDIT.COM"), QByteArray(70000, 'e'), local(1991, 6, 1, 12, 0, 0));
        image.file(QStringLiteral("PROGRAMS/Notes for later.txt"), "notes", local(1992, 3, 4, 5, 6, 8));
        // Another tool's description file, read where Lablix.INI has no description, in the DOS code page.
        image.file(QStringLiteral("PROGRAMS/DESCRIPT.ION"), "\"Notes for later.txt\" Written in the editor \x84\r\n");
        image.file(QStringLiteral("Lablix.INI"),
                   cp1252(QStringLiteral("[Lablix]\r\na:\\readme.txt=Read this first\r\n"
                                         "a:\\letters\\mortgage offer.doc=Offer from the bank, 6.5 %\r\n"
                                         "a:\\letters\\to the bank\\überweisung märz.txt=Überweisung für März~x\r\n")));
    });
    if (QTest::currentTestFailed())
        return;
    const ImageReading reading = readDisketteImage(path, 1252, 850, m_scratch);
    QVERIFY2(reading.outcome == ImageReading::Outcome::Read, qPrintable(reading.problem));

    // The mounted diskette, walked by the program's own walk as the drive's worker walks it.
    const QString mountPoint = m_dir->filePath(QStringLiteral("floppy"));
    QVERIFY(QDir().mkpath(mountPoint));
    QProcess fusefat;
    // Mounted read-only, so that the walk cannot change the image. fusefat goes on serving the
    // mount in the background after the started process has ended.
    fusefat.start(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("ro"), path, mountPoint});
    QVERIFY(fusefat.waitForFinished(10000));
    QCOMPARE(fusefat.exitCode(), 0);
    // Set up before the first check that could leave the function, so the diskette is unmounted on
    // failure as well and the temporary folder can be removed. The tools are tried in turn until
    // one succeeds.
    const auto unmount = qScopeGuard([&mountPoint] {
        for (const char* tool : {"fusermount3", "fusermount"})
            if (commandThere(tool) &&
                QProcess::execute(QString::fromLatin1(tool), {QStringLiteral("-u"), mountPoint}) == 0)
                return;
    });
    // The process may have ended before the mount is in place; walking too early would find the
    // empty folder beneath.
    QTRY_VERIFY_WITH_TIMEOUT(isMountPoint(mountPoint), 5000);
    Drive drive;
    drive.letter = u'a';
    drive.diskette = true;
    drive.root = mountPoint;
    drive.currentFolder = mountPoint;
    drive.device = path; // as a loop device's backing file: the medium to probe
    LocalFileSystem files;
    // Same code pages as for the image, as otherwise the descriptions could differ for that reason
    // alone.
    DescriptionStore store(m_dir->filePath(QStringLiteral("data")), 1252, 850);
    DisketteWalk walk(drive, 0);
    DisketteWalk::Step step;
    // The walk does its work in steps, and the loop body is empty because step itself moves it on
    // until it is done or has failed.
    while ((step = walk.step(files, store, true)) == DisketteWalk::Step::More) {
    }
    QVERIFY2(step == DisketteWalk::Step::Done, qPrintable(walk.failure()));
    QList<CataloguedFile> mounted = walk.files();
    // fusefat lists the volume label entry as an empty file of the root; a mounted vfat does not.
    QCOMPARE(mounted.removeIf([](const CataloguedFile& file) {
        // The label "ROOT LABEL" fills the eight and three characters of a short name as "ROOT
        // LAB" and "EL"; without the space that reads ROOTLAB.EL.
        return file.folder == u"\\" && file.name == u"ROOTLAB.EL" && file.size == 0;
    }),
             1);
    // fusefat reads FAT dates a month late; the image is read as the FAT holds them, as vfat reads them.
    for (CataloguedFile& file : mounted)
        file.modified = file.modified.addMonths(-1);
    // The readable lines are compared first, since a difference shows better there; the full
    // records after them also cover the times.
    QCOMPARE(filesOf(reading.record.files), filesOf(mounted));
    QCOMPARE(reading.record.files, mounted);
    // Fixed values besides the comparison, which would not notice a mistake that both readings
    // share. The first file is README.TXT.
    QCOMPARE(reading.record.files.first().modified, local(1995, 8, 24, 9, 30, 0));
    QCOMPARE(reading.record.files.last().description, QStringLiteral("Written in the editor ä"));

    const std::optional<VolumeFacts> facts = probeDriveVolume(drive);
    QVERIFY(facts);
    const DisketteIdentity& identity = reading.record.identity;
    QCOMPARE(identity.serial, facts->serial);
    // Formatted as C0FFEE11 and shown in two groups of four digits; the line above only says that
    // both ways agree.
    QCOMPARE(identity.serial, QStringLiteral("C0FF-EE11"));
    QCOMPARE(identity.bootLabel, facts->bootLabel);
    QCOMPARE(identity.volumeLabel, facts->volumeLabel);
    QCOMPARE(identity.bootLabel, QStringLiteral("BOOT LABEL"));
    QCOMPARE(identity.volumeLabel, QStringLiteral("ROOT LABEL"));
    // The probe gives type and version apart, the record holds them as one text; trimming drops
    // the space left over if one of them is empty.
    QCOMPARE(identity.fileSystem, (facts->type + u' ' + facts->version).trimmed());
    QCOMPARE(reading.record.totalBytes, facts->size);
}

QTEST_MAIN(TestImageCataloguing)
#include "TestImageCataloguing.moc"
