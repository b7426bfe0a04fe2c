/*
 * Checks how DescriptionList reads and rewrites description files, byte for byte. Most tests are
 * tables: a row gives the bytes of a file, a name and a text, and the test parses the bytes, asks
 * for a changed copy, compares it with the expected bytes and usually parses the result again.
 * That second parse matters, because a text that would read back differently has to be refused
 * rather than written. The small helpers at the top build the byte strings and Unicode texts for
 * the rows.
 */
#include "descriptions/DescriptionList.h"

#include <QTest>

// descript.ion and files.bbs as other tools leave them: what each file shows for a name, and the bytes a save
// of one description makes of it (that line changed, every other byte kept).
namespace {

using Kind = DescriptionList::Kind;

// The length comes from the array type, less the closing NUL, so a zero byte inside the literal
// would not cut the result short. For example, b("a\xFF") has N = 3 and gives two bytes.
template <size_t N> QByteArray b(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

// Followed by a parenthesis, u8 is an ordinary function call and not the string prefix. The
// literals must reach it as UTF-8.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Builds a whole UTF-16 file: the byte order mark, then two bytes for each code unit. The letter
// A, U+0041, becomes 41 00 in little endian and 00 41 in big endian.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? b("\xFE\xFF") : b("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        if (bigEndian)
            bytes.append(high).append(low);
        else
            bytes.append(low).append(high);
    }
    return bytes;
}

// Marks a row's expected description as absent.
const QString none = QStringLiteral("<none>");

} // namespace

// Qt Test calls each slot ending in _data first and then runs the slot of the same name once for
// every row, so the column names and types in a pair must match.
class TestDescriptionList : public QObject {
    Q_OBJECT

private slots:
    void corpus_data();
    void corpus();
    void removal_data();
    void removal();
    void textsThatCannotBeWritten_data();
    void textsThatCannotBeWritten();
    void noTextAddsALine_data();
    void noTextAddsALine();
    void newFile_data();
    void newFile();
    void namesInFileOrder();
};

