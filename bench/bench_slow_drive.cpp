// The window's responsiveness on a slow diskette. A 1.44 MB FAT12 image is served by the slowdisk layer
// (tests/slowdisk) and mounted with fusefat on top of it as drive a:, and the real window (on $DISPLAY, or
// an Xvfb of its own) is driven through five operations: drive change (a: chosen in the drive selector,
// until the lists and the first file's description are painted), folder entry (Enter on a subfolder, until
// its files are painted), file selection (Down in the file list, until the next description is painted),
// save (a description typed, Enter, until Update goes dark: the store is on the diskette) and print (Print
// pressed, the bench's own print dialogs setting PDF output into a temporary file, until the PDF is
// written). For each: the longest time the window's thread handled no events while the operation ran (a
// precise 2 ms timer records its largest gap between wake-ups; worst of all runs, target 50 ms), and the
// median time from the user's action to the result shown against the plain tool's floor on the same
// mount, taken turn by turn with the program (target 1.1 times): drive change: a readdir pass of the root
// (a stat only where the entry gives no type) and a stat and read of the store; folder entry: the readdir
// pass of the subfolder; file selection: a stat and read of the store; save: a temporary file written,
// fsynced, renamed over a file of the store's size and the folder fsynced; print: a stat of each file,
// statvfs, a stat and read of the store, and the same label drawn with a bare QPainter into a PDF.
//
// What is modelled: a diskette drive costs about half a second per operation, most of it the motor
// spinning up. fusefat makes dozens of small accesses per file-system call (it reads a directory 32 bytes
// at a time), so the layer's delay of 500 ms per access would make one stat take many seconds (the run
// prints how many accesses each side made). The layer is therefore run with a spin-up of 500 ms after
// 1000 ms idle plus 2 ms per access, and every timed run, ours and the floor's alike, starts once the
// drive has been idle long enough to spin down (and the kernel's attribute cache has expired).
//
// Then, under a hang of 3 s of every read of the store's clusters (after another program changed the store,
// so it must be read again): the reads that hung, from the layer's log, for one file selection and for one
// save; target at most 1 each.
//
// Needs root, /dev/fuse, fusefat, mtools, mkfs.fat and the slowdisk program; says SKIP and exits 0 without
// them. Everything it mounts or starts goes again on every way out. Run: build/bench/bench_slow_drive
// [--check] [--trace] (--check: exit 1 when a target is missed; --trace: a backtrace of the window's thread
// from gdb whenever a gap passes 40 ms, which spoils the figures, to find what the window waited for).
#include "BenchTiming.h"
#include "platform/HelpViewer.h"
#include "platform/LocalFileSystem.h"
#include "platform/MessageBoxes.h"
#include "platform/PrintDialogs.h"
#include "platform/ProgramInfo.h"
#include "platform/QtClipboard.h"
#include "platform/Services.h"
#include "platform/SystemDrives.h"
#include "platform/SystemFontSource.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProgramStyle.h"
#include "ui/shell/Resources.h"
#include "ui/shell/TabPages.h"
#include "ui/widgets/FileListBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef LABLIX_SLOWDISK
#define LABLIX_SLOWDISK ""
#endif

namespace {

constexpr int kRuns = 7;
constexpr long kSpinupMs = 500;
constexpr long kIdleMs = 1000;
constexpr long kAccessDelayMs = 2;
// Past the layer's idle time and fusefat's one-second attribute cache.
constexpr qint64 kQuietMs = kIdleMs + 400;
constexpr double kGapTargetMs = 50;
constexpr double kTimeTarget = 1.1;
constexpr double kHangSeconds = 3;
constexpr int kOpTimeoutMs = 30000;

const QStringList rootFiles{QStringLiteral("A.TXT"),    QStringLiteral("B.TXT"), QStringLiteral("C.TXT"),
                            QStringLiteral("D.TXT"),    QStringLiteral("E.TXT"), QStringLiteral("F.TXT"),
                            QStringLiteral("BENCH.INI")};
const QStringList subFiles{QStringLiteral("S1.DOC"), QStringLiteral("S2.DOC"), QStringLiteral("S3.DOC"),
                           QStringLiteral("S4.DOC"), QStringLiteral("S5.DOC"), QStringLiteral("S6.DOC")};
constexpr char subFolder[] = "SUB";
constexpr char storeName[] = "Lablix.INI";

QString descriptionOf(const QString& name)
{
    return QStringLiteral("Contents of %1").arg(name);
}

// What a signal leaves to be undone: fixed buffers, as a handler may not allocate.
struct Undo {
    char mounts[2][4096] = {};
    char work[4096] = {};
    pid_t pids[3] = {};
};
Undo undo;

void unmountFromHandler(const char* path)
{
    if (!path[0])
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const char* args[] = {"fusermount", "-u", "-z", path, nullptr};
        ::execvp(args[0], const_cast<char* const*>(args));
        ::_exit(127);
    }
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
}

