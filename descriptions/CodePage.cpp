#include "descriptions/CodePage.h"

#include "descriptions/OemCodePage.h"

#include "platform/NativeName.h"
#include "platform/SettingsGroups.h"

#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <bitset>
#include <vector>

namespace {

// Windows-1252 from 0x80 to 0x9F; the five unassigned bytes map to the C1 controls of the same value, so
// every byte reads as a character of its own and writes back the same.
constexpr char16_t high1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A byte that the code page does not map reads as this plus the byte, as in file names.
constexpr char16_t escapeBase = 0xDC00;
// No bytes for a character.
constexpr quint16 noBytes = 0xFFFF;

bool isEscape(char16_t c)
{
    return c >= escapeBase + 0x80 && c <= escapeBase + 0xFF;
}

QString from1252(const char* text, qsizetype size)
{
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out[i] = (c >= 0x80 && c < 0xA0) ? QChar(high1252[c - 0x80]) : QChar(c);
    }
    return result;
}

int byteOf1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int k = 0; k < 32; ++k) {
        if (high1252[k] == c)
            return 0x80 + k;
    }
    return -1;
}

bool to1252(const QString& text, QByteArray& bytes)
{
    bytes.resize(text.size());
    char* out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byteOf1252(text.at(i).unicode());
        if (b < 0)
            return false;
        out[i] = char(b);
    }
    return true;
}

// UTF-8 as a code page: a byte that starts no UTF-8 sequence reads as its stand-in.
QString fromUtf8Kept(const char* text, qsizetype size)
{
    QString result;
    result.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const int length = utf8SequenceLength(text, i, size);
        if (length == 0) {
            result += QChar(char16_t(escapeBase + quint8(text[i])));
            ++i;
        } else if (length == 1) {
            result += QLatin1Char(text[i]);
            ++i;
        } else {
            result += QString::fromUtf8(text + i, length);
            i += length;
        }
    }
    return result;
}

bool toUtf8Kept(const QString& text, QByteArray& bytes)
{
    bytes.clear();
    bytes.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isEscape(text.at(i).unicode()))
            continue;
        const QStringView run = QStringView(text).mid(from, i - from);
        for (qsizetype k = 0; k < run.size(); ++k) {
            // A surrogate that is not one of a pair has no UTF-8.
            if (run.at(k).isHighSurrogate() && (k + 1 >= run.size() || !run.at(k + 1).isLowSurrogate()))
                return false;
            if (run.at(k).isLowSurrogate() && (k == 0 || !run.at(k - 1).isHighSurrogate()))
                return false;
        }
        bytes += run.toUtf8();
        if (i < text.size())
            bytes += char(text.at(i).unicode() - escapeBase);
        from = i + 1;
    }
    return true;
}

