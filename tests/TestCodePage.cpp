/*
 * Checks how a code page for diskette text is chosen and how its bytes are converted. The choice
 * goes from a settings value to the user's locale when the value is absent or unsuitable, and a
 * note tells of an unsuitable one. The conversion tests then go both ways: text that a code page
 * holds must give known bytes, and bytes must survive being read and written back even where the
 * code page assigns them no character. Most cases are data rows, so a further code page or setting
 * usually needs a new row alone.
 */
#include "descriptions/CodePage.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestCodePage : public QObject {
    Q_OBJECT

private slots:
    void codePageOfLanguage_data();
    void codePageOfLanguage();
    void settingOverridesLanguage_data();
    void settingOverridesLanguage();
    void every1252ByteReadsAndWritesBack();
    void textTheCodePageCannotHold_data();
    void textTheCodePageCannotHold();
    void settingThatIsNoDisketteCodePage_data();
    void settingThatIsNoDisketteCodePage();
    void bytesReadAsThePlatformReadsThem_data();
    void bytesReadAsThePlatformReadsThem();
    void everyByteWritesBackTheSame_data();
    void everyByteWritesBackTheSame();
};

void TestCodePage::codePageOfLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("codePage");
    QTest::newRow("German") << "de_DE" << 1252;
    QTest::newRow("English") << "en_US" << 1252;
    QTest::newRow("French") << "fr_FR" << 1252;
    // The C locale names no language, so this is the default for a locale without a code page of
    // its own.
    QTest::newRow("unknown (C)") << "C" << 1252;
    QTest::newRow("Czech") << "cs_CZ" << 1250;
    QTest::newRow("Polish") << "pl_PL" << 1250;
    // The script decides here, not the language: the same language and country give 1250 in Latin
    // and 1251 in Cyrillic.
    QTest::newRow("Serbian Latin") << "sr_Latn_RS" << 1250;
    QTest::newRow("Serbian Cyrillic") << "sr_Cyrl_RS" << 1251;
    QTest::newRow("Russian") << "ru_RU" << 1251;
    QTest::newRow("Ukrainian") << "uk_UA" << 1251;
    QTest::newRow("Greek") << "el_GR" << 1253;
    QTest::newRow("Turkish") << "tr_TR" << 1254;
    QTest::newRow("Hebrew") << "he_IL" << 1255;
    QTest::newRow("Arabic") << "ar_EG" << 1256;
    QTest::newRow("Lithuanian") << "lt_LT" << 1257;
    QTest::newRow("Vietnamese") << "vi_VN" << 1258;
    QTest::newRow("Thai") << "th_TH" << 874;
    QTest::newRow("Japanese") << "ja_JP" << 932;
    QTest::newRow("Simplified Chinese") << "zh_CN" << 936;
    QTest::newRow("Korean") << "ko_KR" << 949;
    // For Chinese the territory decides: 936 for China, 950 for Taiwan and Hong Kong.
    QTest::newRow("Traditional Chinese") << "zh_TW" << 950;
    QTest::newRow("Chinese of Hong Kong") << "zh_HK" << 950;
}

void TestCodePage::codePageOfLanguage()
{
    QFETCH(QString, locale);
    QFETCH(int, codePage);
    QCOMPARE(CodePage::forLocale(QLocale(locale)), codePage);
}

void TestCodePage::settingOverridesLanguage_data()
{
    QTest::addColumn<QString>("setting"); // "-" for none
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("codePage");
    QTest::newRow("no setting, Russian") << "-"
                                         << "ru_RU" << 1251;
    QTest::newRow("1251 for a German user") << "1251"
                                            << "de_DE" << 1251;
    QTest::newRow("1250 for a German user") << "1250"
                                            << "de_DE" << 1250;
    QTest::newRow("1252 for a Russian user") << "1252"
                                             << "ru_RU" << 1252;
    // An accepted setting need not be a code page that some locale leads to; no row of the
    // language table gives 850.
    QTest::newRow("850, an OEM code page") << "850"
                                           << "de_DE" << 850;
    // The blanks are ignored and the number counts. Without trimming, a German user would get 1252
    // here.
    QTest::newRow("blanks around the number") << " 1253 "
                                              << "de_DE" << 1253;
    // The key exists but its value is empty, which counts as no setting.
    QTest::newRow("empty") << ""
                           << "ru_RU" << 1251;
    QTest::newRow("not a number") << "cyrillic"
                                  << "ru_RU" << 1251;
    // A number alone is not enough: one that names no code page falls back to the locale, as text
    // and negative numbers do.
    QTest::newRow("no such code page") << "99999"
                                       << "de_DE" << 1252;
    QTest::newRow("negative") << "-1"
                              << "el_GR" << 1253;
}

