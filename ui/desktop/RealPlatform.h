#pragma once

#include "platform/LocalFileSystem.h"
#include "platform/QtClipboard.h"
#include "platform/Services.h"
#include "platform/SystemDrives.h"
#include "platform/SystemFontSource.h"
#include "ui/desktop/HelpWindowViewer.h"
#include "ui/desktop/QtMessageBoxes.h"
#include "ui/desktop/QtPrintDialogs.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// The real platform services of this machine, as the program uses them. Needs a QApplication whose
// organisation and application names are set.
class RealPlatform {
public:
    RealPlatform();
    Services& services() { return m_services; }

private:
    QString m_startFolder; // the working directory at start, read once for all who need it
    QString m_settingsProblem;
    QTemporaryDir m_standIn; // holds empty settings in place of a settings file that cannot be used
    std::unique_ptr<QSettings> m_settings;
    SystemDrives m_drives;
    LocalFileSystem m_files;
    SystemFontSource m_fonts;
    QtPrintDialogs m_printDialogs;
    QtMessageBoxes m_messages;
    HelpWindowViewer m_help;
    QtClipboard m_clipboard;
    Services m_services;
};