// The lead bytes of the double-byte ANSI code pages; none for any other.
bool isLeadOf(int number, int b)
{
    switch (number) {
    case 932:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}

// What can follow a lead byte as its second: a superset of the second bytes of every double-byte ANSI code
// page, all above the bytes the INI rules look for except '[' and ']'.
bool isSecond(int b)
{
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// The name under which Qt's converters know a code page; empty when they do not.
QByteArray converterName(int number)
{
    for (const QByteArray& name : {"windows-" + QByteArray::number(number), "cp" + QByteArray::number(number)}) {
        if (QStringDecoder(name.constData()).isValid())
            return name;
    }
    return {};
}

} // namespace

// A code page of one- or two-byte characters: what each byte and each pair reads as, and the bytes of each
// character it holds.
struct CodePage::Table {
    std::array<char16_t, 256> single{};
    std::bitset<256> lead;
    std::vector<char16_t> pairs; // by lead * 256 + second; 0 where the pair is not mapped
    std::vector<quint16> bytesOf = std::vector<quint16>(0x10000, noBytes); // a byte, or lead * 256 + second

    static std::shared_ptr<const Table> make(int number);
    /// A code page of one byte a character from what bytes 0x80 to 0xFF read as.
    static std::shared_ptr<const Table> fromHighHalf(const char16_t* high);
    /// Unmapped bytes read as their stand-ins, or as C1 controls.
    void fillUnmapped();
};

std::shared_ptr<const CodePage::Table> CodePage::Table::fromHighHalf(const char16_t* high)
{
    auto table = std::make_shared<Table>();
    for (int b = 0; b < 0x80; ++b) {
        table->single[size_t(b)] = char16_t(b);
        table->bytesOf[size_t(b)] = quint16(b);
    }
    for (int b = 0x80; b < 0x100; ++b) {
        const char16_t c = high[b - 0x80];
        table->single[size_t(b)] = c;
        if (c != 0 && table->bytesOf[c] == noBytes)
            table->bytesOf[c] = quint16(b);
    }
    table->fillUnmapped();
    return table;
}

std::shared_ptr<const CodePage::Table> CodePage::Table::make(int number)
{
    if (const char16_t* high = oemHighHalf(number))
        return fromHighHalf(high);
    const QByteArray name = converterName(number);
    if (name.isEmpty())
        return nullptr;
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    QStringEncoder encoder(name.constData(), QStringConverter::Flag::Stateless);
    // The one character bytes read as, 0 when they map to none; bytesBack: whether that character writes
    // back as these bytes (another sequence may be the one it writes as).
    // (Their error flags stay set once raised: what they give is judged by itself.)
    const auto decoded = [&](QByteArrayView bytes) {
        decoder.resetState();
        return QString(decoder.decode(bytes));
    };
    const auto read = [&](QByteArrayView bytes, bool& bytesBack) -> char16_t {
        bytesBack = false;
        const QString text = decoded(bytes);
        if (text.size() != 1)
            return 0;
        const char16_t c = text.at(0).unicode();
        // Converters put a substitute where they map nothing.
        if (c == 0xFFFD || c == 0x1A || QChar::isSurrogate(c))
            return 0;
        encoder.resetState();
        const QByteArray back = encoder.encode(text);
        bytesBack = back == bytes;
        // A character the converter writes as other bytes is one that those bytes read as too.
        return bytesBack || (!back.isEmpty() && decoded(back) == text) ? c : 0;
    };

    auto table = std::make_shared<Table>();
    // ASCII is ASCII in every code page taken (converters may move controls or the backslash).
    for (int b = 0; b < 0x80; ++b) {
        table->single[size_t(b)] = char16_t(b);
        table->bytesOf[size_t(b)] = quint16(b);
    }
    const bool doubleByte = isLeadOf(number, 0x81);
    int mapped = 0;
    for (int b = 0x80; b < 0x100; ++b) {
        if (isLeadOf(number, b)) {
            table->lead.set(size_t(b));
            table->single[size_t(b)] = char16_t(escapeBase + b);
            continue;
        }
        const char byte = char(b);
        bool back = false;
        const char16_t c = read(QByteArrayView(&byte, 1), back);
        if (c != 0) {
            ++mapped;
            table->single[size_t(b)] = c;
            if (back && table->bytesOf[c] == noBytes)
                table->bytesOf[c] = quint16(b);
        }
    }
    if (!doubleByte) {
        // Every byte of ASCII must read as itself, and most others as a character: else this is no code page
        // of one-byte characters (UTF-16, UTF-7, EBCDIC, the multi-byte EUC and ISO 2022 forms).
        for (int b = 0; b < 0x80; ++b) {
            const char byte = char(b);
            const QString text = decoded(QByteArrayView(&byte, 1));
            // Some converters turn controls around; letters, digits and punctuation must stay.
            if (b >= 0x20 && b < 0x7F && (text.size() != 1 || text.at(0).unicode() != b))
                return nullptr;
        }
        if (mapped < 64)
            return nullptr;
    } else {
        table->pairs.assign(0x10000, 0);
        for (int b = 0x81; b < 0x100; ++b) {
            if (!table->lead.test(size_t(b)))
                continue;
            for (int s = 0x40; s < 0x100; ++s) {
                if (!isSecond(s))
                    continue;
                const char pair[2] = {char(b), char(s)};
                bool back = false;
                const char16_t c = read(QByteArrayView(pair, 2), back);
                if (c == 0)
                    continue;
                table->pairs[size_t(b * 256 + s)] = c;
                if (back && table->bytesOf[c] == noBytes)
                    table->bytesOf[c] = quint16(b * 256 + s);
            }
        }
    }
    table->fillUnmapped();
    return table;
}

void CodePage::Table::fillUnmapped()
{
    // An unmapped byte reads as its stand-in; from 0x80 to 0x9F as the C1 control of its value, as the
    // platform reads such bytes, unless that control is another byte's character.
    for (int b = 0x80; b < 0x100; ++b) {
        if (lead.test(size_t(b)) || single[size_t(b)] != 0)
            continue;
        if (b < 0xA0 && bytesOf[size_t(b)] == noBytes) {
            single[size_t(b)] = char16_t(b);
            bytesOf[size_t(b)] = quint16(b);
        } else {
            single[size_t(b)] = char16_t(escapeBase + b);
        }
    }
}

// Tables are made once for the whole program, and asked for from the drives' threads too.
std::shared_ptr<const CodePage::Table> CodePage::tableOf(int number)
{
    static QMutex mutex;
    static QHash<int, std::shared_ptr<const CodePage::Table>> tables;
    const QMutexLocker lock(&mutex);
    const auto found = tables.constFind(number);
    if (found != tables.cend())
        return *found;
    std::shared_ptr<const CodePage::Table> table =
        number > 0 && number <= 65535 ? CodePage::Table::make(number) : nullptr;
    tables.insert(number, table);
    return table;
}

CodePage::CodePage(int number)
{
    if (number == 1252 || number == 65001) {
        m_number = number;
        return;
    }
    m_table = tableOf(number);
    m_number = m_table ? number : 1252;
}

bool CodePage::isDoubleByte() const
{
    return m_table && !m_table->pairs.empty();
}

int CodePage::characterLength(const char* text, qsizetype at, qsizetype size) const
{
    if (!m_table || m_table->pairs.empty() || at + 1 >= size)
        return 1;
    return m_table->lead.test(quint8(text[at])) && isSecond(quint8(text[at + 1])) ? 2 : 1;
}

QString CodePage::decode(const char* bytes, qsizetype size) const
{
    if (m_number == 65001)
        return fromUtf8Kept(bytes, size);
    if (!m_table)
        return from1252(bytes, size);
    const Table& table = *m_table;
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    qsizetype n = 0;
    qsizetype i = 0;
    while (i < size) {
        const auto b = quint8(bytes[i]);
        if (table.lead.test(b) && i + 1 < size && isSecond(quint8(bytes[i + 1]))) {
            const auto second = quint8(bytes[i + 1]);
            const char16_t c = table.pairs[size_t(b * 256 + second)];
            if (c != 0) {
                out[n++] = QChar(c);
            } else {
                // Both bytes stay as they are: the first as its stand-in, the second as itself.
                out[n++] = QChar(char16_t(escapeBase + b));
                out[n++] = QChar(table.single[second]);
            }
            i += 2;
            continue;
        }
        out[n++] = QChar(table.single[b]);
        ++i;
    }
    result.truncate(n);
    return result;
}

bool CodePage::encode(const QString& text, QByteArray& bytes) const
{
    if (m_number == 65001) {
        if (!toUtf8Kept(text, bytes))
            return false;
    } else if (!m_table) {
        return to1252(text, bytes);
    } else {
        bytes.clear();
        bytes.reserve(text.size() * 2);
        for (const QChar qc : text) {
            const char16_t c = qc.unicode();
            if (isEscape(c)) {
                bytes += char(c - escapeBase);
                continue;
            }
            const quint16 code = m_table->bytesOf[c];
            if (code == noBytes)
                return false;
            if (code > 0xFF)
                bytes += char(code >> 8);
            bytes += char(code & 0xFF);
        }
    }
    // Stand-ins or characters next to each other may read otherwise: only bytes that read back as the text
    // hold it.
    return decode(bytes) == text;
}

bool CodePage::holds(char32_t c) const
{
    if (c < 0x80)
        return true;
    if (m_number == 65001)
        return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (c > 0xFFFF)
        return false;
    if (!m_table)
        return byteOf1252(char16_t(c)) >= 0;
    return m_table->bytesOf[c] != noBytes;
}

bool CodePage::isSupported(int number)
{
    return number == 1252 || number == 65001 || tableOf(number) != nullptr;
}

int CodePage::forLocale(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Albanian:
    case QLocale::Croatian:
    case QLocale::Czech:
    case QLocale::Hungarian:
    case QLocale::Polish:
    case QLocale::Romanian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Turkmen:
        return 1250;
    case QLocale::Bosnian:
    case QLocale::Serbian:
        return locale.script() == QLocale::CyrillicScript ? 1251 : 1250;
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Tatar:
    case QLocale::Mongolian:
    case QLocale::Bashkir:
    case QLocale::Sakha:
    case QLocale::Tajik:
        return 1251;
    case QLocale::Uzbek:
    case QLocale::Azerbaijani:
        return locale.script() == QLocale::CyrillicScript ? 1251 : 1254;
    case QLocale::Greek:
        return 1253;
    case QLocale::Turkish:
        return 1254;
    case QLocale::Hebrew:
        return 1255;
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
    case QLocale::Uyghur:
    case QLocale::Pashto:
    case QLocale::Sindhi:
        return 1256;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return 1257;
    case QLocale::Vietnamese:
        return 1258;
    case QLocale::Thai:
        return 874;
    case QLocale::Japanese:
        return 932;
    case QLocale::Korean:
        return 949;
    case QLocale::Chinese: {
        if (locale.script() == QLocale::TraditionalHanScript)
            return 950;
        if (locale.script() == QLocale::SimplifiedHanScript)
            return 936;
        const QLocale::Territory territory = locale.territory();
        return territory == QLocale::Taiwan || territory == QLocale::HongKong || territory == QLocale::Macao ? 950
                                                                                                             : 936;
    }
    default:
        return 1252;
    }
}

namespace {

// The setting as written, trimmed; empty when absent.
QString codePageSetting(QSettings& settings)
{
    settings.beginGroup(settingsGroup());
    const QString text = settings.value(QStringLiteral("CodePage"), QString()).toString().trimmed();
    settings.endGroup();
    return text;
}

// The number of a usable setting; 0 when it names none.
int usableSetting(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok && CodePage::isSupported(number) ? number : 0;
}

} // namespace

int CodePage::fromSettings(QSettings& settings, const QLocale& locale)
{
    const int number = usableSetting(codePageSetting(settings));
    return number != 0 ? number : forLocale(locale);
}

QString CodePage::settingNote(QSettings& settings, const QLocale& locale)
{
    const QString text = codePageSetting(settings);
    if (text.isEmpty() || usableSetting(text) != 0)
        return QString();
    return QStringLiteral("CodePage=%1 is not a code page for diskettes; using %2").arg(text).arg(forLocale(locale));
}
