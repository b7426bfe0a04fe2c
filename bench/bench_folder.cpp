// Entering a folder of many described files on a diskette drive: the time from the drive change until the
// first file's description is shown, against listing the same folder with QDir alone; and the memory the
// program adds with that folder shown, against the memory of the bare listing. Every case runs in a child
// process of its own, so that each has its own peak. Run: build/bench/bench_folder (offscreen by default).
#include "BenchTiming.h"
#include "descriptions/FileListBox.h"
#include "platform/ProgramInfo.h"
#include "platform/RealPlatform.h"
#include "shell/MainWindow.h"
#include "shell/Resources.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

constexpr int kRuns = 5;
const QList<int> kSizes{1000, 10000, 100000};

QString fileName(int i)
{
    return QStringLiteral("F%1.TXT").arg(i, 6, 10, QLatin1Char('0'));
}
QString descriptionOf(int i)
{
    return QStringLiteral("Description of file number %1").arg(i);
}

// Peak and current resident size of this process in kB.
qint64 statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A folder of count empty files, each described in the Lablix.INI beside them.
bool makeFolder(const QString& path, int count)
{
    if (!QDir().mkpath(path))
        return false;
    QByteArray store = "[Lablix]\r\n";
    for (int i = 0; i < count; ++i) {
        QFile file(path + QLatin1Char('/') + fileName(i));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        store += "a:\\" + fileName(i).toUtf8() + '=' + descriptionOf(i).toUtf8() + "\r\n";
    }
    QFile ini(path + QStringLiteral("/Lablix.INI"));
    return count == 0 || (ini.open(QIODevice::WriteOnly) && ini.write(store) == store.size());
}

// One case in this process: prints "<ms to description> <ms to first paint> <peak kB> <resident kB>".
int runChild(int argc, char* argv[], const QString& kind, const QString& folder)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(programTitle);
    QCoreApplication::setApplicationName(programTitle);
    if (kind == QLatin1String("bare")) {
        const qint64 before = statusKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        const double ms = msSince(timer);
        malloc_trim(0);
        std::printf("%.3f %.3f %lld %lld %lld\n", ms, ms, statusKb("VmHWM:"), statusKb("VmRSS:") - before,
                    qint64(names.size()));
        return 0;
    }

    ensureResources();
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Drives/a"), folder);
        settings.sync();
    }
    RealPlatform platform;
    MainWindow window(platform.services(), QString());
    window.load();
    window.show();
    QCoreApplication::processEvents();
    auto* drives = window.findChild<QComboBox*>(QStringLiteral("drvDrive"));
    auto* files = window.findChild<FileListBox*>(QStringLiteral("filList"));
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("txtDesc"));
    const int a = drives->findText(QStringLiteral("a:"));
    if (a < 0)
        return 2;

    QElapsedTimer timer;
    timer.start();
    drives->setCurrentIndex(a);
    emit drives->activated(a);
    const double shown = msSince(timer);
    QCoreApplication::processEvents();
    window.repaint();
    const double painted = msSince(timer);

    const bool described = !QFile::exists(folder + QStringLiteral("/Lablix.INI")) || box->text() == descriptionOf(0);
    if (!described) {
        std::fprintf(stderr, "wrong description shown: %s\n", qPrintable(box->text()));
        return 3;
    }
    std::printf("%.3f %.3f %lld %lld %lld\n", shown, painted, statusKb("VmHWM:"), statusKb("VmRSS:"),
                qint64(files->count()));
    return 0;
}

struct Result {
    double shownMs = 0;
    double paintedMs = 0;
    qint64 peakKb = 0;
    qint64 residentKb = 0;
};

Result runCase(const QString& self, const QString& kind, const QString& folder, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(self, {QStringLiteral("--child"), kind, folder});
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::fprintf(stderr, "case %s %s failed: %s\n", qPrintable(kind), qPrintable(folder),
                     process.readAllStandardError().constData());
        std::exit(1);
    }
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    return {fields.value(0).toDouble(), fields.value(1).toDouble(), fields.value(2).toLongLong(),
            fields.value(3).toLongLong()};
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), work.filePath(QStringLiteral("data")));
    // The start folder is an empty one on c:, so the start-up lists next to nothing.
    const QString startFolder = work.filePath(QStringLiteral("start"));
    QDir().mkpath(startFolder);
    QDir::setCurrent(startFolder);

    const QString self = QCoreApplication::applicationFilePath();
    const QString empty = work.filePath(QStringLiteral("empty"));
    makeFolder(empty, 0);
    QHash<int, double> programMs, paintedMs, bareMs;
    for (int size : kSizes) {
        const QString folder = work.filePath(QStringLiteral("disk%1").arg(size));
        if (!makeFolder(folder, size)) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(folder));
            return 1;
        }
        runCase(self, QStringLiteral("bare"), folder, env); // warms the cache for both
        QList<double> program, painted, bare;
        for (int run = 0; run < kRuns; ++run) {
            const Result shown = runCase(self, QStringLiteral("program"), folder, env);
            program.append(shown.shownMs);
            painted.append(shown.paintedMs);
            bare.append(runCase(self, QStringLiteral("bare"), folder, env).shownMs);
        }
        programMs[size] = median(program);
        paintedMs[size] = median(painted);
        bareMs[size] = median(bare);
        std::printf("%6d files: description shown %9.2f ms (painted %9.2f ms), QDir listing %8.2f ms, "
                    "ratio %5.2f\n",
                    size, programMs[size], paintedMs[size], bareMs[size], programMs[size] / bareMs[size]);
    }
    std::printf("10,000 files against the bare listing: %.2fx (target at most 4x)\n", programMs[10000] / bareMs[10000]);
    std::printf("100,000 files against 10,000:          %.2fx (target at most 12x; painted %.2fx)\n",
                programMs[100000] / programMs[10000], paintedMs[100000] / paintedMs[10000]);

    const QString big = work.filePath(QStringLiteral("disk100000"));
    const Result programBig = runCase(self, QStringLiteral("program"), big, env);
    const Result programEmpty = runCase(self, QStringLiteral("program"), empty, env);
    const Result bareBig = runCase(self, QStringLiteral("bare"), big, env);
    const Result bareEmpty = runCase(self, QStringLiteral("bare"), empty, env);
    const qint64 added = programBig.peakKb - programEmpty.peakKb;
    const qint64 bareAdded = bareBig.peakKb - bareEmpty.peakKb;
    const qint64 namesKb = bareBig.residentKb;
    std::printf("memory, 100,000 files: the program adds %lld kB at its peak (%lld kB resident); the QDir listing "
                "peaks %lld kB above an empty one; the QStringList of names it gives keeps %lld kB\n",
                added, programBig.residentKb - programEmpty.residentKb, bareAdded, namesKb);
    std::printf("memory against the QDir listing's peak: %.2fx, against the names alone: %.2fx (target at most 3x)\n",
                double(added) / double(bareAdded), double(added) / double(namesKb));
    return 0;
}
