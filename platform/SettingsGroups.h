#pragma once

#include <QString>

// The groups of the settings file; older installations and users editing it by hand know these names.

/// The program's own settings (title, No Desc., window position, label sheet, code page, ...).
inline QString settingsGroup()
{
    return QStringLiteral("Settings");
}

/// The drive map: a letter to a folder that stands in for that drive.
inline QString drivesGroup()
{
    return QStringLiteral("Drives");
}
