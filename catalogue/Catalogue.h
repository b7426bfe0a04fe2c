#pragma once

#include "catalogue/DisketteRecord.h"

#include <QList>
#include <QSet>
#include <QString>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;

// The catalogue file in the per-user data folder, beside that folder's Lablix.INI.
inline constexpr char catalogueFileName[] = "catalogue.sqlite";
// Where a catalogue file that could not be used is kept: beside it, never deleted.
inline constexpr char brokenCatalogueSuffix[] = ".broken";
// Rows a search gives back at most; the counts still cover every match.
inline constexpr int foundRowLimit = 500;

/// The catalogue file of this user: catalogueFileName in the data folder (platform/DataFolder.h) under the
/// user's data location.
QString userCataloguePath();

// What opening the catalogue found.
struct CatalogueOpening {
    enum class State {
        Opened,      // the catalogue file was there or was made, and is in use
        Restarted,   // the file was damaged: it was kept aside as keptAside and a new one started
        Unavailable, // no catalogue could be opened (problem says why); the program goes on without one
    };
    State state = State::Unavailable;
    QString problem;   // the system's or the database's message, when not Opened
    QString keptAside; // the path the damaged file was moved to, when Restarted
};

// One diskette as the Catalogue window's list shows it.
struct DisketteSummary {
    qint64 id = 0;
    QString title; // the last label title printed for it, else its volume label, else its boot label
    DisketteIdentity identity;
    QString note;
    qint64 fileCount = 0;
    QDateTime seen; // UTC
    QString source;
    QString imagePath;
    QString imageSha256;
    std::optional<int> badSectors;
};

// One file that a search found, with the diskette it is on.
struct FoundFile {
    qint64 disketteId = 0;
    QString disketteTitle; // as DisketteSummary::title
    QString serial;        // the diskette's; empty when it has none
    CataloguedFile file;
};

// What a search found: the first rows in the order asked for, and how many matched in all.
struct SearchResult {
    QList<FoundFile> rows;
    qint64 fileCount = 0;     // every file that matched
    qint64 disketteCount = 0; // the diskettes they are on
};

enum class FoundColumn { Diskette, Folder, File, Size, Date, Description };

// Every diskette seen, searchable. One object per thread that uses it (a database connection belongs to the
// thread that opened it): the drives' workers write, the Catalogue window's reader and the command line
// read. Several objects and several programs may use the same file at once.
class Catalogue {
public:
    /// How much of the file opening looks at. Whole: the database's integrity check too (PRAGMA quick_check,
    /// which reads the whole file: about 2.5 s a GB), unless another object of this program has the file open
    /// already. Header: what reading needs (the file's header and size, and its schema), as a command that
    /// only reads and ends uses; damage elsewhere then shows as a failed read.
    enum class Check { Whole, Header };
    /// Opens the catalogue file at path, making it (and the schema, or migrating an older one) when needed.
    /// A file that is not a catalogue or is damaged is moved aside to path + ".broken" and a new one made.
    explicit Catalogue(const QString& path, Check check = Check::Whole);
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    const CatalogueOpening& opening() const;
    bool isOpen() const;
    /// The database's message for the last call that failed.
    QString lastError() const;

    /// Records a diskette in one transaction, in place of its earlier record: the record of the same identity
    /// whose file list it shares most of (a diskette seen again, changed), or for a diskette without a serial
    /// the one with the same root folder and file list. A diskette with the same identity and another file
    /// list (a copy since changed) gets a record of its own. Keeps the earlier record's note, label title and
    /// image facts where the new one has none. The id of the record; nothing when it could not be written.
    std::optional<qint64> record(const DisketteRecord& diskette);
    /// The same for many diskettes in one transaction (an import, a catalogue built at once): all of them
    /// recorded, or none. Their ids in the same order.
    std::optional<QList<qint64>> recordAll(const QList<DisketteRecord>& diskettes);
    /// One file's description after a save in the program (empty: none).
    bool updateDescription(qint64 disketteId, const QString& folder, const QString& name, const QString& description);
    bool setNote(qint64 disketteId, const QString& note);
    bool setLabelTitle(qint64 disketteId, const QString& title);
    bool setImage(qint64 disketteId, const QString& imagePath, const QString& sha256, int badSectors);
    bool remove(qint64 disketteId);

    /// Every word of query must match one of a file's name, folder or description, or its diskette's title,
    /// labels or note: a word of three or more characters anywhere in them, a shorter one at a word's start.
    /// Matching ignores case. The first `limit` rows sorted by the column asked for.
    SearchResult search(const QString& query, int limit = foundRowLimit, FoundColumn sortBy = FoundColumn::Diskette,
                        Qt::SortOrder order = Qt::AscendingOrder) const;
    /// Every match of the same search, in the order asked for, handed to each as it is read (each returns
    /// whether to go on): for lists too long to hold, the command line's among them. False on a failure.
    bool searchAll(const QString& query, const std::function<bool(const FoundFile&)>& each,
                   FoundColumn sortBy = FoundColumn::Diskette, Qt::SortOrder order = Qt::AscendingOrder) const;
    /// Every diskette, by title.
    QList<DisketteSummary> diskettes() const;
    /// Up to count diskettes from the offset-th on, in the order of diskettes(): a list too long to hold is read
    /// a stretch at a time.
    QList<DisketteSummary> diskettes(qint64 offset, int count) const;
    /// How many diskettes there are; nothing when the catalogue could not be read.
    std::optional<qint64> disketteCount() const;
    std::optional<DisketteSummary> summary(qint64 disketteId) const;
    /// The whole record, files included.
    std::optional<DisketteRecord> diskette(qint64 disketteId) const;
    /// The diskette recorded from an image with this SHA-256, if any.
    std::optional<qint64> findImage(const QString& sha256) const;
    /// The SHA-256 of every image a diskette is recorded from; nothing when the catalogue could not be read.
    std::optional<QSet<QString>> imageDigests() const;
    /// Every file of every diskette as CSV (RFC 4180, UTF-8, a header row).
    bool exportCsv(QIODevice& out) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};
