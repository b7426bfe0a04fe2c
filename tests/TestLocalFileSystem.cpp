/*
 * Runs LocalFileSystem against real files, links, pipes and sockets in a temporary folder,
 * checking its sort order, its listings, the names, sizes and times it reports and what it does on
 * failure. Expected results often come from an independent source, such as Qt's own string
 * comparison, the C library's localtime_r() or QStorageInfo. Names that are not UTF-8 are created
 * through POSIX calls with raw bytes. initTestCase() fixes the time zone once, before any test,
 * and init() gives each run an empty folder. The last two tests turn to FakeFileSystem, which
 * stands in for the real one elsewhere.
 */
#include "fakes/FileBytes.h"
#include "platform/LocalFileSystem.h"
#include "platform/NativeName.h"

#include "fakes/FakeFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <random>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Leaves a socket in the folder as an entry that is neither file nor folder. Binding creates the
// entry and closing the descriptor does not remove it, so nothing has to listen.
bool makeSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // sun_path is a short fixed array and needs room for a closing zero, so a name that just fills
    // it is refused too. The zero itself comes from the empty braces above.
    if (name.size() >= int(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class TestLocalFileSystem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sortNames_data();
    void sortNames();
    void compareIgnoringCaseAgreesWithQt();
    void sortNamesAgreesWithQt_data();
    void sortNamesAgreesWithQt();
    void listsOnlyWhatBelongs();
    void namesLeadBackToTheirBytes_data();
    void namesLeadBackToTheirBytes();
    void listingTellsOfForeignFileNames_data();
    void listingTellsOfForeignFileNames();
    void emptyFolder();
    void manyFiles();
    void listingFailures_data();
    void listingFailures();
    void permissionDenied();
    void fileFacts();
    void fileTimesAreLocalWallClock_data();
    void fileTimesAreLocalWallClock();
    void freeBytes();
    void fakeFailsAtAndBelowAPath();
    void fakeFixedAnswers();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    LocalFileSystem m_files;
};

void TestLocalFileSystem::initTestCase()
{
    // A zone with summer time, set before any file time is read: the label prints wall-clock times.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the new TZ now; localtime_r() is not bound to look at the
    // variable itself.
    tzset();
}

void TestLocalFileSystem::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Names are compared with case ignored, and only names equal in that sense are ranked by their
// exact characters: README, Readme, readme, since capitals have the lower codes.
void TestLocalFileSystem::sortNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");

    QTest::newRow("case ignored") << QStringList{"cherry", "Banana", "apple"}
                                  << QStringList{"apple", "Banana", "cherry"};
    QTest::newRow("case ties by exact name")
        << QStringList{"readme", "Readme", "README"} << QStringList{"README", "Readme", "readme"};
    // With case ignored, "A" is the beginning of "a.txt", and '.' comes before 'b', so both stand
    // ahead of AB.
    QTest::newRow("prefix first") << QStringList{"ab.txt", "A", "a.txt", "AB"}
                                  << QStringList{"A", "a.txt", "AB", "ab.txt"};
    // The order goes by character code, so "10" comes before "2". '_' before 'b' shows that
    // folding goes to small letters: '_' lies between the capitals and the small letters, and with
    // 'b' folded to 'B' the last two would change places.
    QTest::newRow("digits and punctuation by code")
        << QStringList{"b", "_x", "10", "2", "-y"} << QStringList{"-y", "10", "2", "_x", "b"};
    QTest::newRow("letters beyond ASCII fold too")
        << QStringList{QString::fromUtf8("ärger"), QString::fromUtf8("Ärger"), "zebra", QString::fromUtf8("Über")}
        << QStringList{"zebra", QString::fromUtf8("Ärger"), QString::fromUtf8("ärger"), QString::fromUtf8("Über")};
}

void TestLocalFileSystem::sortNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    LocalFileSystem::sortNames(names);
    QCOMPARE(names, sorted);
}

