// The drive list from UDisks2, on a private bus with the UDisks2 stand-in holding 50 objects:
//   building the drive list (SystemDrives::drives(): the service's whole tree, the mount table, the table)
//   against a bare GetManagedObjects call on the same bus (target: at most 1.5x);
//   a label changed on the service's side to the updated drive list in the program, against the same
//   change heard bare: the same call makes the same change and the same PropertiesChanged signal comes,
//   received by a plain QDBusConnection::connect slot that reads the label out of it, with no drive list.
//   Timed from the moment the service sends the signal (target: at most 2x), and for information from the
//   moment the call is sent. Each side is the only listener in this process while it is timed (ours is
//   made afresh, and the bare one connected, before each of its turns), so the ratio is what our side adds
//   to hearing the signal: taking it into the service's tree, the diskettes, the drive list built again.
#include "BenchTiming.h"
#include "platform/SystemDrives.h"
#include "platform/UDisks2Tree.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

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

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The plainest hearing of a label change: the PropertiesChanged signal of the service's objects, connected
// as UDisks2Client connects it, its changed properties read and the label taken out of them.
class BareListener : public QObject {
    Q_OBJECT
public:
    std::function<void(const QString& label)> heard;

public slots:
    void changed(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 2 || arguments.at(0).toString() != UDisks2::blockInterface)
            return;
        const QVariantMap properties = qdbus_cast<QVariantMap>(arguments.at(1));
        const auto label = properties.constFind(QStringLiteral("IdLabel"));
        if (label != properties.cend() && heard)
            heard(label->toString());
    }
};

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
    const QString fstab = bus.filePath(QStringLiteral("fstab"));
    std::optional<SystemDrives> opened(std::in_place, settings, QStringLiteral("/"), fstab);
    SystemDrives& source = *opened;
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

    // From here on each side listens alone: the drive list that opened the image goes (and detaches it),
    // and the image is attached again bare, so the bus holds the same 50 objects.
    opened.reset();
    {
        QFile attached(copy);
        if (!attached.open(QIODevice::ReadWrite))
            return 1;
        QDBusMessage setup = QDBusMessage::createMethodCall(UDisks2::service, UDisks2::managerPath,
                                                            UDisks2::managerInterface, QStringLiteral("LoopSetup"));
        setup.setArguments({QVariant::fromValue(QDBusUnixFileDescriptor(attached.handle())), QVariantMap()});
        if (connection.call(setup).type() != QDBusMessage::ReplyMessage)
            return 1;
    }
    // The stand-in adds the image's file system a moment after the call returns.
    for (int i = 0; i < 100 && objectCount() < 50; ++i)
        QThread::msleep(20);
    std::printf("objects on the bus while a change is heard: %d\n", objectCount());

    // Both sides wait for a label: `wanted` when set, else a stamp (digits: the stand-in's monotonic clock, in
    // ns, when it sent the signal, which is this process's clock too). `arrived` is then the time since the
    // signal was sent, or 1 for a wanted label.
    QString wanted;
    double arrived = 0;
    QEventLoop loop;
    auto take = [&](const QString& label) {
        if (!wanted.isEmpty() ? label == wanted : !label.isEmpty() && label.at(0).isDigit()) {
            arrived = wanted.isEmpty() ? monotonicMs() - label.toDouble() / 1e6 : 1;
            loop.quit();
        }
    };
    // One deadline, stopped after each wait, so that no earlier wait's deadline ends a later one.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    auto waitForChange = [&] {
        if (arrived > 0)
            return true;
        deadline.start(5000);
        const bool heard = loop.exec() == 0;
        deadline.stop();
        return heard;
    };
    // Our side: a drive list made afresh before each of its turns (set-up, not timed), whose handler builds
    // the list as the window does, gone again after it.
    std::optional<SystemDrives> ours;
    auto oursListening = [&] {
        ours.emplace(settings, QStringLiteral("/"), fstab);
        // a: with the diskette, and c:.
        worked = worked && ours->drives().size() >= 2;
        ours->setChangeHandler([&] {
            const QList<Drive> drives = ours->currentDrives();
            take(drives.isEmpty() ? QString() : drives.first().label);
        });
    };
    // The bare side: the plain slot, connected before each of its turns and disconnected after it.
    BareListener bare;
    bare.heard = take;
    const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString propertiesChanged = QStringLiteral("PropertiesChanged");
    auto bareListening = [&](bool on) {
        if (on)
            worked = connection.connect(UDisks2::service, QString(), propertiesInterface, propertiesChanged, &bare,
                                        SLOT(changed(QDBusMessage))) &&
                     worked;
        else
            connection.disconnect(UDisks2::service, QString(), propertiesInterface, propertiesChanged, &bare,
                                  SLOT(changed(QDBusMessage)));
    };
    const QVariant floppyPath = QVariant::fromValue(QDBusObjectPath(floppy));
    // From the signal: the call that stamps the label, sent without waiting for its reply (the signal is what
    // either side hears); the time is the stamp's age when the label arrived.
    auto fromSignal = [&] {
        wanted.clear();
        arrived = 0;
        connection.send(mockMessage(QStringLiteral("StampLabel"), {floppyPath}));
        worked = worked && waitForChange();
        return arrived;
    };
    // From the call: a label of its own each time, timed from sending the call that sets it.
    int label = 0;
    auto fromCall = [&] {
        wanted = QStringLiteral("L%1").arg(label++);
        arrived = 0;
        QElapsedTimer timer;
        timer.start();
        connection.send(mockMessage(QStringLiteral("SetLabel"), {floppyPath, wanted}));
        worked = worked && waitForChange();
        return msSince(timer);
    };
    // Each turn sets its side up, hears one change untimed (a first delivery through a new hook costs more,
    // on either side), then times the next.
    auto asOurs = [&](const std::function<double()>& timed) {
        return [&, timed] {
            oursListening();
            timed();
            const double ms = timed();
            ours.reset();
            return ms;
        };
    };
    auto asBare = [&](const std::function<double()>& timed) {
        return [&, timed] {
            bareListening(true);
            timed();
            const double ms = timed();
            bareListening(false);
            return ms;
        };
    };
    const PairedTimings followed = alternate(rounds, asOurs(fromSignal), asBare(fromSignal));
    const PairedTimings called = alternate(rounds, asOurs(fromCall), asBare(fromCall));
    if (!worked) {
        std::puts("bench_udisks: the change was never heard");
        return 1;
    }
    oursListening();
    QList<double> rebuild;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QList<Drive> drives = ours->currentDrives();
        rebuild.push_back(msSince(timer));
    }
    ours.reset();
    verdicts.ratio("PropertiesChanged to updated drive list", followed, "the same signal heard bare", 2);
    std::printf("  (from the call that makes the change: %.3f ms vs the same call and signal heard bare %.3f ms, "
                "ratio %.2f; the drive list from the known tree alone: %.3f ms; no targets)\n",
                called.ours, called.baseline, called.ratio(), median(rebuild));

    mock.terminate();
    mock.waitForFinished(10'000);
    return verdicts.exitCode();
}

#include "bench_udisks.moc"
