// Cataloguing diskette images without mounting them, against The Sleuth Kit's own listing tool, over 1,000
// generated 1.44 MB FAT12 images of 20 to 200 files each (folders, long names, a store file of descriptions):
//   `lablix --catalogue-image -j 1` into a new catalogue on one core, against `fls -r` run over each image in
//   turn on the same core (target: at most 1.5x);
//   the same on N cores (2, 4 and 8, as many as the machine has) against one core: the speed-up (target: at
//   least 0.7 N);
//   for information, where the time goes: the reading side alone (read, hash, walk, no catalogue) on 1 to 8
//   cores, the one writer alone (several records a transaction, as it writes them, and one each), and reading
//   and hashing alone.
// The images are written once, under the build tree, by the FAT12 writer below (mcopy takes minutes for 1,000).
// --images N and --runs N make a shorter run.
#include "BenchTiming.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ImageCataloguing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include <openssl/evp.h>
#include <sched.h>

namespace {

constexpr int sectorSize = 512;
constexpr int totalSectors = 2880;
constexpr int fatSectors = 9;
constexpr int rootEntries = 224;
constexpr int rootStart = 1 + 2 * fatSectors;
constexpr int dataStart = rootStart + rootEntries * 32 / sectorSize;
constexpr int clusterCount = totalSectors - dataStart;
// Bumped whenever the images written change, so that older ones are written again.
constexpr int imagesVersion = 1;

void putWord(char* at, quint16 value)
{
    at[0] = char(value & 0xFF);
    at[1] = char(value >> 8);
}

void putDword(char* at, quint32 value)
{
    putWord(at, quint16(value & 0xFFFF));
    putWord(at + 2, quint16(value >> 16));
}

// A 1.44 MB FAT12 diskette written byte by byte: boot sector, both allocation tables, the root folder, and
// clusters handed out one after the other.
class Fat12Writer {
public:
    Fat12Writer(quint32 serial, const QByteArray& label) : m_bytes(totalSectors * sectorSize, '\0')
    {
        char* boot = m_bytes.data();
        std::memcpy(boot, "\xEB\x3C\x90MSWIN4.1", 11);
        putWord(boot + 11, sectorSize);
        boot[13] = 1; // sectors a cluster
        putWord(boot + 14, 1);
        boot[16] = 2;
        putWord(boot + 17, rootEntries);
        putWord(boot + 19, totalSectors);
        boot[21] = char(0xF0);
        putWord(boot + 22, fatSectors);
        putWord(boot + 24, 18);
        putWord(boot + 26, 2);
        boot[38] = 0x29;
        putDword(boot + 39, serial);
        std::memcpy(boot + 43, label.leftJustified(11, ' ').constData(), 11);
        std::memcpy(boot + 54, "FAT12   ", 8);
        boot[510] = 0x55;
        boot[511] = char(0xAA);
        setFat(0, 0xFF0);
        setFat(1, 0xFFF);
    }

