/*
 * Checks reading and writing of INI-style entries through Qt Test, largely with tables: a slot
 * ending in _data adds the rows, and the slot named without that ending runs once per row. init()
 * comes before each run and hands it an empty folder through m_dir and a path in m_path, so no
 * file passes from one row to the next. Expected results are exact bytes or exact strings, and the
 * two main tables are checked twice, once with functions that work on bytes alone and once with an
 * IniFile on disk. Later tests look at what a result cannot show: inode, times and mode of the
 * file, what else lies in the folder, and how often the file was read.
 */
#include "descriptions/IniFile.h"
#include "fakes/FileBytes.h"
#include "fakes/ReadOnlyFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tables also spell this section [LABLIX], [lablix] and [ lablix ], since section names match
// in any case and with blanks trimmed.
const QString lablix = QStringLiteral("Lablix");

// A failed QVERIFY2 marks the test as failed but returns from this helper alone, so the caller
// carries on with its next line.
void putBytes(const QString& path, const QByteArray& bytes)
{
    QVERIFY2(writeBytes(path, bytes), qPrintable(path));
}

// Bytes that may hold NUL.
template <qsizetype N> QByteArray bin(const char (&text)[N])
{
    // The length is given because a QByteArray built from a bare pointer stops at the first NUL. N
    // counts the terminator too: for "\0" it is 2, and the result holds one byte.
    return QByteArray(text, N - 1);
}

// This is a call, u8("..."), not the literal prefix u8"...". The bytes of the literal are taken as
// UTF-8, whatever the rows later make of the text.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Uses lstat, so for a link the answer describes the link itself and not what it points at. The
// result of the call is not passed on: a path that does not exist gives no error here.
struct stat statOf(const QString& path)
{
    // Zeroed first, so the row with a missing folder does not copy indeterminate memory out of
    // this function.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

// Qt Test finds the tests by name among the private slots, so a table and its test must keep
// matching names. A new test has to be declared here as a private slot, or it is not run.
class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    // A name Qt Test knows: it is called before each test function and, where there is a table,
    // before each row.
    void init();

    void read_data();
    void read();

    void write_data();
    void write();
    void unchangedWriteLeavesFileAlone_data();
    void unchangedWriteLeavesFileAlone();
    void failedWriteLeavesFileAlone_data();
    void failedWriteLeavesFileAlone();
    void writeNeverFollowsLink_data();
    void writeNeverFollowsLink();
    void writeKeepsPermissions_data();
    void writeKeepsPermissions();
    void writeIntoSymlinkedFolder();
    void writtenValueReadsBack_data();
    void writtenValueReadsBack();

    void oversizedFileIsReadButNeverRewritten();
    void temporaryNames_data();
    void temporaryNames();
    void leftoversOfSavesAreRemoved_data();
    void leftoversOfSavesAreRemoved();
    void writesKeepCopyExact();
    void lookupsAreServedFromCopy();
    void manyKeysFirstOfEachWins();
    void changedFileIsReadAgain_data();
    void changedFileIsReadAgain();

private:
    // Deletes the folder and its contents when it is destroyed, which happens when init() assigns
    // the next one or when the test object goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the file under test inside m_dir. init() only forms the name, so a test that needs a
    // file there must create it.
    QString m_path;
};

// The new folder is made before the assignment drops the old one, so for a moment both exist under
// different names.
void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("Lablix.INI"));
}