// A row reads: kind of file, OEM code page, bytes before, name looked up, description shown, text
// saved, bytes after.
void TestDescriptionList::corpus_data()
{
    QTest::addColumn<bool>("filesBbs");
    QTest::addColumn<int>("oem");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // none: no line for the name
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("after");

    const bool ion = false;
    const bool bbs = true;
    // Names and blanks.
    QTest::newRow("plain lines") << ion << 437 << b("README.TXT Read me first\r\nSETUP.EXE Installer\r\n")
                                 << "SETUP.EXE"
                                 << "Installer"
                                 << "Setup program" << b("README.TXT Read me first\r\nSETUP.EXE Setup program\r\n");
    // Names match without regard to case, and the spelling in the file is kept, not the one asked
    // for.
    QTest::newRow("name in another case")
        << ion << 437 << b("README.TXT Read me\r\nSETUP.EXE Installer\r\n") << "setup.exe"
        << "Installer"
        << "New" << b("README.TXT Read me\r\nSETUP.EXE New\r\n");
    // Only the text between the blanks is replaced. The four blanks before it and the three after
    // it stay, though none of them are shown.
    QTest::newRow("several blanks, trailing blanks")
        << ion << 437 << b("A.TXT    spaced out   \r\nB.TXT b\r\n") << "A.TXT"
        << "spaced out"
        << "x" << b("A.TXT    x   \r\nB.TXT b\r\n");
    QTest::newRow("tab after the name") << ion << 437 << b("A.TXT\tTabbed\r\n") << "a.txt"
                                        << "Tabbed"
                                        << "Still tabbed" << b("A.TXT\tStill tabbed\r\n");
    QTest::newRow("quoted name with blanks")
        << ion << 437 << b("\"My Letter.doc\" To the bank\r\nB.TXT b\r\n") << "my letter.doc"
        << "To the bank"
        << "To the tax office" << b("\"My Letter.doc\" To the tax office\r\nB.TXT b\r\n");
    // The quotes are not needed for this name but stay, as they are bytes the save has no reason
    // to change.
    QTest::newRow("quoted name without blanks") << ion << 437 << b("\"x.txt\" quoted anyway\r\n") << "X.TXT"
                                                << "quoted anyway"
                                                << "y" << b("\"x.txt\" y\r\n");
    // Without a closing quote the whole rest of the line is the name and no description is left.
    // The save has to add the quote, or the new text would become part of the name.
    QTest::newRow("quote never closed") << ion << 437 << b("\"Broken name\r\nB.TXT b\r\n") << "Broken name"
                                        << ""
                                        << "fixed" << b("\"Broken name\" fixed\r\nB.TXT b\r\n");
    // The line has no separator to keep, so a single blank is added before the text.
    QTest::newRow("name alone") << ion << 437 << b("LONE.TXT\r\nB.TXT b\r\n") << "LONE.TXT"
                                << ""
                                << "now described" << b("LONE.TXT now described\r\nB.TXT b\r\n");
    QTest::newRow("no line for the name")
        << ion << 437 << b("A.TXT a\r\n") << "C.TXT" << none << "new" << b("A.TXT a\r\nC.TXT new\r\n");
    // The last line has to be ended before another can follow it, or both would run together. With
    // no line end in the file to copy, CR LF is used.
    QTest::newRow("new line after a last line without end")
        << ion << 437 << b("A.TXT a") << "B.TXT" << none << "b" << b("A.TXT a\r\nB.TXT b\r\n");
    QTest::newRow("new name with blanks is quoted") << ion << 437 << b("A.TXT a\r\n") << "New File.txt" << none
                                                    << "text" << b("A.TXT a\r\n\"New File.txt\" text\r\n");
    QTest::newRow("empty file") << ion << 437 << QByteArray() << "A.TXT" << none << "first" << b("A.TXT first\r\n");
    // A line of blanks alone counts as an empty line, and both kinds stay where they were.
    QTest::newRow("empty lines skipped") << ion << 437 << b("\r\n   \r\nA.TXT a\r\n\r\n") << "A.TXT"
                                         << "a"
                                         << "b" << b("\r\n   \r\nA.TXT b\r\n\r\n");
    // The outer blanks are trimmed before writing. They would not be shown on the next read
    // anyway.
    QTest::newRow("text in the box keeps its inner blanks") << ion << 437 << b("A.TXT a\r\n") << "A.TXT"
                                                            << "a"
                                                            << "  two  blanks  " << b("A.TXT two  blanks\r\n");

    // Names given twice: the last line wins and is the one a save changes.
    QTest::newRow("name twice") << ion << 437 << b("A.TXT first\r\nB.TXT b\r\nA.TXT second\r\n") << "A.TXT"
                                << "second"
                                << "third" << b("A.TXT first\r\nB.TXT b\r\nA.TXT third\r\n");
    QTest::newRow("name twice in two cases") << ion << 437 << b("a.txt first\r\nA.TXT second\r\n") << "A.txt"
                                             << "second"
                                             << "third" << b("a.txt first\r\nA.TXT third\r\n");

    // Multi-line descriptions.
    QTest::newRow("continuation lines") << ion << 437
                                        << b("A.TXT first line\r\n  second line\r\n\tthird\r\nB.TXT b\r\n") << "A.TXT"
                                        << "first line second line third"
                                        << "one line" << b("A.TXT one line\r\nB.TXT b\r\n");
    // An empty line does not end an entry, so " more" still belongs to A.TXT. The save drops that
    // continuation but keeps the empty line between.
    QTest::newRow("continuation after an empty line") << ion << 437 << b("A.TXT first\r\n\r\n more\r\n") << "A.TXT"
                                                      << "first more"
                                                      << "one" << b("A.TXT one\r\n\r\n");
    // An indented line with no entry above it belongs to no name and is left in place.
    QTest::newRow("continuation with nothing before") << ion << 437 << b("  orphan\r\nA.TXT a\r\n") << "A.TXT"
                                                      << "a"
                                                      << "b" << b("  orphan\r\nA.TXT b\r\n");
    // Byte FF is the no-break space in code page 437. In descript.ion it stands for a line break,
    // and like other breaks it is shown as one blank.
    QTest::newRow("no-break spaces, 437") << ion << 437 << b("A.TXT line one\xFFline two\r\n") << "A.TXT"
                                          << "line one line two"
                                          << "joined" << b("A.TXT joined\r\n");
    // C2 A0 is the same no-break space in UTF-8, which shows that the break is recognised after
    // decoding and not by its byte.
    QTest::newRow("no-break spaces, UTF-8") << ion << 437 << b("A.TXT eins\xC2\xA0zwei\r\nB.TXT b\r\n") << "A.TXT"
                                            << "eins zwei" << u8("drei") << b("A.TXT drei\r\nB.TXT b\r\n");
    // The trailing bytes 04 C2 say that a literal \n in this line means a line break. The save
    // keeps them even when the new text has no break left.
    QTest::newRow("literal \\n with its mark")
        << ion << 437 << b("A.TXT first\\nsecond\x04\xC2\r\nB.TXT b\r\n") << "A.TXT"
        << "first second"
        << "one" << b("A.TXT one\x04\xC2\r\nB.TXT b\r\n");
    // With no mark at the end of the line, a backslash followed by n is plain text, as paths such
    // as this one need.
    QTest::newRow("literal \\n without the mark") << ion << 437 << b("A.TXT C:\\new\\notes\r\n") << "A.TXT"
                                                  << "C:\\new\\notes"
                                                  << "C:\\old" << b("A.TXT C:\\old\r\n");
    // The C2 of the mark is not valid UTF-8 where it stands, so the mark must not count when the
    // encoding is worked out. Otherwise the file would be read in 437 and its umlauts lost.
    QTest::newRow("literal \\n and the mark in UTF-8")
        << ion << 437
        << b("A.TXT Gr\xC3\xBC\xC3\x9F"
             "e\\nzwei\x04\xC2\r\n")
        << "A.TXT" << u8("Grüße zwei") << u8("Tschüss") << b("A.TXT Tsch\xC3\xBCss\x04\xC2\r\n");

    // Other programs' data.
    QTest::newRow("data area kept") << ion << 437 << b("A.TXT shown\x04\x1Aplugin data\r\n") << "A.TXT"
                                    << "shown"
                                    << "new" << b("A.TXT new\x04\x1Aplugin data\r\n");
    QTest::newRow("blanks before a data area") << ion << 437 << b("A.TXT shown  \x04Xdata\r\n") << "A.TXT"
                                               << "shown"
                                               << "n" << b("A.TXT n  \x04Xdata\r\n");
    // Byte 04 ends the name just as a blank does. The save puts a blank and the text between the
    // name and the data.
    QTest::newRow("data area after the name alone") << ion << 437 << b("A.TXT\x04Xdata\r\n") << "A.TXT"
                                                    << ""
                                                    << "n" << b("A.TXT n\x04Xdata\r\n");
    // FF FE can't occur in UTF-8, but it lies after the 04. Only the bytes before it decide the
    // encoding, and the data itself is copied unread.
    QTest::newRow("data area not UTF-8 in a UTF-8 file")
        << ion << 437 << b("A.TXT caf\xC3\xA9\x04\xFF\xFE\r\n") << "A.TXT" << u8("café") << u8("thé")
        << b("A.TXT th\xC3\xA9\x04\xFF\xFE\r\n");

    // Line ends.
    QTest::newRow("LF") << ion << 437 << b("A.TXT a\nB.TXT b\n") << "B.TXT"
                        << "b"
                        << "bee" << b("A.TXT a\nB.TXT bee\n");
    QTest::newRow("LF, new line") << ion << 437 << b("A.TXT a\n") << "C.TXT" << none << "c" << b("A.TXT a\nC.TXT c\n");
    QTest::newRow("CR") << ion << 437 << b("A.TXT a\rB.TXT b\r") << "A.TXT"
                        << "a"
                        << "ay" << b("A.TXT ay\rB.TXT b\r");
    // The removed continuation takes its own LF with it, while the first line keeps its CR LF.
    // Line ends are kept line by line and not made uniform.
    QTest::newRow("CR LF, continuation removed, LF elsewhere")
        << ion << 437 << b("A.TXT a\r\n more\nB.TXT b\n") << "A.TXT"
        << "a more"
        << "x" << b("A.TXT x\r\nB.TXT b\n");

    // Code pages.
    QTest::newRow("437") << ion << 437 << b("A.TXT Caf\x82 au lait\r\n") << "A.TXT" << u8("Café au lait")
                         << u8("Übersicht")
                         << b("A.TXT \x9A"
                              "bersicht\r\n");
    // Byte 9D is Ø in 850 but ¥ in 437, as the next row shows, so the result depends on the code
    // page passed in.
    QTest::newRow("850") << ion << 850
                         << b("A.TXT \x9D"
                              "resund\r\n")
                         << "A.TXT" << u8("Øresund") << u8("Ålborg")
                         << b("A.TXT \x8F"
                              "lborg\r\n");
    QTest::newRow("850 byte read in 437") << ion << 437
                                          << b("A.TXT \x9D"
                                               "resund\r\n")
                                          << "A.TXT" << u8("¥resund") << u8("¥en")
                                          << b("A.TXT \x9D"
                                               "en\r\n");
    QTest::newRow("866") << ion << 866 << b("A.TXT \x8F\xE0\xA8\xA2\xA5\xE2\r\n") << "A.TXT" << u8("Привет")
                         << u8("Пока") << b("A.TXT \x8F\xAE\xAA\xA0\r\n");
    QTest::newRow("name in 850") << ion << 850 << b("\x8ERGER.TXT text\r\n") << u8("ärger.txt") << "text"
                                 << "more" << b("\x8ERGER.TXT more\r\n");
    // The second byte of the first character, 5C, is also the ASCII backslash. The bytes must be
    // decoded before anything looks for backslashes, or a character could be cut in half.
    QTest::newRow("932, a second byte that is a backslash")
        << ion << 932 << b("A.TXT \x95\x5C\x8E\xA6\r\n") << "A.TXT" << u8("表示") << u8("日本")
        << b("A.TXT \x93\xFA\x96\x7B\r\n");
    // E9 alone is not valid UTF-8, so the file is read in 437, where it is Θ. Code page 1252 is
    // not tried, and the saved é becomes 82, its byte in 437.
    QTest::newRow("1252 bytes that are no UTF-8 read in OEM")
        << ion << 437 << b("A.TXT Caf\xE9\r\n") << "A.TXT" << u8("CafΘ") << u8("Café") << b("A.TXT Caf\x82\r\n");
    // Bytes that form valid UTF-8 win over the code page passed in: C3 A9 is read as é here and
    // not as two characters of 850.
    QTest::newRow("1252 bytes that form UTF-8 read as UTF-8")
        << ion << 850 << b("A.TXT \xC3\xA9t\xC3\xA9\r\n") << "A.TXT" << u8("été") << u8("hiver")
        << b("A.TXT hiver\r\n");
    // ASCII bytes are the same in 437 and UTF-8, so such a file can turn into UTF-8 without
    // changing its other lines.
    QTest::newRow("ASCII file takes text beyond the code page as UTF-8")
        << ion << 437 << b("A.TXT a\r\nB.TXT b\r\n") << "B.TXT"
        << "b" << u8("日本") << b("A.TXT a\r\nB.TXT \xE6\x97\xA5\xE6\x9C\xAC\r\n");
    // In 437 these two characters are the bytes C3 A9, which would be read back as é. They could
    // be written in the code page but would not survive, so UTF-8 is used.
    QTest::newRow("ASCII file takes code page bytes that would read as UTF-8 as UTF-8")
        << ion << 437 << b("A.TXT a\r\n") << "A.TXT"
        << "a" << u8("├⌐") << b("A.TXT \xE2\x94\x9C\xE2\x8C\x90\r\n");
    // The one character CE B1 in another line is enough to make the file UTF-8, so the new text
    // needs no code page.
    QTest::newRow("UTF-8 without mark") << ion << 437 << b("A.TXT \xCE\xB1\r\nB.TXT b\r\n") << "B.TXT"
                                        << "b" << u8("日本")
                                        << b("A.TXT \xCE\xB1\r\nB.TXT \xE6\x97\xA5\xE6\x9C\xAC\r\n");
    QTest::newRow("UTF-8 with mark") << ion << 437
                                     << b("\xEF\xBB\xBF"
                                          "A.TXT Caf\xC3\xA9\r\n")
                                     << "A.TXT" << u8("Café") << u8("Ελλάδα")
                                     << b("\xEF\xBB\xBF"
                                          "A.TXT \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\r\n");
    // The mark settles the encoding even though all the text is ASCII. The ü becomes C3 BC, not
    // the single byte 81 that it has in 437.
    QTest::newRow("UTF-8 with mark, ASCII only") << ion << 437
                                                 << b("\xEF\xBB\xBF"
                                                      "A.TXT a\r\n")
                                                 << "B.TXT" << none << u8("ü")
                                                 << b("\xEF\xBB\xBF"
                                                      "A.TXT a\r\nB.TXT \xC3\xBC\r\n");
    QTest::newRow("UTF-16 LE") << ion << 437 << utf16(u8("A.TXT Grüße\r\nB.TXT b\r\n"), false) << "a.txt" << u8("Grüße")
                               << u8("日本") << utf16(u8("A.TXT 日本\r\nB.TXT b\r\n"), false);
    QTest::newRow("UTF-16 BE") << ion << 437 << utf16(u8("\"Ein Brief.doc\" An dich\r\n"), true) << "ein brief.doc"
                               << u8("An dich") << u8("Für dich") << utf16(u8("\"Ein Brief.doc\" Für dich\r\n"), true);
    // Characters take two bytes here, so the odd 41 at the end makes none. It is kept as it is
    // after the changed line.
    QTest::newRow("UTF-16 LE, a last byte that makes no character")
        << ion << 437 << utf16(u8("A.TXT a\r\n"), false) + b("\x41") << "A.TXT"
        << "a" << u8("ä") << utf16(u8("A.TXT ä\r\n"), false) + b("\x41");
    // The added line copies the file's LF, itself written as two bytes.
    QTest::newRow("UTF-16 LE, new line") << ion << 437 << utf16(u8("A.TXT a\n"), false) << "B.TXT" << none << u8("β")
                                         << utf16(u8("A.TXT a\nB.TXT β\n"), false);

    // files.bbs.
    QTest::newRow("files.bbs") << bbs << 437 << b("FILE.ZIP A fine archive\r\nTOOLS.ZIP Tools\r\n") << "file.zip"
                               << "A fine archive"
                               << "A finer archive" << b("FILE.ZIP A finer archive\r\nTOOLS.ZIP Tools\r\n");
    // In files.bbs a line that starts with a dot is a comment and is carried over unchanged.
    QTest::newRow("files.bbs comment, entry") << bbs << 437 << b(".Uploads of May\r\nFILE.ZIP desc\r\n") << "FILE.ZIP"
                                              << "desc"
                                              << "d" << b(".Uploads of May\r\nFILE.ZIP d\r\n");
    // A number with digit groups between name and text is a size column. It is not shown as part
    // of the description, and the save keeps it.
    QTest::newRow("files.bbs size") << bbs << 437 << b("FILE.ZIP 12,345 Archive of tools\r\n") << "FILE.ZIP"
                                    << "Archive of tools"
                                    << "Tools" << b("FILE.ZIP 12,345 Tools\r\n");
    // The new text starts with a number, yet it can be written: the size column is already filled,
    // so 2024 is read as text. Without a size in the line such a text is refused, as a later table
    // shows.
    QTest::newRow("files.bbs size with dots") << bbs << 437 << b("FILE.ZIP 1.234.567  Big one\r\n") << "FILE.ZIP"
                                              << "Big one"
                                              << "2024 edition" << b("FILE.ZIP 1.234.567  2024 edition\r\n");
    // A number with nothing after it is the description and not a size, so it is shown and
    // replaced.
    QTest::newRow("files.bbs number alone") << bbs << 437 << b("FILE.ZIP 2024\r\n") << "FILE.ZIP"
                                            << "2024"
                                            << "2025" << b("FILE.ZIP 2025\r\n");
    // Here a bar marks a continuation, with or without blanks before it, in place of the
    // indentation that descript.ion uses.
    QTest::newRow("files.bbs continuation") << bbs << 437
                                            << b("FILE.ZIP First line\r\n             | second line\r\n|third\r\n"
                                                 "NEXT.ZIP n\r\n")
                                            << "FILE.ZIP"
                                            << "First line second line third"
                                            << "One" << b("FILE.ZIP One\r\nNEXT.ZIP n\r\n");
    // An indented line without a bar is not part of the entry, so the save must leave it alone.
    QTest::newRow("files.bbs indented line is no continuation")
        << bbs << 437 << b("FILE.ZIP a\r\n  b\r\n") << "FILE.ZIP"
        << "a"
        << "c" << b("FILE.ZIP c\r\n  b\r\n");
    // The no-break space that descript.ion reads as a line break is an ordinary character in
    // files.bbs and is shown unchanged.
    QTest::newRow("files.bbs no-break space is a character")
        << bbs << 437
        << b("FILE.ZIP a\xFF"
             "b\r\n")
        << "FILE.ZIP" << u8("a\u00A0b") << "c" << b("FILE.ZIP c\r\n");
    QTest::newRow("files.bbs 866, LF") << bbs << 866 << b("FILE.ZIP 100 \x8F\xE0\xA8\xA2\xA5\xE2\n") << "FILE.ZIP"
                                       << u8("Привет") << u8("Пока") << b("FILE.ZIP 100 \x8F\xAE\xAA\xA0\n");
}

