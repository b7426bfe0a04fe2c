// Filling the printer font list from a source of 2,000 families (Options > Refresh, which also reads
// the one drive of this bench again), against adding the same 2,000 names to a plain sorted list box.
#include "BenchTiming.h"
#include "platform/DriveSource.h"
#include "platform/FontSource.h"
#include "platform/HelpWindowViewer.h"
#include "platform/LocalFileSystem.h"
#include "platform/QtClipboard.h"
#include "platform/QtMessageBoxes.h"
#include "platform/QtPrintDialogs.h"
#include "platform/Services.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
class ManyFonts : public FontSource {
public:
    explicit ManyFonts(QStringList names) : m_names(std::move(names)) {}
    QStringList families() override { return m_names; }
    bool canDisplay(const QString&) override { return true; }

private:
    QStringList m_names;
};

class OneDrive : public DriveSource {
public:
    explicit OneDrive(const QString& root)
    {
        m_drive.letter = QLatin1Char('c');
        m_drive.root = root;
        m_drive.currentFolder = root;
    }
    QList<Drive> drives() override { return {m_drive}; }
    bool hasMedium(const Drive&) override { return true; }

private:
    Drive m_drive;
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList names;
    for (int i = 0; i < 2000; ++i)
        names.append(QStringLiteral("Family %1 %2").arg(QRandomGenerator::global()->bounded(100000)).arg(i));
    std::shuffle(names.begin(), names.end(), *QRandomGenerator::global());

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    OneDrive drives(dir.path());
    LocalFileSystem files;
    ManyFonts fonts(names);
    QtPrintDialogs printDialogs;
    QtMessageBoxes messages;
    HelpWindowViewer help;
    QtClipboard clipboard;
    Services services{settings, drives,    files,      fonts,      printDialogs, messages,
                      help,     clipboard, dir.path(), dir.path(), QString()};
    MainWindow window(services, QString());
    window.load();
    QAction* refresh = window.findChild<QAction*>(QStringLiteral("selRefresh"));

    const int runs = 15;
    QList<double> program, plain;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        refresh->trigger();
        program.append(msSince(timer));

        QListWidget list;
        list.setSortingEnabled(true);
        timer.restart();
        for (const QString& name : std::as_const(names))
            list.addItem(name);
        list.setCurrentRow(0);
        plain.append(msSince(timer));
    }
    const double p = median(program), b = median(plain);
    std::printf("font list of 2000 families, median of %d: fill %.2f ms, plain sorted list box %.2f ms, ratio %.2f "
                "(target <= 2)\n",
                runs, p, b, p / b);
    return 0;
}
