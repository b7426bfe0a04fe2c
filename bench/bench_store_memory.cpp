// Peak memory of look-ups in large store files, as a ratio of the file's size, against the plainest
// program that does the same work (the whole file read into memory and searched for the key's line):
//   a 100 MB store of 1.5 million keys, 100 MB of blank lines with one key at the end, and 100 MB and
//   300 MB of lines "=" (an empty key, over and over) with one key at the end, and 100 MB of keys of a few
//   letters each, more keys than the index may take.
// Each measurement runs in a process of its own, so one peak does not hide the next. Target: the look-ups'
// peak at most 2x the file's size, for any file.
#include "BenchTiming.h"
#include "descriptions/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr qint64 fileSize = 100'000'000;
constexpr int keyCount = 1'500'000;

qint64 peakBytes()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

QByteArray keyOf(int i)
{
    return "a:\\sub\\FILE" + QByteArray::number(i).rightJustified(7, '0') + ".TXT";
}

bool writeKeys(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Lines of the same length that add up to the file size.
    const qint64 lineSize = (fileSize - 10) / keyCount;
    QByteArray bytes = "[Lablix]\r\n";
    for (int i = 0; i < keyCount; ++i) {
        QByteArray line = keyOf(i) + "=Description " + QByteArray::number(i) + ' ';
        line += QByteArray(lineSize - 2 - line.size(), 'x') + "\r\n";
        bytes += line;
        if (bytes.size() > (1 << 20)) {
            file.write(bytes);
            bytes.clear();
        }
    }
    return file.write(bytes) == bytes.size();
}

// 100 MB of lines of short keys, each another, and one key at the end.
bool writeShortKeys(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes = "[Lablix]\n";
    qint64 written = 0;
    for (qint64 i = 0; written + bytes.size() < fileSize; ++i) {
        bytes += QByteArray::number(i, 36) + '\n';
        if (bytes.size() > (1 << 20)) {
            written += file.write(bytes);
            bytes.clear();
        }
    }
    file.write(bytes);
    return file.write(keyOf(7) + "=last\r\n") > 0;
}

// The section header, lines made of 'line' up to about 'size' bytes, and one key at the end.
bool writeRepeated(const QString& path, const QByteArray& line, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("[Lablix]\r\n");
    QByteArray block;
    while (block.size() + line.size() <= (1 << 20))
        block += line;
    for (qint64 done = 0; done + block.size() < size; done += block.size())
        file.write(block);
    return file.write(keyOf(7) + "=last\r\n") > 0;
}

// Child: look up some keys and print the memory the look-ups took beyond what the process had before.
int measure(const QString& how, const QString& path)
{
    const qint64 before = peakBytes();
    int found = 0;
    if (how == u"store") {
        IniFile file(path);
        for (int i = 0; i < keyCount; i += keyCount / 100)
            found += file.value(QStringLiteral("Lablix"), QString::fromLatin1(keyOf(i))).has_value();
        found += file.value(QStringLiteral("Lablix"), QString::fromLatin1(keyOf(7))).has_value();
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = file.readAll();
        for (int i = 0; i < keyCount; i += keyCount / 100)
            found += bytes.contains("\n" + keyOf(i) + '=');
        found += bytes.contains("\n" + keyOf(7) + '=');
    }
    std::printf("%lld %d\n", static_cast<long long>(peakBytes() - before), found);
    return 0;
}

double ratioOf(const QString& program, const QString& how, const QString& path, int& found)
{
    QProcess child;
    child.start(program, {QStringLiteral("measure"), how, path});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    found = parts.size() == 2 ? parts.at(1).toInt() : -1;
    return parts.at(0).toDouble() / double(QFile(path).size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == u"measure")
        return measure(args.at(2), args.at(3));

    QTemporaryDir dir;
    const QString keys = dir.filePath(QStringLiteral("keys.ini"));
    const QString blank = dir.filePath(QStringLiteral("blank.ini"));
    const QString equals = dir.filePath(QStringLiteral("equals.ini"));
    const QString equals300 = dir.filePath(QStringLiteral("equals300.ini"));
    const QString shortKeys = dir.filePath(QStringLiteral("short.ini"));
    if (!dir.isValid() || !writeKeys(keys) || !writeRepeated(blank, "\n", fileSize) ||
        !writeRepeated(equals, "=\n", fileSize) || !writeRepeated(equals300, "=\n", 3 * fileSize) ||
        !writeShortKeys(shortKeys))
        return 1;
    Verdicts verdicts(checkRequested(argc, argv));
    for (const auto& [what, path] :
         {std::pair{"100 MB store of 1.5 million keys", keys}, std::pair{"100 MB of blank lines", blank},
          std::pair{"100 MB of lines '='", equals}, std::pair{"300 MB of lines '='", equals300},
          std::pair{"100 MB of short keys", shortKeys}}) {
        int foundStore = 0, foundPlain = 0;
        const double store = ratioOf(app.applicationFilePath(), QStringLiteral("store"), path, foundStore);
        const double plain = ratioOf(app.applicationFilePath(), QStringLiteral("plain"), path, foundPlain);
        if (store < 0 || plain < 0 || foundStore != foundPlain || foundStore == 0) {
            std::printf("bench_store_memory: a measurement failed (found %d and %d)\n", foundStore, foundPlain);
            return 1;
        }
        std::printf("%s: peak memory %.2fx the file's size vs whole file read %.2fx (found %d and %d)\n", what, store,
                    plain, foundStore, foundPlain);
        verdicts.plain(
            qPrintable(QStringLiteral("%1, look-ups' peak memory over the file's size").arg(QLatin1String(what))),
            store, 2);
    }
    return verdicts.exitCode();
}
