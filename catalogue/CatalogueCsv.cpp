/*
 * Turns lists of fields into the bytes of CSV lines: csvLine joins what csvField makes of each
 * field, quoting where needed.
 */
#include "catalogue/CatalogueCsv.h"

namespace {

QByteArray csvField(const QString& field)
{
    QByteArray bytes = field.toUtf8();
    // Testing the UTF-8 bytes is enough, as these four ASCII characters never occur inside a
    // multi-byte sequence.
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n'))
        return bytes;
    // Doubled before the outer quotes are added, which must stay single: 3.5" disk becomes "3.5""
    // disk".
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

} // namespace

QStringList catalogueCsvHeader()
{
    return {QStringLiteral("Diskette"),     QStringLiteral("Serial"), QStringLiteral("Boot Label"),
            QStringLiteral("Volume Label"), QStringLiteral("Note"),   QStringLiteral("Folder"),
            QStringLiteral("File"),         QStringLiteral("Size"),   QStringLiteral("Date"),
            QStringLiteral("Description")};
}

QByteArray csvLine(const QStringList& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += csvField(fields.at(i));
    }
    return line + "\r\n";
}
