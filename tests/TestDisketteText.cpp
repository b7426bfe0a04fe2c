/*
 * Checks, word for word, the text shown for a diskette and for the result of a search. The tests
 * are table driven: Qt Test runs a function once for each row that its `_data` partner adds. One
 * pair fills a DisketteSummary and checks its label text, its serial text and the full sentence
 * that carries both. The other fills a SearchResult and checks the count line in a given locale.
 * The rows hold the exact wording, so changing a text means changing its row too.
 */
#include "catalogue/DisketteText.h"

#include <QTest>

// What the Catalogue window says of a diskette and of a search.
class TestDisketteText : public QObject {
    Q_OBJECT
private slots:
    void insertDiskette_data();
    void insertDiskette();
    void foundCount_data();
    void foundCount();
};

// The first five columns go into the diskette, the last two are what must come out. Values are
// streamed in the order the columns are added here.
void TestDisketteText::insertDiskette_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("bootLabel");
    QTest::addColumn<QString>("volumeLabel");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QString>("expected");

    // Two different labels make the word plural and are joined by " / ". The brackets hold labels,
    // serial and note, in that order.
    QTest::newRow("everything") << "TITLE"
                                << "1A2B-3C4D"
                                << "BOOT"
                                << "VOLUME"
                                << "Box 3, shelf 2"
                                << "BOOT / VOLUME"
                                << "Insert the diskette \"TITLE\" (labels BOOT / VOLUME, serial 1A2B-3C4D, Box 3, "
                                   "shelf 2).";
    // "GAMES" and "games" differ only in case, so they count as one label: the volume label's
    // spelling is shown and the word is singular.
    QTest::newRow("the same label twice is one") << "GAMES"
                                                 << "0000-1111"
                                                 << "GAMES"
                                                 << "games"
                                                 << ""
                                                 << "games"
                                                 << "Insert the diskette \"GAMES\" (label games, serial "
                                                    "0000-1111).";
    // The space at the end of "DOS622 " must not reach the text.
    QTest::newRow("boot label alone, no serial") << "Old"
                                                 << ""
                                                 << "DOS622 "
                                                 << ""
                                                 << ""
                                                 << "DOS622"
                                                 << "Insert the diskette \"Old\" (label DOS622, no serial).";
    // With no labels that part vanishes along with its comma, unlike a missing serial, which is
    // spelt out as "no serial".
    QTest::newRow("nothing but the serial") << ""
                                            << "9A9A-0000"
                                            << ""
                                            << ""
                                            << ""
                                            << ""
                                            << "Insert the diskette \"\" (serial 9A9A-0000).";
    QTest::newRow("a note of several lines reads as one") << "T"
                                                          << ""
                                                          << ""
                                                          << ""
                                                          << "Box 3\nshelf 2"
                                                          << ""
                                                          << "Insert the diskette \"T\" (no serial, Box 3 shelf 2).";
}

void TestDisketteText::insertDiskette()
{
    QFETCH(QString, title);
    QFETCH(QString, serial);
    QFETCH(QString, bootLabel);
    QFETCH(QString, volumeLabel);
    QFETCH(QString, note);
    QFETCH(QString, labels);
    QFETCH(QString, expected);

    DisketteSummary diskette;
    diskette.title = title;
    diskette.identity.serial = serial;
    diskette.identity.bootLabel = bootLabel;
    diskette.identity.volumeLabel = volumeLabel;
    diskette.note = note;
    // The parts come before the whole sentence: QCOMPARE leaves the function at the first
    // mismatch, so a wrong label or serial is reported as such.
    QCOMPARE(labelsText(diskette.identity), labels);
    QCOMPARE(serialText(diskette.identity), serial.isEmpty() ? QStringLiteral("no serial") : serial);
    QCOMPARE(insertDisketteText(diskette), expected);
}

void TestDisketteText::foundCount_data()
{
    // Qt Test insists that a value has exactly its column's type, hence the qint64 casts in the
    // rows; a plain int would be refused at run time.
    QTest::addColumn<qint64>("files");
    QTest::addColumn<qint64>("diskettes");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("none") << qint64(0) << qint64(0) << 0 << us << "0 files on 0 diskettes";
    QTest::newRow("one") << qint64(1) << qint64(1) << 1 << us << "1 file on 1 diskette";
    QTest::newRow("all shown") << qint64(12) << qint64(3) << 12 << us << "12 files on 3 diskettes";
    // 500 rows stand for 5,000,000 files, so the line says how many are shown. The row above, 12
    // rows for 12 files, gets no such ending.
    QTest::newRow("more than shown, grouped") << qint64(5000000) << qint64(100000) << 500 << us
                                              << "5,000,000 files on 100,000 diskettes, the first 500 shown";
    // Only the digit grouping follows the locale, 1234 becoming "1.234"; the words stay English.
    QTest::newRow("German digits") << qint64(1234) << qint64(2) << 500 << QLocale(QLocale::German, QLocale::Germany)
                                   << "1.234 files on 2 diskettes, the first 500 shown";
}

void TestDisketteText::foundCount()
{
    QFETCH(qint64, files);
    QFETCH(qint64, diskettes);
    QFETCH(int, rows);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);

    SearchResult result;
    result.fileCount = files;
    result.disketteCount = diskettes;
    // Default-made rows are enough, as only their number is compared here.
    result.rows.resize(rows);
    QCOMPARE(foundCountText(result, locale), expected);
}

// The class is declared in a .cpp file, so the moc file included below must come after it.
QTEST_MAIN(TestDisketteText)
#include "TestDisketteText.moc"