    /// count clusters in a chain; the first one's number.
    int allocate(int count)
    {
        const int first = m_next;
        for (int i = 0; i < count; ++i)
            setFat(first + i, i + 1 < count ? first + i + 1 : 0xFFF);
        m_next += count;
        return count == 0 ? 0 : first;
    }
    bool roomFor(qsizetype bytes) const { return m_next + clustersFor(bytes) <= clusterCount + 2; }
    static int clustersFor(qsizetype bytes) { return int((bytes + sectorSize - 1) / sectorSize); }
    void write(int cluster, const QByteArray& bytes)
    {
        std::memcpy(m_bytes.data() + qsizetype(dataStart + cluster - 2) * sectorSize, bytes.constData(),
                    size_t(bytes.size()));
    }
    void writeRoot(const QByteArray& entries)
    {
        std::memcpy(m_bytes.data() + rootStart * sectorSize, entries.constData(),
                    size_t(std::min<qsizetype>(entries.size(), rootEntries * 32)));
    }
    const QByteArray& bytes() const { return m_bytes; }

private:
    void setFat(int cluster, int value)
    {
        for (int copy = 0; copy < 2; ++copy) {
            auto* fat = reinterpret_cast<unsigned char*>(m_bytes.data()) + (1 + copy * fatSectors) * sectorSize;
            const int at = cluster * 3 / 2;
            if (cluster % 2 == 0) {
                fat[at] = static_cast<unsigned char>(value & 0xFF);
                fat[at + 1] = static_cast<unsigned char>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
            } else {
                fat[at] = static_cast<unsigned char>((fat[at] & 0x0F) | ((value & 0x0F) << 4));
                fat[at + 1] = static_cast<unsigned char>((value >> 4) & 0xFF);
            }
        }
    }
    QByteArray m_bytes;
    int m_next = 2;
};

quint8 shortNameSum(const QByteArray& name11)
{
    quint8 sum = 0;
    for (const char c : name11)
        sum = quint8(((sum & 1) << 7) + (sum >> 1) + quint8(c));
    return sum;
}

// Directory entries: a short one, after the long-name ones that go before it when the name is long.
void addEntry(QByteArray& folder, const QByteArray& name11, const QString& longName, quint8 attributes, int cluster,
              quint32 size, quint16 time, quint16 date)
{
    if (!longName.isEmpty()) {
        const int parts = int((longName.size() + 12) / 13);
        const quint8 sum = shortNameSum(name11);
        static constexpr int places[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int part = parts; part >= 1; --part) {
            QByteArray entry(32, '\0');
            entry[0] = char(part | (part == parts ? 0x40 : 0));
            entry[11] = 0x0F;
            entry[13] = char(sum);
            for (int i = 0; i < 13; ++i) {
                const qsizetype at = qsizetype(part - 1) * 13 + i;
                const quint16 c = at < longName.size() ? longName.at(at).unicode() : at == longName.size() ? 0 : 0xFFFF;
                putWord(entry.data() + places[i], c);
            }
            folder += entry;
        }
    }
    QByteArray entry(32, '\0');
    std::memcpy(entry.data(), name11.constData(), 11);
    entry[11] = char(attributes);
    putWord(entry.data() + 14, time);
    putWord(entry.data() + 16, date);
    putWord(entry.data() + 18, date);
    putWord(entry.data() + 22, time);
    putWord(entry.data() + 24, date);
    putWord(entry.data() + 26, quint16(cluster));
    putDword(entry.data() + 28, size);
    folder += entry;
}

struct PlannedFile {
    QByteArray name11;
    QString longName; // empty: the short name is the name
    QString shown;
    QByteArray bytes;
};

QByteArray shortName(const char* stem, int number, const char* extension)
{
    return (QByteArray(stem) + QByteArray::number(number).rightJustified(8 - qsizetype(std::strlen(stem)), '0'))
               .left(8) +
           QByteArray(extension).leftJustified(3, ' ');
}

// One diskette: a few folders, 20 to 200 files with short and long names, a store file describing half of them.
QByteArray diskette(int index)
{
    std::mt19937 random(quint32(index) * 2654435761u + 7);
    const int fileCount = 20 + int(random() % 181);
    const int folderCount = 1 + int(random() % 4);
    const quint16 time = quint16((9 << 11) | (30 << 5) | 4);
    const quint16 date = quint16(((1996 - 1980) << 9) | ((1 + index % 12) << 5) | (1 + index % 28));
    Fat12Writer image(0x10000000u + quint32(index), QByteArray("DISK") + QByteArray::number(index));

    const int rootFiles = std::min(fileCount / 5, 30);
    QList<QList<PlannedFile>> folders(folderCount + 1); // the root's first
    QByteArray store = "[Lablix]\r\n";
    for (int i = 0; i < fileCount; ++i) {
        const int where = i < rootFiles ? 0 : 1 + i % folderCount;
        PlannedFile file;
        if (i % 3 == 0) {
            file.name11 = shortName("L", i, "TXT");
            file.longName = QStringLiteral("Document %1 of the %2 project.txt").arg(i).arg(index);
            file.shown = file.longName;
        } else {
            file.name11 = shortName("F", i, "DAT");
            file.shown = QString::fromLatin1(file.name11.left(8).trimmed() + '.' + file.name11.mid(8).trimmed());
        }
        file.bytes = QByteArray(50 + int(random() % 4000), char('a' + i % 26));
        if (i % 2 == 0) {
            const QString folder =
                where == 0 ? QString() : QStringLiteral("folder%1\\").arg(where, 2, 10, QLatin1Char('0'));
            store += QStringLiteral("a:\\%1%2=Description of file %3 on diskette %4\r\n")
                         .arg(folder, file.shown.toLower())
                         .arg(i)
                         .arg(index)
                         .toLatin1();
        }
        folders[where].append(file);
    }

    QByteArray root;
    addEntry(root, QByteArray("DISK") + QByteArray::number(index).leftJustified(7, ' '), {}, 0x08, 0, 0, time, date);
    const int storeCluster = image.allocate(Fat12Writer::clustersFor(store.size()));
    image.write(storeCluster, store);
    addEntry(root, "LABLIX  INI", QStringLiteral("Lablix.INI"), 0x20, storeCluster, quint32(store.size()), time, date);
    const auto addFiles = [&image, time, date](QByteArray& entries, const QList<PlannedFile>& files) {
        for (const PlannedFile& file : files) {
            if (!image.roomFor(file.bytes.size()))
                break;
            const int cluster = image.allocate(Fat12Writer::clustersFor(file.bytes.size()));
            image.write(cluster, file.bytes);
            addEntry(entries, file.name11, file.longName, 0x20, cluster, quint32(file.bytes.size()), time, date);
        }
    };
    for (int f = 1; f <= folderCount; ++f) {
        // The folder's entries are counted first, to know its size: two for "." and "..", and each file's.
        qsizetype entryCount = 2;
        for (const PlannedFile& file : folders.at(f))
            entryCount += 1 + (file.longName.isEmpty() ? 0 : (file.longName.size() + 12) / 13);
        const int cluster = image.allocate(Fat12Writer::clustersFor(entryCount * 32));
        QByteArray entries;
        addEntry(entries, ".          ", {}, 0x10, cluster, 0, time, date);
        addEntry(entries, "..         ", {}, 0x10, 0, 0, time, date);
        addFiles(entries, folders.at(f));
        image.write(cluster, entries);
        addEntry(root, shortName("FOLDER", f, ""), {}, 0x10, cluster, 0, time, date);
    }
    addFiles(root, folders.at(0));
    image.writeRoot(root);
    return image.bytes();
}

// The images, written once into folder; false when they cannot be.
bool writeImages(const QString& folder, int count)
{
    const QString done = folder + QStringLiteral("/complete-v%1-%2").arg(imagesVersion).arg(count);
    if (QFile::exists(done))
        return true;
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return false;
    std::printf("writing %d diskette images into %s\n", count, qPrintable(folder));
    std::fflush(stdout);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/disk%1.img").arg(i, 4, 10, QLatin1Char('0')));
        const QByteArray bytes = diskette(i);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    QFile marker(done);
    return marker.open(QIODevice::WriteOnly);
}

int optionValue(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

QList<int> usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    QList<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set))
                cores.append(i);
    return cores;
}

