#include "catalogue/ImageCataloguing.h"

#include "catalogue/Catalogue.h"
#include "catalogue/DisketteWalk.h"
#include "descriptions/ArchiveDescription.h"
#include "descriptions/CodePage.h"
#include "descriptions/DescriptionStore.h"
#include "descriptions/OemCodePage.h"
#include "descriptions/OtherDescriptions.h"
#include "descriptions/StoreFileName.h"
#include "platform/DiskImage.h"
#include "platform/ImageFileSystem.h"
#include "platform/NativeName.h"
#include "platform/ProgramInfo.h"
#include "platform/SettingsFile.h"
#include "platform/SettingsGroups.h"
#include "platform/StoreFile.h"
#include "platform/VolumeProbe.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isImageName(const QString& name)
{
    static const QStringList suffixes = {QStringLiteral(".img"), QStringLiteral(".ima"), QStringLiteral(".vfd"),
                                         QStringLiteral(".dsk"), QStringLiteral(".flp")};
    return std::any_of(suffixes.cbegin(), suffixes.cend(),
                       [&name](const QString& suffix) { return name.endsWith(suffix, Qt::CaseInsensitive); });
}

QString shortName(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The threads this process may run on (taskset narrows them), one worker each.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

/// Lower-case hex. OpenSSL's: it uses the processor's SHA instructions, and hashes a diskette image about a
/// dozen times faster than QCryptographicHash, which would otherwise take most of an image's reading.
QString sha256Hex(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether the look-ups of the walk read a file of this name: a store file, another tool's description file (any
// letter case), or an archive, whose FILE_ID.DIZ may describe it.
bool describes(const QString& name)
{
    return isStoreFileName(name) || name.compare(QLatin1String(descriptIonFileName), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String(filesBbsFileName), Qt::CaseInsensitive) == 0 || mayBeArchive(name);
}

// The image's files that describe files (describes()), copied where the walk's look-ups find them: at the same
// place below root as in the image, with the folders that lead there, so that they are read by the rules of a
// mounted diskette's. Only those folders are made; the walk needs none of its own on disk. Removed when it goes.
class StoreCopies {
public:
    StoreCopies() = default;
    StoreCopies(const StoreCopies&) = delete;
    StoreCopies& operator=(const StoreCopies&) = delete;
    ~StoreCopies()
    {
        for (const QByteArray& file : std::as_const(m_files))
            ::unlink(file.constData());
        for (auto folder = m_folders.crbegin(); folder != m_folders.crend(); ++folder)
            ::rmdir(folder->constData());
    }

    /// Copies them from every folder of the image; false with the line's reason when the image cannot be read
    /// through or a copy cannot be made.
    bool make(ImageFileSystem& image, const QString& root, QString& problem)
    {
        QStringList toRead{root};
        while (!toRead.isEmpty()) {
            const QString folder = toRead.takeLast();
            FolderListing listing;
            QString error;
            if (!image.listFolder(folder, listing, error)) {
                problem = QStringLiteral("damaged: ") + error;
                return false;
            }
            for (const QString& name : std::as_const(listing.files)) {
                if (!describes(name))
                    continue;
                QByteArray bytes;
                if (!image.readFile(folder + u'/' + name, largestDisketteBytes, bytes, error))
                    continue; // read as none, as one a mounted diskette cannot read is
                if (!copy(root, folder, name, bytes, problem))
                    return false;
            }
            for (const QString& name : std::as_const(listing.folders))
                toRead.append(folder + u'/' + name);
        }
        return true;
    }

private:
    bool copy(const QString& root, const QString& folder, const QString& name, const QByteArray& bytes,
              QString& problem)
    {
        // Names are bytes on this system; a name that is not UTF-8 keeps its bytes (platform/NativeName.h).
        QByteArray path = toNativeName(root);
        const QStringList below = QStringView(folder).mid(root.size()).toString().split(u'/', Qt::SkipEmptyParts);
        for (qsizetype i = -1; i < below.size(); ++i) {
            if (i >= 0)
                path += '/' + toNativeName(below.at(i));
            if (m_folders.contains(path))
                continue;
            if (::mkdir(path.constData(), 0700) != 0) {
                problem = QStringLiteral("cannot make a scratch folder for it: ") + systemMessage(errno);
                return false;
            }
            m_folders.append(path);
        }
        path += '/' + toNativeName(name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            m_files.append(path);
        const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        const int writeError = errno;
        if (fd >= 0)
            ::close(fd);
        if (!written)
            problem = QStringLiteral("cannot copy its store file: ") + systemMessage(writeError);
        return written;
    }

    QList<QByteArray> m_files;
    QList<QByteArray> m_folders; // in the order made, each after the one that holds it
};

// Each image's own place in the scratch folder.
std::atomic<quint64> imageNumber{0};

} // namespace

QStringList imageFilesIn(const QStringList& names, QStringList& missing)
{
    QStringList images;
    QSet<QString> taken;
    const auto take = [&](const QString& path) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (!taken.contains(absolute)) {
            taken.insert(absolute);
            images.append(path);
        }
    };
    for (const QString& name : names) {
        const QFileInfo info(name);
        if (info.isDir()) {
            QStringList found;
            QDirIterator it(name, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (isImageName(it.fileName()))
                    found.append(path);
            }
            std::sort(found.begin(), found.end());
            for (const QString& path : std::as_const(found))
                take(path);
        } else if (info.exists()) {
            take(name);
        } else {
            missing.append(name);
        }
    }
    return images;
}

ImageReading readDisketteImage(const QString& path, int codePage, int oemCodePage, const QString& scratchFolder,
                               const std::function<bool(const QString& sha256)>& recorded)
{
    ImageReading reading;
    const auto failed = [&reading](const QString& problem) {
        reading.outcome = ImageReading::Outcome::Failed;
        reading.problem = problem;
        return reading;
    };
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return failed(QFileInfo::exists(path) ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot be read: ") + file.errorString());
    const qint64 size = file.size();
    if (size == 0)
        return failed(QStringLiteral("empty file"));
    if (size > largestDisketteBytes)
        return failed(QStringLiteral("not a FAT diskette (larger than a 2.88 MB diskette)"));
    const QByteArray bytes = file.readAll();
    if (bytes.size() != size)
        return failed(QStringLiteral("cannot be read: ") + file.errorString());
    file.close();
    reading.sha256 = sha256Hex(bytes);
    if (reading.sha256.isEmpty())
        return failed(QStringLiteral("cannot be hashed"));
    if (recorded && recorded(reading.sha256)) {
        reading.outcome = ImageReading::Outcome::Unchanged;
        return reading;
    }

    // The image's store files, for the look-ups of the walk, in a place of this image's in the private scratch
    // folder; nothing is made there for an image without them.
    const QString root = scratchFolder + QStringLiteral("/image-%1").arg(++imageNumber);
    ImageProblem problem = ImageProblem::None;
    QString reason;
    const std::unique_ptr<ImageFileSystem> image = ImageFileSystem::open(path, root, problem, reason);
    switch (problem) {
    case ImageProblem::None:
        break;
    case ImageProblem::Empty:
        return failed(QStringLiteral("empty file"));
    case ImageProblem::NotFat:
        return failed(QStringLiteral("not a FAT diskette"));
    case ImageProblem::Damaged:
        return failed(QStringLiteral("damaged: ") + reason);
    case ImageProblem::Unreadable:
        return failed(QStringLiteral("cannot be read: ") + reason);
    }
    StoreCopies stores;
    QString copyProblem;
    if (!stores.make(*image, root, copyProblem))
        return failed(copyProblem);

    // The walk and the look-ups a mounted diskette has, over the image: its root stands for a diskette drive's.
    Drive drive;
    drive.letter = u'a';
    drive.diskette = true;
    drive.image = true;
    drive.root = root;
    drive.currentFolder = root;
    // The fixed drives' store is never asked for a diskette's descriptions.
    DescriptionStore store(scratchFolder, codePage, oemCodePage);
    DisketteWalk walk(drive, 0);
    for (;;) {
        const DisketteWalk::Step step = walk.step(*image, store, true);
        if (step == DisketteWalk::Step::Done)
            break;
        if (step == DisketteWalk::Step::Failed)
            return failed(QStringLiteral("damaged: ") + walk.failure());
    }

    DisketteRecord& record = reading.record;
    record.files = walk.files();
    if (const std::optional<VolumeFacts> facts = probeVolume(path)) {
        record.identity.serial = facts->serial;
        record.identity.bootLabel = facts->bootLabel;
        record.identity.volumeLabel = facts->volumeLabel;
        record.identity.fileSystem = QStringList{facts->type, facts->version}.join(u' ').trimmed();
        // The size of what was probed, as the record of a mounted diskette has it.
        record.totalBytes = facts->size;
    }
    record.freeBytes = image->freeBytes(root);
    record.seen = QDateTime::currentDateTimeUtc();
    record.source = QFileInfo(path).absoluteFilePath();
    record.imagePath = record.source;
    record.imageSha256 = reading.sha256;
    reading.outcome = ImageReading::Outcome::Read;
    return reading;
}

QStringList RecordTarget::recordSeveral(const QList<DisketteRecord>& diskettes)
{
    QStringList errors;
    errors.reserve(diskettes.size());
    for (const DisketteRecord& diskette : diskettes) {
        QString error;
        if (!record(diskette, error) && error.isEmpty())
            error = QStringLiteral("the catalogue did not take it");
        errors.append(error);
    }
    return errors;
}

bool CatalogueTarget::hasImage(const QString& sha256)
{
    return m_catalogue.findImage(sha256).has_value();
}

std::optional<QSet<QString>> CatalogueTarget::recordedImages()
{
    return m_catalogue.imageDigests();
}

bool CatalogueTarget::record(const DisketteRecord& diskette, QString& error)
{
    if (m_catalogue.record(diskette))
        return true;
    error = m_catalogue.lastError();
    return false;
}

QStringList CatalogueTarget::recordSeveral(const QList<DisketteRecord>& diskettes)
{
    if (diskettes.size() > 1 && m_catalogue.recordAll(diskettes))
        return QStringList(diskettes.size());
    // Nothing of the failed transaction stays: each again on its own, so that only those that fail so are lost.
    return RecordTarget::recordSeveral(diskettes);
}

CataloguingTally catalogueImages(const QStringList& images, RecordTarget& target, const CataloguingOptions& options,
                                 const CataloguingReport& report)
{
    CataloguingTally tally;
    if (images.isEmpty())
        return tally;
    const auto tell = [&report](const QString& path, ImageReading::Outcome outcome, const QString& problem) {
        if (report.imageDone)
            report.imageDone(path, outcome, problem);
    };
    // Private to this user (made 0700): the images' store files are put there to be read. In the user's runtime
    // folder where there is one, which lives in memory.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QTemporaryDir scratch((!runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath()) +
                          QStringLiteral("/lablix-images-XXXXXX"));
    if (!scratch.isValid()) {
        for (const QString& path : images) {
            ++tally.failed;
            tell(path, ImageReading::Outcome::Failed, QStringLiteral("no scratch folder: ") + scratch.errorString());
        }
        return tally;
    }

    // Workers read, hash and walk; this thread alone asks and writes the target (a database connection belongs
    // to its thread). Whether an image's bytes are recorded already a worker looks up in what the target told
    // at the start and what this run has recorded since; a target that cannot tell is asked through this
    // thread.
    const std::optional<QSet<QString>> recordedBefore = target.recordedImages();
    QSet<QString> recordedNow; // by this run; under mutex
    struct Question {
        QString sha256;
        bool answered = false;
        bool answer = false;
    };
    struct Done {
        qsizetype index = 0;
        ImageReading reading;
    };
    std::mutex mutex;
    std::condition_variable toWriter, toWorkers;
    std::deque<Question*> questions;
    std::deque<Done> finished;
    qsizetype next = 0;
    int working = 0; // workers not yet out of images
    const int workerCount =
        int(std::min<qsizetype>(images.size(), options.workers > 0 ? options.workers : usableCores()));
    // Records are written several in one transaction: up to recordsPerTransaction, or what was read until a
    // wait this long. Records waiting for the writer are held back beyond mostWaiting, so that a slow target
    // does not fill the memory.
    constexpr auto batchSize = std::size_t(recordsPerTransaction);
    constexpr auto batchWait = std::chrono::milliseconds(250);
    const std::size_t mostWaiting = std::max<std::size_t>(std::size_t(workerCount) * 4, 2 * batchSize);

    const auto work = [&]() {
        const auto recorded = [&](const QString& sha256) {
            std::unique_lock lock(mutex);
            if (recordedBefore)
                return recordedBefore->contains(sha256) || recordedNow.contains(sha256);
            Question question{sha256};
            questions.push_back(&question);
            toWriter.notify_one();
            toWorkers.wait(lock, [&question] { return question.answered; });
            return question.answer;
        };
        for (;;) {
            qsizetype index = 0;
            {
                std::unique_lock lock(mutex);
                if (next >= images.size()) {
                    --working;
                    toWriter.notify_one();
                    return;
                }
                index = next++;
            }
            ImageReading reading =
                readDisketteImage(images.at(index), options.codePage, options.oemCodePage, scratch.path(), recorded);
            std::unique_lock lock(mutex);
            toWorkers.wait(lock, [&] { return finished.size() < mostWaiting; });
            finished.push_back({index, std::move(reading)});
            toWriter.notify_one();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(workerCount));
    working = workerCount;
    for (int i = 0; i < workerCount; ++i)
        workers.emplace_back(work);

    while (tally.done() < images.size()) {
        std::unique_lock lock(mutex);
        toWriter.wait(lock, [&] { return !questions.empty() || !finished.empty(); });
        if (!questions.empty()) {
            Question* question = questions.front();
            questions.pop_front();
            lock.unlock();
            const bool answer = target.hasImage(question->sha256);
            lock.lock();
            question->answer = answer;
            question->answered = true;
            toWorkers.notify_all();
            continue;
        }
        // A batch: what more is read within the wait, while every worker may still add to it and none waits
        // for an answer.
        const auto full = [&] { return finished.size() >= batchSize || working == 0 || !questions.empty(); };
        toWriter.wait_for(lock, batchWait, full);
        std::vector<Done> batch;
        while (!finished.empty() && batch.size() < batchSize) {
            batch.push_back(std::move(finished.front()));
            finished.pop_front();
        }
        toWorkers.notify_all();
        lock.unlock();

        QList<DisketteRecord> records;
        for (Done& done : batch)
            if (done.reading.outcome == ImageReading::Outcome::Read)
                records.append(std::move(done.reading.record));
        const QStringList errors = records.isEmpty() ? QStringList() : target.recordSeveral(records);
        qsizetype at = 0;
        QStringList written;
        for (Done& done : batch) {
            ImageReading& reading = done.reading;
            if (reading.outcome == ImageReading::Outcome::Read) {
                const QString error = errors.value(at++, QStringLiteral("the catalogue did not answer"));
                if (error.isEmpty()) {
                    ++tally.recorded;
                    written.append(reading.sha256);
                } else {
                    reading.outcome = ImageReading::Outcome::Failed;
                    reading.problem = QStringLiteral("not recorded: ") + error;
                    ++tally.failed;
                }
            } else if (reading.outcome == ImageReading::Outcome::Unchanged) {
                ++tally.unchanged;
            } else {
                ++tally.failed;
            }
        }
        {
            const std::lock_guard guard(mutex);
            for (const QString& sha256 : std::as_const(written))
                recordedNow.insert(sha256);
        }
        for (const Done& done : batch)
            tell(images.at(done.index), done.reading.outcome, done.reading.problem);
    }
    for (std::thread& worker : workers)
        worker.join();
    return tally;
}

void nameLocalTimeZone()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

QString cataloguingProgressText(const CataloguingTally& tally, double perSecond)
{
    return QStringLiteral("%1 images done, %2 per second, %3 failed")
        .arg(tally.done())
        .arg(perSecond < 10 ? QString::number(perSecond, 'f', 1) : QString::number(qRound64(perSecond)))
        .arg(tally.failed);
}

namespace {

void writeText(QTextStream& to, const QString& text)
{
    to << text;
}

const char usage[] = "Usage: lablix --catalogue-image [--verbose] [-j N] FILE...\n"
                     "Records diskette images in the catalogue without mounting them. A folder is searched, with\n"
                     "its subfolders, for *.img, *.ima, *.vfd, *.dsk and *.flp.\n"
                     "  --verbose  say what became of each image\n"
                     "  -j N       read N images at once (one per core by default)\n";

} // namespace

int catalogueImagesCommand(const QStringList& arguments, RecordTarget& target, int codePage, int oemCodePage,
                           QTextStream& out, QTextStream& err, bool terminal)
{
    bool verbose = false;
    CataloguingOptions options;
    options.codePage = codePage;
    options.oemCodePage = oemCodePage;
    QStringList names;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!optionsEnd && argument == u"--") {
            optionsEnd = true;
        } else if (!optionsEnd && argument == u"--verbose") {
            verbose = true;
        } else if (!optionsEnd && (argument == u"-j" || argument.startsWith(u"-j"))) {
            const QString count =
                argument == u"-j" ? (i + 1 < arguments.size() ? arguments.at(++i) : QString()) : argument.mid(2);
            bool number = false;
            options.workers = count.toInt(&number);
            if (!number || options.workers < 1 || options.workers > 1024) {
                writeText(err, QStringLiteral("lablix: -j needs a number of workers from 1 to 1024\n"));
                err << usage;
                return 2;
            }
        } else if (!optionsEnd && argument.startsWith(u'-') && argument.size() > 1) {
            writeText(err, QStringLiteral("lablix: unknown option %1\n").arg(argument));
            err << usage;
            return 2;
        } else {
            names.append(argument);
        }
    }
    if (names.isEmpty()) {
        err << usage;
        return 2;
    }

    QStringList missing;
    const QStringList images = imageFilesIn(names, missing);
    for (const QString& name : std::as_const(missing))
        writeText(err, QStringLiteral("%1: no such file or folder\n").arg(shortName(name)));

    QElapsedTimer clock;
    clock.start();
    CataloguingTally shown;
    qint64 lastShown = -1000;
    qsizetype lineWidth = 0;
    const auto progress = [&]() {
        const double seconds = std::max(0.001, double(clock.elapsed()) / 1000.0);
        return cataloguingProgressText(shown, shown.done() / seconds);
    };
    // On a terminal the progress line is rewritten in place; whatever else is said goes above it.
    const auto clearLine = [&]() {
        if (terminal && lineWidth > 0) {
            writeText(out, u'\r' + QString(lineWidth, u' ') + u'\r');
            lineWidth = 0;
        }
    };
    const auto drawLine = [&]() {
        const QString text = progress();
        writeText(out, u'\r' + text);
        if (text.size() < lineWidth)
            writeText(out, QString(lineWidth - text.size(), u' ') + u'\r' + text);
        lineWidth = text.size();
        out.flush();
    };
    CataloguingReport report;
    report.imageDone = [&](const QString& path, ImageReading::Outcome outcome, const QString& problem) {
        switch (outcome) {
        case ImageReading::Outcome::Read:
            ++shown.recorded;
            break;
        case ImageReading::Outcome::Unchanged:
            ++shown.unchanged;
            break;
        case ImageReading::Outcome::Failed:
            ++shown.failed;
            break;
        }
        if (outcome == ImageReading::Outcome::Failed || verbose) {
            clearLine();
            out.flush();
            if (outcome == ImageReading::Outcome::Failed) {
                writeText(err, QStringLiteral("%1: %2\n").arg(shortName(path), problem));
                err.flush();
            } else {
                writeText(out, QStringLiteral("%1: %2\n")
                                   .arg(shortName(path), outcome == ImageReading::Outcome::Read
                                                             ? QStringLiteral("recorded")
                                                             : QStringLiteral("unchanged, not read again")));
            }
        }
        if (terminal && (clock.elapsed() - lastShown >= 100 || lineWidth == 0)) {
            lastShown = clock.elapsed();
            drawLine();
        }
    };
    catalogueImages(images, target, options, report);
    if (terminal) {
        drawLine();
        writeText(out, QStringLiteral("\n"));
    } else {
        writeText(out, progress() + u'\n');
    }
    out.flush();
    return shown.failed > 0 || !missing.isEmpty() ? 1 : 0;
}