extern "C" void onSignal(int sig)
{
    for (const char* mount : undo.mounts)
        unmountFromHandler(mount);
    for (const pid_t pid : undo.pids)
        if (pid > 0)
            ::kill(pid, SIGTERM);
    if (undo.work[0]) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const char* args[] = {"rm", "-rf", undo.work, nullptr};
            ::execvp(args[0], const_cast<char* const*>(args));
            ::_exit(127);
        }
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    ::_exit(128 + sig);
}

// A program run in the background with its output in a log file; its id is kept for the signal handler.
pid_t spawn(const QStringList& args, const QString& log, int slot, int keepFd = -1)
{
    QList<QByteArray> bytes;
    for (const QString& arg : args)
        bytes.append(arg.toLocal8Bit());
    const QByteArray logPath = log.toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (keepFd >= 0)
            ::fcntl(keepFd, F_SETFD, 0);
        std::vector<char*> argv;
        for (QByteArray& arg : bytes)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid > 0)
        undo.pids[slot] = pid;
    return pid;
}

void stop(pid_t& pid, int slot)
{
    if (pid <= 0)
        return;
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            undo.pids[slot] = 0;
            return;
        }
        if (i == 30)
            ::kill(pid, SIGTERM);
        QThread::msleep(100);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
    undo.pids[slot] = 0;
}

bool mounted(const QString& path)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    return mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(' ' + path.toLocal8Bit() + ' ');
}

bool waitMounted(const QString& path)
{
    for (int i = 0; i < 100; ++i) {
        if (mounted(path))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void unmount(const QString& path)
{
    for (int i = 0; i < 30 && mounted(path); ++i) {
        if (QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), path}) == 0)
            return;
        QThread::msleep(100);
    }
    if (mounted(path))
        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), path});
}

// The Xvfb, the slow layer and fusefat of this run, gone again when it is.
class Rig {
public:
    ~Rig() { tearDown(); }
    void tearDown()
    {
        if (!slowMount.isEmpty() && mounted(slowMount))
            control(QStringLiteral("clear")); // fusefat's last writes must get through
        if (!floppy.isEmpty())
            unmount(floppy);
        stop(fusefat, 1);
        if (!slowMount.isEmpty())
            unmount(slowMount);
        stop(slowdisk, 0);
        stop(xvfb, 2);
        undo.mounts[0][0] = undo.mounts[1][0] = 0;
    }
    bool control(const QString& line) const
    {
        QFile file(slowMount + QStringLiteral("/control"));
        return file.open(QIODevice::WriteOnly) && file.write((line + QLatin1Char('\n')).toUtf8()) > 0;
    }
    QByteArray read(const char* name) const
    {
        QFile file(slowMount + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    qint64 stat(const QByteArray& key) const
    {
        for (const QByteArray& line : read("stats").split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 2 && words[0] == key)
                return words[1].toLongLong();
        }
        return -1;
    }
    qint64 accesses() const { return stat("reads") + stat("writes"); }

    QString slowMount, floppy;
    pid_t xvfb = 0, slowdisk = 0, fusefat = 0;
};

void remember(int slot, const QString& path)
{
    const QByteArray bytes = path.toLocal8Bit();
    qstrncpy(undo.mounts[slot], bytes.constData(), sizeof undo.mounts[slot]);
}

// An Xvfb of this run's own, on a display it picks itself; empty when it does not start.
QString startXvfb(Rig& rig, const QString& log)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    rig.xvfb =
        spawn({QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
              log, 2, fds[1]);
    ::close(fds[1]);
    QByteArray number;
    char c = 0;
    while (!number.endsWith('\n') && ::read(fds[0], &c, 1) == 1)
        number += c;
    ::close(fds[0]);
    number = number.trimmed();
    return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
}

// Message boxes would wait for a click that never comes: each is written out and counted instead.
class NoteMessages : public MessageBoxes {
public:
    void message(QWidget*, const QString& text, const QString&, Icon) override
    {
        ++count;
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    }
    bool question(QWidget*, const QString& text, const QString&) override
    {
        message(nullptr, text, QString(), Icon::None);
        return false;
    }
    void about(QWidget*, const QString&, const QString&) override {}
    int count = 0;
};

class NoHelp : public HelpViewer {
public:
    bool open(const QString&, QWidget*) override { return true; }
};

// The print dialog, accepted at once with PDF output into the bench's file.
class PdfDialogs : public PrintDialogs {
public:
    explicit PdfDialogs(QString path) : m_path(std::move(path)) {}
    bool choosePrinter(QPrinter& printer, QWidget*) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_path);
        return true;
    }
    void preview(QPrinter&, QWidget*, const std::function<void(QPrinter*)>&) override {}

