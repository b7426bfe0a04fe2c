/*
 * Checks the choice of a DOS code page and the conversion through it with Qt Test. Each test gets
 * its rows from the method of the same name ending in _data and runs once per row, fetching the
 * columns by name. Two tests call the free functions that pick a number; the others build a
 * CodePage from a number and convert through it. The built-in tables are held against iconv, round
 * trips check encode against decode, and literal byte strings pin down both directions. The tests
 * share no state, so each can run alone.
 */
#include "descriptions/CodePage.h"
#include "descriptions/OemCodePage.h"

#include <QTest>

#include <iconv.h>

// The DOS code pages that descript.ion, files.bbs and FILE_ID.DIZ are written in: which one a language
// takes, the setting that overrides it, and that each reads and writes its bytes as DOS did.
class TestOemCodePage : public QObject {
    Q_OBJECT

private slots:
    void codePageOfLanguage_data();
    void codePageOfLanguage();
    void setting_data();
    void setting();
    void tablesAsTheSystemConverterHasThem_data();
    void tablesAsTheSystemConverterHasThem();
    void everyByteWritesBackTheSame_data();
    void everyByteWritesBackTheSame();
    void doubleByteText_data();
    void doubleByteText();
};

void TestOemCodePage::codePageOfLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("codePage");
    QTest::newRow("English") << "en_US" << 437;
    QTest::newRow("British English") << "en_GB" << 437;
    // This row and the Vietnamese one expect 437, the answer for a locale without a DOS code page
    // of its own.
    QTest::newRow("unknown (C)") << "C" << 437;
    QTest::newRow("Vietnamese, none of its own") << "vi_VN" << 437;
    QTest::newRow("German") << "de_DE" << 850;
    QTest::newRow("French") << "fr_FR" << 850;
    QTest::newRow("Spanish") << "es_ES" << 850;
    QTest::newRow("Portuguese of Brazil") << "pt_BR" << 850;
    QTest::newRow("Swedish") << "sv_SE" << 850;
    QTest::newRow("Norwegian") << "nb_NO" << 850;
    QTest::newRow("Czech") << "cs_CZ" << 852;
    QTest::newRow("Hungarian") << "hu_HU" << 852;
    QTest::newRow("Polish") << "pl_PL" << 852;
    QTest::newRow("Slovak") << "sk_SK" << 852;
    QTest::newRow("Slovenian") << "sl_SI" << 852;
    QTest::newRow("Croatian") << "hr_HR" << 852;
    QTest::newRow("Romanian") << "ro_RO" << 852;
    QTest::newRow("Russian") << "ru_RU" << 866;
    QTest::newRow("Ukrainian") << "uk_UA" << 866;
    QTest::newRow("Belarusian") << "be_BY" << 866;
    QTest::newRow("Bulgarian") << "bg_BG" << 866;
    QTest::newRow("Greek") << "el_GR" << 737;
    QTest::newRow("Turkish") << "tr_TR" << 857;
    QTest::newRow("Hebrew") << "he_IL" << 862;
    QTest::newRow("Arabic") << "ar_EG" << 864;
    QTest::newRow("Japanese") << "ja_JP" << 932;
    QTest::newRow("Simplified Chinese") << "zh_CN" << 936;
    QTest::newRow("Korean") << "ko_KR" << 949;
    // The language alone does not decide: zh_CN above takes 936, while zh_TW takes 950.
    QTest::newRow("Traditional Chinese") << "zh_TW" << 950;
    QTest::newRow("Lithuanian") << "lt_LT" << 775;
    QTest::newRow("Latvian") << "lv_LV" << 775;
    QTest::newRow("Estonian") << "et_EE" << 775;
}

void TestOemCodePage::codePageOfLanguage()
{
    QFETCH(QString, locale);
    QFETCH(int, codePage);
    QCOMPARE(oemCodePageFor(QLocale(locale)), codePage);
}

void TestOemCodePage::setting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("codePage");
    // Empty where the setting is unset or accepted; otherwise the message naming the refused value
    // and the page used instead.
    QTest::addColumn<QString>("note");
    QTest::newRow("none") << ""
                          << "ru_RU" << 866 << "";
    QTest::newRow("850 for a Russian user") << "850"
                                            << "ru_RU" << 850 << "";
    QTest::newRow("blanks around it") << " 866 "
                                      << "de_DE" << 866 << "";
    QTest::newRow("a double-byte one") << "932"
                                       << "en_US" << 932 << "";
    QTest::newRow("an ANSI one") << "1252"
                                 << "en_US" << 1252 << "";
    // Being a number is not enough. 65001 is refused and de_DE gets its own 850, as if nothing
    // were set, whereas 932 and 1252 above are taken as they are.
    QTest::newRow("UTF-8 is no DOS code page")
        << "65001"
        << "de_DE" << 850 << "OemCodePage=65001 is not a DOS code page; using 850";
    QTest::newRow("UTF-16") << "1200"
                            << "en_US" << 437 << "OemCodePage=1200 is not a DOS code page; using 437";
    QTest::newRow("not a number") << "dos"
                                  << "el_GR" << 737 << "OemCodePage=dos is not a DOS code page; using 737";
}

