/*
 * Copies a diskette sector by sector into an image file, with a sector map deciding which sectors
 * each pass still has to read. run opens the image, settles the geometry from the boot sector or
 * the medium's size, then makes a pass by tracks, a pass over single sectors and the retries.
 * Sector reads in the passes go through readRun, which writes the bytes and marks the sectors
 * finished; commit must follow before the map on disk says so. Once the map has been set up for
 * the geometry and the image sized, run ends through finish, which closes the image and writes the
 * hash and the report.
 */
#include "imaging/DisketteImager.h"

#include "platform/SectorSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString nameOf(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).fileName());
}

// Loops because pwrite may take fewer bytes than asked: after 300 of 512, data and offset move on
// 300 and 212 are left. The offset is explicit, so the descriptor's own position plays no part. A
// length of zero succeeds without a write.
bool writeAll(int fd, const char* data, qint64 len, qint64 offset)
{
    while (len > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(len), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, since going on without progress could loop for ever.
        if (n <= 0)
            return false;
        data += n;
        len -= n;
        offset += n;
    }
    return true;
}

} // namespace

// Negative retries become 0, which leaves only the track pass and the single reads. The source is
// held by reference and must outlive the imager.
DisketteImager::DisketteImager(SectorSource& source, QString imagePath, bool resume, int retries, ImagingFacts facts)
    : m_source(source), m_imagePath(std::move(imagePath)), m_resume(resume), m_retries(std::max(0, retries)),
      m_facts(std::move(facts))
{
}

bool DisketteImager::isSectorError(int error)
{
    // A medium error of the sector; anything else (the diskette taken out, the drive gone) ends the run.
    return error == EIO || error == ENODATA || error == EILSEQ || error == EBADMSG;
}

bool DisketteImager::openImage(QString& error)
{
    const QByteArray path = QFile::encodeName(m_imagePath);
    // Never through a link: the image is the user's file of that name, not whatever a link points at.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_fd < 0) {
        error = QStringLiteral("Cannot write %1: %2").arg(nameOf(m_imagePath), systemText(errno));
        return false;
    }
    // The open itself does not truncate, because a resumed run needs the sectors the image already
    // holds; only a fresh start empties it.
    if (!m_resume && ::ftruncate(m_fd, 0) != 0) {
        error = QStringLiteral("Cannot write %1: %2").arg(nameOf(m_imagePath), systemText(errno));
        return false;
    }
    return true;
}

bool DisketteImager::writeFileAtomically(const QString& path, const QByteArray& bytes, QString& error)
{
    // The new text goes to a file beside, is flushed, and replaces the old one in one rename: a reader (or a
    // crash) sees the old map or the new one, never a part of one.
    const QString temporary = path + QStringLiteral(".new");
    const QByteArray tmp = QFile::encodeName(temporary);
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    bool ok = fd >= 0 && writeAll(fd, bytes.constData(), bytes.size(), 0) && ::fsync(fd) == 0;
    // Taken before close, which may change errno.
    const int saved = errno;
    if (fd >= 0)
        ::close(fd);
    if (ok)
        ok = ::rename(tmp.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        error = QStringLiteral("Cannot write %1: %2").arg(nameOf(path), systemText(ok ? errno : saved));
        ::unlink(tmp.constData());
    }
    return ok;
}

bool DisketteImager::commit(SectorMap::Phase phase, qint64 position, int pass)
{
    // The data first, then the map that says it is there.
    if (::fdatasync(m_fd) != 0) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(nameOf(m_imagePath), systemText(errno));
        return false;
    }
    return writeFileAtomically(mapPath(m_imagePath), m_map.mapText(m_facts.program, position, phase, pass), m_error);
}

// The result has three kinds: 0 or more is the number of whole sectors read, now written and
// finished; -1 is a failed read, with its number in error; -2 is a failed write to the image, with
// m_error set. Sectors not read keep their state, so the caller must mark them.
qint64 DisketteImager::readRun(qint64 first, qint64 count, int& error)
{
    const qint64 sectorSize = m_geometry.bytesPerSector;
    const qint64 len = count * sectorSize;
    if (m_buffer.size() < len)
        m_buffer.resize(len);
    m_attempted += count;
    error = 0;
    const qint64 got = m_source.read(first * sectorSize, m_buffer.data(), len, error);
    if (got < 0)
        return -1;
    // A part of a sector at the end is dropped: 2000 bytes of 512-byte sectors give 3 whole ones,
    // and the other 464 bytes are not written. The sector they belong to stays unfinished.
    const qint64 whole = std::min(count, got / sectorSize);
    if (whole > 0) {
        if (!writeAll(m_fd, m_buffer.constData(), whole * sectorSize, first * sectorSize)) {
            m_error =
                QStringLiteral("Cannot write %1: %2").arg(nameOf(m_imagePath), systemText(errno ? errno : ENOSPC));
            return -2;
        }
        // Marked only after the write succeeded, so a failed write cannot leave a sector finished
        // in the map.
        for (qint64 s = first; s < first + whole; ++s)
            m_map.setState(s, SectorMap::finished);
        m_readNow += whole;
    }
    return whole;
}

