// Save Diskette Image on a drive as slow as a USB floppy drive. A 1.44 MB FAT12 diskette is served by the
// slowdisk layer (tests/slowdisk) at 60 KB/s with a seek of 100 ms whenever an access does not go on where
// the last one ended, and imaged by the program's own run (the progress dialog, the drive's worker, the raw
// source, the imager), in a window whose event loop is watched. Figures:
//   - a clean diskette: the run's time against `dd bs=9216` (one track a read, the plainest copy that reads
//     the same bytes) over the same layer in the same run, rounds alternating; target <= 1.1;
//   - 20 bad sectors and 3 retries: each bad sector read on its own exactly 4 times and each good sector read
//     exactly once (from the layer's log), and the window's longest gap between events while both runs went
//     on; target <= 50 ms.
// Needs /dev/fuse, mkfs.fat, dd and the slowdisk program; says SKIP and exits 0 without them.
#include "BenchTiming.h"
#include "imaging/DisketteImager.h"
#include "platform/DriveWorker.h"
#include "ui/imaging/ImagingDialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

#ifndef LABLIX_SLOWDISK
#define LABLIX_SLOWDISK ""
#endif

namespace {

constexpr int rate = 60 * 1024;
constexpr int seekMs = 100;

bool mounted(const QString& path)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    return mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(' ' + QFile::encodeName(path) + ' ');
}

// The slow layer over image on mount, in a process of its own; 0 when it did not come up.
pid_t mountSlow(const QString& program, const QString& image, const QString& mount)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const QByteArray options = QStringLiteral("rate=%1,seek=%2,idle=60000").arg(rate).arg(seekMs).toLatin1();
        const QByteArray p = QFile::encodeName(program), i = QFile::encodeName(image), m = QFile::encodeName(mount);
        execl(p.constData(), p.constData(), "-f", "-o", options.constData(), i.constData(), m.constData(), nullptr);
        _exit(127);
    }
    for (int i = 0; i < 100 && !mounted(mount); ++i)
        QThread::msleep(50);
    return mounted(mount) ? pid : 0;
}

void unmountSlow(pid_t pid, const QString& mount)
{
    QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mount});
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

void control(const QString& mount, const QByteArray& lines)
{
    QFile file(mount + QStringLiteral("/control"));
    if (file.open(QIODevice::WriteOnly))
        file.write(lines);
}

// Successful reads of each sector, and reads of each sector on its own, from the layer's log.
struct SectorReads {
    QMap<qint64, int> good;
    QMap<qint64, int> alone;
};
SectorReads readsOf(const QString& mount)
{
    SectorReads reads;
    QFile log(mount + QStringLiteral("/log"));
    if (!log.open(QIODevice::ReadOnly))
        return reads;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 6 || f.at(2) != "R")
            continue;
        const qint64 offset = f.at(3).toLongLong(), len = f.at(4).toLongLong();
        if (len == 512)
            ++reads.alone[offset / 512];
        if (f.at(5) == "ok")
            for (qint64 s = offset / 512; s < (offset + len) / 512; ++s)
                ++reads.good[s];
    }
    return reads;
}

double timeDd(const QString& source, const QString& target)
{
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(QStringLiteral("dd"), {QStringLiteral("if=") + source, QStringLiteral("of=") + target,
                                             QStringLiteral("bs=9216"), QStringLiteral("status=none")});
    return msSince(clock);
}

