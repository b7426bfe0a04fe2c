#pragma once

#include <functional>

class QPrinter;
class QWidget;

// The system print dialog and the print preview window.
class PrintDialogs {
public:
    virtual ~PrintDialogs() = default;
    /// Lets the user choose and set up the printer; false when cancelled.
    virtual bool choosePrinter(QPrinter& printer, QWidget* parent) = 0;
    /// Shows a preview that draws through paint, from which the user may also print.
    virtual void preview(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& paint) = 0;
};
