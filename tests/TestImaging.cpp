/*
 * Checks the diskette imager, its sector map, its geometry rules and its side files against input
 * whose right answer is known. The helpers build a boot sector, extend it with random data to a
 * whole medium and serve it from memory through a source that fails on request and logs its reads.
 * The imaging tests run the imager over such a source, then hold the image file, the result or map
 * and the read log against each other. Fail counts and log live in the source, so one source used
 * for two runs carries both across a resume. The other tests call the functions directly or
 * compare with mkfs.fat and ddrescuelog.
 */
#include "imaging/DisketteGeometry.h"
#include "imaging/DisketteImager.h"
#include "imaging/ImageReport.h"
#include "imaging/ImageSaving.h"
#include "imaging/SectorMap.h"
#include "platform/SectorSource.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Stores the low 16 bits of value with the low byte first, as FAT fields are laid out: 2880 is
// 0x0B40, so 0x40 goes to at and 0x0B to at + 1. Both positions must already exist in bytes.
void putWord(QByteArray& bytes, int at, int value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

// A FAT boot sector with the BIOS parameter block of a diskette format.
QByteArray bootSector(int bytesPerSector, int perCluster, int rootEntries, int total, int media, int perFat,
                      int perTrack, int heads)
{
    // Starts as zeros, so the fields not set below read as 0, among them the 32-bit sector count
    // that FAT uses when the 16-bit one at offset 19 is 0.
    QByteArray sector(512, '\0');
    sector[0] = char(0xEB);
    sector[1] = 0x3C;
    sector[2] = char(0x90);
    std::memcpy(sector.data() + 3, "MSDOS5.0", 8);
    putWord(sector, 11, bytesPerSector);
    sector[13] = char(perCluster);
    // One reserved sector, the boot sector itself, and two FAT copies below. With perFat they fix
    // where the root folder starts, which reportAndChecksum relies on when it writes entries
    // there.
    putWord(sector, 14, 1);
    sector[16] = 2;
    putWord(sector, 17, rootEntries);
    putWord(sector, 19, total);
    sector[21] = char(media);
    putWord(sector, 22, perFat);
    putWord(sector, 24, perTrack);
    putWord(sector, 26, heads);
    // The extended boot signature: it says that the serial number, label and file system type that
    // follow are present.
    sector[38] = 0x29;
    // The serial number is stored low byte first, so 78 56 34 12 is 0x12345678, which the report
    // test expects as "1234-5678".
    sector[39] = 0x78;
    sector[40] = 0x56;
    sector[41] = 0x34;
    sector[42] = 0x12;
    // Two fields in one copy: 11 bytes of volume label padded with spaces, then 8 bytes of file
    // system type, 19 in all. The padding has to stay exact or the type would land at the wrong
    // offset.
    std::memcpy(sector.data() + 43, "ARCHIVE    FAT12   ", 19);
    sector[510] = 0x55;
    sector[511] = char(0xAA);
    return sector;
}

// The 1.44 MB format: 18 sectors a track on 2 heads, so 2880 / 36 = 80 cylinders. The imaging
// tests put this sector at the start of their media.
QByteArray floppy144()
{
    return bootSector(512, 1, 224, 2880, 0xF0, 9, 18, 2);
}

// A diskette in memory whose chosen sectors fail: always, or only the first tries of any read that holds them.
// Every read is logged.
class ScriptedSource : public SectorSource {
public:
    struct Read {
        qint64 first;
        qint64 count;
        bool ok;
    };
    // Takes the medium by value and keeps its own copy, so a test can build several sources from
    // the same bytes and script each one differently.
    explicit ScriptedSource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    /// The sector fails reads that hold it: for ever (times -1) or that many times.
    void fail(qint64 sector, int times = -1) { m_fails.insert(sector, times); }
    /// From the read numbered n (from 1) on, reads fail with this error: the drive is gone.
    void goneAfter(int n, int error)
    {
        m_goneAfter = n;
        m_goneError = error;
    }
    // Works in whole 512-byte sectors: offset and len are divided by 512 and a remainder would be
    // dropped from the log. A failing read returns -1 with error set and leaves the buffer
    // untouched.
    qint64 read(qint64 offset, char* buffer, qint64 len, int& error) override
    {
        const qint64 first = offset / 512;
        const qint64 count = len / 512;
        // The read about to happen has number size + 1, so goneAfter(40, ...) lets 39 reads
        // through and fails the 40th and later ones. This comes before the sector script, so a
        // read on a lost drive uses up none of the scripted failures.
        if (m_goneAfter > 0 && qsizetype(m_reads.size()) + 1 >= m_goneAfter) {
            m_reads.append({first, count, false});
            error = m_goneError;
            return -1;
        }
        bool failed = false;
        // Goes on after the first failing sector, because one failed read counts against every
        // scripted sector it holds. A sector set to fail 3 times uses up one failure with its
        // track's read and has two left for reads of its own.
        for (qint64 s = first; s < first + count; ++s) {
            auto it = m_fails.find(s);
            if (it == m_fails.end())
                continue;
            // -1 stays -1 and fails for ever; a positive count goes down to 0, after which the
            // entry remains but no longer fails a read.
            if (*it != 0) {
                failed = true;
                if (*it > 0)
                    --*it;
            }
        }
        m_reads.append({first, count, !failed});
        if (failed) {
            // EIO stands for a fault of the medium at this place, as opposed to the error given to
            // goneAfter, after which the imager is expected to stop.
            error = EIO;
            return -1;
        }
        // A read that crosses the end of the medium comes back short, and one that starts beyond
        // it returns 0.
        const qint64 n = std::max<qint64>(0, std::min<qint64>(len, m_bytes.size() - offset));
        std::memcpy(buffer, m_bytes.constData() + offset, size_t(n));
        return n;
    }
    qint64 size() override { return m_bytes.size(); }
    QString name() const override { return QStringLiteral("scripted"); }
    const QList<Read>& reads() const { return m_reads; }
    /// How often the sector was read successfully, and how often it was in a read of its own.
    int goodReads(qint64 sector) const
    {
        // Adds a bool for each logged read: 1 if it succeeded and its range, first up to but not
        // including first + count, holds the sector.
        int n = 0;
        for (const Read& r : m_reads)
            n += r.ok && r.first <= sector && sector < r.first + r.count;
        return n;
    }
    // Counts failed reads as well as good ones, so for a sector that never reads it gives the
    // number of attempts made on it alone. The read of its whole track is not among them.
    int aloneReads(qint64 sector) const
    {
        int n = 0;
        for (const Read& r : m_reads)
            n += r.first == sector && r.count == 1;
        return n;
    }
    const QByteArray& bytes() const { return m_bytes; }

private:
    // What the drive would deliver if nothing failed; tests compare the image with it.
    QByteArray m_bytes;
    // Failures still to come by sector number: -1 for ever, 0 used up. Calling fail again for a
    // sector replaces its count.
    QMap<qint64, int> m_fails;
    QList<Read> m_reads;
    // 0 means that the drive never goes away.
    int m_goneAfter = 0;
    int m_goneError = 0;
};

// Builds a medium of the given number of sectors with boot at its start. The content differs with
// each call, so tests that compare two runs must share one result instead of calling this twice.
QByteArray diskette(const QByteArray& boot, qint64 sectors)
{
    QByteArray bytes(sectors * 512, '\0');
    auto* random = QRandomGenerator::global();
    // The OR sets the lowest bit of every byte, so no byte after the boot sector is 0. The tests
    // expect zeros in the image where a sector was not read, and this keeps real data from ever
    // looking like such a gap.
    for (qint64 i = 512; i < bytes.size(); i += 4)
        *reinterpret_cast<quint32*>(bytes.data() + i) = random->generate() | 0x01010101;
    bytes.replace(0, boot.size(), boot);
    return bytes;
}

// A file that can't be opened gives an empty array, so a missing file shows up as a failed
// comparison in the caller.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The drive, title and program name given to each run. reportAndChecksum expects these exact
// strings in the report, so a change here has to be made there too.
ImagingFacts facts()
{
    return {QStringLiteral("a:"), QStringLiteral("Letters 1994"), QStringLiteral("KVT Lablix 3.0")};
}

// Runs the imager once, start to end. With cancelAfter at 0 or more, the progress callback sets
// the cancel flag on that call and it stays set; the default -1 never cancels. A fresh imager is
// made each time, so a resumed run knows of the earlier one only through the files at path.
ImagingResult image(ScriptedSource& source, const QString& path, bool resume, int retries, int cancelAfter = -1)
{
    std::atomic<bool> cancel = false;
    int calls = 0;
    DisketteImager imager(source, path, resume, retries, facts());
    return imager.run(cancel, [&](const ImagingProgress&) {
        if (cancelAfter >= 0 && ++calls >= cancelAfter)
            cancel = true;
    });
}

} // namespace