// Each row gives a file and one look-up in it. found is a column of its own because a key that is
// absent and a key with an empty value are different answers, and an empty string in value could
// not tell them apart.
void TestIniFile::read_data()
{
    QTest::addColumn<QString>("setup"); // how the file is there: file, missing, folder, fifo, unreadable, link
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    const QString f = QStringLiteral("file");
    const QString k = QStringLiteral("a:\\README.TXT");
    // Fills in the two columns that seldom vary, an ordinary file and the section Lablix. Rows
    // that need another set-up or section call newRow themselves and must keep the column order.
    const auto row = [&](const char* name, const QByteArray& bytes, const QString& key, bool found,
                         const QString& value) {
        QTest::newRow(name) << f << bytes << lablix << key << found << value;
    };

    // Keys and sections
    row("exact key", "[Lablix]\r\na:\\README.TXT=Install disk\r\n", k, true, "Install disk");
    row("key ignores case", "[Lablix]\r\nA:\\readme.txt=x\r\n", k, true, "x");
    row("section ignores case", "[LABLIX]\r\na:\\README.TXT=x\r\n", k, true, "x");
    row("non-ASCII key ignores case", u8("[Lablix]\r\na:\\CAFÉ.TXT=x\r\n").toUtf8(), u8("a:\\café.txt"), true, "x");
    row("non-ASCII key as stored", u8("[Lablix]\r\na:\\CAFÉ.TXT=x\r\n").toUtf8(), u8("a:\\CAFÉ.TXT"), true, "x");
    // È and É are different letters, not two cases of one, so folding case must leave them apart.
    row("non-ASCII key, other non-ASCII", u8("[Lablix]\r\na:\\CAFÈ.TXT=x\r\n").toUtf8(), u8("a:\\CAFÉ.TXT"), false,
        QString());
    // With a mark: without one, Greek beyond the code page would make the file read in it.
    row("Greek key ignores case", "\xef\xbb\xbf" + u8("[Lablix]\r\na:\\ΣΟΦΙΑ=x\r\n").toUtf8(), u8("a:\\σοφια"), true,
        "x");
    row("other key", "[Lablix]\r\na:\\OTHER.TXT=x\r\n", k, false, QString());
    // The stored key is longer than the one asked for. A comparison that stopped at the end of the
    // wanted key would wrongly match.
    row("key is not a prefix match", "[Lablix]\r\na:\\README.TXT.BAK=x\r\n", k, false, QString());
    row("key in other section", "[Other]\r\na:\\README.TXT=x\r\n", k, false, QString());
    // An entry above the first header belongs to no section, even though Lablix follows it.
    row("key before any section", "a:\\README.TXT=x\r\n[Lablix]\r\n", k, false, QString());
    row("next section ends ours", "[Lablix]\r\n[Other]\r\na:\\README.TXT=x\r\n", k, false, QString());
    row("key after blank lines", "[Lablix]\r\n\r\n\r\na:\\README.TXT=x\r\n", k, true, "x");
    // The line is split at its first equals sign, so further ones belong to the value: "a=b".
    row("equals sign in value", "[Lablix]\r\na:\\README.TXT=a=b\r\n", k, true, "a=b");
    row("empty file", "", k, false, QString());

    // Blanks
    row("spaces around key and value", "[Lablix]\r\n   a:\\README.TXT   =   two  words   \r\n", k, true, "two  words");
    // The literal is broken after \x1a because a hex escape swallows each hex digit behind it, and
    // the "a" of the key is one. The same break is used in later rows wherever a hex digit follows
    // such a byte.
    row("TAB VT FF Ctrl+Z are blanks",
        "[Lablix]\r\n\t\v\f\x1a"
        "a:\\README.TXT\t\x1a=\f\v value\x1a\t\v\f\r\n",
        k, true, "value");
    row("other control is not a blank", "[Lablix]\r\na:\\README.TXT=\x01value\x01\r\n", k, true, "\x01value\x01");
    row("no-break space is not a blank", u8("[Lablix]\r\na:\\README.TXT=\u00a0x\r\n").toUtf8(), k, true, u8("\u00a0x"));
    row("blanks before header", " \t[Lablix]\r\na:\\README.TXT=x\r\n", k, true, "x");

    // Quotes
    row("double quotes removed", "[Lablix]\r\na:\\README.TXT=\"abc\"\r\n", k, true, "abc");
    row("single quotes removed", "[Lablix]\r\na:\\README.TXT='abc'\r\n", k, true, "abc");
    // Quotes come off once, as one matching pair at the two ends: "a"b" with its outer pair gone
    // leaves a"b.
    row("one pair only", "[Lablix]\r\na:\\README.TXT=\"a\"b\"\r\n", k, true, "a\"b");
    row("twice quoted keeps inner pair", "[Lablix]\r\na:\\README.TXT=\"\"abc\"\"\r\n", k, true, "\"abc\"");
    row("unmatched opening quote", "[Lablix]\r\na:\\README.TXT=\"abc\r\n", k, true, "\"abc");
    row("mismatched quotes", "[Lablix]\r\na:\\README.TXT=\"abc'\r\n", k, true, "\"abc'");
    row("closing quote only", "[Lablix]\r\na:\\README.TXT=abc\"\r\n", k, true, "abc\"");
    // The single character is both first and last, so a test of the two ends alone would strip it.
    // A pair needs two characters.
    row("lone quote", "[Lablix]\r\na:\\README.TXT=\"\r\n", k, true, "\"");
    // Order matters: blanks outside the quotes are trimmed first, then the pair is removed, and
    // what was inside is not trimmed again. That is how a value can keep blanks at its ends.
    row("blanks inside quotes kept", "[Lablix]\r\na:\\README.TXT=  \" abc \"  \r\n", k, true, " abc ");
    row("quotes inside value kept", "[Lablix]\r\na:\\README.TXT=say \"hi\" now\r\n", k, true, "say \"hi\" now");

    // Values
    row("tilde is left to the caller", "[Lablix]\r\na:\\README.TXT=Backup~old\r\n", k, true, "Backup~old");
    row("300 characters come back whole", "[Lablix]\r\na:\\README.TXT=" + QByteArray(300, 'x') + "\r\n", k, true,
        QString(300, u'x'));
    row("empty value", "[Lablix]\r\na:\\README.TXT=\r\n", k, true, "");
    row("blank value", "[Lablix]\r\na:\\README.TXT=  \t \r\n", k, true, "");
    row("empty quotes", "[Lablix]\r\na:\\README.TXT=\"\"\r\n", k, true, "");
    // The key counts as present with an empty value, not as absent.
    row("line without equals sign", "[Lablix]\r\na:\\README.TXT\r\n", k, true, "");

    // Line ends
    row("LF file", "[Lablix]\na:\\OTHER=1\na:\\README.TXT=x\nz=2\n", k, true, "x");
    row("CR file", "[Lablix]\ra:\\OTHER=1\ra:\\README.TXT=x\rz=2\r", k, true, "x");
    row("mixed line ends", "[Lablix]\ra:\\OTHER=1\na:\\README.TXT=x\r\nz=2", k, true, "x");
    row("last line without line end", "[Lablix]\r\na:\\README.TXT=x", k, true, "x");
    // CR LF is one line end and each lone CR is another, so between the header and the key there
    // are two blank lines.
    row("CR LF CR is two line ends", "[Lablix]\r\n\r\ra:\\README.TXT=x\r\n", k, true, "x");
    row("UTF-8 byte order mark skipped", "\xef\xbb\xbf[Lablix]\r\na:\\README.TXT=x\r\n", k, true, "x");
    // The mark is skipped at the start of the file only. Here it becomes the first character of
    // the key, which then no longer equals the one asked for.
    row("byte order mark inside a line is text",
        "[Lablix]\r\n\xef\xbb\xbf"
        "a:\\README.TXT=x\r\n",
        k, false, QString());
    row("NUL ends the value", bin("[Lablix]\r\na:\\README.TXT=ab\0cd\r\n"), k, true, "ab");
    // The line is cut at the NUL before it is split, so the equals sign is not seen and the entry
    // reads like one without it: present and empty.
    row("NUL before equals sign", bin("[Lablix]\r\na:\\README.TXT\0=cd\r\n"), k, true, "");
    row("NUL ends a header line", bin("[Lablix]\0junk\r\na:\\README.TXT=x\r\n"), k, true, "x");
    // With the line cut at the NUL, "[Lablix" has no closing bracket, so no section starts and the
    // key below it is out of reach.
    row("NUL hides a header's bracket", bin("[Lablix\0]\r\na:\\README.TXT=x\r\n"), k, false, QString());
    // The line begins with NUL and so has no text at all. The header behind it does not count, and
    // the key below still belongs to Lablix.
    row("NUL line is blank", bin("[Lablix]\r\n\0[Other]\r\na:\\README.TXT=x\r\n"), k, true, "x");

    // Text
    row("UTF-8 value", u8("[Lablix]\r\na:\\README.TXT=Grüße aus Köln\r\n").toUtf8(), k, true, u8("Grüße aus Köln"));
    // In Windows-1252 the bytes 93 and 94 are curly double quotes, E9 is é and 80 is the euro
    // sign. The curly quotes are not the ASCII ones, so they stay in the value.
    row("Windows-1252 value",
        "[Lablix]\r\na:\\README.TXT=\x93"
        "caf\xe9\x94 \x80 5\r\n",
        k, true, u8("\u201ccafé\u201d € 5"));
    row("Windows-1252 key matches", "[Lablix]\r\na:\\CAF\xc9.TXT=x\r\n", u8("a:\\café.txt"), true, "x");
    // The choice of encoding covers the whole file. C3 A9 alone would be é in UTF-8, but the lone
    // E9 in the line above is not valid UTF-8, so the value comes out as the two characters Ã and
    // ©.
    row("file with one Windows-1252 line reads all in it", "[Lablix]\r\na:\\A=\xe9\r\na:\\README.TXT=\xc3\xa9\r\n", k,
        true, u8("Ã©"));
    // C0 AF is a two-byte spelling of "/", which UTF-8 forbids. A lenient decoder would accept it;
    // here it makes the file Windows-1252.
    row("overlong UTF-8 read as Windows-1252", "[Lablix]\r\na:\\README.TXT=\xc0\xaf\r\n", k, true, u8("À¯"));
    // ED A0 80 would be U+D800, half of a surrogate pair, which is not valid in UTF-8 either. Read
    // as single bytes it gives í, a no-break space and the euro sign.
    row("UTF-8 surrogate read as Windows-1252", "[Lablix]\r\na:\\README.TXT=\xed\xa0\x80\r\n", k, true,
        u8("í\u00a0\u20ac"));
    // C3 opens a two-byte sequence, and the file ends before the second byte. This must neither
    // read past the end nor drop the byte.
    row("cut UTF-8 sequence read as Windows-1252", "[Lablix]\r\na:\\README.TXT=caf\xc3", k, true, u8("cafÃ"));
    // Windows-1252 gives 81 and 9D no character. They come back as the control characters of the
    // same number, so no byte is lost in decoding.
    row("unassigned Windows-1252 byte", "[Lablix]\r\na:\\README.TXT=\x81\x9d\r\n", k, true, u8("\u0081\u009d"));

    // Duplicates
    row("first of duplicate keys wins", "[Lablix]\r\na:\\README.TXT=one\r\na:\\README.TXT=two\r\n", k, true, "one");
    row("first of duplicate keys wins ignoring case", "[Lablix]\r\nA:\\readme.txt=one\r\na:\\README.TXT=two\r\n", k,
        true, "one");
    // The search ends at the first line with the key, also when that line has no value. An empty
    // first line therefore hides the filled one below it.
    row("empty first duplicate wins", "[Lablix]\r\na:\\README.TXT=\r\na:\\README.TXT=two\r\n", k, true, "");
    // A later section of the same name is not merged with the first. Entries in it cannot be
    // found, which is why new keys must go into the first section as well.
    row("only first section searched", "[Lablix]\r\na:\\X=1\r\n[Other]\r\n[lablix]\r\na:\\README.TXT=x\r\n", k, false,
        QString());
    row("first section found after others", "[Other]\r\na:\\README.TXT=no\r\n[Lablix]\r\na:\\README.TXT=yes\r\n", k,
        true, "yes");

    // Headers
    row("header trimmed, junk after bracket", "[ Lablix ] junk\r\na:\\README.TXT=x\r\n", k, true, "x");
    // The name ends at the last closing bracket of the line, so this section is called "Lab]lix"
    // and not "Lab". The next row asks for it by that name.
    row("header name runs to last bracket", "[Lab]lix]\r\na:\\README.TXT=x\r\n", k, false, QString());
    QTest::newRow("bracket inside header name")
        << f << QByteArray("[Lab]lix]\r\na:\\README.TXT=x\r\n") << u8("Lab]lix") << k << true << "x";
    // A line that opens a bracket without closing it does not end the section. It is an entry with
    // a key and no value, as a row further down shows by asking for it.
    row("header without close is an entry", "[Lablix]\r\n[no close\r\na:\\README.TXT=x\r\n", k, true, "x");
    row("opening bracket not first is no header", "[Lablix]\r\nx[Other]\r\na:\\README.TXT=x\r\n", k, true, "x");
    row("section without close not started", "[Lablix\r\na:\\README.TXT=x\r\n", k, false, QString());
    row("header name with inner blanks", "[Lab lix]\r\na:\\README.TXT=x\r\n", k, false, QString());
    QTest::newRow("unclosed header read as key")
        << f << QByteArray("[Lablix]\r\n[no close\r\n") << lablix << "[no close" << true << "";
    // A semicolon does not start a comment for the reader: the line is an entry whose key begins
    // with it.
    QTest::newRow("comment line is an entry")
        << f << QByteArray("[Lablix]\r\n;a:\\README.TXT=note\r\n") << lablix << ";a:\\README.TXT" << true << "note";
    row("comment line is not the key", "[Lablix]\r\n;a:\\README.TXT=note\r\n", k, false, QString());

    // The file itself
    QTest::newRow("missing file") << "missing" << QByteArray() << lablix << k << false << QString();
    QTest::newRow("folder in place of file") << "folder" << QByteArray() << lablix << k << false << QString();
    // Opening a pipe to read normally waits for a writer, and none ever comes here. A reader that
    // did not look at the file type first would hang in this row.
    QTest::newRow("pipe in place of file") << "fifo" << QByteArray() << lablix << k << false << QString();
    QTest::newRow("unreadable file") << "unreadable" << QByteArray("[Lablix]\r\na:\\README.TXT=x\r\n") << lablix << k
                                     << false << QString();
    QTest::newRow("link to a file is read")
        << "link" << QByteArray("[Lablix]\r\na:\\README.TXT=x\r\n") << lablix << k << true << "x";
}