// Looks the name up, saves the new text and reads the saved bytes again. The list itself is const:
// withDescription() returns the new file as bytes, so the lookup and the save both work on the
// same parsed input.
void TestDescriptionList::corpus()
{
    QFETCH(bool, filesBbs);
    QFETCH(int, oem);
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QString, text);
    QFETCH(QByteArray, after);

    const Kind kind = filesBbs ? Kind::FilesBbs : Kind::DescriptIon;
    const DescriptionList list = DescriptionList::parse(kind, before, oem);
    const std::optional<QString> found = list.description(name);
    // Absent and empty differ: a name alone on its line gives an empty description, a name without
    // a line gives no value at all.
    if (shown == none)
        QVERIFY2(!found, qPrintable(found.value_or(QString())));
    else
        QCOMPARE(found.value_or(none), shown);

    const std::optional<QByteArray> written = list.withDescription(name, text);
    QVERIFY(written);
    QCOMPARE(*written, after);
    const DescriptionList reread = DescriptionList::parse(kind, *written, oem);
    // The text is compared trimmed, because the save drops its outer blanks.
    QCOMPARE(reread.description(name).value_or(none), text.trimmed());
}

// The last column tells whether the list counts as empty after the removal, which is not the same
// as having no bytes left.
void TestDescriptionList::removal_data()
{
    QTest::addColumn<bool>("filesBbs");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("empty");

    QTest::newRow("a line between others")
        << false << b("A.TXT a\r\nB.TXT b\r\nC.TXT c\r\n") << "b.txt" << b("A.TXT a\r\nC.TXT c\r\n") << false;
    // A removal takes out every line of the name, while a save changes only the last. If one
    // stayed, the older description would come back.
    QTest::newRow("every line of a name given twice")
        << false << b("A.TXT first\r\nB.TXT b\r\na.txt second\r\n") << "A.TXT" << b("B.TXT b\r\n") << false;
    QTest::newRow("with its continuation lines")
        << false << b("A.TXT a\r\n  more\r\nB.TXT b\r\n") << "A.TXT" << b("B.TXT b\r\n") << false;
    QTest::newRow("the last line") << false << b("A.TXT a\r\n") << "A.TXT" << QByteArray() << true;
    QTest::newRow("the last line, without line end")
        << false << b("B.TXT b\r\nA.TXT a") << "A.TXT" << b("B.TXT b\r\n") << false;
    // Two line ends remain in the file, yet the list is empty, since empty lines hold no entry.
    QTest::newRow("the last line, empty lines stay")
        << false << b("\r\nA.TXT a\r\n\r\n") << "A.TXT" << b("\r\n\r\n") << true;
    // The byte order mark is kept even with nothing after it, so a line added later still goes
    // into a UTF-8 file.
    QTest::newRow("the last line, the mark stays") << false
                                                   << b("\xEF\xBB\xBF"
                                                        "A.TXT \xC3\xA9\r\n")
                                                   << "A.TXT" << b("\xEF\xBB\xBF") << true;
    QTest::newRow("the last line of UTF-16")
        << false << utf16(u8("A.TXT a\r\n"), false) << "A.TXT" << b("\xFF\xFE") << true;
    // Removing what is not there succeeds and returns the same bytes; it is not treated as a
    // failure.
    QTest::newRow("a name without a line") << false << b("A.TXT a\r\n") << "B.TXT" << b("A.TXT a\r\n") << false;
    // The continuation with the bar goes with its entry. The comment that is left is enough for
    // the list not to count as empty, although no name remains.
    QTest::newRow("files.bbs, a comment stays")
        << true << b(".Comment\r\nFILE.ZIP f\r\n  | more\r\n") << "FILE.ZIP" << b(".Comment\r\n") << false;
}

