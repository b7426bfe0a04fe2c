#pragma once

#include "catalogue/DisketteRecord.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Catalogue;
class QTextStream;

/// The image files a command line names: a folder is searched, with its subfolders, for *.img, *.ima, *.vfd, *.dsk
/// and *.flp in any letter case (its finds sorted by path); a file is taken whatever its name. Each file once, in
/// the order given. missing: the names that are neither a folder nor a file.
QStringList imageFilesIn(const QStringList& names, QStringList& missing);

// What reading one image found.
struct ImageReading {
    enum class Outcome {
        Read,      // record holds the diskette
        Unchanged, // an image with the same bytes is recorded already: not read further
        Failed,    // problem says why, as the line that reports it says it
    };
    Outcome outcome = Outcome::Failed;
    DisketteRecord record;
    QString sha256; // lower-case hex, when the file could be read
    QString problem;
};

/// Reads the diskette image at path without mounting it: its SHA-256, then (unless recorded(sha256) says it is
/// recorded already) its FAT file system walked as a mounted diskette is, with the descriptions of the image's own
/// store files in the diskette code page (and of other tools' description files in oemCodePage, 0: the
/// language's), and the volume's serial and labels. scratchFolder: a private folder (the caller's, never shared
/// with other users) where the image's description files are put while they are read.
ImageReading readDisketteImage(const QString& path, int codePage, int oemCodePage, const QString& scratchFolder,
                               const std::function<bool(const QString& sha256)>& recorded = {});

// Where the records of images go: the local catalogue, or another one added later. Used on one thread only (the
// one that made it), as a database connection is.
class RecordTarget {
public:
    virtual ~RecordTarget() = default;
    /// Whether an image with these bytes is recorded already.
    virtual bool hasImage(const QString& sha256) = 0;
    /// The SHA-256 of every image recorded already, told at once before a run, so that the images' readers
    /// need not ask while records are being written; nothing when the target cannot tell them all (each is
    /// then asked through hasImage).
    virtual std::optional<QSet<QString>> recordedImages() { return std::nullopt; }
    /// Records one diskette; false with the reason when it could not be written.
    virtual bool record(const DisketteRecord& diskette, QString& error) = 0;
    /// Records several, in one step where the target can (much cheaper than one step each): for each, in
    /// order, why it could not be written, or an empty text when it was. One diskette's failure costs no
    /// other its record. This one records them one after the other.
    virtual QStringList recordSeveral(const QList<DisketteRecord>& diskettes);
};

// The local catalogue as a target.
class CatalogueTarget : public RecordTarget {
public:
    explicit CatalogueTarget(Catalogue& catalogue) : m_catalogue(catalogue) {}
    bool hasImage(const QString& sha256) override;
    std::optional<QSet<QString>> recordedImages() override;
    bool record(const DisketteRecord& diskette, QString& error) override;
    /// In one transaction; when that fails, each in one of its own.
    QStringList recordSeveral(const QList<DisketteRecord>& diskettes) override;

private:
    Catalogue& m_catalogue;
};

struct CataloguingTally {
    int recorded = 0;
    int unchanged = 0;
    int failed = 0;
    int done() const { return recorded + unchanged + failed; }
};

// What a run says while it goes.
struct CataloguingReport {
    /// One image done: its path, what became of it and, when it failed, why.
    std::function<void(const QString& path, ImageReading::Outcome outcome, const QString& problem)> imageDone;
};

// The most records the writer puts into one transaction: writing several costs little more than one, and a
// program killed meanwhile loses at most those (a second run reads them again).
inline constexpr int recordsPerTransaction = 32;

struct CataloguingOptions {
    int workers = 0; // threads that read images; 0: one per core this process may run on
    int codePage = 1252;
    int oemCodePage = 0; // of other tools' description files; 0: the language's
};

/// Catalogues the images: each is read on one of the workers, and its record written into target by the calling
/// thread, the only one that touches target, several records at a time (those read meanwhile, recordSeveral).
/// Reports each image as it is done (recorded: written), on the calling thread.
CataloguingTally catalogueImages(const QStringList& images, RecordTarget& target, const CataloguingOptions& options,
                                 const CataloguingReport& report = {});

/// Sets TZ, when it is not set, to the zone it then stands for (/etc/localtime): The Sleuth Kit turns each folder
/// entry's times into local time with mktime(), which without TZ reads /etc/localtime again each time, under a
/// lock all threads share, and the images' readers would mostly wait for each other. Every time stays as it
/// was. To be called before the threads start (catalogueImagesCommand does).
void nameLocalTimeZone();

/// The progress line: "120 images done, 35 per second, 2 failed".
QString cataloguingProgressText(const CataloguingTally& tally, double perSecond);

/// `lablix --catalogue-image [--verbose] [-j N] FILE...` with the arguments after --catalogue-image: catalogues
/// the images into target, says each failure on err in one line ("disk1.img: not a FAT diskette"), keeps one
/// progress line on out (rewritten in place on a terminal, else said once at the end), and with --verbose one
/// line per image. The exit code: 0 when every image is recorded (or was already), 1 when some are not, 2 for a
/// command line it cannot use.
int catalogueImagesCommand(const QStringList& arguments, RecordTarget& target, int codePage, int oemCodePage,
                           QTextStream& out, QTextStream& err, bool terminal);
/// The same into the catalogue file at cataloguePath (made when there is none yet), with the code pages of the
/// user's settings; a terminal when out writes to one.
int catalogueImagesCommand(const QStringList& arguments, const QString& cataloguePath, QTextStream& out,
                           QTextStream& err);
