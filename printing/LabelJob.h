#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FileSystem;
class LabelSurface;

// A file's description by its name in the folder being printed; nothing when it has none.
using DescriptionLookup = std::function<std::optional<QString>(const QString& fileName)>;

// Longest label title the title box takes and the settings keep.
inline constexpr int titleMaxLength = 50;

// What the label job reads from the window when it runs.
struct LabelInput {
    QString fontFamily;              // the printer font chosen in the font list
    int listingSize = 6;             // point size of the listing, 5 to 10
    QString title;                   // the label title
    bool noDesc = false;             // true: no description lines
    QString folderPath;              // native path of the folder being printed
    QString folderText;              // its current-folder text, "a:\\sub\\"
    QStringList printList;           // the folder's files, as listed when the folder was entered
    QStringList shownList;           // their names as printed (the listed names when it does not match)
    std::optional<qint64> freeBytes; // bytes free on the drive; nothing when the query failed
};

// One line of the label: its text and the point size it is printed in.
struct LabelLine {
    QString text;
    int pointSize = 0;
    bool description = false; // the indented line under its file's line
    friend bool operator==(const LabelLine&, const LabelLine&) = default;
};

/// The whole number with its digits grouped by threes with the locale's group separator: "1,213,952", "0".
QString groupedNumberText(qint64 number, const QLocale& locale);
/// The title line's free-space text: "1,213,952 bytes free".
QString freeSpaceText(qint64 bytes, const QLocale& locale);
/// A file size as printed on the label: "45,312".
QString sizeText(qint64 bytes, const QLocale& locale);
/// The locale's long time format with its time zone taken out: "h:mm:ss AP t" gives "h:mm:ss AP".
QString timeFormatWithoutZone(const QString& format);
/// The general date form: short date, a space and the long time without zone; no time when it is midnight.
QString generalDateText(const QDateTime& dateTime, const QLocale& locale);

/// The print job's name, as queues list it and as a PDF's title: "KVT Lablix label – " and the title, or the
/// current-folder text when the title is blank (blanks around either left out).
QString labelJobName(const QString& title, const QString& folderText);

// What reading the label's files gave. It reads as an optional of the lines: set when every file was read
// (a file that is no longer there is left off), empty when one could not be read, which it then names.
struct LabelReading : std::optional<QList<LabelLine>> {
    using std::optional<QList<LabelLine>>::optional;
    /// The reading that stopped at a file that could not be read: its name as listed, the system's errno.
    static LabelReading unreadable(const QString& name, int error)
    {
        LabelReading reading;
        reading.unreadableName = name;
        reading.readError = error;
        return reading;
    }
    /// Whether the reading stopped at a file that could not be read.
    bool couldNotRead() const { return !has_value(); }

    QString unreadableName; // the file that could not be read, as listed
    int readError = 0;      // its errno
};

/// The message of a label job that stopped at a file it could not read on the drive (designation "a:"):
/// "The label was not printed: a: could not be read."
QString labelNotReadText(const QString& designation);

// Makes the label's lines in printing order: the title line and the empty line under it at once, then each
// file's line and its description line as they are added. The one home of the label's line forms, whether the
// files come from the drive or from what was recorded of a diskette.
class LabelLineMaker {
public:
    /// input: the title, listing size, No Desc. and free space (nothing: the query failed, read as 0).
    LabelLineMaker(const LabelInput& input, const QLocale& locale);
    /// The file's line, and its description line unless No Desc. is set or it has none (or an empty one).
    void addFile(const QString& shownName, qint64 size, const QDateTime& modified,
                 const std::optional<QString>& description);
    const QList<LabelLine>& lines() const { return m_lines; }

private:
    QList<LabelLine> m_lines;
    QLocale m_locale;
    QString m_timeFormat;
    int m_listingSize;
    bool m_noDesc;
};

/// Every line of the label in printing order, the title line first. A file of the print list that is no
/// longer there is left off, with its description; one that could not be read stops the reading, which then
/// holds no lines and names it. Reads the file facts and descriptions, draws nothing.
LabelReading labelLines(const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                        const QLocale& locale);
/// Draws the outline and the lines in fontFamily, going on at the top of a new page when the printable
/// area is full; false when the page could not go on.
bool drawLabelLines(LabelSurface& page, const QString& fontFamily, const QList<LabelLine>& lines);
/// Reads and draws the whole label; false when a file could not be read (then nothing is drawn) or a page
/// failed.
bool drawLabel(LabelSurface& page, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
               const QLocale& locale);