void TestDescriptionList::removal()
{
    QFETCH(bool, filesBbs);
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QByteArray, after);
    QFETCH(bool, empty);

    const Kind kind = filesBbs ? Kind::FilesBbs : Kind::DescriptIon;
    // A text of blanks trims to nothing, and that is how a removal is asked for.
    const std::optional<QByteArray> written = DescriptionList::parse(kind, before, 437).withDescription(name, "  ");
    QVERIFY(written);
    QCOMPARE(*written, after);
    const DescriptionList reread = DescriptionList::parse(kind, *written, 437);
    QVERIFY(!reread.description(name));
    QCOMPARE(reread.empty(), empty);
}

// These rows would give a file that reads back differently from what was asked, so the save has to
// return no value and leave the caller with the old bytes.
void TestDescriptionList::textsThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("filesBbs");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // Byte 82 is already in the file and makes it 437 text. Unlike an ASCII file it can't become
    // UTF-8 without rewriting that other line, and 437 has no bytes for the new text.
    QTest::newRow("code page text, text beyond the code page")
        << false << b("A.TXT Caf\x82\r\n") << "B.TXT" << u8("日本");
    // The blank forces quotes around the name, and the quote inside it would then end the name
    // after "say ".
    QTest::newRow("a quote in a name with blanks") << false << b("A.TXT a\r\n") << "say \"hi\".txt"
                                                   << "x";
    // Written as it is, the name would end its line early and start an entry for B.TXT.
    QTest::newRow("a line break in a name") << false << b("A.TXT a\r\n") << "A.TXT\r\nB.TXT"
                                            << "x";
    // The line has no size, so 1994 would be taken for one and only "tax return" would be shown.
    QTest::newRow("files.bbs text that would read as a size") << true << b("FILE.ZIP a\r\n") << "FILE.ZIP"
                                                              << "1994 tax return";
    // The line keeps its mark, under which the \n in C:\new would be read as a break and shown as
    // "C: ew".
    QTest::newRow("a literal \\n typed where it reads as a line break")
        << false << b("A.TXT one\\ntwo\x04\xC2\r\n") << "A.TXT"
        << "C:\\new";
    // It would come back as "10 km" with an ordinary blank, which is not the text that was given.
    QTest::newRow("a no-break space, which reads as a line break")
        << false << b("A.TXT a\r\n") << "A.TXT" << u8("10\u00A0km");
    // The leading dot would turn the new line into a comment, and the name could not be found
    // again.
    QTest::newRow("files.bbs name that would read as a comment") << true << b(".Uploads of May\r\n") << ".Uploads"
                                                                 << "x";
}