void DisketteImager::report(const std::function<void(const ImagingProgress&)>& progress)
{
    if (!progress)
        return;
    ImagingProgress now;
    now.geometry = m_geometry;
    now.geometryKnown = m_geometryKnown;
    now.looks.resize(m_map.sectors());
    for (qint64 s = 0; s < m_map.sectors(); ++s) {
        const char state = m_map.state(s);
        SectorLook look = SectorLook::NotRead;
        if (state == SectorMap::finished)
            look = m_map.failedOnce(s) ? SectorLook::Retried : SectorLook::Read;
        else if (state == SectorMap::bad)
            look = SectorLook::Bad;
        now.looks[s] = char(look);
    }
    now.bad = m_map.count(SectorMap::bad);
    now.done = m_map.count(SectorMap::finished) + now.bad;
    now.elapsedMs = m_clock.elapsed();
    // Time left is the mean time per attempted sector times the attempts expected. Up to pass 2 a
    // bad sector may still cost all its retries, later it is counted once. With 200 attempts in
    // 10000 ms and 500 left, that gives 25000 ms. Before the first attempt there is no mean, and
    // leftMs keeps its -1.
    const qint64 left = m_map.untried() + now.bad * (m_pass <= 2 ? m_retries : 1);
    if (m_attempted > 0)
        now.leftMs = now.elapsedMs * left / m_attempted;
    progress(now);
}

// False means the drive itself failed and the run must end. True with bootRead unset means the
// geometry has to come from the medium's size; bootError is then nonzero only if the sector was
// tried here and failed, which run uses to mark sector 0.
bool DisketteImager::readBootSector(const std::optional<SectorMap>& earlier, QByteArray& boot, bool& bootRead,
                                    int& bootError)
{
    bootRead = false;
    bootError = 0;
    const char before = earlier && earlier->sectors() > 0 ? earlier->state(0) : SectorMap::nonTried;
    if (before == SectorMap::finished) {
        // Read before: the image holds it.
        boot.resize(512);
        bootRead = ::pread(m_fd, boot.data(), 512, 0) == 512;
        if (!bootRead)
            boot.clear();
        return true;
    }
    if (before == SectorMap::bad)
        return true; // its retries come with the others'
    boot.resize(512);
    const qint64 got = m_source.read(0, boot.data(), 512, bootError);
    if (got == 512) {
        bootRead = true;
        return true;
    }
    boot.clear();
    if (got < 0 && !isSectorError(bootError)) {
        m_error = QStringLiteral("Cannot read %1: %2").arg(m_source.name(), systemText(bootError));
        return false;
    }
    // A short read may come without an error number. Setting one lets run see that the sector was
    // tried and failed.
    if (bootError == 0)
        bootError = EIO;
    return true;
}

