#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <memory>

class QSettings;

// The code page in which diskettes' store files and file names are written by the older installations:
// their system's ANSI code page, of one- or two-byte characters, ASCII in its first 128 bytes; or UTF-8
// (65001) for a user who wants diskettes in it. Windows-1252 and UTF-8 are built in, and so are the DOS (OEM) code
// pages of one byte a character (descriptions/OemCodePage.h); the others are tables made once from Qt's converters.
//
// Every byte sequence reads as some text and that text writes back as the same bytes: a byte the code page
// does not map reads as U+DC80 + byte (as file names do, see platform/NativeName.h), and an unmapped byte
// from 0x80 to 0x9F of a single-byte code page as the C1 control of the same value.
class CodePage {
public:
    explicit CodePage(int number = 1252);

    int number() const { return m_number; }
    /// The text of these bytes; every byte sequence gives some text.
    QString decode(const char* bytes, qsizetype size) const;
    QString decode(const QByteArray& bytes) const { return decode(bytes.constData(), bytes.size()); }
    /// The bytes of text; false when the code page cannot hold it (the bytes would not read back as text).
    bool encode(const QString& text, QByteArray& bytes) const;
    /// Whether the code page has bytes for this character (not counting the unmapped bytes' stand-ins).
    bool holds(char32_t c) const;
    /// Whether this is UTF-8 (65001).
    bool isUtf8() const { return m_number == 65001; }
    /// Whether a character may take two bytes: its first then is a lead byte.
    bool isDoubleByte() const;
    /// The number of bytes of the character at text[at] (at < size): 2 for a lead byte followed by a byte
    /// that can be its second, else 1. Line ends, NUL, blanks, '=' and quotes are never second bytes.
    int characterLength(const char* text, qsizetype at, qsizetype size) const;

    /// The ANSI code page of a language, as the platform picks it; 1252 when the language has none of its own.
    static int forLocale(const QLocale& locale);
    /// The diskette code page: the number in setting CodePage of group Settings when there is a usable one,
    /// else the one of the user's language.
    static int fromSettings(QSettings& settings, const QLocale& locale);
    /// What the status line says of setting CodePage: empty when it is absent, empty or usable; else that it
    /// is not used, and which code page is used instead.
    static QString settingNote(QSettings& settings, const QLocale& locale);
    /// Whether the code page is one store files can be kept in: 65001, or one of one- or two-byte characters
    /// that the converters know, ASCII up to 0x7F (not UTF-16, UTF-7, EBCDIC or the like, whose bytes would
    /// not read as INI lines).
    static bool isSupported(int number);

private:
    struct Table;
    /// The table of a code page, made at its first use; null when it is no code page taken.
    static std::shared_ptr<const Table> tableOf(int number);
    int m_number = 1252;
    std::shared_ptr<const Table> m_table; // null for 1252 and 65001
};