void TestDescriptionList::textsThatCannotBeWritten()
{
    QFETCH(bool, filesBbs);
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QString, text);
    const Kind kind = filesBbs ? Kind::FilesBbs : Kind::DescriptIon;
    QVERIFY(!DescriptionList::parse(kind, before, 437).withDescription(name, text));
}

// Control characters that would end the line or start a data area are each replaced by a blank.
// The save still succeeds, unlike with the texts in the table above.
void TestDescriptionList::noTextAddsALine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("after");
    // CR and LF are replaced one by one, which is why two blanks stand here and one in the next
    // two rows.
    QTest::newRow("CR LF") << "evil\r\nB.TXT injected" << b("A.TXT evil  B.TXT injected\r\n");
    QTest::newRow("LF") << "evil\nB.TXT injected" << b("A.TXT evil B.TXT injected\r\n");
    QTest::newRow("CR") << "evil\rB.TXT injected" << b("A.TXT evil B.TXT injected\r\n");
    QTest::newRow("another program's data") << "evil\x04Xdata" << b("A.TXT evil Xdata\r\n");
}

void TestDescriptionList::noTextAddsALine()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, after);
    const std::optional<QByteArray> written =
        DescriptionList::parse(Kind::DescriptIon, b("A.TXT a\r\n"), 437).withDescription("A.TXT", text);
    QVERIFY(written);
    QCOMPARE(*written, after);
    const DescriptionList reread = DescriptionList::parse(Kind::DescriptIon, *written, 437);
    QVERIFY(!reread.description("B.TXT"));
    // The list of names shows that no entry of any other name came in with the text either.
    QCOMPARE(reread.names(), QStringList{"A.TXT"});
    // The file parsed above held only this one line, so making a new file from the same text must
    // give the same bytes.
    QCOMPARE(DescriptionList::newFile("A.TXT", text, 437).value_or(QByteArray()), after);
}

