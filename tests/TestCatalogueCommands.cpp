/*
 * Runs the built program as a child process and checks its exit code, standard output and standard
 * error. initTestCase() fills one catalogue file through the Catalogue class and closes it; run()
 * then points the child's data folder at that file, so the lines and counts expected later depend
 * on what is recorded there. noCatalogue() is the exception and hands run() an empty data folder.
 * foundLines() starts no process and calls foundLine() directly.
 */
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueCommands.h"
#include "fakes/FileBytes.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// lablix --find and --export-catalogue, through the real program without a display, on a catalogue in the
// data folder of a home of the test's own.
class TestCatalogueCommands : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the other slots, and runs none of them if it fails.
    void initTestCase();
    void foundLines_data();
    void foundLines();
    void find_data();
    void find();
    void findGivesEveryMatch();
    void noCatalogue();
    void exportCatalogue();
    void helpNamesThem();

private:
    struct Run {
        // Stays -1 when the program does not start, crashes or runs out of time, which matches
        // none of the expected codes 0, 1 and 2.
        int exitCode = -1;
        QStringList out; // lines
        QString err;
    };
    // An empty dataHome stands for the data folder that initTestCase() filled.
    Run run(const QStringList& args, const QString& dataHome = {}) const;

    // Root of all the folders named to the child and of out.csv; removed from the disk with the
    // test object.
    QTemporaryDir m_home;
};

void TestCatalogueCommands::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(QFileInfo(QStringLiteral(LABLIX_PROGRAM)).isExecutable());
    // The child gets the data folder below as XDG_DATA_HOME, so the rest of this path must be the
    // one the program itself appends. Nothing exists there yet: opening has to make the folders
    // too.
    Catalogue catalogue(m_home.filePath(QStringLiteral("data/KVT Lablix/catalogue.sqlite")));
    QCOMPARE(catalogue.opening().state, CatalogueOpening::State::Opened);
    DisketteRecord games;
    games.identity = {QStringLiteral("1A2B-3C4D"), QStringLiteral("GAMES"), QStringLiteral("GAMES"), QString()};
    games.labelTitle = QStringLiteral("Spiele für Regentage");
    // The second description holds a tab and a line feed on purpose: --find must turn them into
    // blanks to keep one line a file, while the CSV export may keep the line feed.
    games.files = {{QStringLiteral("\\"), QStringLiteral("DOOM.EXE"), 700000,
                    QDateTime(QDate(1994, 12, 10), QTime(12, 0)), QStringLiteral("The first shareware episode")},
                   {QStringLiteral("\\GAMES"), QStringLiteral("KEEN.EXE"), 250000,
                    QDateTime(QDate(1991, 5, 2), QTime(10, 0, 4)), QStringLiteral("tab\there, a line\nbreak")}};
    const auto id = catalogue.record(games);
    QVERIFY(id);
    QVERIFY(catalogue.setNote(*id, QStringLiteral("from uncle Bob")));
    // Neither title nor serial, for the "no serial" row of find_data().
    DisketteRecord loose;
    loose.files = {{QStringLiteral("\\"), QStringLiteral("LOOSE.TXT"), 5, QDateTime(), QStringLiteral("loose")}};
    QVERIFY(catalogue.record(loose));
    // 600 files whose names begin with MANY, for findGivesEveryMatch(). With the two of the first
    // diskette and the loose one they make the 603 files that exportCatalogue() counts.
    DisketteRecord many;
    many.identity.serial = QStringLiteral("0000-0600");
    for (int i = 0; i < 600; ++i)
        many.files.append({QStringLiteral("\\"), QStringLiteral("MANY%1.DAT").arg(i), i, QDateTime(), QString()});
    QVERIFY(catalogue.record(many));
}

