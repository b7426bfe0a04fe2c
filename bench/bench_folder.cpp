// Entering a folder of many described files on a diskette drive: the time from the drive change until the
// window has painted the first file's description, against the bare pass over the same folder (one readdir,
// a stat only where the directory does not give an entry's type, the names converted and sorted as the
// program converts and sorts them, subfolders and files apart). Also the memory the program adds with the
// largest folder shown. Every run is a child process of its own, so each starts cold and has its own peak;
// ours and the bare pass take turns. Runs on the real X platform: on $DISPLAY when it is set, otherwise on an
// Xvfb of its own. Run: build/bench/bench_folder [--check] (--check: exit 1 when a target is missed).
#include "BenchTiming.h"
#include "platform/LocalFileSystem.h"
#include "platform/NativeName.h"
#include "platform/ProgramInfo.h"
#include "ui/desktop/RealPlatform.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/Resources.h"
#include "ui/widgets/FileListBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int kRuns = 9;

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

// What each child prints: its time, its peak and resident memory, and the files it ended with (how many, and
// a digest of them in order, so the parent can tell both sides listed the same names in the same order).
void report(double ms, const QStringList& files, qint64 residentBefore)
{
    std::printf("%.3f %lld %lld %lld %u\n", ms, statusKb("VmHWM:"), statusKb("VmRSS:") - residentBefore,
                qint64(files.size()), uint(qHash(files.join(QLatin1Char('/')))));
}

// The bare pass: the plainest program that reads a folder into its sorted subfolders and files.
int runBare(const QString& folder)
{
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QStringList folders, files;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 2;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, 0) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR)
            folders.append(fromNativeName(entry->d_name));
        else if (type == DT_REG)
            files.append(fromNativeName(entry->d_name));
    }
    ::closedir(dir);
    LocalFileSystem::sortNames(folders);
    LocalFileSystem::sortNames(files);
    const double ms = msSince(timer);
    malloc_trim(0);
    report(ms, files, before);
    return 0;
}

// Notes when each watched widget paints.
class PaintWatch : public QObject {
public:
    /// ready: whether a widget's paint shows what is waited for (the drive's answer comes after the lists
    /// and the box have already been painted once without it).
    PaintWatch(const QList<QWidget*>& widgets, std::function<bool(QWidget*)> ready)
        : m_waiting(widgets.begin(), widgets.end()), m_ready(std::move(ready))
    {
        for (QWidget* widget : widgets)
            widget->installEventFilter(this);
    }
    bool allPainted() const { return m_waiting.isEmpty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_ready(static_cast<QWidget*>(watched)))
            m_waiting.remove(static_cast<QWidget*>(watched));
        return false;
    }

private:
    QSet<QWidget*> m_waiting;
    std::function<bool(QWidget*)> m_ready;
};

// The program: its window on c:, then a: (the folder) chosen in the drive selector.
int runProgram(int argc, char* argv[], const QString& folder)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(programTitle);
    QCoreApplication::setApplicationName(programTitle);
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
    auto* folders = window.findChild<QListWidget*>(QStringLiteral("dirDirectory"));
    const int a = drives->findText(QStringLiteral("a:"));
    if (a < 0)
        return 2;

    QElapsedTimer timer;
    timer.start();
    drives->setCurrentIndex(a);
    emit drives->activated(a);
    // Shown is when the window has painted the description and the file list, as it does by itself once the
    // change is made: the list's layout and those paints are part of entering.
    const bool described = QFile::exists(folder + QStringLiteral("/Lablix.INI"));
    // The folder's reading and the description come from the drive's worker: each paint counts once it shows them.
    PaintWatch watch(described ? QList<QWidget*>{box, files->viewport()} : QList<QWidget*>{files->viewport()},
                     [&](QWidget* widget) {
                         if (widget == box)
                             return box->text() == descriptionOf(0);
                         // The lists are on a: once its root heads the folder list.
                         const QListWidgetItem* top = folders->item(0);
                         return top != nullptr && top->text() == QStringLiteral("a:\\");
                     });
    while (!watch.allPainted() && timer.elapsed() < 10000)
        QCoreApplication::processEvents();
    const double painted = msSince(timer);
    if (!watch.allPainted())
        return 4;

    if (described && box->text() != descriptionOf(0)) {
        std::fprintf(stderr, "wrong description shown: %s\n", qPrintable(box->text()));
        return 3;
    }
    report(painted, files->names(), 0);
    return 0;
}

// The Xvfb this run started, if any: a failed case stops it before leaving.
QProcess* startedXvfb = nullptr;

