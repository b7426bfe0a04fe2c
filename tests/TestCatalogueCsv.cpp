/*
 * Checks the CSV writer in two steps: csvLine() on single rows against exact bytes, then
 * Catalogue::exportCsv() on a small catalogue in a temporary folder. The exported bytes are piped
 * to python3, which must be installed, and come back as JSON. The quoting is thus judged by a
 * reader that shares no code with the writer.
 */
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueCsv.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The catalogue as CSV: the quoting of single lines, and a whole export read back by Python's csv module.
class TestCatalogueCsv : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void exportReadsBack();
};

void TestCatalogueCsv::lines_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("line");
    // An empty field is written as nothing, so the last one shows only as the comma before it. A
    // blank inside a field needs no quotes.
    QTest::newRow("plain") << QStringList{"a", "b c", ""} << QByteArray("a,b c,\r\n");
    QTest::newRow("a comma") << QStringList{"a,b"} << QByteArray("\"a,b\"\r\n");
    // Each quote inside is doubled and the field is quoted as a whole, so the line ends in three:
    // two for the one after "hi" and one that closes the field.
    QTest::newRow("quotes doubled") << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
    // A lone CR or a lone LF calls for quotes just as CR LF does, and the breaks are kept as they
    // are.
    QTest::newRow("line breaks") << QStringList{"a\r\nb", "c\nd", "e\rf"}
                                 << QByteArray("\"a\r\nb\",\"c\nd\",\"e\rf\"\r\n");
    QTest::newRow("UTF-8") << QStringList{"Ärger", "日本"} << QString("Ärger,日本\r\n").toUtf8();
    // Blanks at the ends are data: neither trimmed nor a reason to quote.
    QTest::newRow("a leading blank stays") << QStringList{" x "} << QByteArray(" x \r\n");
}

void TestCatalogueCsv::lines()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, line);
    QCOMPARE(csvLine(fields), line);
}

void TestCatalogueCsv::exportReadsBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Catalogue catalogue(dir.filePath(QStringLiteral("catalogue.sqlite")));
    DisketteRecord first;
    // Serial, boot label and volume label appear in the export in this order; the fourth value has
    // no column. The comma and the quote test the escaping in these columns.
    first.identity = {QStringLiteral("1A2B-3C4D"), QStringLiteral("BOOT, LABEL"), QStringLiteral("VOL\"1"),
                      QStringLiteral("vfat FAT12")};
    first.labelTitle = QStringLiteral("Letters, \"old\"");
    // The files cover the edges: a quoted description, size 0 with no date, all three kinds of
    // line break, a name beyond ASCII, and a size of 3000000000, which does not fit a signed
    // 32-bit number.
    first.files = {{QStringLiteral("\\"), QStringLiteral("A.TXT"), 12, QDateTime(QDate(1995, 6, 1), QTime(13, 5, 2)),
                    QStringLiteral("Brief an Jürgen, \"dringend\"")},
                   {QStringLiteral("\\SUB DIR"), QStringLiteral("B,C.TXT"), 0, QDateTime(),
                    QStringLiteral("two\r\nlines\nand a\rreturn")},
                   {QStringLiteral("\\"), QStringLiteral("日本.TXT"), 3000000000,
                    QDateTime(QDate(2001, 12, 31), QTime(23, 59, 58)), QString()}};
    DisketteRecord second; // no serial, no labels
    // Midnight must still be written with its time, as 1990-01-01T00:00:00.
    second.files = {{QStringLiteral("\\"), QStringLiteral("README"), 5, QDateTime(QDate(1990, 1, 1), QTime(0, 0)),
                     QStringLiteral("ok")}};
    const auto firstId = catalogue.record(first);
    QVERIFY(firstId && catalogue.record(second));
    QVERIFY(catalogue.setNote(*firstId, QStringLiteral("box 3; shelf, top")));

    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(catalogue.exportCsv(buffer));
    const QByteArray csv = buffer.data();
    // The export starts right with the header: a UTF-8 byte order mark would become part of the
    // first column's name for a plain reader.
    QVERIFY(!csv.startsWith("\xEF\xBB\xBF"));
    QVERIFY(csv.endsWith("\r\n"));
    QVERIFY(csv.startsWith("Diskette,Serial,Boot Label,Volume Label,Note,Folder,File,Size,Date,Description\r\n"));

    QProcess python;
    // The script decodes the bytes itself and passes newline='' so that line breaks inside fields
    // arrive unchanged. strict=True turns bad quoting into an exception and so a non-zero exit
    // code. json.dumps writes plain ASCII, so the answer does not depend on the locale.
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import csv, io, json, sys\n"
                                              "text = sys.stdin.buffer.read().decode('utf-8')\n"
                                              "rows = list(csv.reader(io.StringIO(text, newline=''), strict=True))\n"
                                              "print(json.dumps(rows))\n")});
    QVERIFY(python.waitForStarted());
    python.write(csv);
    // The script reads to the end of its input, so without this it would wait forever.
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished());
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    QStringList rows;
    // Each row becomes one string for an easy comparison. None of the test data contains '|', so
    // two different rows cannot look alike. Output that is not JSON gives no rows and fails the
    // comparison.
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields.append(field.toString());
        rows.append(fields.join(u'|'));
    }
    // By title, the untitled diskette first; its files in the record's order.
    const QStringList expected{
        "Diskette|Serial|Boot Label|Volume Label|Note|Folder|File|Size|Date|Description",
        "|||||\\|README|5|1990-01-01T00:00:00|ok",
        "Letters, \"old\"|1A2B-3C4D|BOOT, LABEL|VOL\"1|box 3; shelf, top|\\|A.TXT|12|1995-06-01T13:05:02|"
        "Brief an Jürgen, \"dringend\"",
        "Letters, \"old\"|1A2B-3C4D|BOOT, LABEL|VOL\"1|box 3; shelf, top|\\SUB DIR|B,C.TXT|0||"
        "two\r\nlines\nand a\rreturn",
        "Letters, \"old\"|1A2B-3C4D|BOOT, LABEL|VOL\"1|box 3; shelf, top|\\|日本.TXT|3000000000|2001-12-31T23:59:58|",
    };
    QCOMPARE(rows, expected);
}

QTEST_MAIN(TestCatalogueCsv)
#include "TestCatalogueCsv.moc"
