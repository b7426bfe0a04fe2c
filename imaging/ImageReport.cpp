/*
 * Gathers what the files beside an image say of it and turns it into text. volumeOfImage finds the
 * serial and labels, from a probe or from the image's own FAT structures, and they go into the
 * report that imageReportJson writes. badSectorsOfReport reads the bad sectors back out of such a
 * report, so the two must agree on the key names. sha256OfFile gives the hash that sha256Line puts
 * into a line for sha256sum.
 */
#include "imaging/ImageReport.h"

#include "platform/VolumeProbe.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// FAT numbers are stored low byte first: the bytes 40 0B give 0x0B40, which is 2880. The unsigned
// casts keep bytes from 0x80 up from being sign-extended. Both at and at + 1 must lie within
// bytes.
quint16 word(const QByteArray& bytes, int at)
{
    return quint16(quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8);
}

// Label fields have a fixed width and are padded. Only the end is trimmed, so a blank inside a
// name such as "DISK 1" stays.
QString trimmedLabel(const QByteArray& bytes)
{
    QString text = QString::fromLatin1(bytes);
    while (text.endsWith(QLatin1Char(' ')) || text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

QString sourceText(DisketteGeometry::Source source)
{
    switch (source) {
    case DisketteGeometry::Source::BootSector:
        return QStringLiteral("boot sector");
    case DisketteGeometry::Source::MediumSize:
        return QStringLiteral("medium size");
    case DisketteGeometry::Source::Assumed:
        break;
    }
    return QStringLiteral("assumed");
}

} // namespace

// The facts are filled step by step, and each early return hands back what was found so far, so a
// label can be missing while the serial is there.
ImageVolume volumeOfImage(const QString& path)
{
    // libblkid first, as the catalogue reads diskettes; the image's own sectors where it finds no FAT there.
    if (const std::optional<VolumeFacts> probed = probeVolume(path))
        return {probed->serial, probed->bootLabel, probed->volumeLabel};
    ImageVolume facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    const QByteArray boot = file.read(512);
    const std::optional<DisketteGeometry> geometry = geometryFromBootSector(boot);
    if (!geometry)
        return facts;
    // The value 0x29 says that the serial and label fields follow; without it those bytes mean
    // nothing and both stay empty.
    if (quint8(boot.at(38)) == 0x29) {
        // The serial is two words, low word first: the bytes 4D 3C 2B 1A at 39 to 42 give
        // 0x1A2B3C4D, shown as 1A2B-3C4D. Each half is padded to four digits.
        const quint32 serial = quint32(word(boot, 39)) | quint32(word(boot, 41)) << 16;
        facts.serial = QStringLiteral("%1-%2")
                           .arg(serial >> 16, 4, 16, QLatin1Char('0'))
                           .arg(serial & 0xFFFF, 4, 16, QLatin1Char('0'))
                           .toUpper();
        facts.bootLabel = trimmedLabel(boot.mid(43, 11));
        // This is the standard text for a volume without a label, so it is treated as none.
        if (facts.bootLabel == QLatin1String("NO NAME"))
            facts.bootLabel.clear();
    }
    // The root folder follows the reserved sectors and the FATs; its volume label entry has attribute 0x08
    // (long-name entries, 0x0F, have it too and are skipped).
    const qint64 sectorSize = geometry->bytesPerSector;
    // With 1 reserved sector and 2 FATs of 9 sectors, the root folder starts at sector 19, byte
    // 9728. With 224 entries of 32 bytes it takes 7168 bytes.
    const qint64 rootStart = (word(boot, 14) + qint64(quint8(boot.at(16))) * word(boot, 22)) * sectorSize;
    const qint64 rootBytes = qint64(word(boot, 17)) * 32;
    if (!file.seek(rootStart))
        return facts;
    const QByteArray root = file.read(rootBytes);
    // The bound admits whole entries only, so an image that ends inside the folder is not read
    // past its end.
    for (qsizetype at = 0; at + 32 <= root.size(); at += 32) {
        const quint8 first = quint8(root.at(at));
        // A first byte of zero marks the end of the entries in use; 0xE5, tested below, marks a
        // deleted one.
        if (first == 0)
            break;
        const quint8 attributes = quint8(root.at(at + 11));
        if (first != 0xE5 && (attributes & 0x08) && attributes != 0x0F) {
            facts.volumeLabel = trimmedLabel(root.mid(at, 11));
            break;
        }
    }
    return facts;
}

// The cylinder, head and place in the track are worked out from the geometry for the reader's use;
// the sector number is what a later run takes back.
QByteArray imageReportJson(const ImageReport& report)
{
    const DisketteGeometry& g = report.geometry;
    QJsonObject geometry{{QStringLiteral("bytesPerSector"), g.bytesPerSector},
                         {QStringLiteral("sectorsPerTrack"), g.sectorsPerTrack},
                         {QStringLiteral("heads"), g.heads},
                         {QStringLiteral("cylinders"), g.cylinders()},
                         {QStringLiteral("totalSectors"), g.totalSectors},
                         {QStringLiteral("from"), sourceText(g.source)}};
    QJsonArray bad;
    for (const BadSector& sector : report.badSectors) {
        // The offset is where the sector lies in the image: sector 100 of 512 bytes is at 51200.
        bad.append(QJsonObject{{QStringLiteral("sector"), sector.sector},
                               {QStringLiteral("cylinder"), g.cylinderOf(sector.sector)},
                               {QStringLiteral("head"), g.headOf(sector.sector)},
                               {QStringLiteral("sectorInTrack"), g.sectorInTrack(sector.sector)},
                               {QStringLiteral("offset"), sector.sector * g.bytesPerSector},
                               {QStringLiteral("tries"), sector.tries}});
    }
    const QJsonObject root{{QStringLiteral("made"), report.made.toUTC().toString(Qt::ISODate)},
                           {QStringLiteral("program"), report.program},
                           {QStringLiteral("drive"), report.drive},
                           {QStringLiteral("source"), report.source},
                           {QStringLiteral("geometry"), geometry},
                           {QStringLiteral("labelTitle"), report.labelTitle},
                           {QStringLiteral("serial"), report.volume.serial},
                           {QStringLiteral("bootLabel"), report.volume.bootLabel},
                           {QStringLiteral("volumeLabel"), report.volume.volumeLabel},
                           {QStringLiteral("complete"), report.complete},
                           {QStringLiteral("sectorsRead"), report.sectorsRead},
                           {QStringLiteral("badSectorCount"), qint64(report.badSectors.size())},
                           {QStringLiteral("badSectors"), bad},
                           {QStringLiteral("sha256"), report.sha256}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Text that is not JSON, or has no such list, gives an empty list rather than an error, so a
// damaged report costs a resumed run only its earlier try counts.
QList<BadSector> badSectorsOfReport(const QByteArray& json)
{
    QList<BadSector> found;
    const QJsonArray bad = QJsonDocument::fromJson(json).object().value(QStringLiteral("badSectors")).toArray();
    for (const QJsonValue& value : bad) {
        const QJsonObject entry = value.toObject();
        // A missing or non-numeric sector becomes -1 and is dropped below, so it cannot pass for
        // sector 0.
        const qint64 sector = entry.value(QStringLiteral("sector")).toInteger(-1);
        const int tries = entry.value(QStringLiteral("tries")).toInt(0);
        if (sector >= 0 && tries > 0)
            found.append({sector, tries});
    }
    return found;
}

QString sha256OfFile(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash reads from the open file itself, so the image need not be held in memory whole.
    if (!hash.addData(&file)) {
        error = file.errorString();
        return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray sha256Line(const QString& sha256, const QString& fileName)
{
    // Two blanks: a binary comparison, as sha256sum writes it for its check mode. A name holding a line break
    // or a backslash is escaped as sha256sum escapes it, so that it cannot end the line early.
    QByteArray name = QFile::encodeName(fileName);
    if (!name.contains('\n') && !name.contains('\\'))
        return sha256.toLatin1() + "  " + name + "\n";
    // Backslashes must be doubled first, or the one put in for a line break would be doubled too.
    // The backslash at the start of the line tells sha256sum that the name is escaped.
    name.replace("\\", "\\\\").replace("\n", "\\n");
    return "\\" + sha256.toLatin1() + "  " + name + "\n";
}