// Asks the same question in up to three ways, and each must give the row's answer: value() on the
// object, foldedValueAsRead() with the key already folded, and valueIn() on the bytes without a
// file.
void TestIniFile::read()
{
    QFETCH(QString, setup);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, value);

    if (setup == u"file" || setup == u"unreadable") {
        putBytes(m_path, bytes);
    } else if (setup == u"folder") {
        QVERIFY(QDir().mkdir(m_path));
    } else if (setup == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(m_path).constData(), 0644), 0);
    } else if (setup == u"link") {
        const QString target = m_dir->filePath(QStringLiteral("target.ini"));
        putBytes(target, bytes);
        QVERIFY(QFile::link(target, m_path));
    }
    if (setup == u"unreadable") {
        QVERIFY(QFile::setPermissions(m_path, QFileDevice::WriteOwner));
        // Permission bits do not stop root, so the row tries the file itself. If it opens, the
        // case cannot be set up for this user and the row is skipped.
        QFile probe(m_path);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("the file stays readable for this user (root)");
    }

    IniFile file(m_path);
    const std::optional<QString> got = file.value(section, key);
    QCOMPARE(got.has_value(), found);
    if (found)
        QCOMPARE(*got, value);
    // Asked with the key as written as well, as the description store asks: the same answer.
    if (file.refresh()) {
        // In two parts, as a folder and a file name are.
        const WrittenKey written{QStringView(key).left(3), QStringView(key).mid(3)};
        // The key is folded by the caller, unlike in value(), and the call comes only after
        // refresh() has returned true. For a file that refresh() does not accept, the row rests on
        // value() alone.
        const std::optional<QString> asWritten = file.foldedValueAsRead(section, key.toCaseFolded(), &written);
        QCOMPARE(asWritten.has_value(), found);
        if (found)
            QCOMPARE(*asWritten, value);
    }
    // In the other set-ups the answer depends on the state of the disk, which a function given
    // only bytes cannot see.
    if (setup == u"file") {
        const std::optional<QString> fromBytes = IniFile::valueIn(bytes, section, key);
        QCOMPARE(fromBytes.has_value(), found);
        if (found)
            QCOMPARE(*fromBytes, value);
    }
}

