// The drive list from UDisks2, on a private bus with the UDisks2 stand-in holding 50 objects:
//   building the drive list (SystemDrives::drives(): the service's whole tree, the mount table, the table)
//   against a bare GetManagedObjects call on the same bus (target: at most 1.5x);
//   from the change of a property on the service's side to the updated drive list in the program (the call
//   that makes the change, the PropertiesChanged signal, the list built again) against a bare D-Bus round
//   trip to the same service (at most 2x).
#include "BenchTiming.h"
#include "platform/SystemDrives.h"
#include "platform/UDisks2Tree.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int rounds = 301;
const QString mockPath = QStringLiteral("/org/lablix/test/Mock");
const QString mockInterface = QStringLiteral("org.lablix.test.Mock");

QDBusMessage mockMessage(const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(UDisks2::service, mockPath, mockInterface, method);
    message.setArguments(arguments);
    return message;
}

QVariant mockCall(const QString& method, const QVariantList& arguments = {})
{
    const QDBusMessage reply = QDBusConnection::systemBus().call(mockMessage(method, arguments), QDBus::Block, 20'000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(method), qPrintable(reply.errorMessage()));
        std::exit(1);
    }
    return reply.arguments().value(0);
}

int objectCount()
{
    const QDBusMessage reply = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        UDisks2::service, UDisks2::rootPath, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
        QStringLiteral("GetManagedObjects")));
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    int count = 0;
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        QDBusObjectPath path;
        argument >> path;
        argument.endMapEntry();
        ++count;
    }
    argument.endMap();
    return count;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        std::puts("bench_udisks: needs /dev/fuse for the stand-in's mounts");
        return 0;
    }
    QTemporaryDir bus;
    QProcess mock;
    mock.setProcessChannelMode(QProcess::ForwardedChannels);
    mock.start(QStringLiteral("bash"), {QStringLiteral(LABLIX_SOURCE_DIR "/tests/udisks/mockbus.sh"), bus.path()});
    const QString addressFile = bus.filePath(QStringLiteral("address"));
    for (int i = 0; i < 400 && !QFileInfo::exists(addressFile); ++i)
        QThread::msleep(50);
    QFile address(addressFile);
    if (!address.open(QIODevice::ReadOnly)) {
        std::puts("bench_udisks: the private bus did not start");
        return 1;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.readLine().trimmed());

    // 50 objects: the manager, a USB floppy drive with a diskette in (drive and block), 23 disks (drive and
    // block each) and one diskette image attached as a loop block.
    const QString floppy = mockCall(QStringLiteral("AddDrive"), {QStringLiteral("usb"), QStringLiteral("sdb")})
                               .value<QDBusObjectPath>()
                               .path();
    for (int i = 0; i < 23; ++i)
        mockCall(QStringLiteral("AddDrive"), {QStringLiteral("disk"), QStringLiteral("vd%1").arg(i)});
    const QString image = bus.filePath(QStringLiteral("disk.img"));
    if (QProcess::execute(QStringLiteral("mkfs.fat"), {"-C", "-n", "BENCH", image, "1440"}) != 0)
        return 1;
    mockCall(QStringLiteral("Insert"), {QVariant::fromValue(QDBusObjectPath(floppy)), image});

    QSettings settings(bus.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    SystemDrives source(settings, QStringLiteral("/"), bus.filePath(QStringLiteral("fstab")));
    source.drives();
    const QString copy = bus.filePath(QStringLiteral("image.img"));
    QFile::copy(image, copy);
    if (!source.openImage(copy).error.isEmpty())
        return 1;
    std::printf("objects on the bus: %d\n", objectCount());

    QDBusConnection connection = QDBusConnection::systemBus();
    const QDBusMessage getTree = QDBusMessage::createMethodCall(UDisks2::service, UDisks2::rootPath,
                                                                QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                                QStringLiteral("GetManagedObjects"));
    Verdicts verdicts(checkRequested(argc, argv));
    bool worked = true;
    const PairedTimings build = alternate(
        rounds,
        [&] {
            QElapsedTimer timer;
            timer.start();
            const QList<Drive> drives = source.drives();
            const double ms = msSince(timer);
            worked = worked && drives.size() >= 3;
            return ms;
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            const QDBusMessage reply = connection.call(getTree);
            const double ms = msSince(timer);
            worked = worked && reply.type() == QDBusMessage::ReplyMessage;
            return ms;
        });
    if (!worked)
        return 1;
    verdicts.ratio("drive list", build, "bare GetManagedObjects", 1.5);

    // The program's side of a change: the handler builds the drive list as the window does. The stand-in
    // sends the signal with the label set to its monotonic clock at that moment, which is this process's too.
    QString wanted;
    double arrived = 0;
    QEventLoop loop;
    source.setChangeHandler([&] {
        const QList<Drive> drives = source.currentDrives();
        const QString label = drives.isEmpty() ? QString() : drives.first().label;
        if (!wanted.isEmpty() ? label == wanted : !label.isEmpty() && label.at(0).isDigit()) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const double nowNs = double(now.tv_sec) * 1e9 + double(now.tv_nsec);
            arrived = wanted.isEmpty() ? (nowNs - label.toDouble()) / 1e6 : 1;
            loop.quit();
        }
    });
    auto waitForChange = [&] {
        if (arrived > 0)
            return true;
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
        return loop.exec() == 0;
    };
    const QDBusMessage ping = mockMessage(QStringLiteral("Ping"));
    const QVariant floppyPath = QVariant::fromValue(QDBusObjectPath(floppy));
    const auto roundTrip = [&] {
        QElapsedTimer timer;
        timer.start();
        const QDBusMessage reply = connection.call(ping);
        const double ms = msSince(timer);
        worked = worked && reply.type() == QDBusMessage::ReplyMessage;
        return ms;
    };
    const PairedTimings followed = alternate(
        rounds,
        [&] {
            wanted.clear();
            arrived = 0;
            // Not waiting for the reply: the signal is what the program hears.
            connection.send(mockMessage(QStringLiteral("StampLabel"), {floppyPath}));
            worked = worked && waitForChange();
            return arrived;
        },
        roundTrip);
    int label = 0;
    const PairedTimings fromCall = alternate(
        rounds,
        [&] {
            wanted = QStringLiteral("L%1").arg(label++);
            arrived = 0;
            QElapsedTimer timer;
            timer.start();
            connection.send(mockMessage(QStringLiteral("SetLabel"), {floppyPath, wanted}));
            worked = worked && waitForChange();
            return msSince(timer);
        },
        roundTrip);
    if (!worked) {
        std::puts("bench_udisks: the change was never heard");
        return 1;
    }
    QList<double> rebuild;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QList<Drive> drives = source.currentDrives();
        rebuild.push_back(msSince(timer));
    }
    verdicts.ratio("PropertiesChanged to updated drive list", followed, "bare round trip", 2);
    std::printf("  (with the call that makes the change: %.3f ms vs bare round trip %.3f ms, ratio %.2f; the drive "
                "list from the known tree alone: %.3f ms; no targets)\n",
                fromCall.ours, fromCall.baseline, fromCall.ratio(), median(rebuild));

    source.closeImages();
    mock.terminate();
    mock.waitForFinished(10'000);
    return verdicts.exitCode();
}