void TestCodePage::settingOverridesLanguage()
{
    QFETCH(QString, setting);
    QFETCH(QString, locale);
    QFETCH(int, codePage);

    QTemporaryDir dir;
    // A file in a temporary directory, so the settings of the user running the test play no part.
    QSettings settings(dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    if (setting != u"-")
        settings.setValue(QStringLiteral("Settings/CodePage"), setting);
    QCOMPARE(CodePage::fromSettings(settings, QLocale(locale)), codePage);
    // A CodePage made from the chosen number must keep it, which shows that the choice can really
    // be used and is not replaced on construction.
    QCOMPARE(CodePage(CodePage::fromSettings(settings, QLocale(locale))).number(), codePage);
}

void TestCodePage::every1252ByteReadsAndWritesBack()
{
    // Starts with undefined contents; the loop sets each of the 256 bytes to its own index.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const CodePage codePage(1252);
    const QString text = codePage.decode(all);
    // One character for each byte, so below a byte's value is also the index of its character.
    QCOMPARE(text.size(), 256);
    // The samples stand for the kinds of mapping in 1252: 0x80 is the euro sign and 0x96 the en
    // dash, both far from their byte values, 0x81 is unassigned and stays a control character, and
    // 0xE9 equals its Unicode value.
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0x96), QChar(0x2013));
    QCOMPARE(text.at(0x81), QChar(0x81));
    QCOMPARE(text.at(0xE9), QChar(0xE9));
    QByteArray back;
    QVERIFY(codePage.encode(text, back));
    QCOMPARE(back, all);
}

void TestCodePage::textTheCodePageCannotHold_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("holds");
    // Left empty where the text cannot be held, as it is not compared then.
    QTest::addColumn<QByteArray>("bytes");
    // The literal is split after \xdf because the letter e is a hex digit and would be read as
    // part of the escape.
    QTest::newRow("1252 holds Western text") << 1252 << QString::fromUtf8("Grüße – 5 €") << true
                                             << QByteArray("Gr\xfc\xdf"
                                                           "e \x96 5 \x80");
    QTest::newRow("1252 lacks Cyrillic") << 1252 << QString::fromUtf8("привет") << false << QByteArray();
    // Byte 0x80 is the euro sign in 1252, so U+0080 has no byte left. U+0081 differs: its byte is
    // unassigned, and the two stand for each other.
    QTest::newRow("1252 lacks a C1 control it has no byte for")
        << 1252 << QString(QChar(0x80)) << false << QByteArray();
    QTest::newRow("1251 holds Cyrillic") << 1251 << QString::fromUtf8("привет") << true
                                         << QByteArray("\xef\xf0\xe8\xe2\xe5\xf2");
    QTest::newRow("1251 lacks accented Latin") << 1251 << QString::fromUtf8("été") << false << QByteArray();
    QTest::newRow("1250 holds Czech") << 1250 << QString::fromUtf8("žšč") << true << QByteArray("\x9e\x9a\xe8");
    // Two characters of two bytes each: 93 FA and 96 7B.
    QTest::newRow("932 holds Japanese") << 932 << QString::fromUtf8("日本") << true << QByteArray("\x93\xfa\x96\x7b");
    QTest::newRow("932 lacks a check mark") << 932 << QString::fromUtf8("✓") << false << QByteArray();
}

void TestCodePage::textTheCodePageCannotHold()
{
    QFETCH(int, codePage);
    QFETCH(QString, text);
    QFETCH(bool, holds);
    QFETCH(QByteArray, bytes);

    const CodePage page(codePage);
    QCOMPARE(page.number(), codePage);
    QByteArray got;
    // encode has to report text it cannot hold and not put a substitute such as a question mark in
    // its place.
    QCOMPARE(page.encode(text, got), holds);
    if (holds) {
        QCOMPARE(got, bytes);
        QCOMPARE(page.decode(got), text);
    }
}

