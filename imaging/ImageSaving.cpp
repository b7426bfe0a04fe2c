/*
 * Holds the decisions around saving a diskette image that need no drive: how many retries, which
 * file name to offer, what to ask about an existing file, and what goes into the catalogue. The
 * label title read from the catalogue can serve as the first choice for the file name. After a
 * run, recordImage stores the image's path, hash and bad sector count in the same diskette record.
 */
#include "imaging/ImageSaving.h"

#include "catalogue/Catalogue.h"
#include "imaging/DisketteImager.h"
#include "platform/SettingsGroups.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

// The value is read as text, so a missing, empty or non-numeric setting fails the conversion and
// gives the default, as does a number out of range. Zero is valid and means no retries.
int imageRetries(QSettings& settings)
{
    bool ok = false;
    const int value =
        settings.value(settingsGroup() + QStringLiteral("/ImageRetries"), QString()).toString().trimmed().toInt(&ok);
    return ok && value >= 0 && value <= maxImageRetries ? value : defaultImageRetries;
}

QString defaultImageName(const QString& labelTitle, const QString& volumeLabel)
{
    QString name = labelTitle.trimmed().isEmpty() ? volumeLabel.trimmed() : labelTitle.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("diskette");
    for (QChar& c : name) {
        // Separators would turn the title into a path, and control characters do not belong in a
        // file name: "A/B" becomes "A_B.img".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c == QChar(0x7F))
            c = QLatin1Char('_');
    }
    // A leading dot would hide the file on Unix, so ".notes" becomes "_notes.img".
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return name + QStringLiteral(".img");
}

// Going on needs both the image and its map as files. An image without a map gives no word on
// which sectors it holds, so it can only be replaced.
ImageDestination imageDestination(const QString& path)
{
    const QFileInfo image(path);
    if (!image.exists())
        return ImageDestination::New;
    return image.isFile() && QFileInfo(DisketteImager::mapPath(path)).isFile() ? ImageDestination::Resumes
                                                                               : ImageDestination::Replaces;
}

// An empty text means there is nothing to ask.
QString destinationQuestion(const QString& imagePath, ImageDestination destination)
{
    const QString name = QDir::toNativeSeparators(QFileInfo(imagePath).fileName());
    switch (destination) {
    case ImageDestination::New:
        break;
    case ImageDestination::Replaces:
        return QStringLiteral("%1 exists: replace it?").arg(name);
    case ImageDestination::Resumes:
        return QStringLiteral("%1 exists with its map: go on filling the sectors still missing?").arg(name);
    }
    return QString();
}

QString saveImageNeedsDevice()
{
    return QStringLiteral("Save Diskette Image needs the diskette's device");
}

QString saveImageNeedsDiskette()
{
    return QStringLiteral("Save Diskette Image needs a diskette drive");
}

// A missing record, file or entry gives an empty title, which defaultImageName passes over for the
// volume label.
QString recordedLabelTitle(const QString& cataloguePath, std::optional<qint64> record)
{
    if (!record || !QFileInfo::exists(cataloguePath))
        return {};
    // Asked on the window's thread before the file dialog: the whole-file check, which takes seconds on a
    // large catalogue, is left to the program's own readers and writers.
    const Catalogue catalogue(cataloguePath, Catalogue::Check::Header);
    const std::optional<DisketteRecord> diskette = catalogue.isOpen() ? catalogue.diskette(*record) : std::nullopt;
    return diskette ? diskette->labelTitle : QString();
}

void recordImage(const QString& cataloguePath, std::optional<qint64> record, const QString& imagePath,
                 const ImagingResult& result)
{
    // A cancelled or stopped image is not the diskette yet; it is kept once a run has finished it.
    if (!record || result.end != ImagingResult::End::Finished || result.sha256.isEmpty())
        return;
    // An image with bad sectors is recorded too, with their number. The path is made absolute so
    // that it does not depend on the folder the program was started in.
    Catalogue catalogue(cataloguePath);
    if (catalogue.isOpen())
        catalogue.setImage(*record, QFileInfo(imagePath).absoluteFilePath(), result.sha256,
                           int(result.badSectors.size()));
}
