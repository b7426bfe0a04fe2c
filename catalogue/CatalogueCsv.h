#pragma once

#include <QByteArray>
#include <QStringList>

// CSV as RFC 4180 has it: fields parted by commas, a field holding a comma, a quote, CR or LF in quotes
// with its quotes doubled, every line ended by CR LF; UTF-8 without a byte order mark.

/// The columns of the catalogue's export, in their order.
QStringList catalogueCsvHeader();
/// One line of fields, CR LF included.
QByteArray csvLine(const QStringList& fields);
