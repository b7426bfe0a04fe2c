/*
 * Checks what archiveDescription() finds in real archives and which names mayBeArchive() accepts.
 * Before the first test, initTestCase() builds the samples in a temporary folder by running zip,
 * 7z, bsdtar, gcab and jlha, then adds damaged and fake files by hand. The data rows name those
 * files and the text expected from each, so a new case needs both a sample and a row. If a tool is
 * missing or fails, initTestCase() fails and Qt Test runs none of the tests.
 */
#include "descriptions/ArchiveDescription.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Archives made by the tools people make them with, and what each gives as its description: the first line
// of the FILE_ID.DIZ at its top level.
namespace {

// Stands for "no description" in the data rows, so that a missing result stays distinct from an
// empty text.
const QString none = QStringLiteral("<none>");

} // namespace

class TestArchiveDescription : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void description_data();
    void description();
    void archiveNames_data();
    void archiveNames();

private:
    /// Writes a file under the work folder (folders made as needed).
    void write(const QString& path, const QByteArray& bytes);
    /// Runs a tool in the work folder; the test fails when it does.
    void run(const QString& program, const QStringList& arguments);
    /// A fresh folder holding files, made the work folder's member folder for the tool.
    QString stage(const QString& name, const QList<QPair<QString, QByteArray>>& files);

    QTemporaryDir m_dir;
    // The folder write() and run() work in; stage() moves it for each archive, so the order of
    // calls matters.
    QString m_cwd;
};

// A failed check returns from this helper only: the caller carries on, with the test already
// marked as failed. The file is closed on return, so a tool started afterwards sees all its bytes.
void TestArchiveDescription::write(const QString& path, const QByteArray& bytes)
{
    const QString full = m_cwd + u'/' + path;
    QVERIFY(QDir().mkpath(QFileInfo(full).path()));
    QFile file(full);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestArchiveDescription::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_cwd);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Allows 60 seconds. The result is also false when the program could not be started, so a
    // missing tool is reported here by name.
    QVERIFY2(process.waitForFinished(60000), qPrintable(program));
    // The exit code means something only after a normal exit, so both are checked. With the
    // channels merged, the message also holds what the tool wrote to its error output.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll())));
}

// The folder bears the archive's own name, but under "in": the members of plain.zip lie in
// in/plain.zip, while the archive itself is written one level above "in".
QString TestArchiveDescription::stage(const QString& name, const QList<QPair<QString, QByteArray>>& files)
{
    m_cwd = m_dir.path() + QStringLiteral("/in/") + name;
    for (const auto& [path, bytes] : files)
        write(path, bytes);
    return m_cwd;
}

void TestArchiveDescription::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Byte 0x82 is é in code page 437. The spaces before the line end and the second line must
    // both be gone from the result, "Café Tools v1.0".
    const QByteArray diz = "Caf\x82 Tools v1.0     \r\nThe second line\r\n";
    const QByteArray other = "Not the description\r\n";
    // Stages the members, puts the archive's full path in place of @OUT, and runs the tool among
    // the members. The arguments are taken by value so they can be edited here.
    const auto make = [&](const QString& name, const QList<QPair<QString, QByteArray>>& files, const QString& program,
                          QStringList arguments) {
        stage(name, files);
        for (QString& argument : arguments)
            argument.replace(QStringLiteral("@OUT"), m_dir.path() + u'/' + name);
        run(program, arguments);
    };
    const QList<QPair<QString, QByteArray>> withDiz = {{"README.TXT", other}, {"FILE_ID.DIZ", diz}};
    make("plain.zip", withDiz, "zip", {"-q", "-X", "@OUT", "README.TXT", "FILE_ID.DIZ"});
    make("none.zip", {{"README.TXT", other}}, "zip", {"-q", "@OUT", "README.TXT"});
    make("sub.zip", {{"README.TXT", other}, {"docs/FILE_ID.DIZ", diz}}, "zip", {"-q", "-r", "@OUT", "."});
    make("lower.zip", {{"file_id.diz", "lower case name\n"}}, "zip", {"-q", "@OUT", "file_id.diz"});
    // The copy in docs is packed first, so taking the first FILE_ID.DIZ met would give the wrong
    // text.
    make("both.zip", {{"docs/FILE_ID.DIZ", "From the folder\r\n"}, {"FILE_ID.DIZ", "From the top\r\n"}}, "zip",
         {"-q", "-r", "@OUT", "docs", "FILE_ID.DIZ"});
    // Lines that are empty or only spaces are to be skipped, and the title trimmed at both ends.
    make("blank-first.zip", {{"FILE_ID.DIZ", "\r\n   \r\n  Indented title  \r\n"}}, "zip",
         {"-q", "@OUT", "FILE_ID.DIZ"});
    make("eof-mark.zip", {{"FILE_ID.DIZ", "One line only\x1A garbage"}}, "zip", {"-q", "@OUT", "FILE_ID.DIZ"});
    make("x.7z", withDiz, "7z", {"a", "-bd", "-y", "@OUT", "README.TXT", "FILE_ID.DIZ"});
    make("x.tar", withDiz, "bsdtar", {"-cf", "@OUT", "README.TXT", "FILE_ID.DIZ"});
    make("dot.tar", withDiz, "bsdtar", {"-cf", "@OUT", "./README.TXT", "./FILE_ID.DIZ"});
    make("x.tar.gz", withDiz, "bsdtar", {"-czf", "@OUT", "README.TXT", "FILE_ID.DIZ"});
    make("x.tar.bz2", withDiz, "bsdtar", {"-cjf", "@OUT", "README.TXT", "FILE_ID.DIZ"});
    make("x.tar.xz", withDiz, "bsdtar", {"-cJf", "@OUT", "README.TXT", "FILE_ID.DIZ"});
    make("x.cab", withDiz, "gcab", {"-c", "@OUT", "README.TXT", "FILE_ID.DIZ"});
    make("x.lzh", withDiz, "jlha", {"a", "@OUT", "README.TXT", "FILE_ID.DIZ"});
    make("sub.lzh", {{"docs/FILE_ID.DIZ", diz}}, "jlha", {"a", "@OUT", "docs/FILE_ID.DIZ"});

    // Over 16 MB: random bytes stored as they are, the FILE_ID.DIZ last.
    QByteArray big(17 * 1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run. The top byte of the state is used because
    // the low bits of such a generator repeat after short cycles.
    quint32 state = 12345;
    for (char& c : big) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    // BIG.BIN goes in first and uncompressed: its 17825792 bytes put FILE_ID.DIZ beyond the 16 MB
    // mark, 16777216.
    make("big.zip", {{"BIG.BIN", big}, {"FILE_ID.DIZ", diz}}, "zip", {"-q", "-0", "@OUT", "BIG.BIN", "FILE_ID.DIZ"});

    // A damaged archive: the zip cut in the middle of its member's data, its directory gone.
    m_cwd = m_dir.path();
    QFile plain(m_dir.path() + QStringLiteral("/plain.zip"));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    const QByteArray zipBytes = plain.readAll();
    write("cut.zip", zipBytes.left(zipBytes.size() / 2));
    QByteArray garbled = zipBytes;
    // Changes bytes 30, 37, 44 and so on. A zip member's fixed header takes up the first 30 bytes,
    // so the file still starts like a zip and goes wrong only after that.
    for (qsizetype i = 30; i < garbled.size(); i += 7)
        garbled[i] = char(garbled[i] ^ 0x5A);
    write("garbled.zip", garbled);
    write("notes.txt", "FILE_ID.DIZ is mentioned here\r\nand nothing else\r\n");
    write("fake.zip", "PK\x03\x04 but nothing after it");
    write("empty.zip", QByteArray());
}

