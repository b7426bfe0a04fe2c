// Saves into a store file in a loop, for the durability tests: killed at random moments, or run as
// several processes at once.
//   store_driver loop <store> <key>             saves key = "v<n>" for n = 0, 1, 2, ... until killed
//   store_driver keys <store> <prefix> <count>  saves <prefix><n> = "d<n>" for n below count
#include "descriptions/IniFile.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString section = QStringLiteral("Lablix");
    if (args.size() == 4 && args.at(1) == u"loop") {
        IniFile file(args.at(2));
        for (quint64 n = 0;; ++n) {
            if (!file.write(section, args.at(3), QStringLiteral("v%1").arg(n)))
                return 1;
        }
    }
    if (args.size() == 5 && args.at(1) == u"keys") {
        IniFile file(args.at(2));
        const int count = args.at(4).toInt();
        for (int n = 0; n < count; ++n) {
            if (!file.write(section, args.at(3) + QString::number(n), QStringLiteral("d%1").arg(n))) {
                std::fprintf(stderr, "save %d failed (%d)\n", n, int(file.lastFailure()));
                return 1;
            }
        }
        return 0;
    }
    std::fprintf(stderr, "usage: store_driver loop <store> <key> | keys <store> <prefix> <count>\n");
    return 2;
}