// One run of the program's Save Diskette Image on the source; its time, and the event loop's longest gap.
struct Run {
    double ms = 0;
    double worstGapMs = 0;
    ImagingResult result;
};
Run imageOnce(const QString& source, const QString& target, int retries)
{
    Run run;
    for (const QString& path : {target, DisketteImager::mapPath(target), DisketteImager::sha256Path(target),
                                DisketteImager::reportPath(target)})
        QFile::remove(path);
    DriveWorker worker(QStringLiteral("a"));
    ImagingDialog dialog(target);
    dialog.show();
    QEventLoop loop;
    QObject::connect(&dialog, &ImagingDialog::runEnded, &loop, [&](const ImagingResult& result) {
        run.result = result;
        loop.quit();
    });
    QElapsedTimer gap;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        run.worstGapMs = std::max(run.worstGapMs, msSince(gap) - 5.0);
        gap.restart();
    });
    ImagingRequest request;
    request.source = {RawSourceChoice::Kind::File, source};
    request.imagePath = target;
    request.retries = retries;
    request.facts = {QStringLiteral("a:"), {}, QStringLiteral("bench")};
    QElapsedTimer clock;
    clock.start();
    gap.start();
    watch.start();
    dialog.start(worker, request);
    loop.exec();
    run.ms = msSince(clock);
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    Verdicts verdicts(checkRequested(argc, argv));
    const QString slowdisk = QString::fromLocal8Bit(LABLIX_SLOWDISK);
    QString skip;
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        skip = QStringLiteral("needs /dev/fuse");
    else if (slowdisk.isEmpty() || !QFileInfo(slowdisk).isExecutable())
        skip = QStringLiteral("needs the slowdisk program (built where libfuse3 is found)");
    else if (QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"), {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty())
        skip = QStringLiteral("needs mkfs.fat");
    if (!skip.isEmpty()) {
        std::printf("bench_imaging: SKIP: %s\n", qPrintable(skip));
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    const QString image = work.filePath(QStringLiteral("diskette.img"));
    const QString mount = work.filePath(QStringLiteral("slow"));
    QDir().mkpath(mount);
    QProcess::execute(QStringLiteral("mkfs.fat"), {"-C", "-F", "12", image, "1440"});
    {
        QFile file(image);
        file.open(QIODevice::ReadWrite);
        QByteArray data(2000 * 512, '\0');
        for (qsizetype i = 0; i < data.size(); i += 4)
            *reinterpret_cast<quint32*>(data.data() + i) = QRandomGenerator::global()->generate();
        file.seek(800 * 512);
        file.write(data);
    }
    const pid_t layer = mountSlow(slowdisk, image, mount);
    if (!layer) {
        std::printf("bench_imaging: FAIL: slowdisk did not mount\n");
        return 1;
    }
    const QString source = mount + QStringLiteral("/disk.img");
    std::printf("a 1.44 MB diskette at %d bytes/s, a seek %d ms (one pass takes about %.0f s)\n", rate, seekMs,
                1474560.0 / rate);
    std::fflush(stdout);

    // A clean diskette, twice each, alternating.
    QList<double> ours, dd;
    double worstGap = 0;
    bool same = true;
    for (int round = 0; round < 2; ++round) {
        auto runOurs = [&] {
            const Run run = imageOnce(source, work.filePath(QStringLiteral("ours.img")), 3);
            ours.append(run.ms);
            worstGap = std::max(worstGap, run.worstGapMs);
            QFile a(image), b(work.filePath(QStringLiteral("ours.img")));
            same = same && a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
        };
        auto runDd = [&] { dd.append(timeDd(source, work.filePath(QStringLiteral("dd.img")))); };
        if (round % 2 == 0) {
            runDd();
            runOurs();
        } else {
            runOurs();
            runDd();
        }
        std::printf("round %d: ours %.0f ms, dd bs=9216 %.0f ms\n", round + 1, ours.last(), dd.last());
        std::fflush(stdout);
    }
    if (!same)
        std::printf("the image differs from the diskette: FAIL\n");
    PairedTimings clean{median(ours), median(dd)};
    verdicts.ratio("clean 1.44 MB diskette imaged", clean, "dd bs=9216", 1.1);

    // 20 bad sectors, 3 retries.
    QList<qint64> bad;
    QByteArray rules;
    for (int i = 0; i < 20; ++i) {
        const qint64 s = 100 + i * 137;
        bad.append(s);
        rules += "eio READ " + QByteArray::number(s * 512) + " 512\n";
    }
    control(mount, "clear\n" + rules + "reset\n");
    const Run faulty = imageOnce(source, work.filePath(QStringLiteral("bad.img")), 3);
    worstGap = std::max(worstGap, faulty.worstGapMs);
    const SectorReads reads = readsOf(mount);
    int wrongBad = 0, wrongGood = 0;
    for (qint64 s = 0; s < 2880; ++s) {
        if (bad.contains(s))
            wrongBad += reads.alone.value(s) != 4 || reads.good.value(s) != 0;
        else
            wrongGood += reads.good.value(s) != 1;
    }
    std::printf("20 bad sectors, 3 retries: %.0f ms, %lld bad in the report; bad sectors not tried exactly 4 "
                "times alone: %d; good sectors not read exactly once: %d\n",
                faulty.ms, qlonglong(faulty.result.badSectors.size()), wrongBad, wrongGood);
    verdicts.plain("bad sectors tried other than 4 times", wrongBad, 0);
    verdicts.plain("good sectors read other than once", wrongGood, 0);
    verdicts.plain("the window's longest gap between events while imaging, ms", worstGap, 50);
    unmountSlow(layer, mount);
    return verdicts.exitCode();
}
