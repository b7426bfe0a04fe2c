/*
 * Checks in which encoding IniFile reads a store and writes it back, down to the single byte.
 * pages() supplies, for each code page, text it holds, text it lacks and bytes that could be taken
 * for UTF-8; save_data() and read_data() build the same set of rows from each of them and add
 * special cases for 932 and 65001. save() runs a list of writes through one IniFile and compares
 * the final file, read() checks the decoding alone, and the last test saves unchanged values and
 * expects unchanged bytes. Each row starts in a new, empty folder made by init().
 */
#include "descriptions/IniFile.h"
#include "fakes/FileBytes.h"

#include <QTemporaryDir>
#include <QTest>

// How store files keep their encoding through saves: the bytes before, the saves, the bytes after, in the code
// pages of Western, Central European, Cyrillic and Japanese users.
namespace {

const QString lablix = QStringLiteral("Lablix");

// The literals in this source are UTF-8. The parentheses matter: written directly before a quote,
// u8 would be the language's own literal prefix.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Encodes with the byte order mark in front. It works on 16-bit units, so ß, U+00DF, becomes 00 DF
// in big endian and DF 00 in little endian.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xfe\xff") : QByteArray("\xff\xfe");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        // The first byte is made a QByteArray of length 1 because it is often zero, which a plain
        // C string would drop, and because adding two chars would give a number.
        bytes += bigEndian ? QByteArray{&high, 1} + low : QByteArray{&low, 1} + high;
    }
    return bytes;
}

QByteArray utf16(const char* text, bool bigEndian)
{
    return utf16(u8(text), bigEndian);
}

const QByteArray mark = QByteArrayLiteral("\xef\xbb\xbf");

// Text each code page holds, its bytes there, and text it does not hold.
struct Page {
    int number;
    const char* name;
    const char* held;
    // Must spell the text of held in this code page, since the expected files are put together
    // from both.
    QByteArray heldBytes;
    // Must have no form in the code page, as the rows that expect a refusal or a UTF-8 mark depend
    // on it.
    const char* beyond;
    QByteArray utf8Lookalike; // code-page bytes that form valid UTF-8 of text the code page lacks
    const char* lookalikeText;
};

const QList<Page>& pages()
{
    // The 1252 bytes are split before the last letter because a hex escape takes in all hex digits
    // that follow, and e is one.
    static const QList<Page> all = {
        {1250, "1250", "žšč", "\x9e\x9a\xe8", "привет", "\xdf\x96", "ß–"},
        {1251, "1251", "привет", "\xef\xf0\xe8\xe2\xe5\xf2", "été", "\xc7\xb2", "ЗІ"},
        {1252, "1252", "Grüße",
         "Gr\xfc\xdf"
         "e",
         "✓", "\xdf\x96", "ß–"},
        {932, "932", "日本", "\x93\xfa\x96\x7b", "✓", "\xc3\xa9", "ﾃｩ"},
    };
    return all;
}

} // namespace

class TestStoreEncodings : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before each data row, so a row for a new store finds no file left by the
    // row before.
    void init();
    void save_data();
    void save();
    void read_data();
    void read();
    void unchangedSaveKeepsEveryByte_data();
    void unchangedSaveKeepsEveryByte();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestStoreEncodings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("Lablix.INI"));
}

