// Time from process start to the first paint of the main window, against a bare Qt window with one
// label started the same way. Run under a display (for example: xvfb-run -a build/bench/bench_startup).
#include "BenchTiming.h"
#include "platform/ProgramInfo.h"
#include "platform/RealPlatform.h"
#include "shell/MainWindow.h"
#include "shell/Resources.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Prints the time of the first paint of the window named `name` and ends the process at once.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString name) : m_name(std::move(name)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == m_name) {
            std::printf("%lld\n", static_cast<long long>(monotonicNs()));
            std::fflush(stdout);
            _exit(0);
        }
        return false;
    }

private:
    QString m_name;
};

int child(int argc, char* argv[], bool real)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(programTitle);
    QCoreApplication::setApplicationName(programTitle);
    FirstPaint watcher(real ? QStringLiteral("frmMain") : QStringLiteral("bare"));
    app.installEventFilter(&watcher);
    if (real) {
        ensureResources();
        RealPlatform platform;
        const auto window = startProgram(platform.services());
        return QApplication::exec();
    }
    QWidget window;
    window.setObjectName(QStringLiteral("bare"));
    QLabel label(QStringLiteral("KVT Lablix"), &window);
    window.show();
    return QApplication::exec();
}

double runOnce(const QString& self, const QString& mode, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    const qint64 start = monotonicNs();
    process.start(self, {mode});
    if (!process.waitForFinished(30000))
        return -1;
    const qint64 painted = process.readAllStandardOutput().trimmed().toLongLong();
    return painted > 0 ? (painted - start) / 1e6 : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && (qstrcmp(argv[1], "real") == 0 || qstrcmp(argv[1], "bare") == 0))
        return child(argc, argv, qstrcmp(argv[1], "real") == 0);

    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    const QString self = QCoreApplication::applicationFilePath();
    const int runs = 9;
    QList<double> real, bare;
    runOnce(self, QStringLiteral("real"), env); // warm the caches alike for both
    runOnce(self, QStringLiteral("bare"), env);
    for (int i = 0; i < runs; ++i) {
        bare.append(runOnce(self, QStringLiteral("bare"), env));
        real.append(runOnce(self, QStringLiteral("real"), env));
    }
    const double r = median(real), b = median(bare);
    std::printf(
        "start to first paint, median of %d: program %.1f ms, bare window %.1f ms, ratio %.2f (target <= 1.5)\n", runs,
        r, b, b > 0 ? r / b : 0.0);
    return 0;
}