void TestOemCodePage::setting()
{
    QFETCH(QString, setting);
    QFETCH(QString, locale);
    QFETCH(int, codePage);
    QFETCH(QString, note);
    // Both functions get the same input, so the page used and the page named in the note are
    // checked together.
    QCOMPARE(oemCodePageFromSetting(setting, QLocale(locale)), codePage);
    QCOMPARE(oemCodePageNote(setting, QLocale(locale)), note);
}

void TestOemCodePage::tablesAsTheSystemConverterHasThem_data()
{
    QTest::addColumn<int>("number");
    // Single-byte pages only, since the test compares one character for each of the 128 bytes from
    // 0x80 on.
    for (const int number : {437, 737, 775, 850, 852, 857, 862, 864, 866})
        QTest::newRow(qPrintable(QString::number(number))) << number;
}

// The built-in tables against the C library's converter, which follows the DOS tables byte for byte.
void TestOemCodePage::tablesAsTheSystemConverterHasThem()
{
    QFETCH(int, number);
    const char16_t* high = oemHighHalf(number);
    QVERIFY(high);
    // Naming the byte order keeps a byte order mark out of the output, so out[0] is the character
    // itself on a little-endian machine.
    const iconv_t converter = iconv_open("UTF-16LE", ("CP" + QByteArray::number(number)).constData());
    QVERIFY(converter != iconv_t(-1));
    const CodePage codePage(number);
    QCOMPARE(codePage.number(), number);
    for (int b = 0x80; b < 0x100; ++b) {
        char in = char(b);
        char16_t out[2] = {0, 0};
        // iconv moves these pointers and lowers the counts as it converts, so they are set afresh
        // for each byte.
        char* inAt = &in;
        size_t inLeft = 1;
        char* outAt = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        // A call without buffers puts the converter back into its initial state, so one byte's
        // outcome cannot affect the next.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        const bool mapped = iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != size_t(-1);
        // Index 0 belongs to byte 0x80 and index 127 to 0xFF. A byte the converter refuses must
        // hold 0 in the table, and its decoded text is not compared.
        QCOMPARE(high[b - 0x80], mapped ? out[0] : char16_t(0));
        if (mapped)
            QCOMPARE(codePage.decode(QByteArray(1, in)), QString(QChar(out[0])));
    }
    iconv_close(converter);
}

void TestOemCodePage::everyByteWritesBackTheSame_data()
{
    QTest::addColumn<int>("number");
    for (const int number : {437, 737, 775, 850, 852, 857, 862, 864, 866, 932, 936, 949, 950})
        QTest::newRow(qPrintable(QString::number(number))) << number;
}

void TestOemCodePage::everyByteWritesBackTheSame()
{
    QFETCH(int, number);
    const CodePage codePage(number);
    QCOMPARE(codePage.number(), number);
    QByteArray bytes;
    for (int b = 0; b < 0x100; ++b)
        bytes += char(b);
    // Every pair, for the double-byte ones.
    if (codePage.isDoubleByte()) {
        // 127 leads times 192 seconds make 24384 pairs, valid or not. The blank after each lies
        // below 0x40 and so is no second byte, which keeps a broken pair from shifting those
        // behind it.
        for (int lead = 0x81; lead < 0x100; ++lead) {
            for (int second = 0x40; second < 0x100; ++second)
                bytes.append(char(lead)).append(char(second)).append(' ');
        }
    }
    QByteArray back;
    const QString text = codePage.decode(bytes);
    // Bytes that stand for no character are in the input too, so decode has to turn them into
    // something encode accepts.
    QVERIFY(codePage.encode(text, back));
    // A character that two pairs stand for is written as the pair the code page prefers: the same text.
    if (codePage.isDoubleByte())
        QCOMPARE(codePage.decode(back), text);
    else
        QCOMPARE(back, bytes);
}

void TestOemCodePage::doubleByteText_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The last byte, 0x7B, is a brace when it stands alone in ASCII; only reading in pairs gives
    // the second character.
    QTest::newRow("932") << 932 << QString::fromUtf8("日本") << QByteArray("\x93\xFA\x96\x7B");
    QTest::newRow("936") << 936 << QString::fromUtf8("中文") << QByteArray("\xD6\xD0\xCE\xC4");
    QTest::newRow("949") << 949 << QString::fromUtf8("한국") << QByteArray("\xC7\xD1\xB1\xB9");
    QTest::newRow("950") << 950 << QString::fromUtf8("中文") << QByteArray("\xA4\xA4\xA4\xE5");
    QTest::newRow("864") << 864 << QString::fromUtf8("٠١") << QByteArray("\xB0\xB1");
    // A single-byte page: d keeps its ASCII byte 0x64, and the other three letters take one byte
    // each from the high half.
    QTest::newRow("852") << 852 << QString::fromUtf8("Łódź") << QByteArray("\x9D\xA2\x64\xAB");
}

void TestOemCodePage::doubleByteText()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const CodePage codePage(number);
    QCOMPARE(codePage.decode(bytes), text);
    QByteArray written;
    QVERIFY(codePage.encode(text, written));
    QCOMPARE(written, bytes);
}

// Q_OBJECT is used in a .cpp file here, so the moc output has to be included after the class for
// its meta-object code to be built.
QTEST_MAIN(TestOemCodePage)
#include "TestOemCodePage.moc"
