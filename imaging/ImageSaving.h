#pragma once

#include <QString>

#include <optional>

class QSettings;
struct ImagingResult;

// The choices around File > Save Diskette Image that the window makes before a run starts.

/// Settings/ImageRetries when absent or not a count.
inline constexpr int defaultImageRetries = 3;
/// Tries beyond this would keep a failing drive grinding for hours.
inline constexpr int maxImageRetries = 99;

/// Settings/ImageRetries: the further tries of each sector that failed alone (0 to 99; 3 when absent or not a
/// whole number in that range).
int imageRetries(QSettings& settings);
/// The image file name offered: the label title, else the volume label, else "diskette", with ".img"; the
/// characters a file name here cannot hold (and leading dots, which would hide it) become '_'.
QString defaultImageName(const QString& labelTitle, const QString& volumeLabel);
/// What a run into the image file at path finds there.
enum class ImageDestination {
    New,      // nothing: the file is made
    Replaces, // a file without a map: it is replaced
    Resumes,  // an image begun before, with its map beside it: the sectors still missing are filled in
};
ImageDestination imageDestination(const QString& path);
/// The question asked before a run that replaces or resumes the file at imagePath; empty for a new one.
QString destinationQuestion(const QString& imagePath, ImageDestination destination);
/// The status line's text when the shown drive offers nothing to read sector by sector.
QString saveImageNeedsDevice();
/// The status line's text when the drive shown is no diskette drive.
QString saveImageNeedsDiskette();

/// The title of the label last printed for the diskette of the catalogue's record; empty when none.
QString recordedLabelTitle(const QString& cataloguePath, std::optional<qint64> record);
/// Keeps a finished image in the diskette's record: its path, SHA-256 and number of bad sectors. Opens the
/// catalogue itself: run it on the thread that is to wait for it (the drive's worker).
void recordImage(const QString& cataloguePath, std::optional<qint64> record, const QString& imagePath,
                 const ImagingResult& result);