void TestLocalFileSystem::compareIgnoringCaseAgreesWithQt()
{
    // Every pair, in both orders: the inline ASCII folding must never disagree with Qt's own.
    const QStringList names{"",
                            "a",
                            "A",
                            "_",
                            "[",
                            "ab",
                            "aB",
                            "Ab_",
                            "k",
                            QString::fromUtf8("\u212A"), // KELVIN SIGN folds to k
                            "kz",
                            QString::fromUtf8("\u212Aa"),
                            QString::fromUtf8("Ärger"),
                            QString::fromUtf8("ärger"),
                            QString::fromUtf8("arger"),
                            "zebra",
                            QString::fromUtf8("ß"),
                            "ss",
                            QString::fromUtf8("\U00010400b"), // DESERET CAPITAL LONG I, outside the BMP
                            QString::fromUtf8("\U00010428a"),
                            QString::fromUtf8("\U00010428"),
                            QString::fromUtf8("x\U00010400"),
                            QString::fromUtf8("x\U00010401"),
                            QString::fromUtf8("x\U00010428")};
    // Each pair is also met the other way round and each name meets itself, so a result that is
    // not symmetric, or not 0 for equal names, shows up.
    for (const QString& a : names) {
        for (const QString& b : names) {
            const int ours = LocalFileSystem::compareIgnoringCase(a, b);
            const int qts = QString::compare(a, b, Qt::CaseInsensitive);
            // Just the signs are compared, since the size of a nonzero result carries no meaning.
            QVERIFY2((ours < 0) == (qts < 0) && (ours > 0) == (qts > 0),
                     qPrintable(QStringLiteral("%1 vs %2: %3, Qt %4").arg(a, b).arg(ours).arg(qts)));
        }
    }
}

void TestLocalFileSystem::sortNamesAgreesWithQt_data()
{
    QTest::addColumn<QStringList>("names");

    const auto many = [](const QString& pattern, int count) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << pattern.arg(i);
        return names;
    };
    // "document" is eight characters long, and with case ignored the names differ only after that.
    // The numbers 0 to 39 come in both spellings, so each gives names equal but for case, which
    // the exact comparison must rank.
    QTest::newRow("long shared beginnings, case apart beyond the eighth character")
        << many(QStringLiteral("Document %1.txt"), 40) + many(QStringLiteral("DOCUMENT %1.TXT"), 40) +
               QStringList{"Document", "document 1", "DOCUMENT 10.txt", "Documents"};
    // The last three are seven, eight and nine characters long and alike as far as they go, so
    // length alone must rank them.
    QTest::newRow("short names, shorter first")
        << QStringList{"", "a", "A", "ab", "aB", "Ab_", "b", "_", "[", "~", "abcdefg", "abcdefgh", "ABCDEFGHI"};
    // Capital sigma and the final small sigma both fold to the ordinary small one, so the three
    // Greek spellings tie and fall back to exact order.
    QTest::newRow("beyond ASCII") << QStringList{QString::fromUtf8("Ärger"),
                                                 QString::fromUtf8("ärger"),
                                                 "arger",
                                                 QString::fromUtf8("K"), // KELVIN SIGN folds to k
                                                 "k",
                                                 "K",
                                                 QString::fromUtf8("ß"),
                                                 "ss",
                                                 QString::fromUtf8("ΣΊΣΥΦΟΣ"),
                                                 QString::fromUtf8("σίσυφος"),
                                                 QString::fromUtf8("σίσυφοσ"),
                                                 QString::fromUtf8("Ａ"), // FULLWIDTH A, above every surrogate
                                                 QString::fromUtf8("ａ"),
                                                 QString::fromUtf8("ÄÄÄÄÄÄÄÄa"),
                                                 QString::fromUtf8("ääääääääB")};
    // Bytes that are not UTF-8 are kept as U+DC80 + byte; they sort among the characters they sit with.
    const auto kept = [](const char* bytes) { return fromNativeName(QByteArray(bytes)); };
    // A byte kept this way has no case: E9 and C9 become U+DCE9 and U+DCC9, which do not fold
    // together as é and É would. "\x80" and "abc" are separate literals because a, b and c are hex
    // digits and would be read into the escape.
    QTest::newRow("kept bytes") << QStringList{kept("caf\xe9"),
                                               kept("CAF\xc9"),
                                               "cafe",
                                               kept("caf\xe9s"),
                                               kept("\xff"),
                                               kept("\x80"
                                                    "abc"),
                                               kept("ABCDEFG\xe9"),
                                               kept("abcdefg\xe9x"),
                                               kept("abcdefgh\xe9"),
                                               QString::fromUtf8("café")};
    // Characters past U+FFFF take two UTF-16 units. U+10400 and U+10428 differ in the second unit
    // only, so folding unit by unit would miss that they are one letter in two cases. After
    // "abcdefg" such a pair takes up the eighth and ninth units.
    QTest::newRow("characters outside the BMP")
        << QStringList{QString::fromUtf8("\U00010400b"), // DESERET CAPITAL LONG I
                       QString::fromUtf8("\U00010428a"), // its small letter
                       QString::fromUtf8("\U00010428"),
                       QString::fromUtf8("x\U00010400"),
                       QString::fromUtf8("x\U00010401"),
                       QString::fromUtf8("x\U00010428"),
                       QString::fromUtf8("abcdefg\U00010400"),
                       QString::fromUtf8("ABCDEFG\U00010428z"),
                       QString::fromUtf8("\U0001F600 smile"),
                       QString::fromUtf8("\uFF21"),
                       "x"};
}