void TestCatalogueCommands::foundLines_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("line");
    const QDateTime date(QDate(1995, 6, 1), QTime(13, 5, 2));
    QTest::newRow("plain") << "Work"
                           << "1A2B-3C4D"
                           << "Letters" << date << "Work\t1A2B-3C4D\t\\DOCS\tA.TXT\t12\t1995-06-01T13:05:02\tLetters";
    // A line has seven fields and so six tabs, whatever is missing: an empty title leaves a tab at
    // the start, an invalid date leaves two tabs in a row and an empty description a tab at the
    // end.
    QTest::newRow("no serial, no date, no title") << ""
                                                  << ""
                                                  << "" << QDateTime() << "\tno serial\t\\DOCS\tA.TXT\t12\t\t";
    // Characters are replaced one for one, not collapsed: CR LF becomes two blanks, a lone LF one.
    QTest::newRow("tabs and line breaks are blanks")
        << "a\tb"
        << "1A2B-3C4D"
        << "one\r\ntwo\nthree" << date << "a b\t1A2B-3C4D\t\\DOCS\tA.TXT\t12\t1995-06-01T13:05:02\tone  two three";
    // The escape character, the line separator U+2028 and the control U+0085 each become a blank.
    // What followed the escape, "[2J", stays as plain text that a terminal no longer acts on.
    QTest::newRow("no control reaches the terminal") << "W"
                                                     << "1" << QString("\x1b[2Jgone\u2028\u0085") << date
                                                     << "W\t1\t\\DOCS\tA.TXT\t12\t1995-06-01T13:05:02\t [2Jgone  ";
}

void TestCatalogueCommands::foundLines()
{
    QFETCH(QString, title);
    QFETCH(QString, serial);
    QFETCH(QString, description);
    QFETCH(QDateTime, date);
    QFETCH(QString, line);
    FoundFile found;
    found.disketteTitle = title;
    found.serial = serial;
    // Folder, name and size are the same in each row, which is why the expected lines share
    // "\DOCS", "A.TXT" and 12.
    found.file = {QStringLiteral("\\DOCS"), QStringLiteral("A.TXT"), 12, date, description};
    QCOMPARE(foundLine(found), line);
}

// Starts the program with the given arguments and waits up to 20 seconds. The output is taken
// apart only after a normal exit; otherwise the Run goes back with its defaults, exit code -1 and
// no output.
TestCatalogueCommands::Run TestCatalogueCommands::run(const QStringList& args, const QString& dataHome) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these the child can reach no display, and a platform plugin chosen for the test run
    // cannot hide that it needs one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Home, configuration and data all point into the temporary folder, so the user's own settings
    // and catalogue are neither read nor changed.
    environment.insert(QStringLiteral("HOME"), m_home.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       dataHome.isEmpty() ? m_home.filePath(QStringLiteral("data")) : dataHome);
    process.setProcessEnvironment(environment);
    // Relative file names among the arguments, such as a.csv, would end up in the temporary
    // folder.
    process.setWorkingDirectory(m_home.path());
    process.start(QStringLiteral(LABLIX_PROGRAM), args);
    Run result;
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    // Splitting "a\n" gives "a" and an empty rest, and splitting no output gives one empty string.
    // Dropping it leaves one entry a line, and an empty list for no output.
    if (result.out.constLast().isEmpty())
        result.out.removeLast();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The exit code is 0 with a match, 1 without one and 2 for a wrong command line.
void TestCatalogueCommands::find_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");
    const QString doom = "Spiele für Regentage\t1A2B-3C4D\t\\\tDOOM.EXE\t700000\t1994-12-10T12:00:00\t"
                         "The first shareware episode";
    const QString keen = "Spiele für Regentage\t1A2B-3C4D\t\\GAMES\tKEEN.EXE\t250000\t1991-05-02T10:00:04\t"
                         "tab here, a line break";
    QTest::newRow("a name") << QStringList{"--find", "doom"} << 0 << QStringList{doom};
    // Each word must match, but they may do so in different places: "BOB" is in the diskette's
    // note, "keen" in the file's name. DOOM.EXE shares the note but lacks "keen", so it is left
    // out.
    QTest::newRow("two words, a note's and a name's") << QStringList{"--find", "BOB", "keen"} << 0 << QStringList{keen};
    QTest::newRow("two words in one argument") << QStringList{"--find", "bob keen"} << 0 << QStringList{keen};
    // Case is ignored beyond ASCII too: "FÜR" finds "für" in the title, and a title match brings
    // both files of that diskette.
    QTest::newRow("a title word beyond ASCII") << QStringList{"--find", "FÜR"} << 0 << QStringList{doom, keen};
    // A word matches the beginning of a longer one: "sh" finds "shareware" in the description of
    // DOOM.EXE.
    QTest::newRow("a prefix") << QStringList{"--find", "sh"} << 0 << QStringList{doom};
    QTest::newRow("no serial") << QStringList{"--find", "loose"} << 0
                               << QStringList{"\tno serial\t\\\tLOOSE.TXT\t5\t\tloose"};
    QTest::newRow("no match") << QStringList{"--find", "zzz"} << 1 << QStringList{};
    // These mean something in a full-text query. Taken as text they find nothing, which is exit
    // code 1 without a message, not an error.
    QTest::newRow("query syntax is text") << QStringList{"--find", "NEAR(", "\"", "*"} << 1 << QStringList{};
    // What follows --find is searched for, so no help is printed.
    QTest::newRow("an option after it is a word") << QStringList{"--find", "--help"} << 1 << QStringList{};
    QTest::newRow("no words") << QStringList{"--find"} << 2 << QStringList{};
    QTest::newRow("export without a file") << QStringList{"--export-catalogue"} << 2 << QStringList{};
    QTest::newRow("export to two files") << QStringList{"--export-catalogue", "a.csv", "b.csv"} << 2 << QStringList{};
}

