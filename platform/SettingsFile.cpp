/*
 * Locates the settings file and words what is wrong with it. One check looks at the path before
 * the file is opened, the other at the status of a QSettings; an empty answer means there is
 * nothing to report, and a filled one is the kind of reason the last two functions put into a
 * sentence.
 */
#include "platform/SettingsFile.h"

#include "platform/NativeName.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

QString settingsFilePath(const QString& organization, const QString& application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + organization + u'/' +
           application + QStringLiteral(".conf");
}

QString settingsFileProblem(const QString& path)
{
    struct stat st {};
    // stat() follows a link to the file it names and opens nothing, so it cannot block.
    if (::stat(toNativeName(path).constData(), &st) != 0)
        return QString();
    if (!S_ISREG(st.st_mode))
        return QDir::toNativeSeparators(path) + QStringLiteral(" is not a regular file");
    return QString();
}

QString settingsWriteProblem(const QSettings& settings)
{
    switch (settings.status()) {
    case QSettings::NoError:
        return QString();
    case QSettings::AccessError:
        return QDir::toNativeSeparators(settings.fileName()) + QStringLiteral(" cannot be written");
    case QSettings::FormatError:
        return QDir::toNativeSeparators(settings.fileName()) + QStringLiteral(" is not a settings file");
    }
    // Reached only by a status outside the three cases; without a default label the compiler can
    // warn about a new one.
    return QString();
}

QString settingsNotReadText(const QString& reason)
{
    return QStringLiteral("The settings could not be read: ") + reason;
}

QString settingsNotSavedText(const QString& reason)
{
    return QStringLiteral("The settings could not be saved: ") + reason;
}
