#pragma once

#include "platform/PrintDialogs.h"

#include <QPrinter>
#include <QString>

// A print dialog that answers at once: cancelled, or OK with the printer writing a PDF to `outputFile`.
class FakePrintDialogs : public PrintDialogs {
public:
    bool choosePrinter(QPrinter& printer, QWidget*) override
    {
        ++dialogs;
        if (cancel)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(outputFile);
        return true;
    }
    void preview(QPrinter& printer, QWidget*, const std::function<void(QPrinter*)>& paint) override
    {
        ++previews;
        if (!outputFile.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(outputFile);
        }
        paint(&printer);
    }
    bool cancel = false;
    QString outputFile;
    int dialogs = 0;
    int previews = 0;
};