void TestCatalogueCommands::find()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    const Run result = run(args);
    // The message adds what the program wrote to standard error, the quickest hint when the code
    // differs.
    QVERIFY2(result.exitCode == exitCode, qPrintable(QString::number(result.exitCode) + u' ' + result.err));
    QCOMPARE(result.out, lines);
    // Finding nothing is no error: with code 1 standard error must be as empty as with code 0.
    if (exitCode == 2)
        QVERIFY(result.err.startsWith(QStringLiteral("Usage: lablix ")));
    else
        QCOMPARE(result.err, QString());
}

// A limit below 600 on the rows printed would show here.
void TestCatalogueCommands::findGivesEveryMatch()
{
    const Run result = run({QStringLiteral("--find"), QStringLiteral("many")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.size(), 600);
}

void TestCatalogueCommands::noCatalogue()
{
    QTemporaryDir empty;
    // A missing catalogue gives 2, so a script can tell it from a search without a match, which
    // gives 1.
    const Run result = run({QStringLiteral("--find"), QStringLiteral("doom")}, empty.path());
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.err.startsWith(QStringLiteral("lablix: there is no catalogue yet")), qPrintable(result.err));
    // Searching must not create the catalogue it failed to find.
    QVERIFY(!QFileInfo::exists(empty.filePath(QStringLiteral("KVT Lablix/catalogue.sqlite"))));
}

void TestCatalogueCommands::exportCatalogue()
{
    const QString path = m_home.filePath(QStringLiteral("out.csv"));
    // The export has to replace a file that is already there; leftovers of this text would spoil
    // the first line.
    QVERIFY(writeBytes(path, "an older export"));
    const Run result = run({QStringLiteral("--export-catalogue"), path});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QStringList lines = QString::fromUtf8(bytesOf(path)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.constFirst(), QStringLiteral("Diskette,Serial,Boot Label,Volume Label,Note,Folder,File,Size,Date,"
                                                "Description"));
    // The header, 603 files and the empty rest after the last CR LF (a description's LF alone splits nothing).
    QCOMPARE(lines.size(), 1 + 603 + 1);
    QVERIFY(lines.contains(QStringLiteral("Spiele für Regentage,1A2B-3C4D,GAMES,GAMES,from uncle Bob,\\,DOOM.EXE,"
                                          "700000,1994-12-10T12:00:00,The first shareware episode")));
    // A file that cannot be made: the old one and its folder are left as they were.
    const Run failed = run({QStringLiteral("--export-catalogue"), m_home.filePath(QStringLiteral("none/out.csv"))});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY(failed.err.startsWith(QStringLiteral("lablix: cannot write ")));
    QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("none"))));
    // The pattern also catches hidden files and names with something added after out.csv, so a
    // temporary file left by either export would fail this.
    QCOMPARE(QDir(m_home.path()).entryList({QStringLiteral("out.csv*")}, QDir::Files | QDir::Hidden),
             QStringList{"out.csv"});
}

void TestCatalogueCommands::helpNamesThem()
{
    const Run result = run({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.constFirst(), QStringLiteral("Usage: lablix [--help | --version]"));
    QVERIFY(result.out.contains(QStringLiteral("       lablix --find WORDS...")));
    // The blanks on both sides tie this to the list of options, not to the usage lines at the top.
    QVERIFY(result.out.join(u'\n').contains(QStringLiteral("  --export-catalogue FILE.csv  ")));
}

QTEST_MAIN(TestCatalogueCommands)
#include "TestCatalogueCommands.moc"
