// Cost of the label job over the bare drawing: a folder of described files printed to PDF, against the
// same text lines drawn to PDF with no look-ups and no file queries; and how the job grows with the folder.
#include "platform/FileSystem.h"
#include "printing/LabelJob.h"
#include "printing/PainterPage.h"
#include "printing/PrintJob.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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
    std::optional<std::pair<qint64, QDateTime>> fileFacts(const QString& path) override {
        const QFileInfo info(path);
        if (!info.isFile())
            return std::nullopt;
        return std::make_pair(info.size(), info.lastModified());
    }
    std::optional<qint64> freeBytes(const QString&) override { return std::nullopt; }
};

struct Folder {
    QTemporaryDir dir;
    QStringList names;
    QHash<QString, QString> descriptions;
};

bool fillFolder(Folder& folder, int count) {
    if (!folder.dir.isValid())
        return false;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("FILE%1.TXT").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(folder.dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(i % 97, 'x')) != i % 97)
            return false;
        folder.names.append(name);
        folder.descriptions.insert(name, QStringLiteral("Description of file number %1").arg(i));
    }
    return true;
}

template <typename Work> double milliseconds(Work& work) {
    QElapsedTimer timer;
    timer.start();
    if (!work())
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

struct Figures {
    double labelMs = 0;
    double bareMs = 0;
};

Figures measure(int count, const QString& outputFolder) {
    Folder folder;
    if (!fillFolder(folder, count))
        return {-1, -1};
    DiskFiles files;
    const QHash<QString, QString> descriptions = folder.descriptions;
    const DescriptionLookup lookup = [&descriptions](const QString& name) -> std::optional<QString> {
        const auto found = descriptions.constFind(name);
        return found == descriptions.constEnd() ? std::nullopt : std::optional<QString>(*found);
    };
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
    if (!lines)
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
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir output;
    if (!output.isValid())
        return 1;

    std::printf("label job to PDF (QHash look-ups, file facts from disk) against the same lines drawn bare\n");
    std::printf("best of %d runs each\n\n", kRuns);
    std::printf("%8s %12s %12s %8s\n", "files", "label ms", "bare ms", "ratio");
    const Figures small = measure(1000, output.path());
    const Figures large = measure(10000, output.path());
    if (small.labelMs < 0 || large.labelMs < 0 || small.bareMs <= 0 || large.bareMs <= 0) {
        std::printf("benchmark failed\n");
        return 1;
    }
    for (const auto& [count, figures] : {std::pair{1000, small}, std::pair{10000, large}})
        std::printf("%8d %12.1f %12.1f %8.2f\n", count, figures.labelMs, figures.bareMs,
                    figures.labelMs / figures.bareMs);
    std::printf("\nlabel over bare drawing: %.2f (1,000 files), %.2f (10,000 files); target at most 1.5\n",
                small.labelMs / small.bareMs, large.labelMs / large.bareMs);
    std::printf("10,000 files over 1,000 files: %.2f; target at most 11 (linear is 10)\n",
                large.labelMs / small.labelMs);
    std::printf("\nTODO: the store-backed variant (look-ups through DescriptionStore over a real Lablix.INI) "
                "is added when DescriptionStore lands; these look-ups come from a QHash.\n");
    return 0;
}