// A row holds the whole file before and after one write to section Lablix. Comparing whole files
// also shows changes in places the write had no business with.
void TestIniFile::write_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const auto row = [](const char* name, const QByteArray& before, const QString& key, const QString& value,
                        const QByteArray& after) { QTest::newRow(name) << true << before << key << value << after; };

    QTest::newRow("new file") << false << QByteArray() << "a:\\README.TXT"
                              << "Install disk" << QByteArray("[Lablix]\r\na:\\README.TXT=Install disk\r\n");
    row("empty file", "", "k", "v", "[Lablix]\r\nk=v\r\n");
    // The mark has to stay the first thing in the file, so the section goes behind it.
    row("byte order mark only", "\xef\xbb\xbf", "k", "v", "\xef\xbb\xbf[Lablix]\r\nk=v\r\n");

    // New section at the end
    row("new section after line end", "[Other]\r\nx=1\r\n", "k", "v", "[Other]\r\nx=1\r\n[Lablix]\r\nk=v\r\n");
    // The last line is not ended, so a line end comes first. Without it the header would be glued
    // on as "x=1[Lablix]" and read as part of the value.
    row("new section, no line end at the end", "[Other]\r\nx=1", "k", "v", "[Other]\r\nx=1\r\n[Lablix]\r\nk=v\r\n");
    row("new section after blank lines", "[Other]\r\nx=1\r\n\r\n", "k", "v",
        "[Other]\r\nx=1\r\n\r\n[Lablix]\r\nk=v\r\n");
    row("new section in LF file", "[Other]\nx=1\n", "k", "v", "[Other]\nx=1\n[Lablix]\nk=v\n");
    row("new section in LF file, no line end", "[Other]\nx=1", "k", "v", "[Other]\nx=1\n[Lablix]\nk=v\n");
    row("new section in CR file", "[Other]\rx=1", "k", "v", "[Other]\rx=1\r[Lablix]\rk=v\r");
    // New lines take the style of the first line end in the file, here LF, although the line just
    // before them ends in CR LF.
    row("first line end decides", "[Other]\nx=1\r\ny=2\r\n", "k", "v", "[Other]\nx=1\r\ny=2\r\n[Lablix]\nk=v\n");
    // With no line end in the file to copy, CR LF is used, the same as for a new file.
    row("file of one line without line end", "; note", "k", "v", "; note\r\n[Lablix]\r\nk=v\r\n");
    row("section without close does not count", "[Lablix\r\n", "k", "v", "[Lablix\r\n[Lablix]\r\nk=v\r\n");

    // New key in its section
    row("new key after last entry", "[Lablix]\r\na=1\r\nb=2\r\n\r\n[Other]\r\nx=1\r\n", "k", "v",
        "[Lablix]\r\na=1\r\nb=2\r\nk=v\r\n\r\n[Other]\r\nx=1\r\n");
    row("new key after header of empty section", "[Lablix]\r\n\r\n[Other]\r\n", "k", "v",
        "[Lablix]\r\nk=v\r\n\r\n[Other]\r\n");
    row("new key after header at end without line end", "[Lablix]", "k", "v", "[Lablix]\r\nk=v\r\n");
    row("new key after last line without line end", "[Lablix]\r\na=1", "k", "v", "[Lablix]\r\na=1\r\nk=v\r\n");
    row("new key in LF file", "[Lablix]\na=1\n\n[Other]\n", "k", "v", "[Lablix]\na=1\nk=v\n\n[Other]\n");
    row("new key in CR file", "[Lablix]\ra=1\r", "k", "v", "[Lablix]\ra=1\rk=v\r");
    // The style here would be CR, but the next byte is the LF of a blank line. "k=v" with CR
    // before that LF would turn into one CR LF and swallow the blank line, so the new line ends in
    // CR LF instead.
    row("new key in CR file before an LF-only blank line keeps it", "[Lablix]\ra=1\r\n\n[Other]\rx=1\r", "k", "v",
        "[Lablix]\ra=1\r\nk=v\r\n\n[Other]\rx=1\r");
    // The same collision after a line that ends in a lone LF: what counts is the byte that follows
    // the new line, not the one before it.
    row("new key in CR file after a lone-LF line", "[Lablix]\ra=1\n\n[Other]\r", "k", "v",
        "[Lablix]\ra=1\nk=v\r\n\n[Other]\r");
    row("comment counts as an entry", "[Lablix]\r\na=1\r\n; note\r\n\r\n", "k", "v",
        "[Lablix]\r\na=1\r\n; note\r\nk=v\r\n\r\n");
    // Look-ups search the first section only, so a key added to the second could not be read back.
    row("new key into first of duplicate sections", "[Lablix]\r\na=1\r\n[Lablix]\r\nb=2\r\n", "k", "v",
        "[Lablix]\r\na=1\r\nk=v\r\n[Lablix]\r\nb=2\r\n");
    row("new key under header with junk", "[ lablix ] junk\r\n", "k", "v", "[ lablix ] junk\r\nk=v\r\n");
    row("new key after middle section", "[A]\r\n[Lablix]\r\na=1\r\n[B]\r\nb=1\r\n", "k", "v",
        "[A]\r\n[Lablix]\r\na=1\r\nk=v\r\n[B]\r\nb=1\r\n");
    row("key of other section is no match", "[Other]\r\nk=1\r\n[Lablix]\r\n", "k", "v",
        "[Other]\r\nk=1\r\n[Lablix]\r\nk=v\r\n");

    // Replace in place
    row("replace keeps key spelling", "[Lablix]\r\nA:\\README.TXT=old\r\n", "a:\\readme.txt", "new",
        "[Lablix]\r\nA:\\README.TXT=new\r\n");
    // The bytes up to the equals sign stay as they are. What follows up to the line end is
    // replaced, including the blanks around the old value.
    row("replace keeps spacing before equals sign", "[Lablix]\r\n  k  =  old  \r\nz=1\r\n", "k", "new",
        "[Lablix]\r\n  k  =new\r\nz=1\r\n");
    row("replace first of duplicate keys", "[Lablix]\r\nk=1\r\nK=2\r\n", "k", "new", "[Lablix]\r\nk=new\r\nK=2\r\n");
    // The line has no equals sign to keep, so one is added straight after the key.
    row("replace key without equals sign", "[Lablix]\r\nk\r\nz=1\r\n", "k", "v", "[Lablix]\r\nk=v\r\nz=1\r\n");
    // The text behind the NUL is invisible to the reader but still part of the line, and it goes
    // with the old value.
    row("replace drops text after NUL", bin("[Lablix]\r\nk=old\0tail\r\nz=1\r\n"), "k", "v",
        "[Lablix]\r\nk=v\r\nz=1\r\n");
    // Replacing leaves the end of the line alone, so a last line without a line end stays so.
    // Adding a new key, by contrast, ends the line it writes.
    row("replace on last line without line end", "[Lablix]\r\nk=old", "k", "v", "[Lablix]\r\nk=v");
    row("replace in LF file", "[Lablix]\nk=old\nz=1\n", "k", "v", "[Lablix]\nk=v\nz=1\n");
    row("replace in CR file", "[Lablix]\rk=old\rz=1\r", "k", "v", "[Lablix]\rk=v\rz=1\r");
    row("replace with empty value", "[Lablix]\r\nk=old\r\n", "k", "", "[Lablix]\r\nk=\r\n");
    // The key was found as "café" but keeps its stored byte C9, the capital letter. The new é is
    // written as E9, in the encoding the file already has; as UTF-8 it would mix two encodings in
    // one file.
    row("replace in Windows-1252 line keeps its key bytes", "[Lablix]\r\nCAF\xc9=\xe9t\xe9\r\nz=\xe9\r\n", u8("café"),
        u8("hé"), "[Lablix]\r\nCAF\xc9=h\xe9\r\nz=\xe9\r\n");
    row("byte order mark kept", "\xef\xbb\xbf[Lablix]\r\nk=old\r\n", "k", "v", "\xef\xbb\xbf[Lablix]\r\nk=v\r\n");

    // Values are written as given
    row("value with blanks and quotes as given", "[Lablix]\r\n", "k", " \"x\" ", "[Lablix]\r\nk= \"x\" \r\n");
    // The file is plain ASCII, so the new text may settle the encoding. Windows-1252 holds it in
    // single bytes: Ä is C4, ü is FC, ß is DF and the euro sign is 80.
    row("text the code page holds written in it", "[Lablix]\r\n", u8("a:\\ÄRGER.TXT"), u8("Grüße ~ €"),
        "[Lablix]\r\na:\\\xc4RGER.TXT=Gr\xfc\xdf"
        "e ~ \x80\r\n");
    // Windows-1252 has no check mark, so the file becomes UTF-8. The mark at its start makes the
    // encoding plain to a reader.
    QTest::newRow("text beyond the code page makes a new file UTF-8 with a mark")
        << false << QByteArray() << u8("a:\\ÄRGER.TXT") << u8("Grüße ✓")
        << "\xef\xbb\xbf" + u8("[Lablix]\r\na:\\ÄRGER.TXT=Grüße ✓\r\n").toUtf8();
    row("300 characters written whole", "[Lablix]\r\n", "k", QString(300, u'x'),
        "[Lablix]\r\nk=" + QByteArray(300, 'x') + "\r\n");

    // Every other byte is kept
    const QByteArray others = QByteArray("; made by hand\r\n"
                                         "loose=line before sections\r\n"
                                         "[Other]  trailing\r\n"
                                         "x = \"1\"\n"
                                         "\r\n"
                                         "[Lablix]\r\n"
                                         "  a:\\ONE.TXT = first  \r\n"
                                         "a:\\two.txt=caf\xe9\r"
                                         "garbage without equals\r\n"
                                         "a:\\THREE.TXT=old\r\n") +
                              bin("n\0ul=kept\r\n") +
                              "\t\r\n"
                              "[lablix]\r\n"
                              "a:\\three.txt=second section\r\n"
                              "[Tail]\r\n"
                              "end";
    QByteArray replaced = others;
    // This spelling occurs once. The a:\three.txt of the second section is lower case and must
    // keep its value.
    replaced.replace("a:\\THREE.TXT=old", "a:\\THREE.TXT=new");
    row("replace keeps every other byte", others, "a:\\three.txt", "new", replaced);
    QByteArray added = others;
    // The expected place is before the line with only a TAB, which counts as blank, and after the
    // line with NUL, which counts as an entry because "n" stands before the NUL.
    added.insert(added.indexOf("\t\r\n[lablix]"), "a:\\FOUR.TXT=4\r\n");
    row("new key keeps every other byte", others, "a:\\FOUR.TXT", "4", added);
    QByteArray oneSection = others;
    // Both headers have to be renamed, as either one would be found as Lablix. The text ends in
    // "end" without a line end, so the expected result gets a CR LF before the new section.
    oneSection.replace("[Lablix]", "[Lablex]").replace("[lablix]", "[lablex]");
    row("new section keeps every other byte", oneSection, "k", "v", oneSection + "\r\n[Lablix]\r\nk=v\r\n");
}

// Checks the computed bytes first and the file second, so a failure tells whether the editing of
// the text or the saving went wrong.
void TestIniFile::write()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    const std::optional<QByteArray> computed = IniFile::bytesAfterWrite(before, lablix, key, value);
    QVERIFY(computed);
    QCOMPARE(*computed, after);

    if (exists)
        putBytes(m_path, before);
    IniFile file(m_path);
    QVERIFY(file.write(lablix, key, value));
    QCOMPARE(bytesOf(m_path), after);
    QVERIFY(!QFileInfo(m_path).isSymLink());
    // Hidden entries are listed as well. Anything that a save leaves beside the file, such as a
    // temporary one, fails the row.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Lablix.INI")});
}

