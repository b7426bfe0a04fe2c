// Start-up: the time from exec to the first paint of the main window, against a bare Qt window with one
// label started the same way (bare_window). Both start in the same 1,000-file folder, as the working
// folder, which the program lists at start. Runs on the real X platform: on $DISPLAY when it is set,
// otherwise on an Xvfb of its own (which inherits this program's CPU affinity, so taskset pins both).
//
//   build/bench/bench_startup [--check] [--runs N] [--program PATH] [--baseline PATH]
//
// --program and --baseline start other builds in place of the program and the bare window, to compare
// two builds of the program with each other in one alternating run.
//
// Each child notes CLOCK_MONOTONIC just before its exec and hands it back over a pipe. The first paint is
// seen from outside, the same way for every side and with nothing added to the programs: this program
// puts an X Damage object on each top-level window as it is created and notes the clock when the first
// damage of the child's window titled "KVT Lablix" arrives, the moment the window first holds drawn
// content. A mapped window is not yet one the user sees, so the map event does not count; nor does the
// program's splash, which has another title.
#include "BenchTiming.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const char mainTitle[] = "KVT Lablix";

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Starts `path` with no arguments in `folder`; its output goes nowhere. Returns its pid and sets `execAt`
// to the clock read in the child right before exec.
pid_t spawn(const QByteArray& path, const QByteArray& folder, qint64& execAt)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(folder.constData()) != 0)
            _exit(126);
        const qint64 now = monotonicNs();
        if (write(fds[1], &now, sizeof now) != sizeof now)
            _exit(126);
        char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
        execv(path.constData(), argv);
        _exit(127);
    }
    close(fds[1]);
    execAt = 0;
    if (pid < 0 || read(fds[0], &execAt, sizeof execAt) != sizeof execAt)
        execAt = -1;
    close(fds[0]);
    return pid;
}

