#pragma once

#include "platform/PrintDialogs.h"

#include <QString>

// The print dialog and the print preview window of Qt.
class QtPrintDialogs : public PrintDialogs {
public:
    bool choosePrinter(QPrinter& printer, QWidget* parent) override;
    void preview(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& paint) override;

    /// The PDF file offered when the user prints to a file: label.pdf in documentsFolder when that folder
    /// exists, else in homeFolder.
    static QString suggestedOutputFile(const QString& documentsFolder, const QString& homeFolder);
    /// The same for this user's documents and home folders.
    static QString suggestedOutputFile();
};
