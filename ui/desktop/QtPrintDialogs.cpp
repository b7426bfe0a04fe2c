#include "ui/desktop/QtPrintDialogs.h"

#include "platform/OutputFile.h"

#include <QDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

// Left to itself the dialog offers a file in the working folder, which may well be the diskette being
// labelled. While a dialog is open the printer carries our suggestion instead; when the dialog is left
// without printing, the printer gets back what it had.
class OutputFileSuggestion {
public:
    explicit OutputFileSuggestion(QPrinter& printer)
        : m_printer(printer), m_format(printer.outputFormat()), m_printerName(printer.printerName()),
          m_suggested(printer.outputFileName().isEmpty())
    {
        if (!m_suggested)
            return; // a file the user chose earlier stays offered
        m_printer.setOutputFileName(suggestedOutputFile());
        // Naming a .pdf file switches the printer to PDF; the dialog should still open on the printer.
        restoreFormat();
    }
    void keep() { m_suggested = false; }
    ~OutputFileSuggestion()
    {
        if (!m_suggested)
            return;
        m_printer.setOutputFileName(QString());
        restoreFormat();
    }
    OutputFileSuggestion(const OutputFileSuggestion&) = delete;
    OutputFileSuggestion& operator=(const OutputFileSuggestion&) = delete;

private:
    void restoreFormat()
    {
        // By name: going back to the native format alone would pick the default printer.
        if (m_format == QPrinter::NativeFormat && !m_printerName.isEmpty())
            m_printer.setPrinterName(m_printerName);
        if (m_printer.outputFormat() != m_format)
            m_printer.setOutputFormat(m_format);
    }

    QPrinter& m_printer;
    QPrinter::OutputFormat m_format;
    QString m_printerName;
    bool m_suggested;
};

} // namespace

bool QtPrintDialogs::choosePrinter(QPrinter& printer, QWidget* parent)
{
    OutputFileSuggestion suggestion(printer);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    suggestion.keep();
    return true;
}

void QtPrintDialogs::preview(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& paint)
{
    OutputFileSuggestion suggestion(printer);
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* previewPrinter) { paint(previewPrinter); });
    // Accepted means the user printed from the preview, through the print dialog.
    if (dialog.exec() == QDialog::Accepted)
        suggestion.keep();
}
