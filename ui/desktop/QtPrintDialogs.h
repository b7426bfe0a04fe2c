#pragma once

#include "platform/PrintDialogs.h"

// The print dialog and the print preview window of Qt.
class QtPrintDialogs : public PrintDialogs {
public:
    bool choosePrinter(QPrinter& printer, QWidget* parent) override;
    void preview(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& paint) override;
};