QString coreList(const QList<int>& cores, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QString::number(cores.at(i)));
    return list.join(u',');
}

} // namespace

int main(int argc, char** argv)
{
    // As lablix --catalogue-image does, so that the readers timed in this process read as the program's do.
    nameLocalTimeZone();
    QCoreApplication app(argc, argv);
    Verdicts verdicts(checkRequested(argc, argv));
    const int imageCount = optionValue(argc, argv, "--images", 1000);
    const int runs = optionValue(argc, argv, "--runs", 7);
    if (QStandardPaths::findExecutable(QStringLiteral("fls")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty()) {
        std::printf("SKIP: needs fls (sleuthkit) and taskset\n");
        return 0;
    }
    const QList<int> cores = usableCores();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/catalogue-images");
    if (!writeImages(folder, imageCount)) {
        std::printf("cannot write the images into %s\n", qPrintable(folder));
        return 1;
    }
    QStringList images;
    for (int i = 0; i < imageCount; ++i)
        images.append(folder + QStringLiteral("/disk%1.img").arg(i, 4, 10, QLatin1Char('0')));
    QTemporaryDir work;
    const QString list = work.filePath(QStringLiteral("images.list"));
    {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (const QString& image : std::as_const(images))
            file.write(QFile::encodeName(image) + '\0');
    }

    bool failed = false;
    // Each run catalogues into a catalogue of its own, new, as a first cataloguing of the images does.
    int runNumber = 0;
    const auto ours = [&](int coreCount) {
        const QString home = work.filePath(QStringLiteral("home%1").arg(++runNumber));
        QDir().mkpath(home);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral("taskset"),
                      {QStringLiteral("-c"), coreList(cores, coreCount), QStringLiteral(LABLIX_PROGRAM),
                       QStringLiteral("--catalogue-image"), QStringLiteral("-j"), QString::number(coreCount), folder});
        process.waitForFinished(-1);
        const double ms = msSince(timer);
        const QString said = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        if (process.exitCode() != 0 || !said.startsWith(QStringLiteral("%1 images done").arg(imageCount))) {
            std::printf("lablix --catalogue-image failed (exit %d): %s %s\n", process.exitCode(), qPrintable(said),
                        process.readAllStandardError().left(500).constData());
            failed = true;
        }
        QDir(home).removeRecursively();
        return ms;
    };
    const auto fls = [&]() {
        QProcess process;
        process.setStandardInputFile(list);
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral("taskset"),
                      {QStringLiteral("-c"), coreList(cores, 1), QStringLiteral("xargs"), QStringLiteral("-0"),
                       QStringLiteral("-n"), QStringLiteral("1"), QStringLiteral("fls"), QStringLiteral("-r")});
        process.waitForFinished(-1);
        if (process.exitCode() != 0) {
            std::printf("fls -r failed (exit %d)\n", process.exitCode());
            failed = true;
        }
        return msSince(timer);
    };

    std::printf("%d images, %d runs, cores %s\n", imageCount, runs, qPrintable(coreList(cores, int(cores.size()))));
    const PairedTimings one = alternate(
        runs, [&] { return ours(1); }, fls);
    verdicts.ratio("catalogue the images on one core", one, "fls -r over each", 1.5);
    std::printf("  per image: ours %.2f ms, fls -r %.2f ms\n", one.ours / imageCount, one.baseline / imageCount);

    // The speed-up on more cores against the one core above.
    for (const int n : {2, 4, 8}) {
        if (n > cores.size())
            break;
        QList<double> times;
        for (int run = 0; run < runs; ++run)
            times.append(ours(n));
        const double speedUp = median(times) > 0 ? one.ours / median(times) : 0;
        std::printf("on %d cores: %.0f ms against %.0f ms on one: %.2fx\n", n, median(times), one.ours, speedUp);
        // A speed-up of at least 0.7 N, said as the ratio it must not exceed: 0.7 N over the speed-up.
        const QByteArray what =
            QByteArray("0.7 x ") + QByteArray::number(n) + " over the speed-up on " + QByteArray::number(n) + " cores";
        verdicts.plain(what.constData(), speedUp > 0 ? 0.7 * n / speedUp : 99, 1.0);
    }

    // For information, where the time goes: the images read, hashed and walked by the workers with nothing
    // recorded (in this process, its threads on the first N cores), and the records written into a new
    // catalogue one after the other, as the one writer does.
    class Discarding : public RecordTarget {
    public:
        bool hasImage(const QString&) override { return false; }
        std::optional<QSet<QString>> recordedImages() override { return QSet<QString>(); }
        bool record(const DisketteRecord&, QString&) override { return true; }
    } discarding;
    double readingOnOne = 0;
    for (const int n : {1, 2, 4, 8}) {
        if (n > cores.size())
            break;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < n; ++i)
            CPU_SET(cores.at(i), &set);
        sched_setaffinity(0, sizeof set, &set); // the workers started from here inherit it
        CataloguingOptions options;
        options.workers = n;
        QList<double> times;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            catalogueImages(images, discarding, options);
            times.append(msSince(timer));
        }
        if (n == 1)
            readingOnOne = median(times);
        std::printf("for information: reading alone on %d cores: %.0f ms (%.2f ms an image), %.2fx\n", n, median(times),
                    median(times) / imageCount, readingOnOne / median(times));
    }
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int core : cores)
            CPU_SET(core, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    QList<DisketteRecord> records;
    for (const QString& image : std::as_const(images)) {
        const ImageReading reading = readDisketteImage(image, 1252, 0, work.path());
        if (reading.outcome == ImageReading::Outcome::Read)
            records.append(reading.record);
    }
    // The writer as the run has it, its records written recordsPerTransaction in one transaction at most, and
    // for comparison one transaction each; each into a new catalogue.
    for (const int batch : {recordsPerTransaction, 1}) {
        Catalogue catalogue(work.filePath(QStringLiteral("writer%1.sqlite").arg(batch)));
        CatalogueTarget target(catalogue);
        QElapsedTimer timer;
        timer.start();
        for (qsizetype at = 0; at < records.size(); at += batch)
            target.recordSeveral(records.mid(at, batch));
        const double ms = msSince(timer);
        std::printf("for information: the writer alone, %d a transaction: %.0f ms (%.2f ms an image)\n", batch, ms,
                    records.isEmpty() ? 0.0 : ms / double(records.size()));
    }

    // For information: the reading and hashing alone, every image in turn on this thread.
    QList<double> hashing;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (const QString& image : std::as_const(images)) {
            QFile file(image);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.readAll();
                unsigned char digest[EVP_MAX_MD_SIZE];
                EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, nullptr, EVP_sha256(), nullptr);
            }
        }
        hashing.append(msSince(timer));
    }
    std::printf("for information: reading and hashing the images alone, %.0f ms (%.2f ms an image)\n", median(hashing),
                median(hashing) / imageCount);
    return failed ? 1 : verdicts.exitCode();
}
