/*
 * Reads and writes the per-user settings as text under one settings group, and works out window
 * positions from them. Reading tolerates absent or malformed text by falling back to a default for
 * each value. Positions are stored in twips and turned into pixels only when a window is placed.
 * The descript.ion option is read and written apart from the AppSettings structure, so saving that
 * structure leaves the option alone.
 */
#include "ui/shell/AppSettings.h"

#include "platform/SettingsGroups.h"

#include "ui/widgets/Twips.h"

#include <QSettings>

#include <limits>

namespace {
// These names are the stored keys: with one changed, values already saved under it would no longer
// be found.
const QString keyTitle = QStringLiteral("DiskLabelTitle");
const QString keyPrintDesc = QStringLiteral("PrintDesc");
const QString keyTop = QStringLiteral("frmMainTop");
const QString keyLeft = QStringLiteral("frmMainLeft");
const QString keyWriteDescriptIon = QStringLiteral("WriteDescriptIon");
const QString keyKeepCatalogue = QStringLiteral("KeepCatalogue");

QString readText(QSettings& settings, const QString& key)
{
    // An absent key reads as empty text, so callers can't tell it from a stored empty value.
    return settings.value(settingsGroup() + QLatin1Char('/') + key, QString()).toString();
}
} // namespace

double leadingNumber(const QString& text)
{
    // Val skips blanks anywhere in the number and stops at the first character that cannot continue it.
    QString digits;
    bool seenDigit = false, seenPoint = false, seenExponent = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        // isDigit also accepts digits of other scripts; the limit keeps ASCII ones only.
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
            // A sign may only open the number or follow the exponent letter: "1e-3" is read whole,
            // "1-3" stops at 1. The letter is stored in lower case below so that this test also
            // works after "E".
            seenDigit = true;
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) &&
                   (digits.isEmpty() || digits.endsWith(QLatin1Char('e')))) {
            digits += c;
        } else if (c == QLatin1Char('.') && !seenPoint && !seenExponent) {
            digits += c;
            seenPoint = true;
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && seenDigit && !seenExponent) {
            digits += QLatin1Char('e');
            seenExponent = true;
        } else {
            break;
        }
    }
    // Drops an exponent or sign left without digits: "1e+" becomes "1", and a lone "-" becomes
    // empty, which converts to 0.
    while (!digits.isEmpty() && !digits.back().isDigit() && digits.back() != QLatin1Char('.'))
        digits.chop(1);
    bool ok = false;
    const double value = digits.toDouble(&ok);
    return ok ? value : 0.0;
}

std::optional<int> storedPosition(const QString& text)
{
    bool ok = false;
    // Unlike leadingNumber, the whole text must be a number: "12abc" gives nothing.
    const double value = text.trimmed().toDouble(&ok);
    // Twips beyond what a pixel position can hold are as good as no position at all.
    if (!ok || !qIsFinite(value) || value > double(std::numeric_limits<int>::max()) ||
        value < double(std::numeric_limits<int>::min()))
        return std::nullopt;
    // The fraction is cut off: "100.7" gives 100. The checks above matter because converting NaN
    // or an out-of-range double to int is undefined.
    return int(value);
}

AppSettings readAppSettings(QSettings& settings)
{
    AppSettings values;
    values.topTwips = storedPosition(readText(settings, keyTop));
    values.leftTwips = storedPosition(readText(settings, keyLeft));
    values.title = readText(settings, keyTitle).left(titleMaxLength);
    // Only a leading number of exactly 1 sets it: "1abc" does, "2" and empty text don't.
    values.noDesc = leadingNumber(readText(settings, keyPrintDesc)) == 1.0;
    // Kept unless turned off: an absent or unreadable value keeps the catalogue.
    values.keepCatalogue = readText(settings, keyKeepCatalogue).trimmed() != QLatin1String("0");
    return values;
}

bool writeAppSettings(QSettings& settings, const AppSettings& values)
{
    settings.beginGroup(settingsGroup());
    settings.setValue(keyTitle, values.title);
    settings.setValue(keyPrintDesc, values.noDesc ? QStringLiteral("1") : QStringLiteral("0"));
    if (values.topTwips)
        settings.setValue(keyTop, QString::number(*values.topTwips));
    if (values.leftTwips)
        settings.setValue(keyLeft, QString::number(*values.leftTwips));
    settings.setValue(keyKeepCatalogue, values.keepCatalogue ? QStringLiteral("1") : QStringLiteral("0"));
    // The group must be closed again, since readText puts the group's name before the key itself.
    settings.endGroup();
    // Syncing first lets the status below include a failure to write to storage.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool windowPositionsKnown(const QString& platformName)
{
    // "wayland", "wayland-egl", "wayland-xcomposite-glx", ...
    return !platformName.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

std::optional<QPoint> exitPositionTwips(const QString& platformName, QPoint windowPixels)
{
    if (!windowPositionsKnown(platformName))
        return std::nullopt;
    return QPoint(toTwips(windowPixels.x()), toTwips(windowPixels.y()));
}

QPoint centredPosition(QSize screen, QSize window)
{
    // For a 1000 by 800 screen and a 400 by 300 window this is x 300 and y 212, where the true
    // middle would be 250.
    return {(screen.width() - window.width()) / 2, int((screen.height() - window.height()) * 0.85 / 2)};
}

QPoint mainWindowPosition(const AppSettings& values, QSize screen, QSize window)
{
    // One missing or negative value discards both; 0 is a valid place.
    if (!values.topTwips || !values.leftTwips || *values.topTwips < 0 || *values.leftTwips < 0)
        return centredPosition(screen, window);
    return {px(*values.leftTwips), px(*values.topTwips)};
}

QString oemCodePageSetting(QSettings& settings)
{
    return readText(settings, QStringLiteral("OemCodePage"));
}

bool writesDescriptIon(QSettings& settings)
{
    const QString text = readText(settings, keyWriteDescriptIon).trimmed();
    // The word needs its own test, as leadingNumber makes 0 of "true".
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || leadingNumber(text) == 1.0;
}

void setWritesDescriptIon(QSettings& settings, bool on)
{
    settings.setValue(settingsGroup() + QLatin1Char('/') + keyWriteDescriptIon,
                      on ? QStringLiteral("1") : QStringLiteral("0"));
    settings.sync();
}

QString helpFilePath(const QString& programFolder)
{
    const QString name = QStringLiteral("LABLIX.HLP");
    // A drive's root already ends in a slash: "C:/" gives "C:/LABLIX.HLP", without a doubled one.
    if (programFolder.endsWith(QLatin1Char('/')))
        return programFolder + name;
    return programFolder + QLatin1Char('/') + name;
}