// Diskette imaging: the geometry a boot sector gives, the read plan with its passes and retries over a
// scripted diskette, the map file as GNU ddrescue writes and reads it, and the files beside the image.
class TestImaging : public QObject {
    Q_OBJECT
private slots:
    void geometryFromBoot_data();
    void geometryFromBoot();
    void geometryOfMkfsFat_data();
    void geometryOfMkfsFat();
    void geometryFromSize_data();
    void geometryFromSize();

    void cleanDiskette();
    void badSectorsAndRetries();
    void unreadableBootSector();
    void cancelThenResume();
    void resumeInAnotherDrive();
    void driveGoneStops();

    void mapRoundTrip();
    void mapFromOtherTools_data();
    void mapFromOtherTools();
    void mapCheckedByDdrescuelog();
    void reportAndChecksum();
    void checksumLineEscapesNames();
    void destinationFound_data();
    void destinationFound();

private:
    // Shared by the tests and removed with the object. Each imaging run that starts anew uses a
    // file name of its own, so that no test meets an image or map left by another.
    QTemporaryDir m_dir;
};

// The valid rows give cylinders as total / (perTrack * heads), for example 320 / (8 * 1) = 40. The
// invalid rows from the sector size on spoil one field of the 1.44 MB sector each, so a failing
// row points to the check that let it through.
void TestImaging::geometryFromBoot_data()
{
    QTest::addColumn<QByteArray>("sector");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("perTrack");
    QTest::addColumn<int>("heads");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("cylinders");
    QTest::newRow("720 KB") << bootSector(512, 2, 112, 1440, 0xF9, 3, 9, 2) << true << 9 << 2 << 1440 << 80;
    QTest::newRow("1.2 MB") << bootSector(512, 1, 224, 2400, 0xF9, 7, 15, 2) << true << 15 << 2 << 2400 << 80;
    QTest::newRow("1.44 MB") << floppy144() << true << 18 << 2 << 2880 << 80;
    QTest::newRow("2.88 MB") << bootSector(512, 2, 240, 5760, 0xF0, 9, 36, 2) << true << 36 << 2 << 5760 << 80;
    QTest::newRow("160 KB one side") << bootSector(512, 1, 64, 320, 0xFE, 1, 8, 1) << true << 8 << 1 << 320 << 40;
    QTest::newRow("all zeros") << QByteArray(512, '\0') << false << 0 << 0 << 0 << 0;
    QTest::newRow("too short") << floppy144().left(100) << false << 0 << 0 << 0 << 0;
    QTest::newRow("sector size 3") << bootSector(3, 1, 224, 2880, 0xF0, 9, 18, 2) << false << 0 << 0 << 0 << 0;
    QTest::newRow("no sectors a track") << bootSector(512, 1, 224, 2880, 0xF0, 9, 0, 2) << false << 0 << 0 << 0 << 0;
    QTest::newRow("99 sectors a track") << bootSector(512, 1, 224, 2880, 0xF0, 9, 99, 2) << false << 0 << 0 << 0 << 0;
    QTest::newRow("16 heads") << bootSector(512, 1, 224, 2880, 0xF0, 9, 18, 16) << false << 0 << 0 << 0 << 0;
    // A cylinder here has 18 * 2 = 36 sectors, so 20 don't fill even one.
    QTest::newRow("less than a cylinder") << bootSector(512, 1, 224, 20, 0xF0, 9, 18, 2) << false << 0 << 0 << 0 << 0;
    // 7200 / 36 comes out even, so it is the number of cylinders alone that must rule this out.
    QTest::newRow("200 cylinders") << bootSector(512, 1, 224, 7200, 0xF0, 9, 18, 2) << false << 0 << 0 << 0 << 0;
    // FAT allows only powers of two for the sectors in a cluster.
    QTest::newRow("3 sectors a cluster") << bootSector(512, 3, 224, 2880, 0xF0, 9, 18, 2) << false << 0 << 0 << 0 << 0;
}