void TestArchiveDescription::description_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shown");
    const QString cafe = QString::fromUtf8("Café Tools v1.0");
    QTest::newRow("zip") << "plain.zip" << cafe;
    QTest::newRow("zip without one") << "none.zip" << none;
    QTest::newRow("zip with one in a folder only") << "sub.zip" << none;
    QTest::newRow("zip, lower-case name") << "lower.zip"
                                          << "lower case name";
    QTest::newRow("zip, one at the top and one in a folder") << "both.zip"
                                                             << "From the top";
    QTest::newRow("empty lines before the text") << "blank-first.zip"
                                                 << "Indented title";
    QTest::newRow("DOS end-of-file mark") << "eof-mark.zip"
                                          << "One line only";
    QTest::newRow("7z") << "x.7z" << cafe;
    QTest::newRow("tar") << "x.tar" << cafe;
    QTest::newRow("tar with ./ before the names") << "dot.tar" << cafe;
    QTest::newRow("tar.gz") << "x.tar.gz" << cafe;
    QTest::newRow("tar.bz2") << "x.tar.bz2" << cafe;
    QTest::newRow("tar.xz") << "x.tar.xz" << cafe;
    QTest::newRow("cab") << "x.cab" << cafe;
    QTest::newRow("lzh") << "x.lzh" << cafe;
    QTest::newRow("lzh with one in a folder only") << "sub.lzh" << none;
    QTest::newRow("over 16 MB") << "big.zip" << none;
    QTest::newRow("cut short") << "cut.zip" << none;
    QTest::newRow("garbled") << "garbled.zip" << none;
    QTest::newRow("plain text") << "notes.txt" << none;
    QTest::newRow("text named .zip") << "fake.zip" << none;
    QTest::newRow("empty file") << "empty.zip" << none;
    // No sample has this name: a path that does not exist has to give no description. The row
    // below does the same with the folder stage() made.
    QTest::newRow("missing file") << "missing.zip" << none;
    QTest::newRow("a folder") << "in" << none;
}

void TestArchiveDescription::description()
{
    QFETCH(QString, file);
    QFETCH(QString, shown);
    // 437 is the code page the description bytes are read in; it is what turns 0x82 into the é of
    // the expected text.
    const std::optional<QString> found = archiveDescription(m_dir.path() + u'/' + file, 437);
    QCOMPARE(found.value_or(none), shown);
}

// Only names are judged, so no such files are made. Upper and lower case both count, and the
// extension needs its dot: "ZIP" and "UNZIP" are refused.
void TestArchiveDescription::archiveNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("archive");
    QTest::newRow("zip") << "TOOLS.ZIP" << true;
    QTest::newRow("lzh") << "game.lzh" << true;
    QTest::newRow("tar.gz") << "src.tar.gz" << true;
    QTest::newRow("7z") << "x.7z" << true;
    QTest::newRow("text") << "README.TXT" << false;
    QTest::newRow("no extension") << "ZIP" << false;
    QTest::newRow("ends in zip, no dot") << "UNZIP" << false;
}

void TestArchiveDescription::archiveNames()
{
    QFETCH(QString, name);
    QFETCH(bool, archive);
    QCOMPARE(mayBeArchive(name), archive);
}

QTEST_MAIN(TestArchiveDescription)
#include "TestArchiveDescription.moc"
