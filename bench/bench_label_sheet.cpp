// A 200-file label printed to PDF on one label of a sheet, with the listing fitted to the label (shrunk to
// 5 points, cut short with "and N more files", long lines cut to the label's width), against the same label
// printed to PDF on plain paper, where the whole listing runs on over as many pages as it takes. Both read
// the same files from disk and the same descriptions. Since the sheet draws far fewer lines than plain
// paper, a second figure weighs the fitting itself: the sheet job against reading the same lines and
// drawing what the sheet job drew, already fitted, straight onto the page.
#include "BenchTiming.h"
#include "platform/FileSystem.h"
#include "printing/PainterSurface.h"
#include "printing/SheetDrawing.h"
#include "ui/print/PrinterTarget.h"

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

constexpr int kFiles = 200;
constexpr int kRuns = 15;
constexpr double kTarget = 1.5;
// Finding the size and cutting long lines may cost as much again as drawing what fits, not more.
constexpr double kFittingTarget = 2.0;

// File facts straight from disk.
class DiskFiles : public FileSystem {
public:
    bool listFolders(const QString&, QStringList&, QString&) override { return false; }
    bool listFiles(const QString&, QStringList&, QString&) override { return false; }
    FileFacts fileFacts(const QString& path) override
    {
        const QFileInfo info(path);
        if (!info.isFile())
            return std::nullopt;
        return std::make_pair(info.size(), info.lastModified());
    }
    std::optional<qint64> freeBytes(const QString&) override { return std::nullopt; }
};

// What a drawing did, in order, to be done again without working anything out.
class RecordedDrawing : public LabelSurface {
public:
    void setFont(const QString& family, int pointSize) override
    {
        m_steps.append({Step::Font, {}, family, double(pointSize)});
        m_family = family;
        m_pointSize = pointSize;
    }
    // Measured as the PDF printer measures, so the fitting comes out as it does in the real job.
    double lineHeight() const override { return metrics().lineSpacing() / 1200.0; }
    void drawLine(QPointF from, QPointF to) override { m_steps.append({Step::Line, QRectF(from, to), {}, 0}); }
    void drawText(QPointF topLeft, const QString& text) override
    {
        m_steps.append({Step::Text, QRectF(topLeft, QSizeF()), text, 0});
    }
    double textWidth(const QString& text) const override { return metrics().horizontalAdvance(text) / 1200.0; }
    void drawRoundedRect(QRectF rect, double xRadius, double) override
    {
        m_steps.append({Step::Outline, rect, {}, xRadius});
    }
    void setFaint(bool) override {}
    double printableHeight() const override { return 11; }
    double printableWidth() const override { return 8.5; }
    bool newPage() override { return false; }

    void replay(LabelSurface& page) const
    {
        for (const Step& step : m_steps) {
            switch (step.kind) {
            case Step::Font:
                page.setFont(step.text, int(step.number));
                break;
            case Step::Line:
                page.drawLine(step.rect.topLeft(), step.rect.bottomRight());
                break;
            case Step::Text:
                page.drawText(step.rect.topLeft(), step.text);
                break;
            case Step::Outline:
                page.drawRoundedRect(step.rect, step.number, step.number);
                break;
            }
        }
    }
    qsizetype texts() const
    {
        return std::count_if(m_steps.cbegin(), m_steps.cend(), [](const Step& s) { return s.kind == Step::Text; });
    }

private:
    struct Step {
        enum Kind { Font, Line, Text, Outline } kind;
        QRectF rect;
        QString text;      // or a font's family
        double number = 0; // a font's size, an outline's corner radius
    };
    QFontMetricsF metrics() const
    {
        QFont font(m_family);
        font.setPointSize(m_pointSize > 0 ? m_pointSize : 10);
        return QFontMetricsF(font, &m_device);
    }
    QList<Step> m_steps;
    QString m_family = QStringLiteral("DejaVu Sans");
    int m_pointSize = 0;
    mutable QPrinter m_device{QPrinter::HighResolution};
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

    // The sheet job's drawing, taken once; the baseline reads the lines as the job does and draws it again.
    const auto lines = labelLines(input, files, lookup, locale);
    if (!lines)
        return 1;
    RecordedDrawing drawing;
    drawSheetLabel(drawing, input.fontFamily, *lines, sheet.stock, sheet.startAt);
    auto unfitted = [&] {
        QElapsedTimer timer;
        timer.start();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output.filePath(QStringLiteral("drawn.pdf")));
        setUpPrinterFor(printer, sheet.stock);
        const auto read = labelLines(input, files, lookup, locale);
        QPainter painter;
        if (!read || !painter.begin(&printer)) {
            failed = true;
            return msSince(timer);
        }
        PainterSurface page(painter);
        drawing.replay(page);
        painter.end();
        return msSince(timer);
    };
    std::printf("\n%lld lines drawn on the label; the fitting itself, against the same lines drawn as they are:\n",
                static_cast<long long>(drawing.texts()));
    const PairedTimings fitting = alternate(kRuns, job(sheet, QStringLiteral("sheet.pdf")), unfitted);
    if (failed) {
        std::printf("benchmark failed: the bare drawing did not print\n");
        return 1;
    }
    verdicts.ratio("label on a sheet", fitting, "the same lines drawn bare", kFittingTarget);
    return verdicts.exitCode();
}