void TestIniFile::unchangedWriteLeavesFileAlone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("same value") << QByteArray("[Lablix]\r\nk=v\r\n") << "k"
                                << "v";
    // The match ignores case and a write keeps the stored spelling, so nothing would differ in the
    // file and nothing may be written.
    QTest::newRow("same value, key of other case") << QByteArray("[Lablix]\r\nK=v\r\n") << "k"
                                                   << "v";
    QTest::newRow("same empty value") << QByteArray("[Lablix]\nk=\n") << "k"
                                      << "";
    // The "w" in the second section does not matter: the comparison is with the entry a look-up
    // would find, and that one is already "v".
    QTest::newRow("same value in first section") << QByteArray("[Lablix]\r\nk=v\r\n[Lablix]\r\nk=w\r\n") << "k"
                                                 << "v";
}

// Equal bytes alone would not prove that nothing was written. A file swapped for an identical one
// has another inode, and one rewritten in place has a new modification time.
void TestIniFile::unchangedWriteLeavesFileAlone()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, key);
    QFETCH(QString, value);

    putBytes(m_path, bytes);
    // Three days back, so that a write made now is sure to show in the time, however coarse the
    // clock of the file system is.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        // setFileTime needs an open file. The block closes it again before statOf() takes the
        // values to compare with.
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const struct stat before = statOf(m_path);

    IniFile file(m_path);
    QVERIFY(file.write(lablix, key, value));
    const struct stat after = statOf(m_path);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(bytesOf(m_path), bytes);
}

// The first rows are texts that could not be stored as one line and found again; the later ones
// are files and folders that do not permit a save.
void TestIniFile::failedWriteLeavesFileAlone_data()
{
    QTest::addColumn<QString>("setup"); // file, folder, readonlyfolder, readonlyfile, nofolder
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    const QString file = QStringLiteral("file");
    QTest::newRow("CR in value") << file << "k"
                                 << "a\rb";
    QTest::newRow("LF in value") << file << "k"
                                 << "a\nb";
    // Written as given, this value would become two lines, and the second would be an entry of its
    // own, other=1.
    QTest::newRow("CR LF in value injecting a key") << file << "k"
                                                    << "a\r\nother=1";
    QTest::newRow("NUL in value") << file << "k" << QString::fromUtf16(u"a\0b", 3);
    // The line would read a=b=v, which splits at its first equals sign into the key "a" and the
    // value "b=v".
    QTest::newRow("equals sign in key") << file << "a=b"
                                        << "v";
    QTest::newRow("CR in key") << file << "a\rb"
                               << "v";
    QTest::newRow("LF in key") << file << "a\nb"
                               << "v";
    QTest::newRow("NUL in key") << file << QString::fromUtf16(u"a\0b", 3) << "v";
    QTest::newRow("empty key") << file << ""
                               << "v";
    // Blanks around a key are trimmed on reading, so this entry would come back as "a" and not
    // under the key it was saved with.
    QTest::newRow("key ending in a blank") << file << "a "
                                           << "v";
    QTest::newRow("key ending in TAB") << file << "a\t"
                                       << "v";
    QTest::newRow("key starting with a blank") << file << " a"
                                               << "v";
    // The line would be [Other]=v. It starts with a bracket and has a closing one, so it would
    // open a section instead of holding an entry.
    QTest::newRow("key that reads as a header") << file << "[Other]"
                                                << "v";
    // Neither part is a header by itself, but the line [x=y] is one. The check has to look at key
    // and value joined.
    QTest::newRow("key and value that read as a header") << file << "[x"
                                                         << "y]";
    QTest::newRow("folder named like the file") << QStringLiteral("folder") << "k"
                                                << "v";
    QTest::newRow("read-only folder") << QStringLiteral("readonlyfolder") << "k"
                                      << "v";
    QTest::newRow("read-only file") << QStringLiteral("readonlyfile") << "k"
                                    << "v";
    QTest::newRow("folder missing") << QStringLiteral("nofolder") << "k"
                                    << "v";
    QTest::newRow("file that cannot be read") << QStringLiteral("writeonlyfile") << "k"
                                              << "v";
}

// The refusal must leave no trace: the file keeps its bytes and its inode, no other entry appears
// in the folder, and a missing folder is not created.
void TestIniFile::failedWriteLeavesFileAlone()
{
    QFETCH(QString, setup);
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QByteArray bytes("; kept\n[Lablix]\r\nk=old\r\n");
    QString path = m_path;
    if (setup == u"folder") {
        QVERIFY(QDir().mkdir(m_path));
        putBytes(m_path + QStringLiteral("/inside"), bytes);
    } else if (setup == u"nofolder") {
        path = m_dir->filePath(QStringLiteral("gone/Lablix.INI"));
    } else {
        putBytes(m_path, bytes);
    }
    // Held outside the if so that the folder stays read-only during the write and until the checks
    // on the file are done.
    std::unique_ptr<ReadOnlyFolder> readOnly;
    if (setup == u"readonlyfolder") {
        readOnly = std::make_unique<ReadOnlyFolder>(m_dir->path());
        if (readOnly->stillWritable())
            QSKIP("the folder stays writable for this user");
    }
    if (setup == u"readonlyfile") {
        // No write bit for anyone: never replaced, whoever saves (root too).
        QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    if (setup == u"writeonlyfile") {
        // Replacing it would lose every entry it holds.
        QVERIFY(QFile::setPermissions(m_path, QFileDevice::WriteOwner));
        if (::access(QFile::encodeName(m_path).constData(), R_OK) == 0)
            QSKIP("the file stays readable for this user (root)");
    }
    const struct stat before = statOf(path);

    IniFile file(path);
    QVERIFY(!file.write(lablix, key, value));

    if (setup == u"folder") {
        QVERIFY(QFileInfo(m_path).isDir());
        QCOMPARE(bytesOf(m_path + QStringLiteral("/inside")), bytes);
    } else if (setup == u"nofolder") {
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("gone"))));
    } else {
        // The write-only row has to become readable before its bytes can be compared. Changing the
        // mode leaves the inode alone, so the check below still holds.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(bytesOf(m_path), bytes);
        QCOMPARE(statOf(m_path).st_ino, before.st_ino);
    }
    readOnly.reset();
    const QStringList left = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Without a folder the file was never created, so the list must be empty. In the other rows
    // the file, or the folder bearing its name, is the single entry.
    QCOMPARE(left, setup == u"nofolder" ? QStringList() : QStringList{QStringLiteral("Lablix.INI")});
    // What could not be written is not read back either.
    if (setup == u"file")
        QCOMPARE(file.value(lablix, QStringLiteral("k")), std::optional<QString>(QStringLiteral("old")));
}

void TestIniFile::writeNeverFollowsLink_data()
{
    QTest::addColumn<QString>("target"); // what the link at the file's name points at
    QTest::newRow("link to a file") << "target.ini";
    QTest::newRow("link to a file elsewhere") << "elsewhere/target.ini";
    QTest::newRow("dangling link") << "missing.ini";
    QTest::newRow("link to a folder") << "elsewhere";
}

