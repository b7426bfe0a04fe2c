/*
 * Reads the letter-to-folder map from the settings. Lower-case and upper-case keys are gathered
 * apart and merged at the end, so the outcome does not depend on the order in which the keys are
 * listed.
 */
#include "platform/DriveMap.h"

#include "platform/SettingsGroups.h"

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QVariant>

QMap<QChar, QString> DriveMap::read(QSettings& settings, const QString& startFolder)
{
    QMap<QChar, QString> upperKeys;
    QMap<QChar, QString> lowerKeys;
    settings.beginGroup(drivesGroup());
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        if (key.size() != 1)
            continue;
        // Only ASCII letters count; a digit or an accented letter is skipped.
        const char16_t c = key.at(0).unicode();
        const bool lower = c >= u'a' && c <= u'z';
        const bool upper = c >= u'A' && c <= u'Z';
        if (!lower && !upper)
            continue;
        // An unquoted comma makes the settings store read a list; the folder is the text as written.
        const QVariant value = settings.value(key);
        // A value written as /disks/a,b arrives as the list "/disks/a", "b" and is joined to the
        // same text again.
        QString folder =
            value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
        if (folder.trimmed().isEmpty())
            continue;
        if (QDir::isRelativePath(folder))
            folder = QDir(startFolder).absoluteFilePath(folder);
        (lower ? lowerKeys : upperKeys).insert(key.at(0).toLower(), QDir::cleanPath(folder));
    }
    settings.endGroup();
    // "a" wins over "A" when both are written.
    for (auto it = lowerKeys.cbegin(); it != lowerKeys.cend(); ++it)
        upperKeys.insert(it.key(), it.value());
    return upperKeys;
}