void TestCodePage::settingThatIsNoDisketteCodePage_data()
{
    QTest::addColumn<QString>("setting"); // "-" for none
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("note");
    // The test runs with a Russian locale, so the fallback named in each note is 1251.
    const QString used = QStringLiteral("; using 1251");
    QTest::newRow("no setting") << "-" << 1251 << QString();
    // Like a missing setting, an empty one is not worth a note.
    QTest::newRow("empty") << "" << 1251 << QString();
    QTest::newRow("1252") << "1252" << 1252 << QString();
    QTest::newRow("932") << "932" << 932 << QString();
    // Accepted although a character may take up to four bytes, unlike GB18030 below, which is
    // refused.
    QTest::newRow("UTF-8, for UTF-8 diskettes") << "65001" << 65001 << QString();
    QTest::newRow("850, one byte a character") << "850" << 850 << QString();
    // In UTF-16 even "a" is the two bytes 61 00.
    QTest::newRow("UTF-16 LE writes NUL bytes")
        << "1200" << 1251 << "CodePage=1200 is not a code page for diskettes" + used;
    QTest::newRow("UTF-16 BE") << "1201" << 1251 << "CodePage=1201 is not a code page for diskettes" + used;
    QTest::newRow("UTF-32") << "12000" << 1251 << "CodePage=12000 is not a code page for diskettes" + used;
    QTest::newRow("UTF-7") << "65000" << 1251 << "CodePage=65000 is not a code page for diskettes" + used;
    // Takes one byte a character, but its letters are not at their ASCII values, so plain names
    // would come out as other bytes.
    QTest::newRow("EBCDIC") << "37" << 1251 << "CodePage=37 is not a code page for diskettes" + used;
    QTest::newRow("GB18030, up to four bytes")
        << "54936" << 1251 << "CodePage=54936 is not a code page for diskettes" + used;
    QTest::newRow("EUC-JP, up to three bytes")
        << "51932" << 1251 << "CodePage=51932 is not a code page for diskettes" + used;
    // The note quotes the setting as it was written, so it is built from the text and not from a
    // parsed number.
    QTest::newRow("not a number") << "cyrillic" << 1251 << "CodePage=cyrillic is not a code page for diskettes" + used;
    QTest::newRow("no such code page") << "99999" << 1251 << "CodePage=99999 is not a code page for diskettes" + used;
}

void TestCodePage::settingThatIsNoDisketteCodePage()
{
    QFETCH(QString, setting);
    QFETCH(int, codePage);
    QFETCH(QString, note);

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    if (setting != u"-")
        settings.setValue(QStringLiteral("Settings/CodePage"), setting);
    // Russian leads to 1251, which differs from the 1252 default, so a fallback that ignored the
    // locale would show.
    const QLocale russian(QStringLiteral("ru_RU"));
    QCOMPARE(CodePage::fromSettings(settings, russian), codePage);
    QCOMPARE(CodePage::settingNote(settings, russian), note);
    // Whatever is used writes no NUL for text it holds.
    QByteArray bytes;
    // ASCII text must keep its bytes in each accepted code page, the backslash and the equals sign
    // included.
    QVERIFY(CodePage(codePage).encode(QStringLiteral("a:\\X=abc"), bytes));
    QCOMPARE(bytes, QByteArray("a:\\X=abc"));
}