void TestImaging::geometryFromBoot()
{
    QFETCH(QByteArray, sector);
    QFETCH(bool, valid);
    const std::optional<DisketteGeometry> g = geometryFromBootSector(sector);
    QCOMPARE(g.has_value(), valid);
    // A rejected sector has no geometry to look into, and reading g-> on an empty optional would
    // be undefined.
    if (!valid)
        return;
    QFETCH(int, perTrack);
    QFETCH(int, heads);
    QFETCH(int, total);
    QFETCH(int, cylinders);
    QCOMPARE(g->sectorsPerTrack, perTrack);
    QCOMPARE(g->heads, heads);
    QCOMPARE(g->totalSectors, qint64(total));
    QCOMPARE(g->cylinders(), cylinders);
    QCOMPARE(g->bytesPerSector, 512);
    // The source tells a geometry read from the boot sector from one derived from the size, which
    // unreadableBootSector expects to be MediumSize.
    QCOMPARE(g->source, DisketteGeometry::Source::BootSector);
}

void TestImaging::geometryOfMkfsFat_data()
{
    QTest::addColumn<int>("kilobytes");
    QTest::addColumn<QString>("geometry"); // mkfs.fat -g HEADS/SECTORS
    QTest::addColumn<int>("perTrack");
    QTest::newRow("720 KB") << 720 << "2/9" << 9;
    QTest::newRow("1.2 MB") << 1200 << "2/15" << 15;
    QTest::newRow("1.44 MB") << 1440 << "2/18" << 18;
    QTest::newRow("2.88 MB") << 2880 << "2/36" << 36;
}

// Holds the parser against boot sectors that another program wrote, so a mistake shared by
// bootSector and the parser would still show.
void TestImaging::geometryOfMkfsFat()
{
    QFETCH(int, kilobytes);
    QFETCH(QString, geometry);
    QFETCH(int, perTrack);
    // With a list of folders given, findExecutable looks only there and not in PATH, which often
    // lacks the sbin folders for ordinary users.
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"), {"/usr/sbin", "/sbin", "/usr/bin"});
    if (mkfs.isEmpty())
        QSKIP("mkfs.fat is not installed");
    const QString path = m_dir.filePath(QStringLiteral("mkfs-%1.img").arg(kilobytes));
    // -C has mkfs.fat create the image file itself, so none may be left at that path.
    QFile::remove(path);
    QCOMPARE(QProcess::execute(mkfs, {"-C", "-F", "12", "-g", geometry, path, QString::number(kilobytes)}), 0);
    const std::optional<DisketteGeometry> g = geometryFromBootSector(fileBytes(path).left(512));
    QVERIFY(g);
    QCOMPARE(g->sectorsPerTrack, perTrack);
    QCOMPARE(g->heads, 2);
    // A kilobyte is two sectors of 512 bytes: 1440 KB gives 2880.
    QCOMPARE(g->totalSectors, qint64(kilobytes) * 2);
}