int catalogueImagesCommand(const QStringList& arguments, const QString& cataloguePath, QTextStream& out,
                           QTextStream& err)
{
    nameLocalTimeZone();
    // The diskette code page of the user's settings, as the window reads the diskettes' store files in it; a
    // settings file that cannot be used is left alone, as the window leaves it.
    int codePage = CodePage::forLocale(QLocale::system());
    int oemCodePage = oemCodePageFor(QLocale::system());
    const QString settingsPath = settingsFilePath(programTitle, programTitle);
    if (settingsFileProblem(settingsPath).isEmpty()) {
        QSettings settings(settingsPath, QSettings::NativeFormat);
        codePage = CodePage::fromSettings(settings, QLocale::system());
        oemCodePage = oemCodePageFromSetting(
            settings.value(settingsGroup() + QStringLiteral("/OemCodePage")).toString(), QLocale::system());
    }
    QDir().mkpath(QFileInfo(cataloguePath).absolutePath());
    Catalogue catalogue(cataloguePath);
    const CatalogueOpening& opening = catalogue.opening();
    if (opening.state == CatalogueOpening::State::Restarted)
        err << "lablix: the catalogue " << cataloguePath << " was damaged (" << opening.problem << "); it was kept as "
            << opening.keptAside << " and a new one started\n";
    if (!catalogue.isOpen()) {
        err << "lablix: the catalogue " << cataloguePath << " cannot be used: " << opening.problem << '\n';
        return 1;
    }
    const auto* file = qobject_cast<const QFile*>(out.device());
    const bool terminal = file && file->handle() >= 0 && ::isatty(file->handle()) == 1;
    CatalogueTarget target(catalogue);
    return catalogueImagesCommand(arguments, target, codePage, oemCodePage, out, err, terminal);
}
