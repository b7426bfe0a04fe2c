#pragma once

#include "printing/LabelJob.h"

class QPrinter;

/// Prints the label on a printer already set up by the print dialog (a real printer, a PDF file or a
/// preview). Nothing reaches the printer when a file of the print list has vanished; a job that fails
/// once drawing has begun is aborted, and a PDF file it had begun is removed. True when the whole label
/// went to the printer.
bool printLabel(QPrinter& printer, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                const QLocale& locale);