// The first three rows are exact diskette sizes, such as 737280 / 512 = 1440 sectors. The last
// three match no diskette, and for them the 1.44 MB format is the expected fallback.
void TestImaging::geometryFromSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("perTrack");
    QTest::addColumn<int>("heads");
    QTest::addColumn<qint64>("total");
    QTest::newRow("720 KB") << qint64(737280) << 9 << 2 << qint64(1440);
    QTest::newRow("1.44 MB") << qint64(1474560) << 18 << 2 << qint64(2880);
    QTest::newRow("2.88 MB") << qint64(2949120) << 36 << 2 << qint64(5760);
    QTest::newRow("size not known") << qint64(-1) << 18 << 2 << qint64(2880);
    QTest::newRow("not whole sectors") << qint64(1000) << 18 << 2 << qint64(2880);
    // The first factor is a qint64 because 8 GiB doesn't fit in an int.
    QTest::newRow("a hard disk") << qint64(8) * 1024 * 1024 * 1024 << 18 << 2 << qint64(2880);
}

void TestImaging::geometryFromSize()
{
    QFETCH(qint64, bytes);
    QFETCH(int, perTrack);
    QFETCH(int, heads);
    QFETCH(qint64, total);
    // The :: is needed: inside the class the plain name finds the test slot, which hides the free
    // function.
    const DisketteGeometry g = ::geometryFromSize(bytes);
    QCOMPARE(g.sectorsPerTrack, perTrack);
    QCOMPARE(g.heads, heads);
    QCOMPARE(g.totalSectors, total);
    QCOMPARE(g.bytesPerSector, 512);
}

void TestImaging::cleanDiskette()
{
    ScriptedSource source(diskette(floppy144(), 2880));
    const QString path = m_dir.filePath(QStringLiteral("clean.img"));
    const ImagingResult result = image(source, path, false, 3);
    QCOMPARE(result.end, ImagingResult::End::Finished);
    QCOMPARE(fileBytes(path), source.bytes());
    // The boot sector alone, then track 0 without it, then one read a track.
    QCOMPARE(source.reads().size(), 1 + 160);
    QCOMPARE(source.reads().at(0).count, 1);
    QCOMPARE(source.reads().at(1).first, 1);
    QCOMPARE(source.reads().at(1).count, 17);
    for (qsizetype i = 2; i < source.reads().size(); ++i)
        QCOMPARE(source.reads().at(i).count, 18);
    QCOMPARE(result.badSectors.size(), 0);
    const std::optional<SectorMap> map = SectorMap::fromMapText(fileBytes(DisketteImager::mapPath(path)), 2880, 512);
    QVERIFY(map);
    QCOMPARE(map->count(SectorMap::finished), 2880);
}

void TestImaging::badSectorsAndRetries()
{
    // With 18 sectors a track, 100, 103 and 107 share the track 90 to 107, 1500 lies in 1494 to
    // 1511 and 2000 in 1998 to 2015. Sector 200 is on a track without faults and serves as the
    // control.
    ScriptedSource source(diskette(floppy144(), 2880));
    // Two sectors of one track that never read, one that reads on its second retry (its track's read, its read
    // alone and the first retry fail), one that reads alone at once, one bad sector alone on its track.
    const QList<qint64> bad = {100, 107, 2000};
    for (qint64 s : bad)
        source.fail(s);
    source.fail(103, 3);
    source.fail(1500, 1);
    const QString path = m_dir.filePath(QStringLiteral("bad.img"));
    const ImagingResult result = image(source, path, false, 3);
    QCOMPARE(result.end, ImagingResult::End::Finished);
    QList<qint64> found;
    for (const BadSector& s : result.badSectors) {
        found.append(s.sector);
        QCOMPARE(s.tries, 4); // alone once, then three retries
    }
    // Compares the order too: bad sectors are expected by rising number.
    QCOMPARE(found, bad);
    const QByteArray imageBytes = fileBytes(path);
    // The image keeps its full size, with zeros in place of the lost sectors, so every sector
    // stays at its own offset.
    QCOMPARE(imageBytes.size(), source.bytes().size());
    for (qint64 s = 0; s < 2880; ++s) {
        const QByteArray got = imageBytes.mid(s * 512, 512);
        if (bad.contains(s)) {
            QCOMPARE(got, QByteArray(512, '\0'));
            QCOMPARE(source.aloneReads(s), 4);
            QCOMPARE(source.goodReads(s), 0);
        } else {
            QCOMPARE(got, source.bytes().mid(s * 512, 512));
            QCOMPARE(source.goodReads(s), 1); // a sector read once is never read again
        }
    }
    // Its track's read uses up the first of three failures, its read alone the second and the
    // first retry the third; the second retry succeeds. That makes three reads alone.
    QCOMPARE(source.aloneReads(103), 3);
    QCOMPARE(source.aloneReads(1500), 1);
    // The good sectors of a failed track are read alone once each, never with their track again.
    QCOMPARE(source.aloneReads(101), 1);
    QCOMPARE(source.aloneReads(200), 0);
}

