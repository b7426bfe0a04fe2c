#pragma once

#include "imaging/DisketteGeometry.h"
#include "imaging/ImageReport.h"
#include "imaging/SectorMap.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>

class SectorSource;

// How a sector looks in the progress picture.
enum class SectorLook : char { NotRead, Read, Retried, Bad };

// Where an imaging run stands, as the progress dialog shows it.
struct ImagingProgress {
    DisketteGeometry geometry;
    QByteArray looks; // one SectorLook a sector
    qint64 done = 0;  // sectors finished or given up as bad
    qint64 bad = 0;   // sectors that failed every try so far
    qint64 elapsedMs = 0;
    qint64 leftMs = -1; // -1: not known yet
    bool geometryKnown = false;
};

struct ImagingResult {
    enum class End { Finished, Cancelled, Failed };
    End end = End::Failed;
    QString error; // Failed: what went wrong, for the user
    DisketteGeometry geometry;
    QList<BadSector> badSectors;
    QString sha256;      // of the image as it stands at the end
    qint64 readNow = 0;  // sectors read in this run
    qint64 finished = 0; // sectors the image holds
};

// What the report says beyond what the run finds.
struct ImagingFacts {
    QString drive;      // "a:"
    QString labelTitle; // the title of the diskette's label, empty when none
    QString program;    // name and version
};

// Reads a diskette into an image file: the boot sector first (it gives the geometry), then a pass in whole
// tracks, then each sector of a failed track alone, then up to `retries` more tries of each sector that still
// failed. A sector read once is never read or written again. After each read its bytes are written and flushed
// to the image before the map file says they are there, and the map is replaced in one rename, so that the
// image and its map agree at every moment: a crash or a cancel leaves a map that says exactly which sectors
// hold data, and a later run (in this drive or another) fills only the sectors still missing. Unreadable
// sectors stay zeros. At the end NAME.img.sha256 and NAME.img.json are written beside the image.
class DisketteImager {
public:
    /// source: the diskette; imagePath: the image file, NAME.img.map its map; resume: go on from the image and
    /// its map as they are (else the image is started afresh).
    DisketteImager(SectorSource& source, QString imagePath, bool resume, int retries, ImagingFacts facts);

    /// Runs until done, a failure, or cancel (checked before every read: the read in hand ends first).
    /// progress is called after every read, on the calling thread.
    ImagingResult run(const std::atomic<bool>& cancel, const std::function<void(const ImagingProgress&)>& progress);

    static QString mapPath(const QString& imagePath) { return imagePath + QStringLiteral(".map"); }
    static QString sha256Path(const QString& imagePath) { return imagePath + QStringLiteral(".sha256"); }
    static QString reportPath(const QString& imagePath) { return imagePath + QStringLiteral(".json"); }

private:
    bool openImage(QString& error);
    bool readBootSector(const std::optional<SectorMap>& earlier, QByteArray& boot, bool& bootRead, int& bootError);
    /// Reads count sectors from first in one read; the sectors read are written to the image and finished.
    /// The count read, or -1 when the read failed outright; a failure to write the image stops the run.
    qint64 readRun(qint64 first, qint64 count, int& error);
    bool commit(SectorMap::Phase phase, qint64 position, int pass);
    bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString& error);
    /// Whether a read's error number is the sector's own (the run goes on) rather than the drive's.
    static bool isSectorError(int error);
    void report(const std::function<void(const ImagingProgress&)>& progress);
    ImagingResult finish(ImagingResult::End end, SectorMap::Phase phase);

    SectorSource& m_source;
    QString m_imagePath;
    bool m_resume;
    int m_retries;
    ImagingFacts m_facts;
    int m_fd = -1;
    DisketteGeometry m_geometry;
    SectorMap m_map;
    QByteArray m_buffer;
    QString m_error;
    qint64 m_readNow = 0;
    qint64 m_attempted = 0; // sectors tried in this run, for the time left
    QElapsedTimer m_clock;
    bool m_geometryKnown = false;
    int m_pass = 1;
};