struct Result {
    double ms = 0;
    qint64 peakKb = 0;
    qint64 residentKb = 0;
    qint64 files = 0;
    uint digest = 0;
};

Result runCase(const QString& self, const QString& kind, const QString& folder, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(self, {QStringLiteral("--child"), kind, folder});
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "case %s %s failed: %s\n", qPrintable(kind), qPrintable(folder),
                     process.readAllStandardError().constData());
        if (startedXvfb) {
            startedXvfb->terminate();
            startedXvfb->waitForFinished(5000);
        }
        std::exit(1);
    }
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    return {fields.value(0).toDouble(), fields.value(1).toLongLong(), fields.value(2).toLongLong(),
            fields.value(3).toLongLong(), fields.value(4).toUInt()};
}

// An Xvfb of this run's own, on a display it picks itself; empty when it does not start.
QString startXvfb(QProcess& xvfb)
{
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(10000))
        return {};
    QByteArray number;
    while (!number.endsWith('\n') && xvfb.waitForReadyRead(10000))
        number += xvfb.readAllStandardOutput();
    number = number.trimmed();
    return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0) {
        const QString folder = QString::fromLocal8Bit(argv[3]);
        return qstrcmp(argv[2], "bare") == 0 ? runBare(folder) : runProgram(argc, argv, folder);
    }

    Verdicts verdicts(checkRequested(argc, argv));
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    QProcess xvfb;
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        display = startXvfb(xvfb);
        startedXvfb = &xvfb;
        if (display.isEmpty()) {
            std::fprintf(stderr, "bench_folder: no $DISPLAY and Xvfb did not start\n");
            return 1;
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), work.filePath(QStringLiteral("data")));
    const QString runtime = work.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The start folder is an empty one on c:, so the start-up lists next to nothing.
    const QString startFolder = work.filePath(QStringLiteral("start"));
    QDir().mkpath(startFolder);
    QDir::setCurrent(startFolder);
    std::printf("on display %s, %d runs of each, alternating\n", qPrintable(display), kRuns);

    const QString self = QCoreApplication::applicationFilePath();
    QHash<int, PairedTimings> timings;
    for (int size : {1000, 10000, 100000}) {
        const QString folder = work.filePath(QStringLiteral("disk%1").arg(size));
        if (!makeFolder(folder, size)) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(folder));
            return 1;
        }
        const Result ours = runCase(self, QStringLiteral("program"), folder, env);
        const Result bare = runCase(self, QStringLiteral("bare"), folder, env);
        if (ours.files != bare.files || ours.digest != bare.digest) {
            std::fprintf(stderr, "the program and the bare pass listed different files (%lld, %lld)\n", ours.files,
                         bare.files);
            return 1;
        }
        timings[size] = alternate(
            kRuns, [&] { return runCase(self, QStringLiteral("program"), folder, env).ms; },
            [&] { return runCase(self, QStringLiteral("bare"), folder, env).ms; });
    }
    const PairedTimings& small = timings[1000];
    std::printf("1,000 files (for information): %.3f ms vs bare pass %.3f ms: ratio %.2f\n", small.ours, small.baseline,
                small.ratio());
    verdicts.ratio("10,000 files, entering until the description is painted", timings[10000], "bare pass", 2.0);
    verdicts.ratio("100,000 files, entering until the description is painted", timings[100000], "bare pass", 1.5);
    verdicts.plain("100,000 files against our own 10,000", timings[100000].ours / timings[10000].ours, 11.0);

    // Memory, for information: what the program adds with the largest folder shown, against an empty folder.
    const QString big = work.filePath(QStringLiteral("disk100000"));
    const QString empty = work.filePath(QStringLiteral("empty"));
    makeFolder(empty, 0);
    const Result programBig = runCase(self, QStringLiteral("program"), big, env);
    const Result programEmpty = runCase(self, QStringLiteral("program"), empty, env);
    const Result bareBig = runCase(self, QStringLiteral("bare"), big, env);
    const Result bareEmpty = runCase(self, QStringLiteral("bare"), empty, env);
    const qint64 added = programBig.peakKb - programEmpty.peakKb;
    std::printf("memory, 100,000 files (for information): the program adds %lld kB at its peak (%lld kB resident); "
                "the bare pass peaks %lld kB above an empty folder and its names keep %lld kB: %.2fx the names\n",
                added, programBig.residentKb - programEmpty.residentKb, bareBig.peakKb - bareEmpty.peakKb,
                bareBig.residentKb, double(added) / double(std::max<qint64>(bareBig.residentKb, 1)));
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
    return verdicts.exitCode();
}
