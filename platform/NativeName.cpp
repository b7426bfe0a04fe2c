#include "platform/NativeName.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isEscape(char16_t c)
{
    return c >= escapeBase + 0x80 && c <= escapeBase + 0xFF;
}

} // namespace

int utf8SequenceLength(const char* text, qsizetype i, qsizetype size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char c = s[i];
    if (c < 0x80)
        return 1;
    int more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
    } else if (c == 0xE0) {
        more = 2;
        low = 0xA0;
    } else if (c == 0xED) {
        more = 2;
        high = 0x9F;
    } else if (c >= 0xE1 && c <= 0xEF) {
        more = 2;
    } else if (c == 0xF0) {
        more = 3;
        low = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        more = 3;
    } else if (c == 0xF4) {
        more = 3;
        high = 0x8F;
    } else {
        return 0;
    }
    if (i + more >= size || s[i + 1] < low || s[i + 1] > high)
        return 0;
    for (int k = 2; k <= more; ++k) {
        if (s[i + k] < 0x80 || s[i + k] > 0xBF)
            return 0;
    }
    return more + 1;
}

QString fromNativeName(QByteArrayView bytes)
{
    const char* s = bytes.data();
    const qsizetype size = bytes.size();
    // Most names are ASCII, and a folder of many files converts each of them: one look, one conversion.
    if (std::all_of(s, s + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(s, size);
    QString text;
    text.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        qsizetype run = i;
        int length = 0;
        while (run < size && (length = utf8SequenceLength(s, run, size)) > 0)
            run += length;
        // A byte-order mark is a character of the name like any other: a plain UTF-8 conversion drops
        // one that starts the text, and the name would no longer lead back to its file.
        if (run > i)
            text += QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom)
                        .decode(QByteArrayView(s + i, run - i));
        if (run < size) {
            text += QChar(char16_t(escapeBase + static_cast<unsigned char>(s[run])));
            ++run;
        }
        i = run;
    }
    return text;
}

QByteArray toNativeName(QStringView text)
{
    if (!holdsForeignBytes(text))
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A low surrogate after a high one is half of a real character, not a kept byte.
        if (!isEscape(c) || (i > 0 && text.at(i - 1).isHighSurrogate()))
            continue;
        bytes += text.mid(from, i - from).toUtf8();
        bytes += char(c - escapeBase);
        from = i + 1;
    }
    bytes += text.mid(from).toUtf8();
    return bytes;
}

bool holdsForeignBytes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscape(text.at(i).unicode()) && !(i > 0 && text.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}
