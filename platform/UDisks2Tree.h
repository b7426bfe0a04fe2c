#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What the UDisks2 service reports: object path -> interface name -> property name -> value. Byte-string
// properties ("ay") are QByteArray, lists of them ("aay") QByteArrayList, with their closing NUL; object paths
// ("o") are QString.
using UDisks2Interfaces = QMap<QString, QVariantMap>;
using UDisks2Tree = QMap<QString, UDisks2Interfaces>;

namespace UDisks2 {
inline const QString service = QStringLiteral("org.freedesktop.UDisks2");
inline const QString rootPath = QStringLiteral("/org/freedesktop/UDisks2");
inline const QString managerPath = QStringLiteral("/org/freedesktop/UDisks2/Manager");
inline const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
inline const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
inline const QString filesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
inline const QString loopInterface = QStringLiteral("org.freedesktop.UDisks2.Loop");
inline const QString partitionInterface = QStringLiteral("org.freedesktop.UDisks2.Partition");
inline const QString managerInterface = QStringLiteral("org.freedesktop.UDisks2.Manager");
} // namespace UDisks2

// A diskette drive as UDisks2 shows it: a floppy drive's block, or a diskette image attached as a loop.
struct DisketteDevice {
    enum class Medium {
        Absent,  // no diskette in
        Present, // a diskette with a file system is in
        Unknown, // the drive is never probed: only mounting it tells
    };
    QString object;     // the block's object path; empty for a device found without UDisks2
    QString device;     // "/dev/sdb", "/dev/fd0", "/dev/loop0"
    QString mountPoint; // where its file system is mounted now, empty when it is not
    QString label;      // the file system's label, empty when none or unknown
    Medium medium = Medium::Absent;
    bool image = false; // a loop device of a diskette image

    bool operator==(const DisketteDevice&) const = default;
};

/// The text of a byte-string property, without its closing NUL.
QString udisksBytes(const QVariant& value);
/// The texts of a list of byte strings.
QStringList udisksByteList(const QVariant& value);

/// The diskette drives of a tree: the floppy drives (a drive whose MediaCompatibility holds a floppy type, or a
/// /dev/fdN block) in device number order, then the loop blocks of imageObjects in that order.
QList<DisketteDevice> udisksDiskettes(const UDisks2Tree& tree, const QStringList& imageObjects);

/// Whether a Mount error means that the drive holds no medium (the device cannot be opened for want of one).
bool udisksErrorMeansNoMedium(const QString& errorName, const QString& message);