ImagingResult DisketteImager::run(const std::atomic<bool>& cancel,
                                  const std::function<void(const ImagingProgress&)>& progress)
{
    m_clock.start();
    ImagingResult failed;
    failed.end = ImagingResult::End::Failed;
    if (!openImage(failed.error))
        return failed;
    std::optional<SectorMap> earlier;
    QByteArray earlierText;
    if (m_resume) {
        QFile map(mapPath(m_imagePath));
        if (map.open(QIODevice::ReadOnly))
            earlierText = map.readAll();
        // The map's first sector, whatever the geometry turns out to be: it says whether the boot sector is in.
        earlier = SectorMap::fromMapText(earlierText, 1, 512);
        if (!earlier) {
            ::close(m_fd);
            m_fd = -1;
            failed.error = QStringLiteral("%1 is not a map file.").arg(nameOf(mapPath(m_imagePath)));
            return failed;
        }
    }

    QByteArray boot;
    bool bootRead = false;
    int bootError = 0;
    if (!readBootSector(earlier, boot, bootRead, bootError)) {
        ::close(m_fd);
        m_fd = -1;
        failed.error = m_error;
        return failed;
    }
    if (const std::optional<DisketteGeometry> fromBoot = bootRead ? geometryFromBootSector(boot) : std::nullopt)
        m_geometry = *fromBoot;
    else
        m_geometry = geometryFromSize(m_source.size());
    m_geometryKnown = true;

    if (m_resume) {
        // The text is parsed again now that the real sector count and size are known; the first
        // parse covered one sector only. If it gives no map for this geometry, the run starts from
        // a new one.
        earlier = SectorMap::fromMapText(earlierText, m_geometry.totalSectors, m_geometry.bytesPerSector);
        m_map = earlier ? *earlier : SectorMap(m_geometry.totalSectors, m_geometry.bytesPerSector);
        QFile json(reportPath(m_imagePath));
        if (json.open(QIODevice::ReadOnly)) {
            for (const BadSector& sector : badSectorsOfReport(json.readAll())) {
                // Tries carry over between runs, so a sector reported with 3 tries goes on from 3.
                // Sectors outside this geometry, or finished in the map, are passed over.
                if (sector.sector < m_map.sectors() && m_map.state(sector.sector) != SectorMap::finished) {
                    m_map.setTries(sector.sector, sector.tries);
                    m_map.setFailedOnce(sector.sector);
                }
            }
        }
    } else {
        m_map = SectorMap(m_geometry.totalSectors, m_geometry.bytesPerSector);
    }

    // The image is full size from the start: sectors not read are zeros in it.
    struct stat facts {};
    // The file is only ever made longer here: 2880 sectors of 512 bytes need 1474560 bytes, and a
    // file already that long keeps its size.
    if (::fstat(m_fd, &facts) == 0 && facts.st_size < m_geometry.totalBytes() &&
        ::ftruncate(m_fd, off_t(m_geometry.totalBytes())) != 0) {
        failed.error = QStringLiteral("Cannot write %1: %2").arg(nameOf(m_imagePath), systemText(errno));
        ::close(m_fd);
        m_fd = -1;
        return failed;
    }
    // The boot sector read here is the first sector's one read (when sectors are of its size).
    if (m_map.sectors() > 0 && m_map.state(0) != SectorMap::finished && m_map.state(0) != SectorMap::bad) {
        // With another sector size these 512 bytes are not one whole sector, so sector 0 is left
        // to the track pass.
        if (bootRead && m_geometry.bytesPerSector == 512) {
            if (!writeAll(m_fd, boot.constData(), 512, 0)) {
                m_error = QStringLiteral("Cannot write %1: %2").arg(nameOf(m_imagePath), systemText(errno));
                return finish(ImagingResult::End::Failed, SectorMap::Phase::Copying);
            }
            m_map.setState(0, SectorMap::finished);
            ++m_readNow;
            ++m_attempted;
        } else if (bootError != 0) {
            // The failed read was of this sector alone, so it counts as a try and the sector goes
            // straight to bad. The single-sector pass then skips it and the retries take it up.
            m_map.setState(0, SectorMap::bad);
            m_map.addTry(0);
            m_map.setFailedOnce(0);
            ++m_attempted;
        }
    }
    // The map is on disk before the first track is read, so a run broken off early can already be
    // resumed.
    if (!commit(SectorMap::Phase::Copying, 0, 1))
        return finish(ImagingResult::End::Failed, SectorMap::Phase::Copying);
    report(progress);

    const qint64 total = m_map.sectors();
    const qint64 perTrack = m_geometry.sectorsPerTrack;
    auto stop = [&](SectorMap::Phase phase) -> std::optional<ImagingResult> {
        if (cancel.load())
            return finish(ImagingResult::End::Cancelled, phase);
        return std::nullopt;
    };
    auto driveFailed = [&](int error, SectorMap::Phase phase) {
        m_error = QStringLiteral("Cannot read %1: %2").arg(m_source.name(), systemText(error));
        return finish(ImagingResult::End::Failed, phase);
    };

    // The first pass: each track's sectors not tried yet, in as few reads as they allow.
    m_pass = 1;
    // With 2880 sectors of 18 a track this makes 160 rounds, the last over 2862 to 2879. The
    // minimum below cuts off a last track that is not full.
    for (qint64 track = 0; track * perTrack < total; ++track) {
        const qint64 end = std::min(total, (track + 1) * perTrack);
        qint64 s = track * perTrack;
        while (s < end) {
            if (m_map.state(s) != SectorMap::nonTried) {
                ++s;
                continue;
            }
            // A run stops at the first sector already dealt with: if only 20 of 18 to 35 is
            // finished, the reads are 18 to 19 and 21 to 35.
            qint64 runEnd = s;
            while (runEnd < end && m_map.state(runEnd) == SectorMap::nonTried)
                ++runEnd;
            if (auto stopped = stop(SectorMap::Phase::Copying))
                return *stopped;
            int error = 0;
            const qint64 got = readRun(s, runEnd - s, error);
            if (got == -2)
                return finish(ImagingResult::End::Failed, SectorMap::Phase::Copying);
            if (got < 0 && !isSectorError(error))
                return driveFailed(error, SectorMap::Phase::Copying);
            // readRun has finished the sectors it got, and the rest of the run is left for single
            // reads. If 5 of 18 came, 13 are marked; a result of -1 counts as 0, so all 18 are.
            for (qint64 f = s + std::max<qint64>(got, 0); f < runEnd; ++f)
                m_map.setState(f, SectorMap::nonTrimmed);
            if (!commit(SectorMap::Phase::Copying, runEnd, 1))
                return finish(ImagingResult::End::Failed, SectorMap::Phase::Copying);
            report(progress);
            s = runEnd;
        }
    }

    // Each sector of a failed track alone, then the retries of those that failed alone.
    auto alone = [&](qint64 sector, SectorMap::Phase phase, int pass) -> std::optional<ImagingResult> {
        if (auto stopped = stop(phase))
            return stopped;
        int error = 0;
        // Counted before the read, so a try that ends the run is in the report too. Reads in the
        // track pass are not counted as tries.
        m_map.addTry(sector);
        const qint64 got = readRun(sector, 1, error);
        if (got == -2)
            return finish(ImagingResult::End::Failed, phase);
        if (got < 0 && !isSectorError(error))
            return driveFailed(error, phase);
        // This takes in a short read without an error as well as a sector error. The failed-once
        // mark stays when a later try succeeds, which is how report tells Retried from Read.
        if (got != 1) {
            m_map.setState(sector, SectorMap::bad);
            m_map.setFailedOnce(sector);
        }
        if (!commit(phase, sector + 1, pass))
            return finish(ImagingResult::End::Failed, phase);
        report(progress);
        return std::nullopt;
    };
    m_pass = 2;
    for (qint64 s = 0; s < total; ++s) {
        if (m_map.state(s) == SectorMap::nonTrimmed) {
            if (auto stopped = alone(s, SectorMap::Phase::Trimming, 2))
                return *stopped;
        }
    }
    // Each round tries every sector still bad once, so the tries of one sector are spread out.
    // Three retries are passes 3, 4 and 5; a round that finds none bad ends the loop early.
    for (int retry = 1; retry <= m_retries; ++retry) {
        m_pass = 2 + retry;
        bool any = false;
        for (qint64 s = 0; s < total; ++s) {
            if (m_map.state(s) != SectorMap::bad)
                continue;
            any = true;
            if (auto stopped = alone(s, SectorMap::Phase::Retrying, m_pass))
                return *stopped;
        }
        if (!any)
            break;
    }
    return finish(ImagingResult::End::Finished, SectorMap::Phase::Finished);
}