private:
    QString m_path;
};

bool pdfWritten(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    file.seek(file.size() - 8);
    return file.read(8).contains("%%EOF");
}

// One operation as the window lives it: the action from the event loop, then the loop until done, with a
// precise timer noting the largest gap between its wake-ups.
struct OpResult {
    double ms = 0;
    double maxGapMs = 0;
    bool ok = false;
};

// --trace: while a gap is open, a backtrace of the window's thread.
std::atomic<qint64> lastWake{0};
std::atomic<bool> opRunning{false};
QElapsedTimer processClock;

void traceGaps()
{
    std::thread([] {
        qint64 traced = -1;
        for (;;) {
            QThread::msleep(5);
            const qint64 wake = lastWake.load();
            if (!opRunning.load() || wake == traced || processClock.nsecsElapsed() / 1000000 - wake < 40)
                continue;
            traced = wake;
            QProcess gdb;
            gdb.start(QStringLiteral("gdb"),
                      {QStringLiteral("-p"), QString::number(::getpid()), QStringLiteral("-batch"),
                       QStringLiteral("-ex"), QStringLiteral("thread 1"), QStringLiteral("-ex"),
                       QStringLiteral("bt 40")});
            gdb.waitForFinished(30000);
            std::fprintf(stderr, "== the window's thread, %lld ms into a gap:\n%s\n",
                         processClock.nsecsElapsed() / 1000000 - wake, gdb.readAllStandardOutput().constData());
        }
    }).detach();
}

// Done once each watched widget has painted while showing what is waited for (the lists move before the
// description comes, so each has its own test).
class PaintSeen : public QObject {
public:
    using Watch = QPair<QWidget*, std::function<bool()>>;
    PaintSeen(const QList<Watch>& watches, std::function<bool()> ready) : m_watches(watches), m_ready(std::move(ready))
    {
        for (const Watch& watch : watches)
            watch.first->installEventFilter(this);
    }
    bool done() const { return m_watches.isEmpty() && m_ready(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_watches.removeIf([watched](const Watch& watch) { return watch.first == watched && watch.second(); });
        return false;
    }

private:
    QList<Watch> m_watches;
    std::function<bool()> m_ready;
};

OpResult runOp(const std::function<void()>& action, const std::function<bool()>& ready,
               const QList<PaintSeen::Watch>& painted)
{
    OpResult result;
    PaintSeen seen(painted, ready);
    QEventLoop loop;
    QElapsedTimer clock, sinceWake;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(2);
    bool started = false;
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        lastWake = processClock.nsecsElapsed() / 1000000;
        if (!started)
            return;
        result.maxGapMs = std::max(result.maxGapMs, msSince(sinceWake));
        sinceWake.start();
        if (seen.done()) {
            result.ms = msSince(clock);
            result.ok = true;
            loop.quit();
        } else if (clock.elapsed() > kOpTimeoutMs) {
            loop.quit();
        }
    });
    QTimer::singleShot(0, &loop, [&] {
        ticks.start();
        started = true;
        opRunning = true;
        clock.start();
        sinceWake.start();
        action();
    });
    loop.exec();
    opRunning = false;
    return result;
}

// Runs the events until ready, or for at most ms.
bool waitFor(const std::function<bool()>& ready, int ms = kOpTimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return ready();
}

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

void sendKey(QWidget* widget, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// The plain tools, each a bare routine on the mount.
bool readWhole(const QByteArray& path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return false;
    char buffer[65536];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
    return true;
}

// The bare listing of folders and files apart: one readdir, a stat only where the entry does not give its
// type (an `ls -l` would stat every entry, which the program has no need to, and so would flatter it).
int listFolder(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
            ++count;
        else if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0)
            ++count;
    }
    ::closedir(dir);
    return count;
}

bool writeReplace(const QByteArray& folder, const QByteArray& target, const QByteArray& content)
{
    const QByteArray temp = folder + "/BENCH.TMP";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !synced || ::rename(temp.constData(), (folder + '/' + target).constData()) != 0)
        return false;
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd < 0)
        return false;
    const bool dirSynced = ::fsync(dirFd) == 0;
    ::close(dirFd);
    return dirSynced;
}