// Here the link stands at the file's own name. A write must not go through it into the target, and
// must not replace the link by an ordinary file either.
void TestIniFile::writeNeverFollowsLink()
{
    QFETCH(QString, target);

    const QByteArray bytes("[Lablix]\r\nk=old\r\n");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("elsewhere")));
    const QString targetPath = m_dir->filePath(target);
    // Creates the target in the first two rows only. The dangling link needs it to be missing, and
    // in the last row the target is the folder made above.
    if (target.endsWith(u".ini") && !target.startsWith(u"missing"))
        putBytes(targetPath, bytes);
    QVERIFY(QFile::link(targetPath, m_path));

    IniFile file(m_path);
    // One write would replace an entry and the next would add one. Both are refused, so the
    // refusal does not hang on whether the key exists.
    QVERIFY(!file.write(lablix, QStringLiteral("k"), QStringLiteral("new")));
    QVERIFY(!file.write(lablix, QStringLiteral("other"), QStringLiteral("new")));

    QVERIFY(QFileInfo(m_path).isSymLink());
    QCOMPARE(QFileInfo(m_path).symLinkTarget(), targetPath);
    // What to check depends on the target: a file keeps its bytes, a folder stays empty, and a
    // missing target must not come into being, as it would if a file were created through the
    // link.
    if (QFileInfo(targetPath).isFile())
        QCOMPARE(bytesOf(targetPath), bytes);
    else if (QFileInfo(targetPath).isDir())
        QCOMPARE(QDir(targetPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    else
        QVERIFY(!QFileInfo::exists(targetPath));
}

void TestIniFile::writeKeepsPermissions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("owner"); // -1: the user running the test
    QTest::addColumn<int>("group"); // -1: the user's group
    QTest::addColumn<int>("saver"); // -1: the user running the test, else the user the save runs as
    QTest::addColumn<bool>("saved");
    QTest::newRow("0644") << 0644 << -1 << -1 << -1 << true;
    QTest::newRow("0600") << 0600 << -1 << -1 << -1 << true;
    QTest::newRow("0640") << 0640 << -1 << -1 << -1 << true;
    QTest::newRow("0604") << 0604 << -1 << -1 << -1 << true;
    QTest::newRow("0666") << 0666 << -1 << -1 << -1 << true;
    QTest::newRow("0444 is never replaced, not even by root") << 0444 << -1 << -1 << -1 << false;
    QTest::newRow("0400 is never replaced") << 0400 << -1 << -1 << -1 << false;
    // Saved by root: the file goes back to its owner and group.
    QTest::newRow("group-writable file of another owner, saved by root") << 0664 << 1000 << 1000 << -1 << true;
    // Saved by a member of the group: it cannot give the file back, so it does not take it over.
    QTest::newRow("group-writable file of another owner, saved by a group member")
        << 0664 << 1000 << 65534 << 65534 << false;
}

// A save that puts a new file in place of the old would normally give it the mode and owner of
// whoever saves. The test holds mode, owner and group against those of the file before.
void TestIniFile::writeKeepsPermissions()
{
    QFETCH(int, mode);
    QFETCH(int, owner);
    QFETCH(int, group);
    QFETCH(int, saver);
    QFETCH(bool, saved);

    if ((owner >= 0 || saver >= 0) && ::geteuid() != 0)
        QSKIP("needs root to make files of other users");
    const QByteArray bytes("[Lablix]\r\nk=old\r\n");
    putBytes(m_path, bytes);
    const QByteArray native = QFile::encodeName(m_path);
    if (owner >= 0)
        QCOMPARE(::chown(native.constData(), uid_t(owner), gid_t(group)), 0);
    // Set outright, because the mode of a newly created file is cut down by the umask. With a
    // usual umask of 022, 0666 would end up as 0644.
    QCOMPARE(::chmod(native.constData(), mode_t(mode)), 0);
    // A QTemporaryDir is open to its owner only. Without this the other user could not reach the
    // file, and the save would fail for a reason the row is not about.
    if (saver >= 0)
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
    const struct stat before = statOf(m_path);

    // Filled from the return value or from the exit status of the child process, so the checks
    // below are the same for both.
    bool wrote = false;
    if (saver < 0) {
        IniFile file(m_path);
        wrote = file.write(lablix, QStringLiteral("k"), QStringLiteral("new"));
        if (!saved)
            QCOMPARE(file.lastFailure(), WriteFailure::ReadOnly);
    } else {
        // The save of another user, in a process of its own.
        const pid_t child = ::fork();
        // A process that has given up root cannot take it back, so the change of user is made in a
        // child. The parent stays able to inspect and remove the files.
        QVERIFY(child >= 0);
        if (child == 0) {
            // The group has to change first: once the user is no longer root, setgid would be
            // refused.
            if (::setgid(gid_t(saver)) != 0 || ::setuid(uid_t(saver)) != 0)
                ::_exit(2);
            IniFile file(m_path);
            // The exit status carries the answer: 0 for saved, 1 for refused as read-only, 3 for
            // another failure, and 2 above when the user could not be changed. _exit skips
            // destructors of static objects and exit handlers, which belong to the parent.
            const bool ok = file.write(lablix, QStringLiteral("k"), QStringLiteral("new"));
            ::_exit(ok ? 0 : file.lastFailure() == WriteFailure::ReadOnly ? 1 : 3);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // Statuses 2 and 3 must not pass for the expected refusal, so just 0 and 1 are let
        // through.
        QVERIFY2(WEXITSTATUS(status) <= 1, "the other user's save failed for another reason");
        wrote = WEXITSTATUS(status) == 0;
    }
    QCOMPARE(wrote, saved);
    const struct stat after = statOf(m_path);
    // The mask drops the bits for the file type, which st_mode also holds, and leaves those that
    // chmod sets.
    QCOMPARE(int(after.st_mode & 07777), mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    if (saved) {
        QCOMPARE(bytesOf(m_path), QByteArray("[Lablix]\r\nk=new\r\n"));
    } else {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(bytesOf(m_path), bytes);
    }
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Lablix.INI")});
}

void TestIniFile::writeIntoSymlinkedFolder()
{
    // A link among the folders above the file is the user's own set-up (a data folder kept elsewhere):
    // the file is written in the folder the link leads to, and the link stays.
    const QString real = m_dir->filePath(QStringLiteral("real"));
    const QString link = m_dir->filePath(QStringLiteral("link"));
    QVERIFY(QDir().mkdir(real));
    QVERIFY(QFile::link(real, link));
    IniFile file(link + QStringLiteral("/Lablix.INI"));
    QVERIFY(file.write(lablix, QStringLiteral("k"), QStringLiteral("v")));
    QVERIFY(QFileInfo(link).isSymLink());
    // Read by way of the real folder, which shows where the bytes landed without relying on the
    // link.
    QCOMPARE(bytesOf(real + QStringLiteral("/Lablix.INI")), QByteArray("[Lablix]\r\nk=v\r\n"));
}

void TestIniFile::writtenValueReadsBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "a:\\X.TXT"
                           << "Install disk 1 of 3";
    QTest::newRow("tilde") << "a:\\X.TXT"
                           << "Backup~old";
    // Looked up as A:\ÄRGER.TXT, so the letter Ä has to match across cases after a trip through
    // the file.
    QTest::newRow("non-ASCII key in other case") << u8("a:\\ärger.txt") << u8("Grüße");
    // Brackets and a semicolon do no harm here: the line starts with "a", so it cannot be taken
    // for a header.
    QTest::newRow("semicolon and brackets") << "a:\\[x];y"
                                            << "[z]";
    QTest::newRow("equals sign in value") << "a:\\X"
                                          << "a=b";
}

void TestIniFile::writtenValueReadsBack()
{
    QFETCH(QString, key);
    QFETCH(QString, value);

    IniFile writer(m_path);
    QVERIFY(writer.write(lablix, key, value));
    // A second entry behind the first. If the first had upset the lines of the file, this one
    // would be lost or read wrongly.
    QVERIFY(writer.write(lablix, QStringLiteral("a:\\after"), QStringLiteral("next")));
    // A new object has no copy from the write, so its answers come from the file.
    IniFile reader(m_path);
    QCOMPARE(reader.value(lablix, key.toUpper()), std::optional<QString>(value));
    QCOMPARE(reader.value(lablix, QStringLiteral("a:\\after")), std::optional<QString>(QStringLiteral("next")));
}

// Reading and writing have different limits: a file above maxWritableSize still answers look-ups,
// but a write is refused with Unreadable and does not touch it.
void TestIniFile::oversizedFileIsReadButNeverRewritten()
{
    // Blank lines beyond the size this program would ever write.
    QByteArray bytes("[Lablix]\r\nk=v\r\n");
    // Fills up with LF to exactly 1 MiB (1 << 20 bytes) over the limit. The bytes already there
    // are subtracted so that the total comes out right.
    bytes += QByteArray(IniFile::maxWritableSize + (1 << 20) - bytes.size(), '\n');
    putBytes(m_path, bytes);
    const struct stat before = statOf(m_path);
    IniFile file(m_path);
    QCOMPARE(file.value(lablix, QStringLiteral("k")), std::optional<QString>(QStringLiteral("v")));
    QVERIFY(!file.write(lablix, QStringLiteral("k"), QStringLiteral("new")));
    QCOMPARE(file.lastFailure(), WriteFailure::Unreadable);
    const struct stat after = statOf(m_path);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// A name counts when it is the store's name in any case, then ".lablix-save-", then six lower-case
// letters or digits. The rows with five and with seven characters fix the length from both sides.
void TestIniFile::temporaryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    QTest::newRow("the pattern") << "Lablix.INI.lablix-save-a1b2c3" << true;
    QTest::newRow("store name in other case") << "LABLIX.INI.lablix-save-zzzzzz" << true;
    QTest::newRow("the store itself") << "Lablix.INI" << false;
    QTest::newRow("random part too short") << "Lablix.INI.lablix-save-a1b2c" << false;
    QTest::newRow("random part too long") << "Lablix.INI.lablix-save-a1b2c3d" << false;
    QTest::newRow("random part in capitals") << "Lablix.INI.lablix-save-A1B2C3" << false;
    // The ending fits but the front is not the store's name. Such a file belongs to someone else
    // and must not be taken for a leftover.
    QTest::newRow("another file's name") << "notes.txt.lablix-save-a1b2c3" << false;
    QTest::newRow("an older program's temporary file") << "Lablix.INI.Xa1b2c" << false;
}

void TestIniFile::temporaryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(isTemporaryStoreName(name), temporary);
}

