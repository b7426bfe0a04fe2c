#pragma once

#include <QChar>
#include <QMap>
#include <QString>

class QSettings;

// The user's drive map: settings group "Drives", a letter to the folder that stands in for that drive.
class DriveMap {
public:
    /// The drive map of group "Drives": lower-case letter to cleaned absolute folder. Keys that are not
    /// one letter and empty folders are left out; a relative folder is taken from startFolder.
    static QMap<QChar, QString> read(QSettings& settings, const QString& startFolder);
};