QByteArray storeText(const QHash<QString, QString>& changed = {})
{
    QByteArray text = "[Lablix]\r\n";
    for (const QString& name : rootFiles) {
        const QString value = changed.value(name, descriptionOf(name));
        text += "a:\\" + name.toLatin1() + '=' + value.toLatin1() + "\r\n";
    }
    for (const QString& name : subFiles)
        text += "a:\\sub\\" + name.toLatin1() + '=' + descriptionOf(name).toLatin1() + "\r\n";
    return text;
}

// Byte ranges of the image that hold a file's clusters, from the boot sector and mshowfat.
QList<QPair<qint64, qint64>> fileRanges(const QString& image, const QString& name)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray boot = file.read(32);
    const auto u16 = [&](int at) { return qint64(uchar(boot[at])) | qint64(uchar(boot[at + 1])) << 8; };
    const qint64 sector = u16(11), perCluster = uchar(boot[13]), reserved = u16(14), fats = uchar(boot[16]);
    const qint64 entries = u16(17), fatSectors = u16(22);
    const qint64 rootSectors = (entries * 32 + sector - 1) / sector;
    const qint64 data = (reserved + fats * fatSectors + rootSectors) * sector;
    QProcess mshowfat;
    mshowfat.start(QStringLiteral("mshowfat"), {QStringLiteral("-i"), image, QStringLiteral("::") + name});
    mshowfat.waitForFinished(10000);
    QByteArray list = mshowfat.readAllStandardOutput();
    list = list.mid(list.lastIndexOf('<') + 1);
    list.truncate(list.indexOf('>'));
    QList<QPair<qint64, qint64>> ranges;
    for (const QByteArray& run : list.simplified().split(' ')) {
        const QList<QByteArray> ends = run.split('-');
        if (run.isEmpty())
            continue;
        const qint64 first = ends[0].toLongLong(), last = ends.value(1, ends[0]).toLongLong();
        ranges.append({data + (first - 2) * perCluster * sector, (last - first + 1) * perCluster * sector});
    }
    return ranges;
}

// The layer's log lines of accesses that hung.
int hungReads(const Rig& rig)
{
    int count = 0;
    for (const QByteArray& line : rig.read("log").split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 8 && words[2] == "R" && words[7] == "hang")
            ++count;
    }
    return count;
}

// Until the drive has been left alone long enough to spin down.
void waitDriveQuiet(const Rig& rig)
{
    qint64 last = rig.accesses();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < kQuietMs) {
        pause(50);
        const qint64 now = rig.accesses();
        if (now != last || rig.stat("busy") != 0) {
            last = now;
            quiet.start();
        }
    }
}

int run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {})
{
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s: %s", qPrintable(program), process.readAllStandardError().constData());
    return process.exitCode();
}

bool makeImage(const QString& work, const QString& image)
{
    if (run(QStringLiteral("mkfs.fat"),
            {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("12"), image, QStringLiteral("1440")}) != 0)
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MTOOLS_NO_VFAT"), QStringLiteral("0"));
    const auto put = [&](const QByteArray& content, const QString& name) {
        const QString local = work + QStringLiteral("/content");
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        file.close();
        return run(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, local, QStringLiteral("::") + name}, env) ==
               0;
    };
    if (!put(storeText(), QString::fromLatin1(storeName)))
        return false;
    for (const QString& name : rootFiles)
        if (!put(name == QLatin1String("BENCH.INI") ? storeText()
                                                    : (QStringLiteral("file ") + name).toLatin1().repeated(40),
                 name))
            return false;
    if (run(QStringLiteral("mmd"), {QStringLiteral("-i"), image, QStringLiteral("::") + QLatin1String(subFolder)},
            env) != 0)
        return false;
    for (const QString& name : subFiles)
        if (!put((QStringLiteral("file ") + name).toLatin1().repeated(20),
                 QLatin1String(subFolder) + QLatin1Char('/') + name))
            return false;
    return true;
}

struct Figures {
    const char* name;
    PairedTimings timings;
    double worstGapMs = 0;
    qint64 oursAccesses = 0, floorAccesses = 0;
    bool ok = true;
};

} // namespace