void TestIniFile::leftoversOfSavesAreRemoved_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("the folder read") << false;
    QTest::newRow("the names a listing found") << true;
}

void TestIniFile::leftoversOfSavesAreRemoved()
{
    QFETCH(bool, named);
    // Makes a file whose last change lies ageSeconds in the past; a negative age puts it in the
    // future. The time is set after the bytes are written, since writing would move it to now
    // again.
    const auto make = [&](const QString& name, int ageSeconds) {
        const QString path = m_dir->filePath(name);
        putBytes(path, "[Lablix]\r\npartial");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    make(QStringLiteral("Lablix.INI.lablix-save-old001"), 120);
    // 40 days ahead. An age worked out as now minus this time is negative and would look younger
    // than a minute, yet the file is expected to go.
    make(QStringLiteral("Lablix.INI.lablix-save-ahead1"), -40 * 24 * 3600); // a time a month ahead
    // Five seconds old, so it could belong to a save still running. It survives the first clean-up
    // and goes in the second, which runs under the lock.
    make(QStringLiteral("Lablix.INI.lablix-save-new001"), 5);
    make(QStringLiteral("notes.lablix-save-old001"), 120);
    const QStringList others{QStringLiteral("Lablix.INI.lablix-save-new001"),
                             QStringLiteral("notes.lablix-save-old001")};
    // Sorted here, so the comparison does not hang on the order in which names are listed.
    const auto entries = [&] {
        QStringList names = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };

    // Without the lock, only what was not written in the last minute goes: a save may be writing the rest.
    if (named) {
        // Names that are no leftovers, or not there, are passed over.
        QStringList listed = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
        listed << QStringLiteral("Lablix.INI.lablix-save-gone01");
        removeStoreLeftovers(m_dir->path(), listed, false);
    } else {
        removeStoreLeftovers(m_dir->path(), false);
    }
    QCOMPARE(entries(), others);
    // A save holds the lock: no other save can be writing, so every one of them goes.
    IniFile file(m_path);
    QVERIFY(file.write(lablix, QStringLiteral("k"), QStringLiteral("v")));
    QCOMPARE(entries(), (QStringList{QStringLiteral("Lablix.INI"), QStringLiteral("notes.lablix-save-old001")}));
}

// bytes plays the part of the file as it should be. Each write is worked out on it by
// bytesAfterWrite() and carried out by the object, and then return value, file and look-ups must
// agree with it.
void TestIniFile::writesKeepCopyExact()
{
    // After its own write the object answers from what it wrote, without reading the file again; that copy
    // must answer every look-up and place every further write exactly as the written bytes read afresh.
    const QStringList keys = {"a", "b", "c", "d", u8("CAFÉ"), "new", u8("Ü")};
    const QStringList sections = {lablix, "Other", "Lab]lix", "Fresh"};
    const auto check = [&](QByteArray bytes, const QList<std::pair<QString, QString>>& writes) {
        putBytes(m_path, bytes);
        IniFile file(m_path);
        int step = 0;
        for (const auto& [section, key] : writes) {
            // Text in the code page, beyond it, and plain, so files change encoding or refuse text.
            const int kind = step % 3;
            // Steps 0, 1 and 2 give "v0", "é1" and "✓2", then it starts over. The step number
            // makes each value differ from the one before, so no write is skipped for being
            // unchanged.
            const QString value = (kind == 0 ? QStringLiteral("v%1") : kind == 1 ? u8("é%1") : u8("✓%1")).arg(step);
            ++step;
            const std::optional<QByteArray> expected = IniFile::bytesAfterWrite(bytes, section, key, value);
            QCOMPARE(file.write(section, key, value), expected.has_value());
            // A refused write gives no expected bytes, and then the file must still hold what it
            // held before.
            QCOMPARE(bytesOf(m_path), expected.value_or(bytes));
            bytes = expected.value_or(bytes);
            // 4 sections by 7 keys make 28 look-ups after each write, so an entry that the write
            // should not have touched is compared too.
            for (const QString& probeSection : sections) {
                for (const QString& probe : keys)
                    QCOMPARE(file.value(probeSection, probe), IniFile::valueIn(bytes, probeSection, probe));
            }
        }
        // The one read is the first. A second would mean the object went back to the file after
        // its own write, and the look-ups above would no longer test the copy.
        QCOMPARE(file.readCount(), 1);
    };
    const std::pair<QString, QString> newInLablix{lablix, "new"};
    const std::pair<QString, QString> newInOther{"Other", "new"};

    // Cases a random file seldom holds.
    check("[Lablix]\ra=1\n\n[Other]\rb=2\n", {newInLablix, {lablix, "b"}, newInLablix, newInOther});
    check("[Lablix]\r\na=1", {newInLablix, newInLablix, {lablix, "c"}, newInLablix});
    check("[Lablix]", {newInLablix, newInLablix});
    // Lablix is created behind Other. When Other gains a line later, the lines of Lablix move
    // down, and the last write must still hit the right one.
    check("[Other]\r\nx=1", {newInLablix, newInLablix, newInOther, newInOther, newInLablix});
    check("\xef\xbb\xbf", {newInLablix, newInOther, newInLablix});
    // Three sections written out of order, so a line added in an early one shifts those behind it
    // before they are written in turn.
    check("[Lablix]\r\na=1\r\n[Other]\r\nb=1\r\n[Fresh]\r\nc=1\r\n",
          {newInLablix, {"Fresh", "new"}, newInOther, {"Fresh", "c"}, {"Fresh", "d"}, {"Other", "b"}});

    // Some pieces are valid UTF-8 and some are not, so the encoding of a file changes with the
    // lines drawn. DF 96 in the last piece is valid as UTF-8 and also reads as "ß–" in
    // Windows-1252.
    const QList<QByteArray> pieces = {"[Lablix]",
                                      "[ lablix ] x",
                                      "[Other]",
                                      "[Lab]lix]",
                                      "[no close",
                                      "a=1",
                                      "B = '2' ",
                                      "c",
                                      "; note",
                                      "",
                                      " \t",
                                      bin("d=4\0tail"),
                                      bin("\0"),
                                      "caf\xe9=\xe9",
                                      "\xef\xbb\xbf"
                                      "e=5",
                                      "=empty key",
                                      "a=dup",
                                      "\xc3\xbc=\xc3\xbc",
                                      "B=Ma\xdf\x96"};
    const QList<QByteArray> breaks = {"\r\n", "\n", "\r", "\r\n", "\n"};
    // A fixed seed gives the same files and writes on each run, so a failing round can be
    // repeated.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 200; ++round) {
        // One value in eight starts the file with a UTF-8 mark and another turns it into UTF-16.
        const int start = random.bounded(8);
        QByteArray bytes = start == 0 ? QByteArray("\xef\xbb\xbf") : QByteArray();
        // From 0 to 8 lines, so empty files occur too.
        const int lineCount = random.bounded(9);
        for (int i = 0; i < lineCount; ++i) {
            bytes += pieces.at(random.bounded(int(pieces.size())));
            // Lines before the last need a break to stay apart. The last one gets its break about
            // half the time, which covers files that end without one.
            if (i + 1 < lineCount || random.bounded(2) == 0)
                bytes += breaks.at(random.bounded(int(breaks.size())));
        }
        if (start == 1) {
            // The same lines in UTF-16.
            const QString text = QString::fromUtf8(bytes);
            bytes = "\xff\xfe";
            // Low byte first, as the mark FF FE announces: "a" becomes 61 00. The first byte is
            // put in with a count, so a zero there is kept.
            for (const QChar c : text)
                bytes += QByteArray(1, char(c.unicode() & 0xFF)) + char(c.unicode() >> 8);
        }
        QList<std::pair<QString, QString>> writes;
        // Six writes run through the three kinds of value twice.
        for (int step = 0; step < 6; ++step)
            writes.append(
                {sections.at(random.bounded(int(sections.size()))), keys.at(random.bounded(int(keys.size())))});
        check(bytes, writes);
        // A failed QCOMPARE inside check leaves just the lambda. Without this test the remaining
        // rounds would run on after the failure.
        if (QTest::currentTestFailed())
            return;
    }
}