// A new file is written in the code page where that reads back correctly, and otherwise in UTF-8
// with a mark in front.
void TestDescriptionList::newFile_data()
{
    QTest::addColumn<int>("oem");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ASCII") << 437 << "README.TXT"
                           << "Read me" << b("README.TXT Read me\r\n");
    QTest::newRow("437") << 437 << "A.TXT" << u8("Café") << b("A.TXT Caf\x82\r\n");
    // The name goes through the same code page as the text: each Cyrillic letter is one byte, and
    // the ASCII ending is unchanged.
    QTest::newRow("866") << 866 << u8("Файл.txt") << u8("Пока") << b("\x94\xA0\xA9\xAB.txt \x8F\xAE\xAA\xA0\r\n");
    QTest::newRow("beyond the code page: UTF-8 with a mark") << 437 << "A.TXT" << u8("日本")
                                                             << b("\xEF\xBB\xBF"
                                                                  "A.TXT \xE6\x97\xA5\xE6\x9C\xAC\r\n");
    // The same pair as in the corpus: in 437 it would be C3 A9 and read back as é, so the file is
    // made UTF-8.
    QTest::newRow("code page bytes that would read as UTF-8") << 437 << "A.TXT" << u8("├⌐")
                                                              << b("\xEF\xBB\xBF"
                                                                   "A.TXT \xE2\x94\x9C\xE2\x8C\x90\r\n");
    QTest::newRow("name with blanks") << 437 << "My File.txt"
                                      << "x" << b("\"My File.txt\" x\r\n");
    // A blank text gives an empty file and not a refusal: the result holds a value, with no bytes
    // in it.
    QTest::newRow("empty text") << 437 << "A.TXT"
                                << " " << QByteArray();
}

