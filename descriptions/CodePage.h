#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <memory>

class QSettings;

// The 8-bit code page in which diskettes' store files and file names are written by the older
// installations: their system's ANSI code page. Windows-1252 is built in; the others come from
// Qt's converters.
class CodePage {
public:
    explicit CodePage(int number = 1252);
    ~CodePage();
    CodePage(const CodePage& other);
    CodePage& operator=(const CodePage& other);

    int number() const { return m_number; }
    /// The text of these bytes; every byte sequence gives some text.
    QString decode(const char* bytes, qsizetype size) const;
    QString decode(const QByteArray& bytes) const { return decode(bytes.constData(), bytes.size()); }
    /// The bytes of text; false when the code page cannot hold it (the bytes would not read back as text).
    bool encode(const QString& text, QByteArray& bytes) const;

    /// The ANSI code page of a language, as the platform picks it; 1252 when the language has none of its own.
    static int forLocale(const QLocale& locale);
    /// The diskette code page: the number in setting CodePage of group Settings when there is a usable one,
    /// else the one of the user's language.
    static int fromSettings(QSettings& settings, const QLocale& locale);
    /// Whether the code page is one the program can convert.
    static bool isSupported(int number);

private:
    struct Converters;
    int m_number = 1252;
    std::unique_ptr<Converters> m_converters; // only for code pages other than 1252
};