// Closes the image, so callers must return its result at once and read no more. The hash and the
// report are made for cancelled and failed runs too, from the image as it then stands.
ImagingResult DisketteImager::finish(ImagingResult::End end, SectorMap::Phase phase)
{
    ImagingResult result;
    result.end = end;
    result.geometry = m_geometry;
    result.readNow = m_readNow;
    result.finished = m_map.count(SectorMap::finished);
    for (const qint64 s : m_map.sectorsIn(SectorMap::bad))
        result.badSectors.append({s, m_map.tries(s)});
    QString error;
    // What was read stays: the map is written once more as the run ends, even after a failure.
    if (m_fd >= 0) {
        const bool committed = commit(phase, 0, m_pass);
        ::close(m_fd);
        m_fd = -1;
        // A run cannot count as finished or cancelled if its last map was not saved. The local end
        // changes too, because the report's complete flag and the error text below depend on it.
        if (!committed && end != ImagingResult::End::Failed) {
            result.end = ImagingResult::End::Failed;
            end = result.end;
        }
        // The renames of the map and the files below reach the folder's own record.
        const int folder = ::open(QFile::encodeName(QFileInfo(m_imagePath).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    // Read back through the path after the descriptor is closed, so the hash covers sectors from
    // earlier runs as well.
    result.sha256 = sha256OfFile(m_imagePath, error);
    if (!result.sha256.isEmpty()) {
        QString ignored;
        writeFileAtomically(sha256Path(m_imagePath), sha256Line(result.sha256, QFileInfo(m_imagePath).fileName()),
                            ignored);
    }
    ImageReport report;
    report.made = QDateTime::currentDateTimeUtc();
    report.program = m_facts.program;
    report.drive = m_facts.drive;
    report.source = m_source.name();
    report.geometry = m_geometry;
    report.labelTitle = m_facts.labelTitle;
    report.volume = volumeOfImage(m_imagePath);
    // Complete means the passes ran to their end; the image may still have bad sectors.
    report.complete = end == ImagingResult::End::Finished;
    report.sectorsRead = result.finished;
    report.badSectors = result.badSectors;
    report.sha256 = result.sha256;
    QString ignored;
    writeFileAtomically(reportPath(m_imagePath), imageReportJson(report), ignored);
    if (end == ImagingResult::End::Failed)
        result.error = m_error.isEmpty() ? error : m_error;
    return result;
}
