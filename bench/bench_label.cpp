// Cost of the label job over the bare drawing: a diskette folder of files, all described in its Lablix.INI,
// printed to PDF with look-ups through the description store, against the same text lines drawn to PDF with
// no look-ups and no file queries; and how the job grows with the folder.
#include "BenchTiming.h"
#include "descriptions/DescriptionStore.h"
#include "platform/FileSystem.h"
#include "printing/LabelJob.h"
#include "printing/PainterPage.h"
#include "printing/PrintJob.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRuns = 5;

// File facts straight from disk; the listing calls are not part of the job.
class DiskFiles : public FileSystem {
public:
    bool listFolders(const QString&, QStringList&, QString&) override { return false; }
    bool listFiles(const QString&, QStringList&, QString&) override { return false; }
    std::optional<std::pair<qint64, QDateTime>> fileFacts(const QString& path) override
    {
        const QFileInfo info(path);
        if (!info.isFile())
            return std::nullopt;
        return std::make_pair(info.size(), info.lastModified());
    }
    std::optional<qint64> freeBytes(const QString&) override { return std::nullopt; }
};

struct Folder {
    QTemporaryDir dir;
    QStringList names; // as the folder lists them, the store file among them
};

// The folder stands for the root of diskette a:; its Lablix.INI describes every file.
bool fillFolder(Folder& folder, int count)
{
    if (!folder.dir.isValid())
        return false;
    QByteArray store = "[Lablix]\r\n";
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("FILE%1.TXT").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(folder.dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(i % 97, 'x')) != i % 97)
            return false;
        folder.names.append(name);
        store += "a:\\" + name.toLatin1() + "=Description of file number " + QByteArray::number(i) + "\r\n";
    }
    QFile file(folder.dir.filePath(QString::fromLatin1(storeFileName)));
    if (!file.open(QIODevice::WriteOnly) || file.write(store) != store.size())
        return false;
    folder.names.append(QString::fromLatin1(storeFileName));
    return true;
}

FolderContext disketteRoot(const QString& folder)
{
    FolderContext context;
    context.designation = QStringLiteral("a:");
    context.diskette = true;
    context.driveRoot = folder;
    context.folderPath = folder;
    context.folderText = QStringLiteral("a:\\");
    return context;
}

template <typename Work> double milliseconds(Work& work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work())
        return -1;
    return msSince(timer);
}

struct Figures {
    double labelMs = 0;
    double bareMs = 0;
    int storeReads = 0;
    qsizetype lines = 0;
};

Figures measure(int count, const QString& outputFolder)
{
    Folder folder;
    if (!fillFolder(folder, count))
        return {-1, -1};
    DiskFiles files;
    // A diskette's descriptions come from its own store; the per-user one is never asked.
    DescriptionStore store(outputFolder + QStringLiteral("/data"));
    const FolderContext context = disketteRoot(folder.dir.path());
    const DescriptionLookup lookup = [&store, &context](const QString& name) { return store.lookup(context, name); };
    // Entering the folder showed the first file's description: the store file has been read once.
    if (!store.lookup(context, folder.names.first()))
        return {-1, -1};
    LabelInput input;
    input.fontFamily = QStringLiteral("DejaVu Sans");
    input.listingSize = 6;
    input.title = QStringLiteral("Benchmark");
    input.folderPath = folder.dir.path();
    input.printList = folder.names;
    input.freeBytes = 1213952;
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QString pdf = outputFolder + QStringLiteral("/label.pdf");

    auto label = [&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return printLabel(printer, input, files, lookup, locale);
    };
    // The same lines, made once outside the timing.
    const auto lines = labelLines(input, files, lookup, locale);
    if (!lines || lines->size() != 2 + 2 * count)
        return {-1, -1};
    auto bare = [&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QPainter painter;
        if (!painter.begin(&printer))
            return false;
        PainterPage page(painter);
        const bool drawn = drawLabelLines(page, input.fontFamily, *lines);
        return painter.end() && drawn;
    };

    // Taken in turns and the best of each kept, so that a busy moment of the machine hits both alike.
    Figures figures{1e300, 1e300};
    for (int run = 0; run < kRuns; ++run) {
        const double labelMs = milliseconds(label);
        const double bareMs = milliseconds(bare);
        if (labelMs < 0 || bareMs < 0)
            return {-1, -1};
        figures.labelMs = std::min(figures.labelMs, labelMs);
        figures.bareMs = std::min(figures.bareMs, bareMs);
    }
    figures.storeReads = store.readCount();
    figures.lines = lines->size();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir output;
    if (!output.isValid())
        return 1;

    std::printf("label job to PDF (look-ups through the description store on a diskette's Lablix.INI, file facts\n"
                "from disk) against the same lines drawn bare\n");
    std::printf("best of %d runs each\n\n", kRuns);
    std::printf("%8s %8s %12s %12s %8s %12s\n", "files", "lines", "label ms", "bare ms", "ratio", "store reads");
    const Figures small = measure(1000, output.path());
    const Figures large = measure(10000, output.path());
    if (small.labelMs < 0 || large.labelMs < 0 || small.bareMs <= 0 || large.bareMs <= 0) {
        std::printf("benchmark failed\n");
        return 1;
    }
    for (const auto& [count, figures] : {std::pair{1000, small}, std::pair{10000, large}})
        std::printf("%8d %8lld %12.1f %12.1f %8.2f %12d\n", count, static_cast<long long>(figures.lines),
                    figures.labelMs, figures.bareMs, figures.labelMs / figures.bareMs, figures.storeReads);
    std::printf("\nlabel over bare drawing: %.2f (1,000 files), %.2f (10,000 files); target at most 1.5\n",
                small.labelMs / small.bareMs, large.labelMs / large.bareMs);
    std::printf("10,000 files over 1,000 files: %.2f; target at most 11 (linear is 10)\n",
                large.labelMs / small.labelMs);
    std::printf("store file reads over all runs: %d and %d; linear means 1 (the read when the folder was entered)\n",
                small.storeReads, large.storeReads);
    return 0;
}
