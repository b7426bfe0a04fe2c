// Records diskettes into a catalogue, for the fault tests: killed at random moments, or run as several
// processes at once.
//   catalogue_driver loop <catalogue> <prefix>         records and records again 20 diskettes, in turn,
//                                                      until killed
//   catalogue_driver many <catalogue> <prefix> <count> records count diskettes of 50 files each
// Every record of diskette k on pass n holds files F0.TXT ... of one count, each described "p<n>q ...", so
// a record cut in half shows. The volume label is the prefix and k.
#include "catalogue/Catalogue.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

DisketteRecord diskette(const QString& prefix, int number, int pass, int fileCount)
{
    DisketteRecord record;
    record.identity = {QStringLiteral("%1-%2").arg(prefix).arg(number, 4, 10, QLatin1Char('0')), QStringLiteral("BOOT"),
                       QStringLiteral("%1%2").arg(prefix).arg(number, 4, 10, QLatin1Char('0')),
                       QStringLiteral("vfat FAT12")};
    record.seen = QDateTime::currentDateTimeUtc();
    record.source = QStringLiteral("a:");
    record.totalBytes = 1457664;
    for (int i = 0; i < fileCount; ++i)
        record.files.append({i % 3 == 0 ? QStringLiteral("\\") : QStringLiteral("\\SUB%1").arg(i % 3),
                             QStringLiteral("F%1.TXT").arg(i), 1000 + pass, QDateTime(QDate(1995, 1, 1), QTime(0, 0)),
                             QStringLiteral("p%1q, a description long enough to take some room").arg(pass)});
    return record;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == u"loop") {
        Catalogue catalogue(args.at(2));
        if (!catalogue.isOpen())
            return 1;
        for (int pass = 0;; ++pass) {
            // Between 30 and 230 files: most of the earlier ones stay, so each record replaces the last.
            if (!catalogue.record(diskette(args.at(3), pass % 20, pass, 30 + (pass * 37) % 200))) {
                std::fprintf(stderr, "record %d failed: %s\n", pass, qPrintable(catalogue.lastError()));
                return 1;
            }
        }
    }
    if (args.size() == 5 && args.at(1) == u"many") {
        Catalogue catalogue(args.at(2));
        if (!catalogue.isOpen()) {
            std::fprintf(stderr, "%s\n", qPrintable(catalogue.opening().problem));
            return 1;
        }
        const int count = args.at(4).toInt();
        for (int n = 0; n < count; ++n) {
            if (!catalogue.record(diskette(args.at(3), n, n, 50))) {
                std::fprintf(stderr, "record %d failed: %s\n", n, qPrintable(catalogue.lastError()));
                return 1;
            }
        }
        return 0;
    }
    std::fprintf(stderr, "usage: catalogue_driver loop <catalogue> <prefix> | many <catalogue> <prefix> <count>\n");
    return 2;
}
