// Records diskettes into a shared catalogue in a loop, for the shared catalogue's test to run twice at once:
// each round the diskette both copies record, then one of this copy's own.
//
//   shared_catalogue_driver ADDRESS NAME ROUNDS
#include "catalogue/ServerAddress.h"
#include "catalogue/SharedCatalogue.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Builds a record whose serial and label name the diskette, while round and writer show only in
// the files' descriptions. Recording the same diskette again thus brings changed content under an
// unchanged identity.
DisketteRecord diskette(const QString& serial, const QString& label, int round, const QString& writer)
{
    DisketteRecord record;
    record.identity = {serial, label, label, QStringLiteral("vfat FAT12")};
    record.seen = QDateTime::currentDateTimeUtc();
    record.source = QStringLiteral("a:");
    // Gives FILE0.TXT with 1000 up to FILE19.TXT with 1019, the same in every round; only the last
    // text differs, such as "Round 3 by A".
    for (int i = 0; i < 20; ++i)
        record.files.append({QStringLiteral("\\"), QStringLiteral("FILE%1.TXT").arg(i), 1000 + i,
                             QDateTime(QDate(1994, 5, 1), QTime(12, 0)),
                             QStringLiteral("Round %1 by %2").arg(round).arg(writer)});
    return record;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    // The program's own name counts, so three arguments make four. Exit status 2 means bad
    // arguments, 1 a recording that failed.
    if (args.size() != 4) {
        err << "usage: shared_catalogue_driver ADDRESS NAME ROUNDS\n";
        return 2;
    }
    const auto reading = readServerAddress(args[1]);
    if (!reading.address) {
        err << reading.problem << '\n';
        return 2;
    }
    const QString name = args[2];
    const int rounds = args[3].toInt();
    SharedCatalogue catalogue(*reading.address);
    for (int round = 0; round < rounds; ++round) {
        // Serial and label are fixed, so copies running together write to the same diskette's
        // entry.
        if (!catalogue.record(diskette(QStringLiteral("5A5E-0001"), QStringLiteral("SAME"), round, name))) {
            err << "round " << round << ", the same diskette: " << catalogue.lastError() << '\n';
            return 1;
        }
        // Padded to four digits: NAME A in round 7 gives "A-0007". The copies need different NAMEs
        // for these diskettes to stay their own.
        const QString own = QStringLiteral("%1-%2").arg(name).arg(round, 4, 10, QLatin1Char('0'));
        if (!catalogue.record(diskette(own, own, round, name))) {
            err << "round " << round << ", " << own << ": " << catalogue.lastError() << '\n';
            return 1;
        }
    }
    return 0;
}