void TestLocalFileSystem::sortNamesAgreesWithQt()
{
    // Whatever order the directory gives, the result is the order QString::compare ignoring case gives, ties
    // by exact name.
    QFETCH(QStringList, names);
    QStringList expected = names;
    // Breaks ties by exact name, as sortNames() must; without that, std::sort could leave names
    // equal but for case in any order, and the comparison below would be left to chance.
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    // Fixed seeds, so that a failing order comes up again on the next run.
    for (int seed : {1, 2, 3}) {
        QStringList shuffled = names;
        std::mt19937 random(seed);
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        LocalFileSystem::sortNames(shuffled);
        QCOMPARE(shuffled, expected);
    }
}

void TestLocalFileSystem::listsOnlyWhatBelongs()
{
    const QDir dir(m_dir->path());
    for (const char* name : {"b.txt", "Readme", "README", "a.txt", "Äpfel.doc", ".hidden", ".config.ini"})
        QVERIFY(writeBytes(dir.filePath(QString::fromUtf8(name)), "x"));
    for (const char* name : {"Sub", "alpha", ".git", "Zed"})
        QVERIFY(dir.mkdir(QString::fromUtf8(name)));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("Sub/inner.txt")), "x"));
    // Neither the pipe nor the socket, nor the link to the pipe, may appear in a list. Opening
    // entries to learn their kind would not do: opening a pipe for reading waits until there is a
    // writer.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    QVERIFY(makeSocket(dir.filePath(QStringLiteral("sock"))));
    // A link is listed by what it leads to: link-to-file among the files, link-to-folder among the
    // folders, and dangling in neither. A link whose own name begins with a dot is hidden like any
    // other entry.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral("link-to-file"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("alpha")), dir.filePath(QStringLiteral("link-to-folder"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("pipe")), dir.filePath(QStringLiteral("link-to-pipe"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral(".hidden-link"))));

    // Old contents show whether the call replaces its outputs: the names must not be added to
    // those already there, and the error must be cleared on success.
    QStringList names{QStringLiteral("stale")};
    QString error = QStringLiteral("stale");
    QVERIFY(m_files.listFiles(dir.path(), names, error));
    QCOMPARE(error, QString());
    QCOMPARE(names,
             (QStringList{"a.txt", "b.txt", "link-to-file", "README", "Readme", QString::fromUtf8("Äpfel.doc")}));

    names = QStringList{QStringLiteral("stale")};
    QVERIFY(m_files.listFolders(dir.path(), names, error));
    QCOMPARE(error, QString());
    QCOMPARE(names, (QStringList{"alpha", "link-to-folder", "Sub", "Zed"}));

    // One reading gives both, the same.
    FolderListing listing{{QStringLiteral("stale")}, {QStringLiteral("stale")}};
    error = QStringLiteral("stale");
    QVERIFY(m_files.listFolder(dir.path(), listing, error));
    QCOMPARE(error, QString());
    QCOMPARE(listing.folders, (QStringList{"alpha", "link-to-folder", "Sub", "Zed"}));
    QCOMPARE(listing.files,
             (QStringList{"a.txt", "b.txt", "link-to-file", "README", "Readme", QString::fromUtf8("Äpfel.doc")}));
}

