#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// File names and paths are bytes on this system. Valid UTF-8 reads as its text; every other byte is kept
// as a character of its own (U+DC80 + byte, a lone low surrogate), so the text leads back to the same bytes.

/// The length of the strict UTF-8 sequence starting at text[at] (no overlong forms, surrogates or values
/// beyond U+10FFFF); 0 when none starts there.
int utf8SequenceLength(const char* text, qsizetype at, qsizetype size);

/// The text of a native name or path.
QString fromNativeName(QByteArrayView bytes);
/// The bytes of a name or path made by fromNativeName (or any text).
QByteArray toNativeName(QStringView text);
/// Whether a name holds bytes that are not UTF-8.
bool holdsForeignBytes(QStringView text);
