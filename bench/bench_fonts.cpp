// Filling the Print page's font list from a source of 2,000 families, as the page does it (the names sorted,
// the list box filled, the first font selected and its sample fitted and shown), against the plainest
// program that shows the same: the names sorted once, put into a list box, the first selected and a label
// showing the sample in it. Both windows are shown on the real platform (run under X, e.g. Xvfb).
//
// Target: at most 1.5x. The page does the baseline's work and, once a fill, what it owes the user besides:
// the wait pointer while it works (a change of cursor on every window) and the sample's size fitted to its
// box (a few text layouts). Those are a few milliseconds whatever the number of fonts, against a bare fill
// of 10 to 20 ms here: half as much again is allowed for them.
#include "BenchTiming.h"
#include "descriptions/DriveAccess.h"
#include "platform/DriveSource.h"
#include "platform/FontSource.h"
#include "platform/LocalFileSystem.h"
#include "platform/QtClipboard.h"
#include "platform/Services.h"
#include "printing/FontList.h"
#include "ui/desktop/HelpWindowViewer.h"
#include "ui/desktop/QtMessageBoxes.h"
#include "ui/desktop/QtPrintDialogs.h"
#include "ui/print/PrintPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int familyCount = 2000;
constexpr int runs = 15;

class ManyFonts : public FontSource {
public:
    explicit ManyFonts(QStringList names) : m_names(std::move(names)) {}
    QStringList families() override { return m_names; }
    bool canDisplay(const QString&) override { return true; }

private:
    QStringList m_names;
};

class NoDrives : public DriveSource {
public:
    QList<Drive> drives() override { return {}; }
    bool hasMedium(const Drive&) override { return false; }
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::puts("bench_fonts: needs a display (run it under Xvfb, or through scripts/bench.sh)");
        return 1;
    }
    QApplication app(argc, argv);
    Verdicts verdicts(checkRequested(argc, argv));
    QStringList names;
    for (int i = 0; i < familyCount; ++i)
        names.append(QStringLiteral("Family %1 %2").arg(QRandomGenerator::global()->bounded(100000)).arg(i));
    std::shuffle(names.begin(), names.end(), *QRandomGenerator::global());

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    NoDrives drives;
    LocalFileSystem files;
    ManyFonts fonts(names);
    QtPrintDialogs printDialogs;
    QtMessageBoxes messages;
    HelpWindowViewer help;
    QtClipboard clipboard;
    Services services{settings, drives,    files,      fonts,      printDialogs, messages,
                      help,     clipboard, dir.path(), dir.path(), QString()};
    DriveAccess access(dir.path(), 1252);
    PrintPage page(services, access);
    page.fillSizes();
    page.show();
    auto* pageList = page.findChild<QListWidget*>(QStringLiteral("List1"));
    auto* pageSample = page.findChild<QLabel*>(QStringLiteral("lblSample"));
    if (!pageList || !pageSample) {
        std::puts("bench_fonts: the Print page has no font list or sample");
        return 1;
    }

    // The bare window: a list box and a sample label of the page's sizes and fonts.
    QWidget bare;
    auto* layout = new QVBoxLayout(&bare);
    auto* list = new QListWidget(&bare);
    auto* sample = new QLabel(&bare);
    list->setFont(pageList->font());
    list->setFixedSize(pageList->size());
    sample->setFixedSize(pageSample->size());
    sample->setWordWrap(true);
    layout->addWidget(list);
    layout->addWidget(sample);
    bare.show();
    QApplication::processEvents();

    // Each side's time runs until the events its work posted (the repaints among them) are handled.
    bool filled = true;
    const PairedTimings fill = alternate(
        runs,
        [&] {
            QElapsedTimer timer;
            timer.start();
            page.fillFonts();
            QApplication::processEvents();
            const double ms = msSince(timer);
            filled = filled && pageList->count() == familyCount && pageList->currentRow() == 0 &&
                     pageSample->text() == sampleText;
            return ms;
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            QStringList sorted = fonts.families();
            sorted.sort(Qt::CaseInsensitive);
            list->clear();
            list->addItems(sorted);
            list->setCurrentRow(0);
            QFont font = sample->font();
            font.setFamily(sorted.first());
            font.setPointSize(samplePointSize);
            sample->setFont(font);
            sample->setText(sampleText);
            QApplication::processEvents();
            const double ms = msSince(timer);
            filled = filled && list->count() == familyCount;
            return ms;
        });
    if (!filled) {
        std::puts("bench_fonts: a list was not filled as expected");
        return 1;
    }
    std::printf("(%d families, median of %d alternating runs each, platform %s)\n", familyCount, runs,
                qPrintable(QGuiApplication::platformName()));
    verdicts.ratio("font list of 2000 families", fill, "sorted once into a bare list box", 1.5);
    return verdicts.exitCode();
}
