/*
 * Turns diskette image files into mounted loop blocks through the UDisks2 service and takes them
 * down again. attach() records each block's object in m_objects; the backing file, device and
 * mount points are not kept here but looked up in the service's tree at each call. The list can
 * therefore name blocks the tree no longer has, until forgetGone() drops them.
 */
#include "platform/ImageDrives.h"

#include "platform/DiskImage.h"
#include "platform/UDisks2Client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// How long a newly attached image may take until the service has found its file system.
constexpr int probeTimeoutMs = 10'000;

} // namespace

ImageDrives::ImageDrives(UDisks2Client& udisks) : m_udisks(udisks) {}

QString ImageDrives::openedFrom(const QString& canonicalPath) const
{
    for (const QString& object : m_objects) {
        // The match is an exact string comparison, so a relative or differently spelled path finds
        // nothing.
        const QString backing = udisksBytes(
            m_udisks.tree().value(object).value(UDisks2::loopInterface).value(QStringLiteral("BackingFile")));
        if (backing == canonicalPath)
            return object;
    }
    return {};
}

QString ImageDrives::deviceOf(const QString& object) const
{
    return udisksBytes(m_udisks.tree().value(object).value(UDisks2::blockInterface).value(QStringLiteral("Device")));
}

QString ImageDrives::attach(const QString& path, QString& error)
{
    const QString name = QDir::toNativeSeparators(QFileInfo(path).fileName());
    // Read-only to the user: attached read-only, so that nothing tries to write it.
    const bool readOnly = !QFileInfo(path).isWritable();
    const int fd = ::open(QFile::encodeName(path).constData(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("Cannot open %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    // The descriptor serves only this call, so it is closed before the reply is examined, whether
    // or not that succeeded.
    const UDisks2Client::Reply attached = m_udisks.loopSetup(fd, readOnly);
    ::close(fd);
    if (!attached.ok) {
        error = QStringLiteral("Cannot open %1: %2").arg(name, attached.error);
        return {};
    }
    const QString object = attached.value;
    // Listed before the wait: the change signals taken meanwhile show it as a diskette drive.
    m_objects.append(object);
    QString failure;
    if (!m_udisks.waitForFilesystem(object, probeTimeoutMs)) {
        failure = diskImageProblemText(DiskImageProblem::NotFat, path);
    } else {
        const UDisks2Client::Reply mounted = m_udisks.mount(object);
        if (!mounted.ok)
            failure = QStringLiteral("Cannot open %1: %2").arg(name, mounted.error);
    }
    // Both failures end here, so the block is detached and unlisted in one place; the first cause
    // is reported, whatever loopDelete() answers.
    if (!failure.isEmpty()) {
        m_udisks.loopDelete(object);
        m_objects.removeAll(object);
        error = failure;
        return {};
    }
    return object;
}

bool ImageDrives::detach(const QString& object, bool mounted, QString& error)
{
    if (mounted) {
        const UDisks2Client::Reply unmounted = m_udisks.unmount(object);
        // A block that is already unmounted is as good as a successful unmount, so detaching goes
        // on.
        if (!unmounted.ok && unmounted.errorName != QLatin1String("org.freedesktop.UDisks2.Error.NotMounted")) {
            error = unmounted.error;
            return false;
        }
    }
    const UDisks2Client::Reply deleted = m_udisks.loopDelete(object);
    m_objects.removeAll(object);
    if (!deleted.ok) {
        error = deleted.error;
        return false;
    }
    return true;
}

void ImageDrives::detachAll()
{
    // The loop runs over a copy, so a change to m_objects during the service calls cannot upset
    // its iterators.
    const QStringList images = m_objects;
    for (auto it = images.crbegin(); it != images.crend(); ++it) {
        const QStringList mounts = udisksByteList(
            m_udisks.tree().value(*it).value(UDisks2::filesystemInterface).value(QStringLiteral("MountPoints")));
        // Failures are passed over here and below: one stubborn image does not keep the rest
        // attached, and the list ends empty regardless.
        if (!mounts.isEmpty())
            m_udisks.unmount(*it);
        m_udisks.loopDelete(*it);
    }
    m_objects.clear();
}

void ImageDrives::forgetGone()
{
    // The remaining objects keep their opening order, which detachAll() relies on.
    m_objects.erase(std::remove_if(m_objects.begin(), m_objects.end(),
                                   [this](const QString& object) { return !m_udisks.tree().contains(object); }),
                    m_objects.end());
}