void TestCodePage::bytesReadAsThePlatformReadsThem_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Builds text from single UTF-16 units, because the expected results contain lone surrogates,
    // which fromUtf8 cannot produce.
    const auto chars = [](std::initializer_list<char16_t> units) {
        QString text;
        for (const char16_t unit : units)
            text += QChar(unit);
        return text;
    };
    QTest::newRow("932 controls are ASCII") << 932 << QByteArray("\x1a\x1c\x7f") << chars({0x1A, 0x1C, 0x7F});
    // Some converters for Japanese read these two bytes as a yen sign and an overline, which would
    // break paths.
    QTest::newRow("932 backslash and tilde") << 932 << QByteArray("\\~") << QStringLiteral("\\~");
    QTest::newRow("932 0x80 is the C1 control") << 932 << QByteArray("\x80") << chars({0x80});
    // A byte without a character becomes the unit 0xDC00 plus its value, so A0 reads as U+DCA0. No
    // real character uses such a lone surrogate, so encode can tell it apart and write the byte
    // again.
    QTest::newRow("932 unmapped single bytes stand for themselves")
        << 932 << QByteArray("\xa0\xfd\xfe\xff") << chars({0xDCA0, 0xDCFD, 0xDCFE, 0xDCFF});
    // The second byte is also the ASCII code of ']', so the pair has to be read as a whole.
    QTest::newRow("932 pair whose second byte is ']'") << 932 << QByteArray("\x83\x5d") << QString::fromUtf8("ゾ");
    // These bytes would be "é" in UTF-8. The chosen code page decides, and no guess is made from
    // the bytes.
    QTest::newRow("932 half-width katakana") << 932 << QByteArray("\xc3\xa9") << QString::fromUtf8("ﾃｩ");
    // Just the lead byte is kept as a surrogate; 0x40 is then read on its own as '@'.
    QTest::newRow("932 unmapped pair keeps both bytes") << 932 << QByteArray("\x85\x40") << chars({0xDC85, u'@'});
    QTest::newRow("932 lead byte at the end") << 932 << QByteArray("a\x93") << chars({u'a', 0xDC93});
    // A blank cannot be a second byte, so it must not be swallowed with the lead byte before it.
    QTest::newRow("932 lead byte before a blank") << 932 << QByteArray("\x93 ") << chars({0xDC93, u' '});
    QTest::newRow("1250 unassigned byte is the C1 control") << 1250 << QByteArray("\x81") << chars({0x81});
    // C7 B2 is a valid UTF-8 sequence as well, yet under 1251 it is two Cyrillic letters.
    QTest::newRow("1251 Cyrillic that is UTF-8 too") << 1251 << QByteArray("\xc7\xb2") << QString::fromUtf8("ЗІ");
    QTest::newRow("65001 UTF-8") << 65001 << QByteArray("\xe2\x9c\x93") << QString::fromUtf8("✓");
    // E9 would open a sequence of three bytes in UTF-8, but the text ends there, so it is kept as
    // U+DCE9.
    QTest::newRow("65001 a byte that is no UTF-8")
        << 65001 << QByteArray("caf\xe9") << chars({u'c', u'a', u'f', 0xDCE9});
}

void TestCodePage::bytesReadAsThePlatformReadsThem()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const CodePage page(codePage);
    QCOMPARE(page.decode(bytes), text);
    QByteArray back;
    // Reading alone is not enough: a file saved unchanged must get its bytes back, those without a
    // character among them.
    QVERIFY(page.encode(text, back));
    QCOMPARE(back, bytes);
}

void TestCodePage::everyByteWritesBackTheSame_data()
{
    QTest::addColumn<int>("codePage");
    // Each code page that the language table leads to, and UTF-8.
    for (const int number : {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 65001})
        QTest::newRow(qPrintable(QString::number(number))) << number;
}

void TestCodePage::everyByteWritesBackTheSame()
{
    QFETCH(int, codePage);
    const CodePage page(codePage);
    // Makes sure the rows test the code page they name and not one put in its place.
    QCOMPARE(page.number(), codePage);
    for (int b = 0; b < 256; ++b) {
        // Alone: the same byte. Before an ASCII letter, which a lead byte takes as its second: the same text (a
        // character that two pairs stand for is written as the one the code page prefers; a save keeps a value
        // that reads the same as it was).
        for (const QByteArray& bytes : {QByteArray(1, char(b)), QByteArray(1, char(b)) + 'x'}) {
            // In 932, for example, 93 followed by 'x' (78) reads as one character, while in 1252
            // the same bytes are two.
            const QString text = page.decode(bytes);
            QByteArray back;
            // On failure the message gives the byte in hex, as the row is named after the code
            // page alone.
            QVERIFY2(page.encode(text, back), qPrintable(QString::number(b, 16)));
            // Compares the text read again and not the bytes, which may differ for a pair. A byte
            // on its own is held to the stricter check below.
            QCOMPARE(page.decode(back), text);
            if (bytes.size() == 1)
                QCOMPARE(back, bytes);
        }
    }
}

// No window system is needed, so the test runs with a core application alone. As the class is
// defined in a source file, its moc output is included below.
QTEST_GUILESS_MAIN(TestCodePage)
#include "TestCodePage.moc"
