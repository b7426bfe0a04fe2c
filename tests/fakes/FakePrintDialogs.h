#pragma once

#include "platform/PrintDialogs.h"

#include <QPageLayout>
#include <QPrinter>
#include <QString>

#include <optional>

// A print dialog that answers at once: cancelled, or OK with the printer writing a PDF to `outputFile`.
class FakePrintDialogs : public PrintDialogs {
public:
    bool choosePrinter(QPrinter& printer, QWidget*) override
    {
        ++dialogs;
        offered = printer.pageLayout();
        offeredFullPage = printer.fullPage();
        if (cancel)
            return false;
        if (paper)
            printer.setPageSize(*paper);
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
    std::optional<QPageSize> paper; // the paper the user picks in the dialog; none: left as it was
    QPageLayout offered;            // the paper the last print dialog opened with
    bool offeredFullPage = false;
};