void TestLocalFileSystem::namesLeadBackToTheirBytes_data()
{
    // U+FEFF, the byte order mark, is EF BB BF in UTF-8. Decoders commonly drop one at the start
    // of a text; dropped from a file name, it would lead to a different file or to none.
    const QChar mark(0xFEFF);
    const QChar keptFF(0xDCFF); // the byte FF, not UTF-8, kept as a character of its own
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("README.TXT") << QStringLiteral("README.TXT");
    QTest::newRow("UTF-8") << QByteArray("\xc3\x84pfel.doc") << QString::fromUtf8("\xc3\x84pfel.doc");
    QTest::newRow("a mark first") << QByteArray("\xef\xbb\xbfnotes.txt") << mark + QStringLiteral("notes.txt");
    QTest::newRow("a mark alone") << QByteArray("\xef\xbb\xbf") << QString(mark);
    QTest::newRow("two marks first") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf"
                                                   "a")
                                     << QString(mark) + mark + u'a';
    QTest::newRow("a mark inside") << QByteArray("a\xef\xbb\xbf.txt") << u'a' + QString(mark) + QStringLiteral(".txt");
    // Each run of UTF-8 after a kept byte starts afresh: a mark there is as much a character.
    QTest::newRow("a mark after a kept byte") << QByteArray("\xff\xef\xbb\xbf"
                                                            "b")
                                              << QString(keptFF) + mark + u'b';
    // EF BB begins a character that '.' cannot finish, so each of the two bytes is kept by itself,
    // as U+DCEF and U+DCBB.
    QTest::newRow("a mark cut short") << QByteArray("\xef\xbb.txt")
                                      << QString(QChar(0xDCEF)) + QChar(0xDCBB) + QStringLiteral(".txt");
    QTest::newRow("a mark before a kept byte") << QByteArray("\xef\xbb\xbf\xe9") << mark + QString(QChar(0xDCE9));
}

void TestLocalFileSystem::namesLeadBackToTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(fromNativeName(bytes), text);
    // The way back must give the very same bytes, since the system finds a file by bytes and not
    // by characters.
    QCOMPARE(toNativeName(fromNativeName(bytes)), bytes);

    // Listed under that text, and found again by it.
    const QByteArray path = QFile::encodeName(m_dir->path()) + '/' + bytes;
    // Created by raw bytes, because QFile takes a QString and would bring a name conversion of its
    // own into the test.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "abc", 3), 3);
    ::close(fd);
    QStringList names;
    QString error;
    QVERIFY(m_files.listFiles(m_dir->path(), names, error));
    QCOMPARE(names, QStringList{text});
    // The path is built from the text this time. Getting the size of 3 written above shows that
    // the text led back to the file.
    const FileFacts facts = m_files.fileFacts(m_dir->path() + u'/' + text);
    QVERIFY(facts.has_value());
    QCOMPARE(facts->first, qint64(3));
    // Removed by its bytes: the temporary folder cannot remove a name that is not UTF-8.
    QCOMPARE(::unlink(path.constData()), 0);
}

// The flag speaks of files only: a folder name with the lone byte E9 leaves it false. Being beyond
// ASCII does not set it either, as C3 84 is proper UTF-8.
void TestLocalFileSystem::listingTellsOfForeignFileNames_data()
{
    QTest::addColumn<QList<QByteArray>>("files");
    QTest::addColumn<QList<QByteArray>>("folders");
    QTest::addColumn<bool>("foreign");
    QTest::newRow("ASCII") << QList<QByteArray>{"a.txt", "B.DOC"} << QList<QByteArray>{"sub"} << false;
    QTest::newRow("UTF-8 beyond ASCII") << QList<QByteArray>{"a.txt", "\xc3\x84pfel.doc"} << QList<QByteArray>{}
                                        << false;
    QTest::newRow("a file's byte that is not UTF-8")
        << QList<QByteArray>{"a.txt", "caf\xe9.txt", "z.txt"} << QList<QByteArray>{} << true;
    QTest::newRow("only a folder's") << QList<QByteArray>{"a.txt"} << QList<QByteArray>{"caf\xe9"} << false;
}

