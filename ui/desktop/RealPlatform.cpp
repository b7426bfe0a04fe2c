#include "ui/desktop/RealPlatform.h"

#include "platform/DataFolder.h"
#include "platform/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

// The user's settings, unless their file cannot be used: then empty ones in a file of their own, and the
// user's file is left as it is.
std::unique_ptr<QSettings> userSettings(const QString& problem, const QTemporaryDir& standIn)
{
    if (problem.isEmpty())
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QCoreApplication::organizationName(), QCoreApplication::applicationName());
    return std::make_unique<QSettings>(standIn.filePath(QStringLiteral("settings.conf")), QSettings::NativeFormat);
}

} // namespace

RealPlatform::RealPlatform()
    : m_startFolder(QDir::currentPath()),
      m_settingsProblem(settingsFileProblem(
          settingsFilePath(QCoreApplication::organizationName(), QCoreApplication::applicationName()))),
      m_settings(userSettings(m_settingsProblem, m_standIn)),
      m_drives(*m_settings, m_startFolder), m_services{*m_settings,
                                                       m_drives,
                                                       m_files,
                                                       m_fonts,
                                                       m_printDialogs,
                                                       m_messages,
                                                       m_help,
                                                       m_clipboard,
                                                       QCoreApplication::applicationDirPath(),
                                                       userDataFolder(QStandardPaths::writableLocation(
                                                           QStandardPaths::GenericDataLocation)),
                                                       m_startFolder}
{
    // A regular file that could not be read is as good as none: the settings start empty, and the user hears.
    if (m_settingsProblem.isEmpty() && m_settings->status() != QSettings::NoError)
        m_settingsProblem = QDir::toNativeSeparators(m_settings->fileName()) + QStringLiteral(" cannot be read");
    m_services.settingsProblem = m_settingsProblem;
}
