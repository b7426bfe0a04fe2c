// Speed of reading archives' descriptions (the first line of each one's FILE_ID.DIZ), for 100 archives made
// by the usual tools (ZIP, 7z, tar.gz, CAB, LHA, 20 of each, each holding a few members and the FILE_ID.DIZ
// among them):
//   against `bsdtar -xOf ARCHIVE FILE_ID.DIZ` run for each archive, as a user would at the shell (target:
//   at most 1.5x);
//   against the plainest loop over the same archives with libarchive in this process: every format and filter
//   it has, each member's header until FILE_ID.DIZ, its data read whole (for a fair floor: at most 1.5x).
#include "BenchTiming.h"
#include "descriptions/ArchiveDescription.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <strings.h>

namespace {

constexpr int perFormat = 20;
constexpr int rounds = 7;

bool run(const QString& folder, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The first line of text of a FILE_ID.DIZ as bytes, trimmed.
QByteArray firstLineOf(const QByteArray& bytes)
{
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

// The plainest in-process read: libarchive with everything it reads, the member's data read whole.
QByteArray plainRead(const QByteArray& path)
{
    archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_all(a);
    QByteArray data;
    if (archive_read_open_filename(a, path.constData(), 16384) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            if (strcasecmp(archive_entry_pathname(entry), "FILE_ID.DIZ") != 0)
                continue;
            char buffer[4096];
            la_ssize_t got = 0;
            while ((got = archive_read_data(a, buffer, sizeof buffer)) > 0)
                data.append(buffer, qsizetype(got));
            break;
        }
    }
    archive_read_free(a);
    return firstLineOf(data);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Verdicts verdicts(checkRequested(argc, argv));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // The members: a text, a program-sized file of mixed bytes, and the FILE_ID.DIZ between them.
    struct Format {
        const char* extension;
        QString program;
        QStringList arguments; // @OUT: the archive
    };
    const QStringList members = {"README.TXT", "FILE_ID.DIZ", "PROGRAM.EXE"};
    const QList<Format> formats = {
        {"zip", "zip", QStringList{"-q", "@OUT"} + members},
        {"7z", "7z", QStringList{"a", "-bd", "-y", "@OUT"} + members},
        {"tar.gz", "bsdtar", QStringList{"-czf", "@OUT"} + members},
        {"cab", "gcab", QStringList{"-c", "@OUT"} + members},
        {"lzh", "jlha", QStringList{"a", "@OUT"} + members},
    };
    QStringList archives;
    QList<QByteArray> expected;
    quint32 state = 2024;
    for (int i = 0; i < perFormat; ++i) {
        const QString folder = dir.filePath(QStringLiteral("in%1").arg(i));
        QDir().mkpath(folder);
        QByteArray program(20000 + 97 * i, Qt::Uninitialized);
        for (char& c : program) {
            state = state * 1664525u + 1013904223u;
            c = char((state >> 24) & 0x3F); // compressible, as programs are
        }
        const QByteArray first = "TOOLS " + QByteArray::number(i) + " - a set of small tools";
        if (!writeFile(folder + QStringLiteral("/README.TXT"), QByteArray(3000, 'r')) ||
            !writeFile(folder + QStringLiteral("/PROGRAM.EXE"), program) ||
            !writeFile(folder + QStringLiteral("/FILE_ID.DIZ"), first + "\r\nFor DOS 3.3 and up\r\nFreeware\r\n"))
            return 1;
        for (const Format& format : formats) {
            const QString archive = dir.filePath(QStringLiteral("a%1.%2").arg(i).arg(format.extension));
            QStringList arguments = format.arguments;
            arguments.replaceInStrings(QStringLiteral("@OUT"), archive);
            if (!run(folder, format.program, arguments)) {
                std::fprintf(stderr, "could not make %s\n", qPrintable(archive));
                return 1;
            }
            archives << archive;
            expected << first;
        }
    }

    // Every reader must give the same lines before any is timed.
    for (qsizetype k = 0; k < archives.size(); ++k) {
        QProcess tool;
        tool.start(QStringLiteral("bsdtar"), {"-xOf", archives[k], "FILE_ID.DIZ"});
        tool.waitForFinished();
        const std::optional<QString> ours = archiveDescription(archives[k], 437);
        if (!ours || ours->toLatin1() != expected[k] || firstLineOf(tool.readAllStandardOutput()) != expected[k] ||
            plainRead(QFile::encodeName(archives[k])) != expected[k]) {
            std::fprintf(stderr, "%s: the readers disagree\n", qPrintable(archives[k]));
            return 1;
        }
    }

    int found = 0;
    const auto ours = [&] {
        QElapsedTimer timer;
        timer.start();
        for (const QString& archive : std::as_const(archives))
            found += archiveDescription(archive, 437) ? 1 : 0;
        return msSince(timer);
    };
    const auto tool = [&] {
        QElapsedTimer timer;
        timer.start();
        for (const QString& archive : std::as_const(archives)) {
            QProcess process;
            process.start(QStringLiteral("bsdtar"), {"-xOf", archive, "FILE_ID.DIZ"});
            process.waitForFinished();
            found += firstLineOf(process.readAllStandardOutput()).isEmpty() ? 0 : 1;
        }
        return msSince(timer);
    };
    QList<QByteArray> natives;
    for (const QString& archive : std::as_const(archives))
        natives << QFile::encodeName(archive);
    const auto plain = [&] {
        QElapsedTimer timer;
        timer.start();
        for (const QByteArray& archive : std::as_const(natives))
            found += plainRead(archive).isEmpty() ? 0 : 1;
        return msSince(timer);
    };
    verdicts.ratio("descriptions of 100 archives", alternate(rounds, ours, tool), "bsdtar -xOf per archive", 1.5);
    verdicts.ratio("descriptions of 100 archives", alternate(rounds, ours, plain), "plain libarchive loop", 1.5);
    if (found == 0)
        return 1;
    return verdicts.exitCode();
}