void TestLocalFileSystem::listingTellsOfForeignFileNames()
{
    QFETCH(QList<QByteArray>, files);
    QFETCH(QList<QByteArray>, folders);
    QFETCH(bool, foreign);
    const QByteArray root = QFile::encodeName(m_dir->path()) + '/';
    for (const QByteArray& name : files) {
        const int fd = ::open((root + name).constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    for (const QByteArray& name : folders)
        QCOMPARE(::mkdir((root + name).constData(), 0700), 0);
    FolderListing listing;
    // Preset to the wrong answer, so that a listing which does not write the flag fails in every
    // row.
    listing.foreignFileNames = !foreign;
    QString error;
    QVERIFY(m_files.listFolder(m_dir->path(), listing, error));
    QCOMPARE(listing.files.size(), files.size());
    QCOMPARE(listing.foreignFileNames, foreign);
}

// An empty folder is a success with empty lists, not a failure, and the stale name must go.
void TestLocalFileSystem::emptyFolder()
{
    QStringList names{QStringLiteral("stale")};
    QString error;
    QVERIFY(m_files.listFiles(m_dir->path(), names, error));
    QVERIFY(names.isEmpty());
    names = QStringList{QStringLiteral("stale")};
    QVERIFY(m_files.listFolders(m_dir->path(), names, error));
    QVERIFY(names.isEmpty());
}

// Even numbers begin with 'f' and odd ones with 'F', as in ffile0.dat and Ffile1.dat, so the order
// has to ignore case. The expected list is sorted by sortNames() itself; what this test adds is
// that all 3000 names arrive, each once.
void TestLocalFileSystem::manyFiles()
{
    QStringList expected;
    for (int i = 0; i < 3000; ++i) {
        const QString name =
            QStringLiteral("%1file%2.dat").arg(i % 2 ? QStringLiteral("F") : QStringLiteral("f")).arg(i);
        QVERIFY(writeBytes(m_dir->filePath(name), QByteArray()));
        expected << name;
    }
    LocalFileSystem::sortNames(expected);
    QStringList names;
    QString error;
    QVERIFY(m_files.listFiles(m_dir->path(), names, error));
    QCOMPARE(names.size(), 3000);
    QCOMPARE(names, expected);
}

// The messages are the system's own. "plain.txt/x" gives "Not a directory" because a file stands
// where the path needs a folder, while a dangling link reads like a missing folder.
void TestLocalFileSystem::listingFailures_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing folder") << "gone"
                                    << "No such file or directory";
    QTest::newRow("a file, not a folder") << "plain.txt"
                                          << "Not a directory";
    QTest::newRow("below a file") << "plain.txt/x"
                                  << "Not a directory";
    QTest::newRow("dangling link") << "dangling"
                                   << "No such file or directory";
}

void TestLocalFileSystem::listingFailures()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, message);
    QVERIFY(writeBytes(m_dir->filePath(QStringLiteral("plain.txt")), "x"));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("nowhere")), m_dir->filePath(QStringLiteral("dangling"))));

    const QString path = m_dir->filePath(relativePath);
    QStringList names{QStringLiteral("stale")};
    QString error;
    QVERIFY(!m_files.listFiles(path, names, error));
    QCOMPARE(error, message);
    QVERIFY(names.isEmpty());
    // Emptied so that the next call has to set the message itself and cannot pass on what the last
    // one left.
    error.clear();
    QVERIFY(!m_files.listFolders(path, names, error));
    QCOMPARE(error, message);
    error.clear();
    FolderListing listing{{QStringLiteral("stale")}, {QStringLiteral("stale")}};
    QVERIFY(!m_files.listFolder(path, listing, error));
    QCOMPARE(error, message);
    QVERIFY(listing.folders.isEmpty());
    QVERIFY(listing.files.isEmpty());
}

void TestLocalFileSystem::permissionDenied()
{
    const QString locked = m_dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(locked));
    QVERIFY(writeBytes(locked + QStringLiteral("/inside.txt"), "x"));
    QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    QStringList names;
    QString error;
    // The result is kept and the folder's rights are given back before anything is checked: a
    // failed check returns at once, and the temporary folder could then not be cleared.
    const bool listed = m_files.listFiles(locked, names, error);
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    // Root may read a folder whatever its mode, so a listing that succeeds says nothing here.
    if (listed)
        QSKIP("permissions do not stop this user (root)");
    QCOMPARE(error, QStringLiteral("Permission denied"));
    QVERIFY(names.isEmpty());
}