void TestImaging::unreadableBootSector()
{
    // The boot sector describes 2880 sectors but the medium has 1440, so the result shows which of
    // the two the geometry came from.
    ScriptedSource source(diskette(floppy144(), 1440));
    source.fail(0);
    const QString path = m_dir.filePath(QStringLiteral("noboot.img"));
    const ImagingResult result = image(source, path, false, 2);
    QCOMPARE(result.end, ImagingResult::End::Finished);
    // The medium's size tells a 720 KB diskette, whatever its lost boot sector said.
    QCOMPARE(result.geometry.totalSectors, qint64(1440));
    QCOMPARE(result.geometry.sectorsPerTrack, 9);
    QCOMPARE(result.geometry.source, DisketteGeometry::Source::MediumSize);
    QCOMPARE(result.badSectors.size(), 1);
    QCOMPARE(result.badSectors.at(0).sector, qint64(0));
    // The opening read of sector 0 counts as its one read alone, and the two retries follow: 1 + 2
    // = 3.
    QCOMPARE(result.badSectors.at(0).tries, 3);
    QCOMPARE(source.aloneReads(0), 3);
    // Losing sector 0 must not cost the rest of its track.
    QCOMPARE(source.goodReads(1), 1);
}

void TestImaging::cancelThenResume()
{
    // Both sources get the same bytes, since two calls of diskette would differ and the images
    // couldn't be compared.
    const QByteArray bytes = diskette(floppy144(), 2880);
    ScriptedSource whole(bytes);
    ScriptedSource halves(bytes);
    for (ScriptedSource* source : {&whole, &halves}) {
        for (qint64 s : {50, 51, 1700, 2879})
            source->fail(s);
        // Fails with its track and once alone, then reads on the first retry. The source keeps the
        // count, so this holds wherever the cancel falls.
        source->fail(900, 2);
    }
    const QString straight = m_dir.filePath(QStringLiteral("straight.img"));
    QCOMPARE(image(whole, straight, false, 3).end, ImagingResult::End::Finished);

    const QString path = m_dir.filePath(QStringLiteral("halves.img"));
    // Cancelled half-way through the first pass: the map says exactly which sectors the image holds.
    const ImagingResult first = image(halves, path, false, 3, 80);
    QCOMPARE(first.end, ImagingResult::End::Cancelled);
    const std::optional<SectorMap> map = SectorMap::fromMapText(fileBytes(DisketteImager::mapPath(path)), 2880, 512);
    QVERIFY(map);
    // Loose bounds: they only make sure that the cancel came well inside the first pass, with
    // plenty both done and left to do.
    QVERIFY(map->count(SectorMap::finished) > 1000);
    QVERIFY(map->count(SectorMap::nonTried) > 1000);
    const QByteArray partial = fileBytes(path);
    for (qint64 s = 0; s < 2880; ++s) {
        // A sector not marked finished must be zeros in the image. That proves something only
        // because diskette puts no zero byte in its data, so a sector written but missing from the
        // map would be caught.
        const QByteArray want = map->state(s) == SectorMap::finished ? bytes.mid(s * 512, 512) : QByteArray(512, '\0');
        QCOMPARE(partial.mid(s * 512, 512), want);
    }
    const ImagingResult second = image(halves, path, true, 3);
    QCOMPARE(second.end, ImagingResult::End::Finished);
    QCOMPARE(fileBytes(path), fileBytes(straight));
    QCOMPARE(second.badSectors.size(), 4);
    // No sector read twice over both runs.
    for (qint64 s = 0; s < 2880; ++s)
        QVERIFY2(halves.goodReads(s) <= 1, qPrintable(QString::number(s)));
    // The same map as one run gives, but for the time in its header.
    auto blocks = [](const QByteArray& text) {
        QList<QByteArray> lines;
        for (const QByteArray& line : text.split('\n'))
            if (!line.startsWith('#'))
                lines.append(line);
        return lines;
    };
    QCOMPARE(blocks(fileBytes(DisketteImager::mapPath(path))), blocks(fileBytes(DisketteImager::mapPath(straight))));
    // The tries of the first run count with the second's: the report says how often each bad one was tried.
    for (const BadSector& s : second.badSectors)
        QCOMPARE(s.tries, 4);
}