void TestStoreEncodings::save_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("saves"); // key=value, in order; all but the last must work
    QTest::addColumn<int>("failure");       // of the last save
    QTest::addColumn<QByteArray>("after");

    // Failures travel through the table as int, so the enum needs no meta-type declaration.
    const int none = int(WriteFailure::None);
    const int codePage = int(WriteFailure::CodePage);
    const QByteArray ascii = "[Lablix]\r\na:\\X=1\r\n";
    for (const Page& page : pages()) {
        const QString held = u8(page.held);
        const QString beyond = u8(page.beyond);
        // Puts the code page in front of the row name, which keeps the names apart between passes
        // of the loop, and returns the row for the values to be streamed into.
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(QLatin1String(page.name) + u' ' + QLatin1String(what)));
        };
        row("ASCII store takes code-page text in the code page")
            << page.number << true << ascii << QStringList{"a:\\Y=" + held} << none
            << ascii + "a:\\Y=" + page.heldBytes + "\r\n";
        // Pure ASCII says nothing about its encoding, so the store counts as code-page text. What
        // the page cannot hold is refused, and the file stays as it was.
        row("ASCII store refuses a name beyond the code page")
            << page.number << true << ascii << QStringList{"a:\\" + beyond + ".TXT=x"} << codePage << ascii;
        row("ASCII store refuses a description beyond the code page")
            << page.number << true << ascii << QStringList{"a:\\Y=" + beyond} << codePage << ascii;
        // The refused second save must not undo the first one.
        row("ASCII store, code-page text first, then text beyond the code page refused")
            << page.number << true << ascii << QStringList{"a:\\Y=" + held, "a:\\Z=" + beyond} << codePage
            << ascii + "a:\\Y=" + page.heldBytes + "\r\n";
        // No older content ties a new store to the code page, so here the same kind of text is
        // accepted.
        row("new store of text beyond the code page is UTF-8 with a mark")
            << page.number << false << QByteArray() << QStringList{"a:\\Y=" + beyond} << none
            << mark + ("[Lablix]\r\na:\\Y=" + beyond + "\r\n").toUtf8();
        // The file holds just the two bytes of the mark. They settle the encoding, and the first
        // save adds the section header.
        row("UTF-16 LE mark alone stays UTF-16 LE through two saves")
            << page.number << true << QByteArray("\xff\xfe") << QStringList{"a:\\Y=" + beyond, "a:\\Z=" + held} << none
            << utf16("[Lablix]\r\na:\\Y=" + beyond + "\r\na:\\Z=" + held + "\r\n", false);
        // The saves come in the order Y, X but the file keeps X first: an existing entry is
        // replaced in place and a new one goes to the end of its section.
        row("UTF-16 BE store is written in UTF-16 BE")
            << page.number << true << utf16("[Lablix]\r\na:\\X=1\r\n", true)
            << QStringList{"a:\\Y=" + beyond, "a:\\X=" + held} << none
            << utf16("[Lablix]\r\na:\\X=" + held + "\r\na:\\Y=" + beyond + "\r\n", true);
        row("UTF-8 store without a mark takes code-page text without one")
            << page.number << true << ("[Lablix]\r\na:\\X=" + held + "\r\n").toUtf8() << QStringList{"a:\\Y=" + held}
            << none << ("[Lablix]\r\na:\\X=" + held + "\r\na:\\Y=" + held + "\r\n").toUtf8();
        // Without a mark, such a file would be read in the code page next time, as a 1252 row of
        // read_data() shows. The mark is added by the first save and kept by the second.
        row("UTF-8 store without a mark gets one with text beyond the code page")
            << page.number << true << ("[Lablix]\r\na:\\X=" + held + "\r\n").toUtf8()
            << QStringList{"a:\\Y=" + beyond, "a:\\Z=" + held} << none
            << mark + ("[Lablix]\r\na:\\X=" + held + "\r\na:\\Y=" + beyond + "\r\na:\\Z=" + held + "\r\n").toUtf8();
        // Valid UTF-8 alone does not decide: its text must also exist in the code page. Here it
        // does not, so the new entry is written in the code page as well.
        row("code-page bytes that form UTF-8 beyond the code page stay code-page text")
            << page.number << true << "[Lablix]\r\na:\\X=" + page.utf8Lookalike + "\r\n"
            << QStringList{"a:\\Y=" + held} << none
            << "[Lablix]\r\na:\\X=" + page.utf8Lookalike + "\r\na:\\Y=" + page.heldBytes + "\r\n";
    }
    // In 932 the character ゾ is the bytes 83 5D, and 5D alone is ']'. A search by bytes would see
    // a header in that line and put the new entry into the wrong section.
    QTest::newRow("932 second byte ']' does not end the section")
        << 932 << true << QByteArray("[Lablix]\r\n[\x83\x5d=x\r\na:\\X=1\r\n") << QStringList{"a:\\Y=v"} << none
        << QByteArray("[Lablix]\r\n[\x83\x5d=x\r\na:\\X=1\r\na:\\Y=v\r\n");
    QTest::newRow("932 second byte ']' in a key starting with '[' is stored")
        << 932 << true << ascii << QStringList{u8("[ゾ=x")} << none << ascii + "[\x83\x5d=x\r\n";
    QTest::newRow("65001 keeps an ASCII store UTF-8 without a mark")
        << 65001 << true << ascii << QStringList{u8("a:\\Y=Grüße ✓")} << none
        << ascii + u8("a:\\Y=Grüße ✓\r\n").toUtf8();
    QTest::newRow("65001 makes a new store UTF-8 without a mark")
        << 65001 << false << QByteArray() << QStringList{u8("a:\\Y=✓")} << none
        << u8("[Lablix]\r\na:\\Y=✓\r\n").toUtf8();
}