void TestDescriptionList::newFile()
{
    QFETCH(int, oem);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const std::optional<QByteArray> made = DescriptionList::newFile(name, text, oem);
    QVERIFY(made);
    QCOMPARE(*made, bytes);
    // With no bytes there is no entry to read back, so the second parse is left out for that row.
    if (!bytes.isEmpty())
        QCOMPARE(DescriptionList::parse(Kind::DescriptIon, *made, oem).description(name).value_or(none), text);
}

// A name given twice is listed once, with the place and spelling of its last line. B.TXT comes
// first in the file, but the list has b.txt after A.TXT.
void TestDescriptionList::namesInFileOrder()
{
    const DescriptionList list =
        DescriptionList::parse(Kind::DescriptIon, b("B.TXT b\r\nA.TXT a\r\n  more\r\nb.txt again\r\n"), 437);
    QCOMPARE(list.names(), (QStringList{"A.TXT", "b.txt"}));
    QVERIFY(!list.empty());
    // Blank lines alone leave the list empty, just like a file without bytes.
    QVERIFY(DescriptionList::parse(Kind::DescriptIon, b("\r\n \r\n"), 437).empty());
    const DescriptionList bbs = DescriptionList::parse(Kind::FilesBbs, b(".Uploads of May\r\nFILE.ZIP f\r\n"), 437);
    QCOMPARE(bbs.names(), QStringList{"FILE.ZIP"});
    // The comment can't be reached by name either, so its text is not taken for the description of
    // a file called .Uploads.
    QVERIFY(!bbs.description(".Uploads"));
}

QTEST_MAIN(TestDescriptionList)
#include "TestDescriptionList.moc"