void TestImaging::resumeInAnotherDrive()
{
    const QByteArray bytes = diskette(floppy144(), 2880);
    ScriptedSource first(bytes);
    for (qint64 s : {10, 11, 12})
        first.fail(s);
    // This run leaves each of the three sectors with two tries: one alone and one retry.
    const QString path = m_dir.filePath(QStringLiteral("another.img"));
    QCOMPARE(image(first, path, false, 1).badSectors.size(), 3);
    // Another drive reads what the first could not, with its retries; nothing else is read.
    ScriptedSource second(bytes);
    second.fail(12);
    const ImagingResult result = image(second, path, true, 2);
    QCOMPARE(result.end, ImagingResult::End::Finished);
    QCOMPARE(result.badSectors.size(), 1);
    QCOMPARE(result.badSectors.at(0).sector, qint64(12));
    QCOMPARE(result.badSectors.at(0).tries, 4); // two in each drive
    // Sectors 10 and 11 read at the first retry and 12 uses both: 1 + 1 + 2 = 4 reads. Resuming
    // gives a known bad sector only its retries, not another read alone, and doesn't read the boot
    // sector again.
    QCOMPARE(second.reads().size(), 2 + 2);
    for (const ScriptedSource::Read& read : second.reads())
        QVERIFY(read.first >= 10 && read.first <= 12 && read.count == 1);
    QByteArray want = bytes;
    want.replace(12 * 512, 512, QByteArray(512, '\0'));
    QCOMPARE(fileBytes(path), want);
}

void TestImaging::driveGoneStops()
{
    const QByteArray bytes = diskette(floppy144(), 2880);
    ScriptedSource source(bytes);
    // 39 reads succeed: the boot sector, the rest of track 0 and 37 whole tracks. The 40th reports
    // that no medium is present.
    source.goneAfter(40, ENOMEDIUM);
    const QString path = m_dir.filePath(QStringLiteral("gone.img"));
    const ImagingResult result = image(source, path, false, 3);
    QCOMPARE(result.end, ImagingResult::End::Failed);
    // The system's own message must be part of the error, so the user can tell a missing diskette
    // from a damaged one.
    QVERIFY2(result.error.contains(QString::fromLocal8Bit(std::strerror(ENOMEDIUM))), qPrintable(result.error));
    // Not a bad sector in sight: the run stopped at the first failing read, and the map holds what came before.
    QCOMPARE(source.reads().size(), 40);
    const std::optional<SectorMap> map = SectorMap::fromMapText(fileBytes(DisketteImager::mapPath(path)), 2880, 512);
    QVERIFY(map);
    // A sector marked bad here would count a lost drive against the diskette.
    QCOMPARE(map->count(SectorMap::bad), 0);
    QCOMPARE(map->count(SectorMap::finished), 1 + 17 + 37 * 18);
}

// Mixes short and long runs: single sectors of other states inside a finished run, one right after
// it, and an untouched rest up to the end. Reading the text back must restore each of them.
void TestImaging::mapRoundTrip()
{
    SectorMap map(2880, 512);
    for (qint64 s = 0; s < 1000; ++s)
        map.setState(s, SectorMap::finished);
    map.setState(500, SectorMap::bad);
    map.setState(501, SectorMap::nonTrimmed);
    map.setState(1000, SectorMap::bad);
    const QByteArray text = map.mapText(QStringLiteral("KVT Lablix 3.0"), 1001, SectorMap::Phase::Retrying, 3);
    // The status line gives the position in bytes: sector 1001 * 512 = 512512 = 0x7D200, then -
    // for the retrying phase and the pass, 3.
    QVERIFY(text.contains("\n0x0007D200     -               3\n"));
    // Sector 500 as a block of its own: 500 * 512 = 256000 = 0x3E800, with a size of 512 = 0x200.
    QVERIFY(text.contains("\n0x0003E800  0x00000200  -\n"));
    const std::optional<SectorMap> back = SectorMap::fromMapText(text, 2880, 512);
    QVERIFY(back);
    QCOMPARE(back->states(), map.states());
}

void TestImaging::mapFromOtherTools_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    // One character a sector. The medium is 4 * 512 = 0x800 bytes, so each step of 0x200 in the
    // texts is one sector.
    QTest::addColumn<QByteArray>("states"); // of 4 sectors
    // The / block at 0x400 comes back as *: ddrescue's non-scraped state is folded into the
    // non-trimmed one.
    QTest::newRow("ddrescue's own") << QByteArray("# Mapfile. Created by GNU ddrescue version 1.27\n"
                                                  "# current_pos  current_status  current_pass\n"
                                                  "0x00000400     +               1\n"
                                                  "#      pos        size  status\n"
                                                  "0x00000000  0x00000400  +\n"
                                                  "0x00000400  0x00000200  /\n"
                                                  "0x00000600  0x00000200  -\n")
                                    << true << QByteArray("++*-");
    QTest::newRow("without a pass") << QByteArray("0 ?\n0 0x800 +\n") << true << QByteArray("++++");
    // The blocks end at 0x400, after two sectors; what the map doesn't mention counts as not
    // tried.
    QTest::newRow("short of the medium") << QByteArray("0 +\n0 0x400 +\n") << true << QByteArray("++??");
    // The sector that is half read is read again in whole.
    QTest::newRow("half a sector finished")
        << QByteArray("0 +\n0 0x300 +\n0x300 0x500 -\n") << true << QByteArray("+?--");
    // Sector 0 is split at 0x100 between two blocks. Though both are finished, it is expected as
    // not tried: a sector takes a state only from a block that covers it whole, at the cost of one
    // more read.
    QTest::newRow("finished in two halves")
        << QByteArray("0 +\n0 0x100 +\n0x100 0x700 +\n") << true << QByteArray("?+++");
    QTest::newRow("no status line") << QByteArray("# nothing\n") << false << QByteArray();
    // The second block starts at 0, before the end of the first. A map that contradicts itself is
    // refused as a whole instead of being used in part.
    QTest::newRow("a block out of order") << QByteArray("0 +\n0x400 0x400 +\n0 0x400 +\n") << false << QByteArray();
    QTest::newRow("an unknown status") << QByteArray("0 +\n0 0x800 x\n") << false << QByteArray();
    QTest::newRow("not numbers") << QByteArray("0 +\nzero 0x800 +\n") << false << QByteArray();
}

