#pragma once

#include "fakes/FakeClipboard.h"
#include "fakes/FakeDriveSource.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeFontSource.h"
#include "fakes/FakeHelpViewer.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakePrintDialogs.h"
#include "platform/Services.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

// A full set of fakes for one test: settings on a file of a temporary folder, a drive c: on a
// folder "c" in it, the program folder "program" and the data folder "data", and no start folder
// (so the window starts on c:) until a test sets services.startFolder.
struct FakeServices {
    FakeServices()
        : settings(dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat),
          services{settings,
                   drives,
                   files,
                   fonts,
                   printDialogs,
                   messages,
                   help,
                   clipboard,
                   path(QStringLiteral("program")),
                   path(QStringLiteral("data")),
                   QString(),
                   60000}
    {
        QDir(dir.path()).mkpath(QStringLiteral("c"));
        QDir(dir.path()).mkpath(QStringLiteral("program"));
        drives.setDrives({FakeDriveSource::makeDrive(QLatin1Char('c'), path(QStringLiteral("c")))});
    }
    /// A path inside the temporary folder.
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QSettings settings;
    FakeDriveSource drives;
    FakeFileSystem files;
    FakeFontSource fonts;
    FakePrintDialogs printDialogs;
    FakeMessageBoxes messages;
    FakeHelpViewer help;
    FakeClipboard clipboard;
    Services services;
};