// Starts Xvfb on a display it picks itself; returns its pid and sets `display` (":N").
pid_t startXvfb(QByteArray& display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        const QByteArray fd = QByteArray::number(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    QByteArray number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    close(fds[0]);
    if (number.isEmpty()) {
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        return -1;
    }
    display = ":" + number;
    return pid;
}

// Watches the top-level windows of one X display for their first paint. Every top-level window gets a
// Damage object as it is created, before it can be mapped or drawn into; the server then reports the first
// drawing into it (Qt's windows have no background the server paints, so that is the client's own paint).
// The window is named only when its damage is reported, by then it has its title and pid.
class PaintWatcher {
public:
    bool open(const char* display)
    {
        int screenNumber = 0;
        m_connection = xcb_connect(display, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present) {
            std::fprintf(stderr, "bench_startup: display %s has no DAMAGE extension\n", display);
            return false;
        }
        m_damageNotify = uint8_t(damage->first_event + XCB_DAMAGE_NOTIFY);
        // The extension answers nothing else before its version is asked.
        std::free(xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = atom("_NET_WM_PID");
        m_nameAtom = atom("_NET_WM_NAME");
        m_utf8Atom = atom("UTF8_STRING");
        xcb_flush(m_connection);
        return true;
    }

    ~PaintWatcher()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    /// Drops the events of earlier runs.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    /// The clock when the first damage of `pid`'s window titled "KVT Lablix" arrived; -1 when the child
    /// ended or nothing came within 30 s. The child is checked every 100 ms only to notice that it died.
    qint64 waitForMainWindow(pid_t pid)
    {
        const qint64 giveUp = monotonicNs() + qint64(30) * 1000000000;
        pollfd connection{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (monotonicNs() < giveUp) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (!event) {
                if (xcb_connection_has_error(m_connection) || waitpid(pid, nullptr, WNOHANG) == pid)
                    return -1;
                poll(&connection, 1, 100);
                continue;
            }
            const qint64 at = monotonicNs();
            const uint8_t type = event->response_type & 0x7f;
            bool found = false;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                // A window gone before this arrives gives an error event, which is dropped like any other.
                if (created->parent == m_root) {
                    xcb_damage_create(m_connection, xcb_generate_id(m_connection), created->window,
                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(m_connection);
                }
            } else if (type == m_damageNotify) {
                const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                found = isMainWindow(damaged->drawable, pid);
                if (found)
                    m_size = QByteArray::number(damaged->geometry.width) + 'x' +
                             QByteArray::number(damaged->geometry.height);
            }
            std::free(event);
            if (found)
                return at;
        }
        return -1;
    }

    /// The size of the main window last found, as "WxH"; empty before one was found.
    QByteArray size() const { return m_size; }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        auto* reply = xcb_get_property_reply(m_connection,
                                             xcb_get_property(m_connection, 0, window, name, type, 0, 256), nullptr);
        QByteArray value;
        if (reply && reply->type == type)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    // The damage is on the client's own window, under a window manager too (its frame is another window).
    bool isMainWindow(xcb_window_t window, pid_t pid)
    {
        const QByteArray pidValue = property(window, m_pidAtom, XCB_ATOM_CARDINAL);
        if (pidValue.size() != 4)
            return false;
        uint32_t windowPid = 0;
        std::memcpy(&windowPid, pidValue.constData(), 4);
        return pid_t(windowPid) == pid && property(window, m_nameAtom, m_utf8Atom) == mainTitle;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_damageNotify = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_atom_t m_nameAtom = XCB_ATOM_NONE;
    xcb_atom_t m_utf8Atom = XCB_ATOM_NONE;
    QByteArray m_size;
};

// One start of `path` in `folder`, in milliseconds from its exec to its main window's first paint; -1 on
// failure.
double startOnce(PaintWatcher& watcher, const QByteArray& path, const QByteArray& folder)
{
    watcher.drain();
    qint64 execAt = 0;
    const pid_t pid = spawn(path, folder, execAt);
    if (pid < 0)
        return -1;
    const qint64 paintedAt = watcher.waitForMainWindow(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return execAt > 0 && paintedAt > 0 ? double(paintedAt - execAt) / 1e6 : -1;
}

// The start folder: 1,000 small files, named and sized as on a well-used diskette.
bool fillFolder(const QString& folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/FILE%2.TXT").arg(folder).arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(i % 97 + 1, 'x')) < 0)
            return false;
    }
    return true;
}

const char* option(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}
} // namespace

int main(int argc, char* argv[])
{
    Verdicts verdicts(checkRequested(argc, argv));
    const int runs = std::atoi(option(argc, argv, "--runs", "9"));
    // Absolute, as each child starts in the start folder.
    auto absolute = [&](const char* name, const char* fallback) {
        return QFile::encodeName(QFileInfo(QFile::decodeName(option(argc, argv, name, fallback))).absoluteFilePath());
    };
    const QByteArray program = absolute("--program", LABLIX_PROGRAM);
    const QByteArray bare = absolute("--baseline", LABLIX_BARE_WINDOW);

    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("start"));
    if (!home.isValid() || !fillFolder(folder, 1000)) {
        std::fprintf(stderr, "bench_startup: cannot make the start folder\n");
        return 2;
    }
    // A fresh home for both, so no settings of this machine's user weigh on either.
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(name, home.filePath(QString::fromLatin1(name)).toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv(benchWindowSizeVariable);

    pid_t xvfb = -1;
    QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        xvfb = startXvfb(display);
        if (xvfb < 0) {
            std::fprintf(stderr, "bench_startup: no $DISPLAY and Xvfb did not start\n");
            return 2;
        }
        setenv("DISPLAY", display.constData(), 1);
    }
    int result = 0;
    {
        PaintWatcher watcher;
        if (!watcher.open(display.constData())) {
            std::fprintf(stderr, "bench_startup: cannot open display %s\n", display.constData());
            result = 2;
        } else {
            const QByteArray start = QFile::encodeName(folder);
            bool failed = false;
            auto timed = [&](const QByteArray& path) {
                const double ms = startOnce(watcher, path, start);
                failed = failed || ms < 0;
                // A first paint costs by the window's area: the bare windows take the size the program's
                // main window had (the program itself reads no such thing). The program starts first.
                if (path == program && !watcher.size().isEmpty())
                    setenv(benchWindowSizeVariable, watcher.size().constData(), 1);
                return ms;
            };
            const PairedTimings t = alternate(
                runs, [&] { return timed(program); }, [&] { return timed(bare); });
            if (failed) {
                std::fprintf(stderr, "bench_startup: a start failed or its window was never painted\n");
                result = 2;
            } else {
                std::printf(
                    "start-up on %s, exec to first paint of the main window, 1,000-file start folder, median of %d\n",
                    display.constData(), std::max(runs, 7));
                verdicts.ratio("start-up", t,
                               bare == LABLIX_BARE_WINDOW ? "bare window with one label" : "the given baseline", 1.3);
                result = verdicts.exitCode();
                if (bare == LABLIX_BARE_WINDOW) {
                    // How much of that the start's shape alone takes: a painted splash with the hourglass, then
                    // the window. No target: it tells the program's own work from what any such start costs.
                    const QByteArray shape = LABLIX_BARE_SPLASH;
                    const PairedTimings floor = alternate(
                        runs, [&] { return timed(shape); }, [&] { return timed(bare); });
                    const PairedTimings work = alternate(
                        runs, [&] { return timed(program); }, [&] { return timed(shape); });
                    if (!failed) {
                        std::printf("bare splash with the hourglass, then the window: %.3f ms vs bare window %.3f ms: "
                                    "ratio %.2f (no target)\n",
                                    floor.ours, floor.baseline, floor.ratio());
                        std::printf(
                            "start-up: %.3f ms vs that bare splash and window %.3f ms: ratio %.2f (no target)\n",
                            work.ours, work.baseline, work.ratio());
                    }
                }
            }
        }
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return result;
}