void TestImaging::mapFromOtherTools()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    const std::optional<SectorMap> map = SectorMap::fromMapText(text, 4, 512);
    QCOMPARE(map.has_value(), valid);
    if (valid) {
        // Fetched only for valid maps; a refused one has no states to compare.
        QFETCH(QByteArray, states);
        QCOMPARE(map->states(), states);
    }
}

// Lets ddrescue's own log tool parse the map, so the format is checked by a reader other than
// fromMapText.
void TestImaging::mapCheckedByDdrescuelog()
{
    const QString ddrescuelog = QStandardPaths::findExecutable(QStringLiteral("ddrescuelog"));
    if (ddrescuelog.isEmpty())
        QSKIP("ddrescuelog (gddrescue) is not installed");
    SectorMap map(2880, 512);
    for (qint64 s = 0; s < 2880; ++s)
        map.setState(s, SectorMap::finished);
    for (qint64 s : {7, 8, 2000, 2879})
        map.setState(s, SectorMap::bad);
    map.setState(9, SectorMap::nonTrimmed);
    const QString path = m_dir.filePath(QStringLiteral("checked.map"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(map.mapText(QStringLiteral("KVT Lablix 3.0"), 0, SectorMap::Phase::Finished, 5));
    // Closing writes out what QFile still buffers, before another process opens the file.
    file.close();
    QProcess run;
    // -l lists the sectors that have the status given after it, here - for bad.
    run.start(ddrescuelog, {QStringLiteral("-l-"), path});
    QVERIFY(run.waitForFinished());
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(run.readAllStandardOutput(), QByteArray("7\n8\n2000\n2879\n"));
    // No shell is involved, so the * reaches ddrescuelog as it stands and isn't expanded to file
    // names.
    run.start(ddrescuelog, {QStringLiteral("-l*"), path});
    QVERIFY(run.waitForFinished());
    QCOMPARE(run.readAllStandardOutput(), QByteArray("9\n"));
    // ddrescuelog's summary agrees on the sizes.
    run.start(ddrescuelog, {QStringLiteral("-t"), path});
    QVERIFY(run.waitForFinished());
    QCOMPARE(run.exitCode(), 0);
}

void TestImaging::reportAndChecksum()
{
    QByteArray bytes = diskette(floppy144(), 2880);
    // A root folder with a volume label entry, after a long name entry that carries the same attribute bit.
    const qint64 root = (1 + 2 * 9) * 512;
    QByteArray lfn(32, '\0');
    lfn[0] = 0x41;
    // 0x0F marks a long name entry and includes 0x08, the volume label bit. A search that tested
    // only that bit would take this entry for the label.
    lfn[11] = 0x0F;
    // A folder entry is 32 bytes: 11 of name padded with spaces, then 21 more, with the attribute
    // at offset 11.
    QByteArray label = QByteArray("LETTERS94  ") + QByteArray(21, '\0');
    label[11] = 0x08;
    bytes.replace(root, 64, lfn + label);
    // A first byte of 0 ends the folder. Without it the random data that follows would be read as
    // further entries.
    bytes[root + 64] = 0;
    ScriptedSource source(bytes);
    source.fail(3000 - 200);
    const QString path = m_dir.filePath(QStringLiteral("Letters 1994.img"));
    const ImagingResult result = image(source, path, false, 1);
    QCOMPARE(result.end, ImagingResult::End::Finished);
    // The hash is of the image as written, with zeros for the lost sector, and so not of the
    // source's bytes.
    const QByteArray sha = QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256).toHex();
    QCOMPARE(result.sha256.toLatin1(), sha);
    // Only the file's name stands in the line, not its folder, so the check still works after the
    // files are moved together.
    QCOMPARE(fileBytes(DisketteImager::sha256Path(path)), sha + "  Letters 1994.img\n");
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(fileBytes(DisketteImager::reportPath(path)), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(report.value("drive").toString(), QStringLiteral("a:"));
    QCOMPARE(report.value("program").toString(), QStringLiteral("KVT Lablix 3.0"));
    QCOMPARE(report.value("labelTitle").toString(), QStringLiteral("Letters 1994"));
    QCOMPARE(report.value("serial").toString(), QStringLiteral("1234-5678"));
    // This label comes from the boot sector and the next from the root folder. The two differ on
    // purpose, so a mix-up would show.
    QCOMPARE(report.value("bootLabel").toString(), QStringLiteral("ARCHIVE"));
    QCOMPARE(report.value("volumeLabel").toString(), QStringLiteral("LETTERS94"));
    // Complete means that the run came to its end, not that every sector was read: one is bad
    // here.
    QCOMPARE(report.value("complete").toBool(), true);
    QCOMPARE(report.value("sha256").toString().toLatin1(), sha);
    const QJsonObject geometry = report.value("geometry").toObject();
    QCOMPARE(geometry.value("sectorsPerTrack").toInt(), 18);
    QCOMPARE(geometry.value("heads").toInt(), 2);
    QCOMPARE(geometry.value("cylinders").toInt(), 80);
    QCOMPARE(geometry.value("totalSectors").toInt(), 2880);
    const QJsonArray bad = report.value("badSectors").toArray();
    QCOMPARE(bad.size(), 1);
    QCOMPARE(bad.at(0).toObject().value("sector").toInt(), 2800);
    // 2800 / 36 is cylinder 77 with 28 left over; 28 / 18 is head 1 with 10 left over. Sectors in
    // a track count from 1, which makes it 11.
    QCOMPARE(bad.at(0).toObject().value("cylinder").toInt(), 77);
    QCOMPARE(bad.at(0).toObject().value("head").toInt(), 1);
    QCOMPARE(bad.at(0).toObject().value("sectorInTrack").toInt(), 11);
    // One read alone and the single retry.
    QCOMPARE(bad.at(0).toObject().value("tries").toInt(), 2);
    QCOMPARE(report.value("made").toString().endsWith(QLatin1Char('Z')), true);
}

// The lines follow the format of sha256sum: a backslash before the hash says that the name is
// escaped, and a plain name gets none.
void TestImaging::checksumLineEscapesNames()
{
    QCOMPARE(sha256Line(QStringLiteral("ab"), QStringLiteral("plain.img")), QByteArray("ab  plain.img\n"));
    // A line break in a name would start a line of its own in the check file.
    QCOMPARE(sha256Line(QStringLiteral("ab"), QStringLiteral("two\nlines.img")), QByteArray("\\ab  two\\nlines.img\n"));
    // The backslash has to be escaped too, or a name holding a backslash and an n would read back
    // as a line break.
    QCOMPARE(sha256Line(QStringLiteral("ab"), QStringLiteral("back\\slash.img")),
             QByteArray("\\ab  back\\\\slash.img\n"));
}

void TestImaging::destinationFound_data()
{
    // The files are created empty, so these rows depend on what exists at the two paths and not on
    // what is in it.
    QTest::addColumn<QStringList>("files"); // what is there before the run; a name ending in / is a folder
    QTest::addColumn<int>("destination");
    QTest::addColumn<QString>("question");
    const int isNew = int(ImageDestination::New);
    const int replaces = int(ImageDestination::Replaces);
    const int resumes = int(ImageDestination::Resumes);
    const QString replace = QStringLiteral("out.img exists: replace it?");
    QTest::newRow("nothing there") << QStringList() << isNew << QString();
    QTest::newRow("a map alone") << QStringList{QStringLiteral("out.img.map")} << isNew << QString();
    QTest::newRow("an image without a map") << QStringList{QStringLiteral("out.img")} << replaces << replace;
    // A folder in the image's place gets the same answer and the same question as a file.
    QTest::newRow("a folder of that name") << QStringList{QStringLiteral("out.img/")} << replaces << replace;
    // Resuming needs a map that is a file, so a folder of that name leaves only replacing.
    QTest::newRow("a folder beside it named as the map")
        << QStringList{QStringLiteral("out.img"), QStringLiteral("out.img.map/")} << replaces << replace;
    QTest::newRow("an image with its map")
        << QStringList{QStringLiteral("out.img"), QStringLiteral("out.img.map")} << resumes
        << QStringLiteral("out.img exists with its map: go on filling the sectors still missing?");
}

void TestImaging::destinationFound()
{
    QFETCH(QStringList, files);
    QFETCH(int, destination);
    QFETCH(QString, question);
    // A new folder for each row, so nothing created for an earlier row can change the answer.
    const QTemporaryDir dir;
    for (const QString& name : files) {
        if (name.endsWith(u'/')) {
            // Takes off the trailing slash that marks a folder in the data.
            QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
        } else {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    const QString path = dir.filePath(QStringLiteral("out.img"));
    const ImageDestination found = imageDestination(path);
    QCOMPARE(int(found), destination);
    // For a new destination the expected question is empty, as there is nothing to ask.
    QCOMPARE(destinationQuestion(path, found), question);
}

// Runs the tests with a QCoreApplication, so they need no display. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestImaging)
#include "TestImaging.moc"