void TestLocalFileSystem::fileFacts()
{
    const QString file = m_dir->filePath(QStringLiteral("data.bin"));
    QVERIFY(writeBytes(file, QByteArray(1234, 'x')));
    // Ends in 123 milliseconds, so a time cut to whole seconds would not compare equal.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'000'000'000'123LL);
    {
        // ReadWrite keeps the contents, where WriteOnly alone would cut the file to nothing. The
        // braces close the file before its facts are read.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QVERIFY(QFile::link(file, m_dir->filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("nowhere")), m_dir->filePath(QStringLiteral("dangling"))));

    // The link must give the size and time of its target, not its own. A link to nothing therefore
    // has no facts, just like a missing file.
    for (const QString& name : {QStringLiteral("data.bin"), QStringLiteral("link")}) {
        const auto facts = m_files.fileFacts(m_dir->filePath(name));
        QVERIFY2(facts.has_value(), qPrintable(name));
        QCOMPARE(facts->first, qint64(1234));
        QCOMPARE(facts->second, when);
    }
    QVERIFY(!m_files.fileFacts(m_dir->filePath(QStringLiteral("dangling"))).has_value());
    QVERIFY(!m_files.fileFacts(m_dir->filePath(QStringLiteral("missing"))).has_value());
}

// In Berlin the winter row reads 13:00 and the summer row 14:00. The next two are one second
// apart, yet the clock goes from 02:59:59 back to 02:00:00. The last is 365 days before the epoch,
// the start of 1969 in UTC, so negative seconds are covered too.
void TestLocalFileSystem::fileTimesAreLocalWallClock_data()
{
    QTest::addColumn<qint64>("secs");
    QTest::newRow("winter") << qint64(1705320000);                     // 2024-01-15 12:00:00 UTC
    QTest::newRow("summer") << qint64(1721044800);                     // 2024-07-15 12:00:00 UTC
    QTest::newRow("last second of summer time") << qint64(1729990799); // 2024-10-27 00:59:59 UTC
    QTest::newRow("first second after it") << qint64(1729990800);
    QTest::newRow("before the epoch") << qint64(-86400 * 365);
}

void TestLocalFileSystem::fileTimesAreLocalWallClock()
{
    QFETCH(qint64, secs);
    // Without the zone data the C library would have no summer time to apply, and the rows about
    // it would check nothing.
    if (!QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin")))
        QSKIP("no zone data for Europe/Berlin");
    const QString file = m_dir->filePath(QStringLiteral("when.txt"));
    QVERIFY(writeBytes(file, "x"));
    // The first entry is the access time and the second the modification time, which is the one
    // fileFacts() reports.
    const struct timespec times[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, file.toLocal8Bit().constData(), times, 0), 0);

    const auto facts = m_files.fileFacts(file);
    QVERIFY(facts.has_value());
    // What the C library makes of the same second in the same zone.
    const time_t t = time_t(secs);
    struct tm local {};
    QVERIFY(::localtime_r(&t, &local) != nullptr);
    QCOMPARE(facts->second.date(), QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
    QCOMPARE(facts->second.time(), QTime(local.tm_hour, local.tm_min, local.tm_sec));
    // The wall clock alone is not enough: 02:00:00 comes twice that night, at 1729987200 and at
    // 1729990800. The seconds since the epoch tell the two apart.
    QCOMPARE(facts->second.toSecsSinceEpoch(), secs);
}

void TestLocalFileSystem::freeBytes()
{
    const auto bytes = m_files.freeBytes(m_dir->path());
    QVERIFY(bytes.has_value());
    QVERIFY(*bytes >= 0);
    // Others write to the same volume meanwhile; a unit mistake would be far off.
    const qint64 reference = QStorageInfo(m_dir->path()).bytesAvailable();
    QVERIFY2(qAbs(*bytes - reference) < (qint64(1) << 30),
             qPrintable(QStringLiteral("%1 vs %2").arg(*bytes).arg(reference)));
    // A path that does not exist gives no value, which is not the same as 0 bytes free.
    QVERIFY(!m_files.freeBytes(m_dir->filePath(QStringLiteral("missing"))).has_value());
}

void TestLocalFileSystem::fakeFailsAtAndBelowAPath()
{
    const QDir dir(m_dir->path());
    QVERIFY(dir.mkpath(QStringLiteral("disk/sub")));
    QVERIFY(dir.mkpath(QStringLiteral("disk2")));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("disk/sub/f.txt")), "x"));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("disk2/g.txt")), "x"));

    FakeFileSystem fake;
    QStringList names;
    QString error;
    QVERIFY(fake.listFiles(dir.filePath(QStringLiteral("disk/sub")), names, error));
    QCOMPARE(names, QStringList{"f.txt"});

    // The failure covers the path itself and what lies below it, and the trailing slash of
    // "disk/sub/" makes no difference.
    fake.failPath(dir.filePath(QStringLiteral("disk")), QStringLiteral("Input/output error"));
    for (const QString& path : {dir.filePath(QStringLiteral("disk")), dir.filePath(QStringLiteral("disk/sub/"))}) {
        QVERIFY(!fake.listFiles(path, names, error));
        QCOMPARE(error, QStringLiteral("Input/output error"));
        QVERIFY(names.isEmpty());
        error.clear();
        QVERIFY(!fake.listFolders(path, names, error));
        QCOMPARE(error, QStringLiteral("Input/output error"));
        error.clear();
        FolderListing listing{{QStringLiteral("stale")}, {QStringLiteral("stale")}};
        QVERIFY(!fake.listFolder(path, listing, error));
        QCOMPARE(error, QStringLiteral("Input/output error"));
        QVERIFY(listing.folders.isEmpty() && listing.files.isEmpty());
    }
    QVERIFY(!fake.fileFacts(dir.filePath(QStringLiteral("disk/sub/f.txt"))).has_value());
    QVERIFY(!fake.freeBytes(dir.filePath(QStringLiteral("disk"))).has_value());
    // A sibling sharing the name's beginning is untouched.
    QVERIFY(fake.listFiles(dir.filePath(QStringLiteral("disk2")), names, error));
    QCOMPARE(names, QStringList{"g.txt"});

    fake.clearFailures();
    QVERIFY(fake.listFiles(dir.filePath(QStringLiteral("disk/sub")), names, error));
    // Failed calls count as well: one before the failure, then listFiles() and listFolder() for
    // each of the two paths make five; disk2 and the repeat after clearing add two. listFolders()
    // is not counted.
    QCOMPARE(fake.listFilesCalls(), 5 + 2);
    // Reading a folder once for both lists counts as one listing of its files.
    FolderListing listing;
    QVERIFY(fake.listFolder(dir.filePath(QStringLiteral("disk")), listing, error));
    QCOMPARE(listing.folders, QStringList{"sub"});
    QCOMPARE(listing.files, QStringList());
    QCOMPARE(fake.listFilesCalls(), 5 + 2 + 1);
}