void TestStoreEncodings::save()
{
    QFETCH(int, codePage);
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QStringList, saves);
    QFETCH(int, failure);
    QFETCH(QByteArray, after);

    // A row without a file differs from one with an empty or nearly empty file, so nothing is
    // created here for it.
    if (exists)
        QVERIFY(writeBytes(m_path, before));
    // One object makes all the saves of a row, so the content and encoding it keeps from one save
    // must be right for the next.
    IniFile file(m_path, codePage);
    for (qsizetype i = 0; i < saves.size(); ++i) {
        // The first '=' separates key and value, so a key in these rows cannot contain one.
        const qsizetype equals = saves.at(i).indexOf(u'=');
        const QString key = saves.at(i).left(equals);
        const QString value = saves.at(i).mid(equals + 1);
        const bool last = i + 1 == saves.size();
        const bool saved = file.write(lablix, key, value);
        QCOMPARE(saved, !last || failure == int(WriteFailure::None));
        if (!saved) {
            QCOMPARE(int(file.lastFailure()), failure);
            // Only the last save may fail, so the loop ends here and the file is compared below.
            continue;
        }
        // The copy the saving object keeps reads as the file read afresh, in the same encoding.
        IniFile reader(m_path, codePage);
        QCOMPARE(reader.value(lablix, key), std::optional<QString>(value));
        QCOMPARE(file.value(lablix, key), std::optional<QString>(value));
        QCOMPARE(file.encoding(), reader.encoding());
    }
    QCOMPARE(bytesOf(m_path), after);
}

void TestStoreEncodings::read_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // "-" for none

    for (const Page& page : pages()) {
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(QLatin1String(page.name) + u' ' + QLatin1String(what)));
        };
        row("code-page bytes that form UTF-8 read in the code page")
            << page.number << "[Lablix]\r\na:\\X=" + page.utf8Lookalike + "\r\n"
            << "a:\\X" << u8(page.lookalikeText);
        // The key is asked for in lower case but stored in capitals: key lookup ignores case.
        row("UTF-16 BE") << page.number << utf16(("[Lablix]\r\na:\\X=" + QString(u8(page.beyond)) + "\r\n"), true)
                         << "a:\\x" << u8(page.beyond);
        row("UTF-8 without a mark, all in the code page")
            << page.number << ("[Lablix]\r\na:\\X=" + QString(u8(page.held)) + "\r\n").toUtf8() << "a:\\X"
            << u8(page.held);
    }
    // Its one cost: UTF-8 from another tool without a mark, beyond the code page, reads in the code page.
    QTest::newRow("1252 UTF-8 without a mark beyond the code page reads in it")
        << 1252 << u8("[Lablix]\r\na:\\X=✓\r\n").toUtf8() << "a:\\X" << u8("âœ“");
    QTest::newRow("932 second byte ']' is no header end: the section goes on")
        << 932 << QByteArray("[Lablix]\r\n[\x83\x5d=x\r\na:\\X=1\r\n") << "a:\\X"
        << "1";
    QTest::newRow("932 line with second byte ']' is an entry")
        << 932 << QByteArray("[Lablix]\r\n[\x83\x5d=x\r\na:\\X=1\r\n") << u8("[ゾ") << "x";
    // The line opens with '[' but has no closing bracket once 83 5D is read as one character. X=1
    // then stands before the first section, and the answer comes from [Lablix].
    QTest::newRow("932 header whose name ends in a second byte ']' is no header")
        << 932 << QByteArray("[\x83\x5d\r\na:\\X=1\r\n[Lablix]\r\na:\\X=2\r\n") << "a:\\X"
        << "2";
    QTest::newRow("932 header named by characters") << 932 << QByteArray("[\x83\x5d]\r\na:\\X=1\r\n") << "-"
                                                    << "1";
    QTest::newRow("932 controls are themselves") << 932
                                                 << QByteArray("[Lablix]\r\na:\\X=a\x1a\x1c\x7f"
                                                               "b\r\n")
                                                 << "a:\\X"
                                                 << u8("a\x1a\x1c\x7f"
                                                       "b");
    // A byte that is no UTF-8 becomes the lone surrogate U+DC00 plus the byte: E9 gives U+DCE9. It
    // can thus be turned back into the same byte on saving.
    QTest::newRow("65001 bytes that are no UTF-8 are kept as stand-ins")
        << 65001 << QByteArray("[Lablix]\r\na:\\X=caf\xe9\r\n") << "a:\\X" << QStringLiteral("caf") + QChar(0xDCE9);
}

