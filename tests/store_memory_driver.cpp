// Reads and saves a store file, for the memory test to run under an address-space limit:
//   store_memory_driver footprint                    prints the bytes of address space the program takes
//                                                    when it has started
//   store_memory_driver lookup <store> <key>         prints "found <value>" (exit 0), "absent" (4), or
//                                                    "unreadable" (3) when the store could not be read
//   store_memory_driver save <store> <key> <value>   saves; exit 0, or 5 with the reason's number
#include "descriptions/IniFile.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

qint64 addressSpace()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString section = QStringLiteral("Lablix");
    if (args.size() == 2 && args.at(1) == u"footprint") {
        // What every run takes before it reads a store: a look-up where there is none.
        IniFile file(QStringLiteral("/nonexistent/Lablix.INI"));
        (void)file.value(section, QStringLiteral("k"));
        std::printf("%lld\n", static_cast<long long>(addressSpace()));
        return 0;
    }
    if (args.size() == 4 && args.at(1) == u"lookup") {
        IniFile file(args.at(2));
        bool readFailed = false;
        if (!file.refresh(&readFailed)) {
            std::printf(readFailed ? "unreadable\n" : "absent\n");
            return readFailed ? 3 : 4;
        }
        const std::optional<QString> value = file.foldedValueAsRead(section, args.at(3).toCaseFolded());
        if (!value) {
            std::printf("absent\n");
            return 4;
        }
        std::printf("found %s\n", qPrintable(*value));
        return 0;
    }
    if (args.size() == 5 && args.at(1) == u"save") {
        IniFile file(args.at(2));
        if (file.write(section, args.at(3), args.at(4)))
            return 0;
        std::printf("%d\n", int(file.lastFailure()));
        return 5;
    }
    std::fprintf(stderr, "usage: store_memory_driver footprint | lookup <store> <key> | save <store> <key> <value>\n");
    return 2;
}