void TestLocalFileSystem::fakeFixedAnswers()
{
    const QString file = m_dir->filePath(QStringLiteral("f.txt"));
    QVERIFY(writeBytes(file, "abc"));
    FakeFileSystem fake;
    // With nothing set, the fake reads the real file, here 3 bytes; after setFileFacts() it gives
    // the fixed size and time, though the file has not changed.
    QCOMPARE(fake.fileFacts(file)->first, qint64(3));
    const QDateTime when(QDate(1999, 12, 31), QTime(23, 59, 58));
    fake.setFileFacts(file, 1457664, when);
    QCOMPARE(*fake.fileFacts(file), std::make_pair(qint64(1457664), when));

    QVERIFY(fake.freeBytes(m_dir->path()).has_value());
    fake.setFreeBytes(qint64(730112));
    QCOMPARE(fake.freeBytes(m_dir->path()), std::optional<qint64>(730112));
    // nullopt is itself a fixed answer, that of a query that failed, and does not bring back the
    // real figure.
    fake.setFreeBytes(std::nullopt);
    QVERIFY(!fake.freeBytes(m_dir->path()).has_value());
}

// This main sets up a QCoreApplication, without the GUI part of Qt, so the tests also run where
// there is no display.
QTEST_GUILESS_MAIN(TestLocalFileSystem)
#include "TestLocalFileSystem.moc"