int main(int argc, char* argv[])
{
    processClock.start();
    const bool trace = [&] {
        for (int i = 1; i < argc; ++i)
            if (qstrcmp(argv[i], "--trace") == 0)
                return true;
        return false;
    }();
    Verdicts verdicts(checkRequested(argc, argv));
    const QString slowdiskProgram = QString::fromLocal8Bit(LABLIX_SLOWDISK);
    const auto missing = [](const char* tool) {
        return QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
    };
    QString skip;
    if (::geteuid() != 0)
        skip = QStringLiteral("needs root to mount FUSE file systems");
    else if (::access("/dev/fuse", R_OK | W_OK) != 0)
        skip = QStringLiteral("needs /dev/fuse");
    else if (slowdiskProgram.isEmpty() || !QFileInfo(slowdiskProgram).isExecutable())
        skip = QStringLiteral("needs the slowdisk program (built where libfuse3 is found)");
    else
        for (const char* tool : {"fusefat", "fusermount", "mkfs.fat", "mcopy", "mmd", "mshowfat"})
            if (missing(tool))
                skip = QStringLiteral("needs %1").arg(QLatin1String(tool));
    if (!skip.isEmpty()) {
        std::printf("SKIP: bench_slow_drive %s\n", qPrintable(skip));
        return 0;
    }
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(sig, onSignal);

    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    qstrncpy(undo.work, QFile::encodeName(work.path()).constData(), sizeof undo.work);
    Rig rig;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        const QString display = startXvfb(rig, work.filePath(QStringLiteral("xvfb.log")));
        if (display.isEmpty()) {
            std::fprintf(stderr, "bench_slow_drive: no $DISPLAY and Xvfb did not start\n");
            return 1;
        }
        qputenv("DISPLAY", display.toLocal8Bit());
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("XDG_RUNTIME_DIR", work.filePath(QStringLiteral("runtime")).toLocal8Bit());
    QDir().mkpath(work.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(work.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    int toolkitArgc = 1;
    QApplication app(toolkitArgc, argv);
    QApplication::setStyle(new ProgramStyle);
    QCoreApplication::setOrganizationName(programTitle);
    QCoreApplication::setApplicationName(programTitle);
    ensureResources();
    if (trace)
        traceGaps();

    // The diskette: the image inside the slow layer, fusefat on it.
    const QString image = work.filePath(QStringLiteral("disk.img"));
    if (!makeImage(work.path(), image)) {
        std::fprintf(stderr, "bench_slow_drive: could not make the diskette image\n");
        return 1;
    }
    rig.slowMount = work.filePath(QStringLiteral("slowdisk"));
    rig.floppy = work.filePath(QStringLiteral("floppy"));
    QDir().mkpath(rig.slowMount);
    QDir().mkpath(rig.floppy);
    remember(1, rig.slowMount);
    rig.slowdisk = spawn({slowdiskProgram, QStringLiteral("-f"), QStringLiteral("-o"),
                          QStringLiteral("delay=%1,spinup=%2,idle=%3").arg(kAccessDelayMs).arg(kSpinupMs).arg(kIdleMs),
                          image, rig.slowMount},
                         work.filePath(QStringLiteral("slowdisk.log")), 0);
    if (!waitMounted(rig.slowMount)) {
        std::fprintf(stderr, "bench_slow_drive: slowdisk did not mount\n");
        return 1;
    }
    remember(0, rig.floppy);
    rig.fusefat = spawn({QStringLiteral("fusefat"), QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("rw+"),
                         rig.slowMount + QStringLiteral("/disk.img"), rig.floppy},
                        work.filePath(QStringLiteral("fusefat.log")), 1);
    if (!waitMounted(rig.floppy)) {
        std::fprintf(stderr, "bench_slow_drive: fusefat did not mount the slow image\n");
        return 1;
    }
    const QByteArray floppy = QFile::encodeName(rig.floppy);
    const QByteArray storePath = floppy + '/' + storeName;

    // The program as it runs, but with settings of its own and dialogs that need no user.
    const QString pdf = work.filePath(QStringLiteral("label.pdf"));
    const QString startFolder = work.filePath(QStringLiteral("start"));
    QDir().mkpath(startFolder);
    QDir::setCurrent(startFolder);
    QSettings settings(work.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Drives/a"), rig.floppy);
    settings.sync();
    SystemDrives drives(settings, startFolder);
    LocalFileSystem files;
    SystemFontSource fonts;
    PdfDialogs printDialogs(pdf);
    NoteMessages messages;
    NoHelp help;
    QtClipboard clipboard;
    Services services{.settings = settings,
                      .drives = drives,
                      .files = files,
                      .fonts = fonts,
                      .printDialogs = printDialogs,
                      .messages = messages,
                      .help = help,
                      .clipboard = clipboard,
                      .programFolder = QCoreApplication::applicationDirPath(),
                      .dataFolder = work.filePath(QStringLiteral("data")),
                      .startFolder = startFolder};
    auto window = std::make_unique<MainWindow>(services, QString());
    window->load();
    window->show();
    auto* drvDrive = window->findChild<QComboBox*>(QStringLiteral("drvDrive"));
    auto* filList = window->findChild<FileListBox*>(QStringLiteral("filList"));
    auto* txtDesc = window->findChild<QLineEdit*>(QStringLiteral("txtDesc"));
    auto* dirDirectory = window->findChild<QListWidget*>(QStringLiteral("dirDirectory"));
    auto* cmdUpdate = window->findChild<QPushButton*>(QStringLiteral("cmdUpdate"));
    auto* cmdPrint = window->findChild<QPushButton*>(QStringLiteral("cmdPrint"));
    auto* tabs = window->findChild<TabPages*>(QStringLiteral("SSTab1"));
    auto* fontList = window->findChild<QListWidget*>(QStringLiteral("List1"));
    if (!drvDrive || !filList || !txtDesc || !dirDirectory || !cmdUpdate || !cmdPrint || !tabs || !fontList) {
        std::fprintf(stderr, "bench_slow_drive: the window lacks a control it drives\n");
        return 1;
    }
    const int a = drvDrive->findText(QStringLiteral("a:"), Qt::MatchStartsWith);
    const int c = drvDrive->findText(QStringLiteral("c:"), Qt::MatchStartsWith);
    if (a < 0 || c < 0) {
        std::fprintf(stderr, "bench_slow_drive: no a: or c: in the drive selector\n");
        return 1;
    }
    QStringList listedRoot = rootFiles;
    listedRoot.append(QString::fromLatin1(storeName));
    const auto sameNames = [](QStringList shown, QStringList expected) {
        shown.sort(Qt::CaseInsensitive);
        expected.sort(Qt::CaseInsensitive);
        return shown == expected;
    };
    const auto onRoot = [&] {
        const QListWidgetItem* top = dirDirectory->item(0);
        return top && top->text() == QStringLiteral("a:\\") && dirDirectory->currentRow() == 0 &&
               sameNames(filList->names(), listedRoot);
    };
    const auto showing = [&](const QString& text) { return txtDesc->text() == text; };
    const auto chooseDrive = [&](int index) {
        drvDrive->setCurrentIndex(index);
        emit drvDrive->activated(index);
    };
    const auto backToRoot = [&] {
        if (!onRoot()) {
            dirDirectory->setCurrentRow(0);
            sendKey(dirDirectory, Qt::Key_Return);
        }
        if (filList->selectedIndex() != 0)
            filList->setSelectedIndex(0);
        return waitFor([&] { return onRoot() && showing(descriptionOf(filList->name(0))); });
    };
    chooseDrive(a);
    if (!waitFor([&] { return onRoot(); }) || !backToRoot()) {
        std::fprintf(stderr, "bench_slow_drive: the window did not show a: (folder %s, files %s, box '%s')\n",
                     dirDirectory->item(0) ? qPrintable(dirDirectory->item(0)->text()) : "none",
                     qPrintable(filList->names().join(QLatin1Char(' '))), qPrintable(txtDesc->text()));
        return 1;
    }
    const QString first = filList->name(0), second = filList->name(1);

    QList<Figures> figures;
    // Each side is timed from a drive that has spun down; accesses counted for information.
    const auto pair = [&](const char* name, const std::function<OpResult()>& ours,
                          const std::function<double()>& floorRun) {
        Figures f{name, {}, 0, 0, 0, true};
        f.timings = alternate(
            kRuns,
            [&] {
                waitDriveQuiet(rig);
                const qint64 before = rig.accesses();
                const OpResult r = ours();
                f.oursAccesses = rig.accesses() - before;
                f.ok = f.ok && r.ok;
                f.worstGapMs = std::max(f.worstGapMs, r.maxGapMs);
                return r.ms;
            },
            [&] {
                waitDriveQuiet(rig);
                const qint64 before = rig.accesses();
                const double ms = floorRun();
                f.floorAccesses = rig.accesses() - before;
                return ms;
            });
        std::printf("  %s: %lld accesses of the image by the program, %lld by the plain tool (%.1f s for it at "
                    "500 ms each)\n",
                    name, f.oursAccesses, f.floorAccesses, double(f.floorAccesses) * 0.5);
        std::fflush(stdout);
        figures.append(f);
    };
    const auto timed = [](const std::function<bool()>& step) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = step();
        const double ms = msSince(clock);
        if (!ok)
            std::fprintf(stderr, "bench_slow_drive: a plain tool's step failed\n");
        return ms;
    };
    std::printf("slow layer: spin-up %ld ms after %ld ms idle, %ld ms per access; %d runs of each, alternating\n",
                kSpinupMs, kIdleMs, kAccessDelayMs, kRuns);
    std::fflush(stdout);

    // Drive change: from c: to a:, until the lists and the first description are painted.
    pair(
        "drive change",
        [&] {
            chooseDrive(c);
            waitFor([&] {
                const QListWidgetItem* top = dirDirectory->item(0);
                return top && top->text().startsWith(QStringLiteral("c:"));
            });
            waitDriveQuiet(rig);
            const auto described = [&] { return showing(descriptionOf(first)); };
            return runOp([&] { chooseDrive(a); }, [&] { return onRoot() && described(); },
                         {{txtDesc, described}, {filList->viewport(), onRoot}, {dirDirectory->viewport(), onRoot}});
        },
        [&] { return timed([&] { return listFolder(floppy) > 0 && readWhole(storePath); }); });

    // Folder entry: Enter on the subfolder, until its files are painted.
    const QByteArray subPath = floppy + '/' + subFolder;
    pair(
        "folder entry",
        [&] {
            backToRoot();
            const QList<QListWidgetItem*> items = dirDirectory->findItems(QLatin1String(subFolder), Qt::MatchExactly);
            if (items.isEmpty())
                return OpResult{};
            dirDirectory->setCurrentItem(items.first());
            waitDriveQuiet(rig);
            const auto inSub = [&] {
                const QListWidgetItem* current = dirDirectory->currentItem();
                return current && current->text() == QLatin1String(subFolder) && sameNames(filList->names(), subFiles);
            };
            return runOp([&] { sendKey(dirDirectory, Qt::Key_Return); }, inSub,
                         {{filList->viewport(), inSub}, {dirDirectory->viewport(), inSub}});
        },
        [&] { return timed([&] { return listFolder(subPath) > 0; }); });

    // File selection: Down from the first file, until the second one's description is painted.
    pair(
        "file selection",
        [&] {
            backToRoot();
            waitDriveQuiet(rig);
            const auto described = [&] { return showing(descriptionOf(second)); };
            return runOp([&] { sendKey(filList, Qt::Key_Down); }, described, {{txtDesc, described}});
        },
        [&] { return timed([&] { return readWhole(storePath); }); });

    // Save: a description typed, then Enter, until the save has answered (Update goes dark).
    int saves = 0;
    QString lastSaved;
    const QByteArray floorContent = storeText({{first, QStringLiteral("Saved as run 00")}});
    pair(
        "save",
        [&] {
            backToRoot();
            lastSaved = QStringLiteral("Saved as run %1").arg(++saves, 2, 10, QLatin1Char('0'));
            txtDesc->selectAll();
            for (const QChar ch : std::as_const(lastSaved))
                sendKey(txtDesc, ch.toUpper().unicode(), QString(ch));
            if (!cmdUpdate->isEnabled() || txtDesc->text() != lastSaved)
                return OpResult{};
            waitDriveQuiet(rig);
            const int before = messages.count;
            OpResult r = runOp([&] { sendKey(txtDesc, Qt::Key_Return); },
                               [&] { return !cmdUpdate->isEnabled() || messages.count != before; }, {});
            r.ok = r.ok && messages.count == before;
            return r;
        },
        [&] { return timed([&] { return writeReplace(floppy, "BENCH.INI", floorContent); }); });
    {
        QFile store(QString::fromLocal8Bit(storePath));
        if (!store.open(QIODevice::ReadOnly) ||
            !store.readAll().contains(("a:\\" + first + '=' + lastSaved).toLatin1())) {
            std::fprintf(stderr, "bench_slow_drive: the saved description is not in the store\n");
            figures.last().ok = false;
        }
    }

    // Print: Print pressed on the Print page, until the PDF is written.
    backToRoot();
    tabs->setCurrentIndex(1);
    const QString family = fontList->currentItem() ? fontList->currentItem()->text() : QString();
    QPrinter bare(QPrinter::HighResolution);
    bare.setOutputFormat(QPrinter::PdfFormat);
    bare.setOutputFileName(work.filePath(QStringLiteral("bare.pdf")));
    QStringList labelFiles = listedRoot;
    labelFiles.sort(Qt::CaseInsensitive);
    pair(
        "print",
        [&] {
            QFile::remove(pdf);
            waitDriveQuiet(rig);
            return runOp([&] { cmdPrint->click(); }, [&] { return pdfWritten(pdf); }, {});
        },
        [&] {
            return timed([&] {
                // What the label shows, read bare: the free space, each file's facts, the store.
                struct statvfs fs {};
                ::statvfs(floppy.constData(), &fs);
                QStringList lines{QStringLiteral("a:\\  %1 bytes free").arg(qint64(fs.f_bavail) * qint64(fs.f_frsize))};
                for (const QString& name : std::as_const(labelFiles)) {
                    struct stat st {};
                    if (::stat((floppy + '/' + name.toLatin1()).constData(), &st) != 0)
                        return false;
                    lines.append(
                        QStringLiteral("%1  %2  %3").arg(name).arg(qint64(st.st_size)).arg(qint64(st.st_mtime)));
                    lines.append(QStringLiteral("    ") + descriptionOf(name));
                }
                if (!readWhole(storePath))
                    return false;
                // The same lines drawn bare in the label's box.
                QPainter painter;
                if (!painter.begin(&bare))
                    return false;
                const double dpi = bare.resolution();
                painter.setFont(QFont(family, 6));
                painter.drawRoundedRect(QRectF(0.25 * dpi, 0.25 * dpi, 3.5 * dpi, 3.5 * dpi), 0.1 * dpi, 0.1 * dpi);
                const double step = painter.fontMetrics().height();
                double y = 0.35 * dpi + step;
                for (const QString& line : std::as_const(lines)) {
                    painter.drawText(QPointF(0.35 * dpi, y), line);
                    y += step;
                }
                return painter.end();
            });
        });
    tabs->setCurrentIndex(0);

    for (const Figures& f : std::as_const(figures)) {
        if (!f.ok)
            std::printf("%s: the operation did not come to its result in every run\n", f.name);
        const QByteArray gapName = QByteArray(f.name) + ": longest time the window handled no events (ms)";
        verdicts.plain(gapName.constData(), f.ok ? f.worstGapMs : 1e9, kGapTargetMs);
        const QByteArray timeName = QByteArray(f.name) + ", action to result shown";
        PairedTimings t = f.timings;
        if (!f.ok)
            t.ours = 1e9;
        verdicts.ratio(timeName.constData(), t, "the plain tool", kTimeTarget);
    }

    // Under a hang: another program changes the store, so the next action must read it; every read of its
    // clusters then hangs 3 s.
    const QString imageInside = image;
    const auto hangStore = [&](const QHash<QString, QString>& changed) {
        if (!writeReplace(floppy, storeName, storeText(changed)))
            return false;
        pause(1500); // past the kernel's attribute cache, so the change shows
        const QList<QPair<qint64, qint64>> ranges = fileRanges(imageInside, QString::fromLatin1(storeName));
        if (ranges.isEmpty())
            return false;
        for (const auto& range : ranges)
            if (!rig.control(
                    QStringLiteral("hang READ %1 %2 %3 ok").arg(range.first).arg(range.second).arg(kHangSeconds)))
                return false;
        return rig.control(QStringLiteral("reset"));
    };
    backToRoot();
    waitDriveQuiet(rig);
    const QString changedSecond = QStringLiteral("Changed elsewhere");
    bool hangOk = hangStore({{second, changedSecond}});
    const auto changedShown = [&] { return showing(changedSecond); };
    const OpResult hungSelection =
        runOp([&] { sendKey(filList, Qt::Key_Down); }, changedShown, {{txtDesc, changedShown}});
    const int selectionStalls = hangOk && hungSelection.ok ? hungReads(rig) : 1000;
    rig.control(QStringLiteral("clear"));
    waitDriveQuiet(rig);

    const QString hungText = QStringLiteral("Saved under a hang");
    hangOk = hangStore({{second, changedSecond}, {first, QStringLiteral("Changed again")}});
    txtDesc->selectAll();
    for (const QChar ch : hungText)
        sendKey(txtDesc, ch.toUpper().unicode(), QString(ch));
    const int before = messages.count;
    const OpResult hungSave = runOp([&] { sendKey(txtDesc, Qt::Key_Return); },
                                    [&] { return !cmdUpdate->isEnabled() || messages.count != before; }, {});
    const int saveStalls = hangOk && hungSave.ok && messages.count == before ? hungReads(rig) : 1000;
    rig.control(QStringLiteral("clear"));
    {
        QFile store(QString::fromLocal8Bit(storePath));
        const QByteArray text = store.open(QIODevice::ReadOnly) ? store.readAll() : QByteArray();
        if (!text.contains(("a:\\" + second + '=' + hungText).toLatin1()) ||
            !text.contains(("a:\\" + first + "=Changed again").toLatin1()))
            std::printf("the save under the hang did not leave both changes in the store\n");
    }
    std::printf("under the hang (for information): file selection %.0f ms, longest gap %.1f ms; save %.0f ms, "
                "longest gap %.1f ms\n",
                hungSelection.ms, hungSelection.maxGapMs, hungSave.ms, hungSave.maxGapMs);
    verdicts.plain("store hung 3 s: reads that hung for one file selection", selectionStalls, 1);
    verdicts.plain("store hung 3 s: reads that hung for one save", saveStalls, 1);

    window.reset();
    rig.tearDown();
    return verdicts.exitCode();
}
