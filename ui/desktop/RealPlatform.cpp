#include "ui/desktop/RealPlatform.h"

#include "platform/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

RealPlatform::RealPlatform()
    : m_startFolder(QDir::currentPath()),
      m_settings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                 QCoreApplication::applicationName()),
      m_drives(m_settings, m_startFolder), m_services{m_settings,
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
}
