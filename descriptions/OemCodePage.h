#pragma once

#include <QLocale>
#include <QString>

// The code page in which DOS-era tools wrote descript.ion, files.bbs and FILE_ID.DIZ: the OEM code page of
// the user's language, or the number set as OemCodePage in group Settings.

/// The OEM code page of a language: 437 for English and any language without one of its own.
int oemCodePageFor(const QLocale& locale);
/// The OEM code page given setting OemCodePage's text: the number when it is a code page of one- or two-byte
/// characters with ASCII in its first 128 (not UTF-8 or UTF-16), else the one of the language.
int oemCodePageFromSetting(const QString& setting, const QLocale& locale);
/// What the status line says of setting OemCodePage: empty when it is empty or usable; else that it is not
/// used, and which code page is used instead.
QString oemCodePageNote(const QString& setting, const QLocale& locale);

/// The characters of bytes 0x80 to 0xFF of a built-in OEM code page table (0 where a byte maps to none);
/// null for a code page that has no built-in table.
const char16_t* oemHighHalf(int number);
