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
};

void TestCodePage::codePageOfLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("codePage");
    QTest::newRow("German") << "de_DE" << 1252;
    QTest::newRow("English") << "en_US" << 1252;
    QTest::newRow("French") << "fr_FR" << 1252;
    QTest::newRow("unknown (C)") << "C" << 1252;
    QTest::newRow("Czech") << "cs_CZ" << 1250;
    QTest::newRow("Polish") << "pl_PL" << 1250;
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
    QTest::newRow("850, an OEM code page") << "850"
                                           << "de_DE" << 850;
    QTest::newRow("blanks around the number") << " 1253 "
                                              << "de_DE" << 1253;
    QTest::newRow("empty") << ""
                           << "ru_RU" << 1251;
    QTest::newRow("not a number") << "cyrillic"
                                  << "ru_RU" << 1251;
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
    QSettings settings(dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    if (setting != u"-")
        settings.setValue(QStringLiteral("Settings/CodePage"), setting);
    QCOMPARE(CodePage::fromSettings(settings, QLocale(locale)), codePage);
    QCOMPARE(CodePage(CodePage::fromSettings(settings, QLocale(locale))).number(), codePage);
}

void TestCodePage::every1252ByteReadsAndWritesBack()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const CodePage codePage(1252);
    const QString text = codePage.decode(all);
    QCOMPARE(text.size(), 256);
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
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("1252 holds Western text") << 1252 << QString::fromUtf8("Grüße – 5 €") << true
                                             << QByteArray("Gr\xfc\xdf"
                                                           "e \x96 5 \x80");
    QTest::newRow("1252 lacks Cyrillic") << 1252 << QString::fromUtf8("привет") << false << QByteArray();
    QTest::newRow("1252 lacks a C1 control it has no byte for")
        << 1252 << QString(QChar(0x80)) << false << QByteArray();
    QTest::newRow("1251 holds Cyrillic") << 1251 << QString::fromUtf8("привет") << true
                                         << QByteArray("\xef\xf0\xe8\xe2\xe5\xf2");
    QTest::newRow("1251 lacks accented Latin") << 1251 << QString::fromUtf8("été") << false << QByteArray();
    QTest::newRow("1250 holds Czech") << 1250 << QString::fromUtf8("žšč") << true << QByteArray("\x9e\x9a\xe8");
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
    QCOMPARE(page.encode(text, got), holds);
    if (holds) {
        QCOMPARE(got, bytes);
        QCOMPARE(page.decode(got), text);
    }
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "TestCodePage.moc"
