#include "descriptions/CodePage.h"

#include "platform/SettingsGroups.h"

#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Windows-1252 from 0x80 to 0x9F; the five unassigned bytes map to the C1 controls of the same value, so
// every byte reads as a character of its own and writes back the same.
constexpr char16_t high1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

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

bool to1252(const QString& text, QByteArray& bytes)
{
    bytes.resize(text.size());
    char* out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out[i] = char(c);
            continue;
        }
        int found = -1;
        for (int k = 0; k < 32; ++k) {
            if (high1252[k] == c) {
                found = k;
                break;
            }
        }
        if (found < 0)
            return false;
        out[i] = char(0x80 + found);
    }
    return true;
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

struct CodePage::Converters {
    explicit Converters(int number)
        : decoder(converterName(number).constData(), QStringConverter::Flag::Stateless),
          encoder(converterName(number).constData(), QStringConverter::Flag::Stateless)
    {
    }
    mutable QStringDecoder decoder;
    mutable QStringEncoder encoder;
};

CodePage::CodePage(int number) : m_number(isSupported(number) ? number : 1252)
{
    if (m_number != 1252)
        m_converters = std::make_unique<Converters>(m_number);
}

CodePage::~CodePage() = default;

CodePage::CodePage(const CodePage& other) : CodePage(other.m_number) {}

CodePage& CodePage::operator=(const CodePage& other)
{
    if (this != &other) {
        m_number = other.m_number;
        m_converters = m_number == 1252 ? nullptr : std::make_unique<Converters>(m_number);
    }
    return *this;
}

QString CodePage::decode(const char* bytes, qsizetype size) const
{
    if (!m_converters)
        return from1252(bytes, size);
    m_converters->decoder.resetState();
    return m_converters->decoder.decode(QByteArrayView(bytes, size));
}

bool CodePage::encode(const QString& text, QByteArray& bytes) const
{
    if (!m_converters)
        return to1252(text, bytes);
    m_converters->encoder.resetState();
    bytes = m_converters->encoder.encode(text);
    // Converters put a substitute, or a look-alike, where the code page has no character: only bytes that
    // read back as the same text hold it.
    return !m_converters->encoder.hasError() && decode(bytes) == text;
}

bool CodePage::isSupported(int number)
{
    if (number == 1252)
        return true;
    // Any code page the converters know (the ANSI ones, and 437, 850, 866, ... named in the setting).
    return number > 0 && number <= 65535 && !converterName(number).isEmpty();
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

int CodePage::fromSettings(QSettings& settings, const QLocale& locale)
{
    settings.beginGroup(settingsGroup());
    const QString text = settings.value(QStringLiteral("CodePage"), QString()).toString().trimmed();
    settings.endGroup();
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok && isSupported(number) ? number : forLocale(locale);
}