void TestStoreEncodings::read()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, key);
    QFETCH(QString, value);

    // "-": the key is in section ゾ.
    const QString section = key == u"-" ? u8("ゾ") : lablix;
    // Changed after the section was chosen, since that choice depends on the "-".
    if (key == u"-")
        key = QStringLiteral("a:\\X");
    QCOMPARE(IniFile::valueIn(bytes, section, key, codePage), std::optional<QString>(value));
    QVERIFY(writeBytes(m_path, bytes));
    IniFile file(m_path, codePage);
    QCOMPARE(file.value(section, key), std::optional<QString>(value));
}

void TestStoreEncodings::unchangedSaveKeepsEveryByte_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<bool>("pairs"); // each lead byte with every second byte, as well
    for (const Page& page : pages())
        QTest::newRow(page.name) << page.number << false;
    QTest::newRow("932 pairs") << 932 << true;
    QTest::newRow("65001") << 65001 << false;
}

void TestStoreEncodings::unchangedSaveKeepsEveryByte()
{
    QFETCH(int, codePage);
    QFETCH(bool, pairs);

    // Every byte but the line's own (CR, LF, NUL), between two letters so blanks stay inside the value.
    QByteArray bytes = "[Lablix]\r\n";
    QStringList keys;
    for (int b = 1; b < 256; ++b) {
        if (b == '\r' || b == '\n')
            continue;
        const QByteArray key = "a:\\B" + QByteArray::number(b, 16);
        // For 932, a lead byte takes the closing b as its second byte, which covers one pair for
        // each.
        QByteArray value = "a" + QByteArray(1, char(b)) + "b";
        if (pairs) {
            // The lead bytes of 932, 81 to 9F and E0 to FC; the others start no pair and are
            // skipped.
            if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)))
                continue;
            value.clear();
            // The range is wider than the second bytes 932 uses: 7F, FD and FE are in it, so
            // broken pairs must survive as well. The blank after each pair separates it from the
            // next, and the final b keeps the last blank inside the value.
            for (int second = 0x40; second < 0xFF; ++second)
                value += QByteArray(1, char(b)) + char(second) + ' ';
            value += 'b';
        }
        bytes += key + "=" + value + "\r\n";
        keys.append(QString::fromLatin1(key));
    }
    QVERIFY(writeBytes(m_path, bytes));
    IniFile file(m_path, codePage);
    for (const QString& key : std::as_const(keys)) {
        const std::optional<QString> value = file.value(lablix, key);
        QVERIFY2(value, qPrintable(key));
        // Checked on the bytes alone first, so a change shows up with the key that caused it and
        // not just in the comparison at the end.
        QCOMPARE(IniFile::bytesAfterWrite(bytes, lablix, key, *value, codePage), std::optional<QByteArray>(bytes));
        QVERIFY2(file.write(lablix, key, *value), qPrintable(key));
    }
    QCOMPARE(bytesOf(m_path), bytes);
    // All lookups and saves were served from one reading of the file.
    QCOMPARE(file.readCount(), 1);
}

QTEST_GUILESS_MAIN(TestStoreEncodings)
#include "TestStoreEncodings.moc"