// 1001 look-ups share one read of the file. The keys are asked for in lower case, so that read
// also has to serve matches that ignore case.
void TestIniFile::lookupsAreServedFromCopy()
{
    QByteArray bytes = "[Lablix]\r\n";
    for (int i = 0; i < 1000; ++i)
        bytes += "a:\\F" + QByteArray::number(i) + "=d" + QByteArray::number(i) + "\r\n";
    putBytes(m_path, bytes);

    IniFile file(m_path);
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(file.value(lablix, QStringLiteral("a:\\f") + QString::number(i)),
                 std::optional<QString>(QStringLiteral("d") + QString::number(i)));
    // A key that is not there is answered from the copy too. Going back to the file for it would
    // raise the count checked below.
    QVERIFY(!file.value(lablix, QStringLiteral("a:\\none")));
    QCOMPARE(file.readCount(), 1);

    // Its own write leaves a copy that is current, so the next look-up needs no read.
    QVERIFY(file.write(lablix, QStringLiteral("a:\\F5"), QStringLiteral("changed")));
    QCOMPARE(file.value(lablix, QStringLiteral("a:\\f5")), std::optional<QString>(QStringLiteral("changed")));
    QCOMPARE(file.readCount(), 1);
}

void TestIniFile::manyKeysFirstOfEachWins()
{
    // Enough keys to be indexed as a large store, each written again further on in another case, with lines
    // ended in each way and some keys beyond ASCII: every look-up finds the first line of its key.
    QByteArray bytes = "[Lablix]\r\n";
    const QList<QByteArray> breaks = {"\r\n", "\n", "\r"};
    // The second round repeats each key in the other case with another value, so an answer of
    // "second" betrays an index that let a later line win.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 600; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray key = round == 0 ? "a:\\File" + n + ".TXT" : "A:\\FILE" + n + ".txt";
            bytes += key + "=" + (round == 0 ? "first " : "second ") + n + breaks.at(i % breaks.size());
            // Each tenth number also gets a key beyond ASCII, 60 per round: été as C3 A9 74 C3 A9
            // in the first and ÉTÉ with C3 89 in the second.
            if (i % 10 == 0)
                bytes += (round == 0 ? "a:\\\xc3\xa9t\xc3\xa9" : "A:\\\xc3\x89T\xc3\x89") + n + " = " +
                         (round == 0 ? "first " : "second ") + n + "\r\n";
        }
    }
    putBytes(m_path, bytes);
    IniFile file(m_path);
    for (int i = 0; i < 600; ++i) {
        const QString n = QString::number(i);
        QCOMPARE(file.value(lablix, QStringLiteral("a:\\file%1.txt").arg(n)),
                 std::optional<QString>(QStringLiteral("first ") + n));
        if (i % 10 == 0)
            QCOMPARE(file.value(lablix, u8("a:\\ÉTÉ") + n), std::optional<QString>(QStringLiteral("first ") + n));
    }
    // The numbers end at 599, so this is the first one not there, although stored keys such as
    // File60.TXT begin the same way.
    QVERIFY(!file.value(lablix, QStringLiteral("a:\\file600.txt")));
    QCOMPARE(file.readCount(), 1);
}

void TestIniFile::changedFileIsReadAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");
    QTest::newRow("replaced, same size and time") << "replace" << true << "bbbb";
    QTest::newRow("rewritten in place, same size") << "inplace" << true << "cccc";
    QTest::newRow("rewritten in place, other size") << "longer" << true << "longer value";
    QTest::newRow("removed") << "remove" << false << QString();
    QTest::newRow("folder in its place") << "folder" << false << QString();
    QTest::newRow("written by another object") << "other" << true << "from other";
}

// Loads a copy, changes the file behind the object's back and asks again. value() has to notice
// the change by itself, as the test makes no call to refresh().
void TestIniFile::changedFileIsReadAgain()
{
    QFETCH(QString, change);
    QFETCH(bool, found);
    QFETCH(QString, value);

    const QByteArray bytes("[Lablix]\r\nk=aaaa\r\n");
    putBytes(m_path, bytes);
    // Set in the past so that a write made now shows in the time, while the replace row can give
    // this same time to its new file.
    const QDateTime time = QDateTime::currentDateTimeUtc().addSecs(-100);
    {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
    IniFile file(m_path);
    // This look-up makes the object take its copy. Without it the later one would be a first read
    // and prove nothing.
    QCOMPARE(file.value(lablix, QStringLiteral("k")), std::optional<QString>(QStringLiteral("aaaa")));

    if (change == u"replace") {
        // A swapped medium: another file of the same size and time under the same name.
        const QString other = m_dir->filePath(QStringLiteral("other.ini"));
        putBytes(other, "[Lablix]\r\nk=bbbb\r\n");
        QFile f(other);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
        f.close();
        // The new file matches in name, size and modification time, so these cannot reveal the
        // swap. Its inode does differ.
        QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(m_path).constData()), 0);
    } else if (change == u"inplace") {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // ReadWrite does not cut the file, so the 18 bytes land on the old 18. Inode and size stay
        // the same and the modification time moves.
        QCOMPARE(f.write("[Lablix]\r\nk=cccc\r\n"), bytes.size());
    } else if (change == u"longer") {
        putBytes(m_path, "[Lablix]\r\nk=longer value\r\n");
    } else if (change == u"remove") {
        QVERIFY(QFile::remove(m_path));
    } else if (change == u"folder") {
        QVERIFY(QFile::remove(m_path));
        QVERIFY(QDir().mkdir(m_path));
    } else if (change == u"other") {
        IniFile other(m_path);
        QVERIFY(other.write(lablix, QStringLiteral("k"), QStringLiteral("from other")));
    }

    // For a removed file or a folder in its place the answer must be empty. Falling back on the
    // old copy would return "aaaa".
    const std::optional<QString> got = file.value(lablix, QStringLiteral("k"));
    QCOMPARE(got.has_value(), found);
    if (found)
        QCOMPARE(*got, value);
}

// Supplies main() with an application object that needs no display. The generated file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIniFile)
#include "TestIniFile.moc"
