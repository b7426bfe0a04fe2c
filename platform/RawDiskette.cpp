/*
 * Turns a drive into an open descriptor and serves byte ranges from it. sourceOf picks a path
 * without opening it; open turns that choice into a descriptor, through UDisks2 on the system bus
 * or by a plain open, and the object it returns owns the descriptor until destruction. Reads name
 * their offset, so the seek in size does not disturb them. Reads that bypass the cache share one
 * buffer kept between calls, so two threads must not read through one object at once.
 */
#include "platform/RawDiskette.h"

#include "platform/UDisks2Client.h"
#include "platform/UDisks2Tree.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The service may ask the user to authenticate before it hands the device over.
constexpr int backupTimeoutMs = 120'000;
constexpr int lookupTimeoutMs = 10'000;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool readableDeviceOrFile(const QString& path)
{
    // A mount source need not be a path: "tmpfs" has no leading slash and would otherwise be
    // looked up in the working folder.
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    struct stat facts {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &facts) != 0 || !(S_ISBLK(facts.st_mode) || S_ISREG(facts.st_mode)))
        return false;
    return ::access(native.constData(), R_OK) == 0;
}

// The UDisks2 block object whose device is the one given; empty when the service has none (or is not there).
QString blockObjectOf(QDBusConnection& bus, const QString& device)
{
    QDBusMessage request = QDBusMessage::createMethodCall(UDisks2::service, UDisks2::rootPath,
                                                          QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                          QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = bus.call(request, QDBus::Block, lookupTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const UDisks2Tree tree = UDisks2Client::readTree(reply.arguments().constFirst());
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QVariantMap block = it.value().value(UDisks2::blockInterface);
        // The paths are compared as text, so another path to the same device finds no object here,
        // and open then tries that path directly.
        if (!block.isEmpty() && udisksBytes(block.value(QStringLiteral("Device"))) == device)
            return it.key();
    }
    return {};
}

// The block's bytes through Block.OpenForBackup: a descriptor open for reading, which the desktop's policy
// gives a local user for a removable drive; -1 with the service's message.
int openForBackup(QDBusConnection& bus, const QString& object, QString& error)
{
    QDBusMessage request = QDBusMessage::createMethodCall(UDisks2::service, object, UDisks2::blockInterface,
                                                          QStringLiteral("OpenForBackup"));
    request.setArguments({QVariantMap()});
    // Without this flag the service refuses when authentication is needed instead of letting the
    // user be asked.
    request.setInteractiveAuthorizationAllowed(true);
    const QDBusMessage reply = bus.call(request, QDBus::Block, backupTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        error = reply.errorMessage().isEmpty() ? QStringLiteral("the desktop's disk service did not answer")
                                               : reply.errorMessage();
        return -1;
    }
    const QDBusUnixFileDescriptor handed = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (!handed.isValid()) {
        error = QStringLiteral("the desktop's disk service handed over no device");
        return -1;
    }
    // The reply's descriptor closes with it; ours stays.
    const int fd = ::fcntl(handed.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        error = systemText(errno);
    return fd;
}

} // namespace

RawSourceChoice RawDiskette::sourceOf(const Drive& drive, const QList<MountedVolume>& mounts)
{
    // A known device is taken unchecked; whether it can be read shows only in open.
    if (!drive.device.isEmpty())
        return {RawSourceChoice::Kind::Device, drive.device};
    if (drive.root.isEmpty())
        return {};
    for (const MountedVolume& mount : mounts) {
        // The match is exact, so a root with a trailing slash, "/mnt/a/" against "/mnt/a", finds
        // nothing.
        if (mount.mountPoint == drive.root && readableDeviceOrFile(mount.device))
            return {RawSourceChoice::Kind::File, mount.device};
    }
    return {};
}

std::unique_ptr<RawDiskette> RawDiskette::open(const RawSourceChoice& choice, QString& error)
{
    if (choice.kind == RawSourceChoice::Kind::None) {
        error = QStringLiteral("Save Diskette Image needs the diskette's device");
        return nullptr;
    }
    int fd = -1;
    if (choice.kind == RawSourceChoice::Kind::Device) {
        QDBusConnection bus = QDBusConnection::systemBus();
        // The order matters: the interface may be null without a connection. A service that is
        // installed but not running counts as absent.
        const bool service =
            bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(UDisks2::service).value();
        const QString object = service ? blockObjectOf(bus, choice.path) : QString();
        if (!object.isEmpty()) {
            QString why;
            fd = openForBackup(bus, object, why);
            // A refusal by the service is final. The direct open below serves only image files, a
            // missing service or a device the service does not list.
            if (fd < 0) {
                error = QStringLiteral("Cannot read %1: %2").arg(choice.path, why);
                return nullptr;
            }
        }
    }
    if (fd < 0) {
        fd = ::open(QFile::encodeName(choice.path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = QStringLiteral("Cannot read %1: %2").arg(choice.path, systemText(errno));
            return nullptr;
        }
    }
    struct stat facts {};
    bool direct = false;
    if (::fstat(fd, &facts) == 0 && S_ISBLK(facts.st_mode)) {
        // Each read straight from the drive: the kernel reading ahead or whole pages around a sector would read
        // sectors twice and let a bad one hold up its neighbours. Where the device refuses, reads go through
        // the cache.
        const int flags = ::fcntl(fd, F_GETFL);
        // F_SETFL replaces the status flags, so the present ones are read first and kept. If
        // either call fails, direct stays false and reads use the caller's buffer.
        direct = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return std::make_unique<RawDiskette>(fd, choice.path, direct);
}

RawDiskette::RawDiskette(int fd, QString name, bool direct) : m_fd(fd), m_name(std::move(name)), m_direct(direct) {}

RawDiskette::~RawDiskette()
{
    if (m_fd >= 0)
        ::close(m_fd);
    std::free(m_aligned);
}

qint64 RawDiskette::read(qint64 offset, char* buffer, qint64 len, int& error)
{
    if (m_direct) {
        // The buffer only grows: after a read of 9216 bytes, one of 512 reuses it. A zero length
        // allocates nothing, and readInto then touches no buffer.
        if (m_alignedSize < len) {
            std::free(m_aligned);
            m_aligned = nullptr;
            // Cleared before the allocation, so that after a failure the destructor frees nothing
            // twice and the next read tries again.
            m_alignedSize = 0;
            void* block = nullptr;
            // Only the buffer's address is aligned here; offset and len go on as given, so the
            // caller must keep both to multiples of the device's block size.
            if (::posix_memalign(&block, 4096, size_t(len)) != 0) {
                error = ENOMEM;
                return -1;
            }
            m_aligned = static_cast<char*>(block);
            m_alignedSize = len;
        }
        char* target = buffer;
        buffer = m_aligned;
        const qint64 got = readInto(offset, buffer, len, error);
        if (got > 0)
            std::memcpy(target, m_aligned, size_t(got));
        return got;
    }
    return readInto(offset, buffer, len, error);
}

qint64 RawDiskette::readInto(qint64 offset, char* buffer, qint64 len, int& error)
{
    qint64 total = 0;
    while (total < len) {
        const ssize_t n = ::pread(m_fd, buffer + total, size_t(len - total), off_t(offset + total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            // Bytes already read win over the failure: if 4608 of 9216 arrive and the next pread
            // fails, the result is 4608 with error set too. Callers must therefore judge by the
            // count; a new read at the failing offset returns -1 if it fails again.
            return total > 0 ? total : -1;
        }
        // Zero means the end of the medium, so the caller gets a short count, or 0 when it started
        // there.
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

qint64 RawDiskette::size()
{
    // Seeking to the end also works for block devices, for which fstat reports a size of zero.
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    return end < 0 ? -1 : qint64(end);
}
