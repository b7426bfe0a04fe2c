// A 200-file label printed to PDF on one label of a sheet, with the listing fitted to the label (shrunk to
// 5 points, cut short with "and N more files", long lines cut to the label's width), against the same label
// printed to PDF on plain paper, where the whole listing runs on over as many pages as it takes. Both read
// the same files from disk and the same descriptions.
#include "BenchTiming.h"
#include "platform/FileSystem.h"
#include "printing/PrintJob.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFiles = 200;
constexpr int kRuns = 15;
constexpr double kTarget = 1.5;

// File facts straight from disk.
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool check = checkRequested(argc, argv);
    QTemporaryDir folder;
    QTemporaryDir output;
    if (!folder.isValid() || !output.isValid())
        return 1;

    LabelInput input;
    input.fontFamily = QStringLiteral("DejaVu Sans");
    input.listingSize = 8;
    input.title = QStringLiteral("Benchmark");
    input.folderPath = folder.path();
    input.folderText = QStringLiteral("a:\\");
    input.freeBytes = 1213952;
    QHash<QString, QString> descriptions;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("PROGRAM%1.EXE").arg(i, 3, 10, QLatin1Char('0'));
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(i * 37 % 5000, 'x')) != i * 37 % 5000)
            return 1;
        input.printList.append(name);
        descriptions.insert(name, QStringLiteral("Description of program number %1, long enough to need cutting on "
                                                 "a label of two and three quarter inches")
                                      .arg(i));
    }
    DiskFiles files;
    const DescriptionLookup lookup = [&descriptions](const QString& name) -> std::optional<QString> {
        const auto found = descriptions.constFind(name);
        return found == descriptions.constEnd() ? std::nullopt : std::optional<QString>(*found);
    };
    const QLocale locale(QLocale::English, QLocale::UnitedStates);

    SheetChoice sheet;
    sheet.stock = stockById(QStringLiteral("letter-2.75in-9"));
    sheet.startAt = 5;
    SheetChoice plain;
    plain.stock = plainPaperStock();
    bool failed = false;
    auto job = [&](const SheetChoice& choice, const QString& pdf) {
        return [&, choice, pdf] {
            QElapsedTimer timer;
            timer.start();
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(output.filePath(pdf));
            if (!printLabel(printer, input, files, lookup, locale, choice, LabelOutput::Print))
                failed = true;
            return msSince(timer);
        };
    };

    std::printf("label of %d described files to PDF: on label 5 of a 2 3/4-inch sheet (fitted to the label)\n"
                "against plain paper (the whole listing, over pages); medians of %d runs each, taken in turns\n\n",
                kFiles, kRuns);
    const PairedTimings timings =
        alternate(kRuns, job(sheet, QStringLiteral("sheet.pdf")), job(plain, QStringLiteral("plain.pdf")));
    if (failed) {
        std::printf("benchmark failed: a label did not print\n");
        return 1;
    }
    Verdicts verdicts(check);
    verdicts.ratio("label on a sheet", timings, "plain paper", kTarget);
    return verdicts.exitCode();
}
