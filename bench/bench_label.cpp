// Cost of the label job over the bare drawing: a diskette folder of files, all described in its Lablix.INI,
// printed to PDF as the Print page prints it (look-ups through the description store, file facts from the
// program's own file system), against the plainest program that draws the same: the same text lines, made
// beforehand, drawn to PDF with a bare QPainter, with no look-ups and no file queries. Target: the label of
// 10,000 files at most 1.2x the bare drawing; 10,000 files at most 11x 1,000 (linear is 10); the store file
// read once (when the folder was entered), however many files are printed.
#include "BenchTiming.h"
#include "descriptions/DescriptionStore.h"
#include "platform/LocalFileSystem.h"
#include "printing/LabelJob.h"
#include "ui/print/PrinterTarget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

constexpr int kRuns = 7;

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

// The label's geometry as the job draws it on plain paper, in inches: the outline's side, and where the title
// (and a continued listing) starts.
constexpr double boxSide = 3.5;
constexpr double topLeftInset = 0.0625;

// The same lines drawn with nothing between them and the painter: the outline, then each line in its size,
// a new page when the printable area is full.
bool drawBare(QPrinter& printer, const QString& family, const QList<LabelLine>& lines)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
    QPen pen = painter.pen();
    pen.setWidthF(2.0 / 300.0 * (dpiX + dpiY) / 2);
    painter.setPen(pen);
    const double side = boxSide;
    painter.drawLine(QPointF(0, 0), QPointF(side * dpiX, 0));
    painter.drawLine(QPointF(side * dpiX, 0), QPointF(side * dpiX, side * dpiY));
    painter.drawLine(QPointF(side * dpiX, side * dpiY), QPointF(0, side * dpiY));
    painter.drawLine(QPointF(0, side * dpiY), QPointF(0, 0));
    QFontMetricsF metrics(painter.font(), &printer);
    const double pageHeight = printer.height();
    double x = topLeftInset * dpiX, y = topLeftInset * dpiY;
    int size = 0;
    for (const LabelLine& line : lines) {
        if (line.pointSize != size) {
            size = line.pointSize;
            QFont font(family);
            font.setPointSize(size);
            painter.setFont(font);
            metrics = QFontMetricsF(painter.font(), &printer);
        }
        if (y > topLeftInset * dpiY && y + metrics.lineSpacing() > pageHeight) {
            if (!printer.newPage())
                return false;
            y = topLeftInset * dpiY;
        }
        if (!line.text.isEmpty())
            painter.drawText(QPointF(x, y + metrics.ascent()), line.text);
        x = 0;
        y += metrics.lineSpacing();
    }
    return painter.end();
}

struct Figures {
    PairedTimings label; // the job against the bare drawing
    double linesMs = 0;  // the job's lines alone (look-ups, file facts, texts), median
    double lookupMs = 0; // of which the look-ups, median
    double factsMs = 0;  // and the file facts, median
    int storeReads = 0;
    qsizetype lines = 0;
    bool ok = false;
};

Figures measure(int count, const QString& outputFolder)
{
    Figures figures;
    Folder folder;
    if (!fillFolder(folder, count))
        return figures;
    LocalFileSystem files;
    // A diskette's descriptions come from its own store; the per-user one is never asked.
    DescriptionStore store(outputFolder + QStringLiteral("/data"));
    FolderContext context = disketteRoot(folder.dir.path());
    // As the Files page enters a diskette: the file system its root is on.
    context.rootDevice = deviceOf(context.driveRoot);
    const DescriptionLookup lookup = [&store, &context](const QString& name) { return store.lookup(context, name); };
    // Entering the folder showed the first file's description: the store file has been read once.
    if (!store.lookup(context, folder.names.first()))
        return figures;
    LabelInput input;
    input.fontFamily = QStringLiteral("DejaVu Sans");
    input.listingSize = 6;
    input.title = QStringLiteral("Benchmark");
    input.folderPath = folder.dir.path();
    input.folderText = context.folderText;
    input.printList = folder.names;
    input.shownList = store.shownNames(folder.names);
    input.freeBytes = 1213952;
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QString pdf = outputFolder + QStringLiteral("/label.pdf");
    const auto pdfPrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };

    // The same lines, made once outside the timing.
    const auto lines = labelLines(input, files, lookup, locale);
    if (!lines || lines->size() != 2 + 2 * count)
        return figures;
    bool drawn = true;
    figures.label = alternate(
        kRuns,
        [&] {
            QElapsedTimer timer;
            timer.start();
            QPrinter printer(QPrinter::HighResolution);
            pdfPrinter(printer);
            // As the Print page prints: the look-ups in one batch.
            const DescriptionStore::Batch batch(store);
            drawn = printLabel(printer, input, files, lookup, locale) && drawn;
            return msSince(timer);
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            QPrinter printer(QPrinter::HighResolution);
            pdfPrinter(printer);
            // As the job sets it: named, positions from the printable area's corner.
            printer.setDocName(labelJobName(input.title, input.folderText));
            printer.setFullPage(false);
            drawn = drawBare(printer, input.fontFamily, *lines) && drawn;
            return msSince(timer);
        });
    QList<double> linesTimes;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const DescriptionStore::Batch batch(store);
        drawn = labelLines(input, files, lookup, locale).has_value() && drawn;
        linesTimes.append(msSince(timer));
    }
    figures.linesMs = median(linesTimes);
    // Of those, the look-ups and the file facts on their own.
    QList<double> lookupTimes, factTimes;
    const QString prefix = input.folderPath + u'/';
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        std::optional<DescriptionStore::Batch> batch(std::in_place, store);
        for (const QString& name : std::as_const(input.printList))
            drawn = (lookup(name).has_value() || name == QLatin1String(storeFileName)) && drawn;
        batch.reset();
        lookupTimes.append(msSince(timer));
        timer.restart();
        for (const QString& name : std::as_const(input.printList))
            drawn = files.fileFacts(prefix + name).has_value() && drawn;
        factTimes.append(msSince(timer));
    }
    figures.lookupMs = median(lookupTimes);
    figures.factsMs = median(factTimes);
    figures.storeReads = store.readCount();
    figures.lines = lines->size();
    figures.ok = drawn;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Verdicts verdicts(checkRequested(argc, argv));
    QTemporaryDir output;
    if (!output.isValid())
        return 1;

    const Figures small = measure(1000, output.path());
    const Figures large = measure(10000, output.path());
    if (!small.ok || !large.ok) {
        std::printf("bench_label: a label could not be made\n");
        return 1;
    }
    std::printf("(median of %d alternating runs each; lines: the job's look-ups, file facts and texts alone)\n", kRuns);
    for (const auto& [count, f] : {std::pair{1000, small}, std::pair{10000, large}})
        std::printf("%5d files, %5lld lines: label %.1f ms, bare drawing %.1f ms, lines alone %.1f ms (look-ups %.1f, "
                    "file facts %.1f)\n",
                    count, static_cast<long long>(f.lines), f.label.ours, f.label.baseline, f.linesMs, f.lookupMs,
                    f.factsMs);
    std::printf("label of 1000 files over its bare drawing: ratio %.2f (no target)\n", small.label.ratio());
    verdicts.ratio("label of 10000 files", large.label, "bare drawing of the same lines", 1.2);
    verdicts.plain("label of 10000 files over 1000 files (linear is 10)", large.label.ours / small.label.ours, 11);
    verdicts.plain("store file reads in all the 10000-file runs (1: the read when the folder was entered)",
                   large.storeReads, 1);
    return verdicts.exitCode();
}
