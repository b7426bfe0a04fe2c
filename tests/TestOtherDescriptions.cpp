// Descriptions other tools keep beside the files: the order a look-up asks them in, what is kept between
// look-ups, the label, taking them into the store, and descript.ion written in step with a save.
#include "descriptions/DescriptionStore.h"
#include "descriptions/DriveRequests.h"
#include "fakes/FileBytes.h"
#include "platform/LocalFileSystem.h"
#include "printing/LabelRead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The store is built with this page, and the expected descript.ion bytes are parsed and made with
// it, so both sides must use the same constant.
constexpr int oem = 850;

// A zip archive holding the named members.
QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>>& members)
{
    // libarchive writes straight into this buffer, so it must not be resized before the archive is
    // closed. The whole archive has to fit into 65536 bytes, which is ample for the few short
    // members used here.
    QByteArray out(1 << 16, '\0');
    size_t used = 0;
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    // The writer keeps the address of used and updates it as it writes, so the variable has to
    // live until the close.
    archive_write_open_memory(zip, out.data(), size_t(out.size()), &used);
    for (const auto& [name, bytes] : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        // The size goes into the entry before its header is written, because libarchive takes no
        // more data for an entry than the size it declares.
        archive_entry_set_size(entry, bytes.size());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(zip, entry);
        archive_write_data(zip, bytes.constData(), size_t(bytes.size()));
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory at the end. Only then does used hold the full
    // length, so cutting the buffer any earlier would lose the directory and leave an unreadable
    // archive.
    archive_write_close(zip);
    archive_write_free(zip);
    out.truncate(qsizetype(used));
    return out;
}

// Renames into the folder (each save's last step) counted while one lives.
class RenameWatch {
public:
    // Non-blocking, so that reading an empty queue returns at once instead of waiting for a rename
    // that may never come.
    explicit RenameWatch(const QString& folder) : m_fd(inotify_init1(IN_NONBLOCK))
    {
        // IN_MOVED_TO also reports a rename within the folder, such as a temporary file taking its
        // final name. Writing a file in place does not count.
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    ~RenameWatch() { ::close(m_fd); }
    // Empties the queue and counts the events for the name, so a call reports the renames since
    // the previous call. Events for other names are used up as well and cannot be asked for
    // afterwards.
    int renamesTo(const QString& name)
    {
        int count = 0;
        char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return count;
            // One read can return several events. Each takes the fixed header plus len bytes,
            // where len includes the zero bytes that pad the name, so the step has to use len and
            // not the length of the name.
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && QString::fromUtf8(event->name) == name)
                    ++count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
};

} // namespace

class TestOtherDescriptions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void order_data();
    void order();
    void readsEachFileOnce();
    void batchReadsOneState();
    void labelPrintsWhatTheBoxShows();
    void import();
    void firstImportable_data();
    void firstImportable();
    void writeInStep_data();
    void writeInStep();
    void writeInStepFailures();
    void saveKeepsDescriptIonInStep();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    FolderContext folder() const;
    void put(const QString& name, const QByteArray& bytes)
    {
        // A failure here marks the test as failed but returns from put alone; the calling test
        // carries on.
        QVERIFY2(writeBytes(path(name), bytes), qPrintable(name));
    }

    // Declared before the store, so it is destroyed after it and the folder outlasts the store
    // that works in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DescriptionStore> m_store;
};

// Qt Test calls this before every test function and every data row, so each starts with an empty
// folder and a store that remembers nothing. The folder has to come first, because path() for the
// store's argument goes through m_dir.
void TestOtherDescriptions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<DescriptionStore>(path("data"), 1252, oem);
}

// Describes the temporary folder as the root of drive a:, with driveRoot and folderPath the same.
// folderText is what the keys in Lablix.INI begin with: GAME.ZIP is found there as a:\GAME.ZIP.
FolderContext TestOtherDescriptions::folder() const
{
    FolderContext context;
    context.designation = QStringLiteral("a:");
    context.diskette = true;
    context.driveRoot = m_dir->path();
    context.folderPath = m_dir->path();
    context.folderText = QStringLiteral("a:\\");
    return context;
}

void TestOtherDescriptions::order_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("descriptIon");
    QTest::addColumn<QByteArray>("filesBbs");
    QTest::addColumn<QString>("descriptIonName");
    QTest::addColumn<QByteArray>("diz"); // FILE_ID.DIZ of GAME.ZIP; empty: none in it
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("origin");

    // GAME.ZIP has a different text in each of the four sources, so the text that comes back shows
    // which one answered. NOTES.TXT and READ.ME are each listed in one source only.
    const QByteArray ini = "[Lablix]\r\na:\\GAME.ZIP=From the store\r\n";
    const QByteArray ion = "GAME.ZIP From descript.ion\r\nNOTES.TXT Notes from descript.ion\r\n";
    const QByteArray bbs = "GAME.ZIP From files.bbs\r\nREAD.ME Read me from files.bbs\r\n";
    // Two lines, of which the rows below expect only the first as the description.
    const QByteArray diz = "From the archive\r\nsecond line\r\n";
    const int store = int(DescriptionOrigin::Store), fromIon = int(DescriptionOrigin::DescriptIon),
              fromBbs = int(DescriptionOrigin::FilesBbs), fromZip = int(DescriptionOrigin::Archive),
              none = int(DescriptionOrigin::None);
    QTest::newRow("Lablix.INI wins") << ini << ion << bbs << "descript.ion" << diz << "GAME.ZIP"
                                     << "From the store" << store;
    QTest::newRow("then descript.ion") << QByteArray() << ion << bbs << "descript.ion" << diz << "GAME.ZIP"
                                       << "From descript.ion" << fromIon;
    QTest::newRow("descript.ion in capitals") << QByteArray() << ion << bbs << "DESCRIPT.ION" << diz << "GAME.ZIP"
                                              << "From descript.ion" << fromIon;
    // descript.ion exists but does not name GAME.ZIP. The search goes on file by file; the mere
    // presence of a list does not end it.
    QTest::newRow("then files.bbs") << QByteArray() << QByteArray("OTHER.TXT x\r\n") << bbs << "descript.ion" << diz
                                    << "GAME.ZIP"
                                    << "From files.bbs" << fromBbs;
    QTest::newRow("then the archive's FILE_ID.DIZ")
        << QByteArray() << QByteArray() << QByteArray() << "" << diz << "GAME.ZIP"
        << "From the archive" << fromZip;
    QTest::newRow("a line without text describes nothing")
        << QByteArray() << QByteArray("GAME.ZIP\r\n") << QByteArray() << "descript.ion" << diz << "GAME.ZIP"
        << "From the archive" << fromZip;
    QTest::newRow("an archive without FILE_ID.DIZ")
        << QByteArray() << QByteArray() << QByteArray() << "" << QByteArray() << "GAME.ZIP"
        << "" << none;
    // READ.ME is missing from descript.ion and found in files.bbs, without an archive being
    // involved.
    QTest::newRow("a file that is no archive") << QByteArray() << ion << bbs << "descript.ion" << diz << "READ.ME"
                                               << "Read me from files.bbs" << fromBbs;
    QTest::newRow("names compare ignoring case")
        << QByteArray() << ion << QByteArray() << "descript.ion" << QByteArray() << "notes.txt"
        << "Notes from descript.ion" << fromIon;
    // The word broken is a mark for the test, which then writes a zip signature followed by text
    // instead of a real archive. The look-up must answer that there is no description, not report
    // a failure.
    QTest::newRow("an archive that cannot be read is no error")
        << QByteArray() << QByteArray() << QByteArray() << "" << QByteArray("broken") << "GAME.ZIP"
        << "" << none;
}

void TestOtherDescriptions::order()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, descriptIon);
    QFETCH(QByteArray, filesBbs);
    QFETCH(QString, descriptIonName);
    QFETCH(QByteArray, diz);
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(int, origin);
    if (!ini.isEmpty())
        put("Lablix.INI", ini);
    // The name decides whether the file is made, not the content: a row with a name and no bytes
    // would get an empty descript.ion.
    if (!descriptIonName.isEmpty())
        put(descriptIonName, descriptIon);
    if (!filesBbs.isEmpty())
        put("files.bbs", filesBbs);
    // GAME.ZIP is there in every row. An empty diz gives an archive with another member only, so
    // finding nothing in it is tested apart from failing to open it.
    put("GAME.ZIP", diz == "broken" ? QByteArray("PK\x03\x04 not really")
                    : diz.isEmpty() ? zipOf({{"GAME.EXE", "MZ"}})
                                    : zipOf({{"FILE_ID.DIZ", diz}}));
    put("READ.ME", "x");
    put("NOTES.TXT", "x");
    const LookupAnswer answer = lookUpDescription(*m_store, folder(), file, true);
    QCOMPARE(int(answer.origin), origin);
    QCOMPARE(answer.text, text);
    QCOMPARE(answer.state,
             origin == int(DescriptionOrigin::None) ? LookupAnswer::State::None : LookupAnswer::State::Found);
    // Only the three foreign sources have a text to show. For the store and for no description the
    // origin text is empty.
    QCOMPARE(originText(answer.origin), origin == int(DescriptionOrigin::DescriptIon) ? "Description from descript.ion"
                                        : origin == int(DescriptionOrigin::FilesBbs)  ? "Description from files.bbs"
                                        : origin == int(DescriptionOrigin::Archive)   ? "Description from FILE_ID.DIZ"
                                                                                      : "");
}

void TestOtherDescriptions::readsEachFileOnce()
{
    put("descript.ion", "ONE.TXT First\r\n");
    put("files.bbs", "TWO.TXT Second\r\n");
    put("GAME.ZIP", zipOf({{"FILE_ID.DIZ", "Game"}}));
    for (const char* name : {"ONE.TXT", "TWO.TXT"})
        put(name, "x");
    // A reference to the store's own object, so readCount() follows the look-ups made through the
    // store below.
    const OtherDescriptions& others = m_store->otherDescriptions();
    auto textOf = [this](const char* name) { return lookUpDescription(*m_store, folder(), name, true).text; };
    QCOMPARE(textOf("ONE.TXT"), "First");
    QCOMPARE(textOf("TWO.TXT"), "Second");
    QCOMPARE(textOf("GAME.ZIP"), "Game");
    const int reads = others.readCount();
    // One read each for descript.ion, files.bbs and GAME.ZIP. All later counts are measured
    // against this number.
    QCOMPARE(reads, 3);
    // Asked again: nothing is read again.
    QCOMPARE(textOf("ONE.TXT"), "First");
    QCOMPARE(textOf("TWO.TXT"), "Second");
    QCOMPARE(textOf("GAME.ZIP"), "Game");
    QCOMPARE(others.readCount(), reads);
    // A changed descript.ion is read again, and only it.
    put("descript.ion", "ONE.TXT First, changed\r\n");
    QCOMPARE(textOf("ONE.TXT"), "First, changed");
    QCOMPARE(others.readCount(), reads + 1);
    // One that appears later is found once the folder changed.
    QVERIFY(QFile::remove(path("descript.ion")));
    // With the list gone its old text must go too, although it had been read and kept before.
    QCOMPARE(textOf("ONE.TXT"), "");
    put("DESCRIPT.ION", "ONE.TXT Back again\r\n");
    QCOMPARE(textOf("ONE.TXT"), "Back again");
    // An archive is known by its identity: another one under the same name is read.
    put("GAME.ZIP", zipOf({{"FILE_ID.DIZ", "Another game, longer"}}));
    // The member now holds 20 bytes instead of 4, so the archive differs in content while its name
    // stays the same.
    QCOMPARE(textOf("GAME.ZIP"), "Another game, longer");
}

void TestOtherDescriptions::batchReadsOneState()
{
    put("descript.ion", "ONE.TXT First\r\n");
    put("files.bbs", "TWO.TXT Second\r\n");
    for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT"})
        put(name, "x");
    const OtherDescriptions& others = m_store->otherDescriptions();
    auto textOf = [this](const char* name) { return lookUpDescription(*m_store, folder(), name, true).text; };
    {
        // Lives to the end of this block. The look-ups inside share the state found by the first
        // of them, so a series of answers cannot mix an old list with a new one.
        const DescriptionStore::Batch batch(*m_store);
        QCOMPARE(textOf("ONE.TXT"), "First");
        QCOMPARE(textOf("TWO.TXT"), "Second");
        QCOMPARE(others.readCount(), 2);
        // Changed by another program while the batch reads: it keeps the state it found.
        put("descript.ion", "ONE.TXT First, changed\r\nTHREE.TXT Third\r\n");
        QVERIFY(QFile::remove(path("files.bbs")));
        QCOMPARE(textOf("ONE.TXT"), "First");
        QCOMPARE(textOf("TWO.TXT"), "Second");
        // THREE.TXT is already in the changed file on disk, but the batch still answers from the
        // list it read before.
        QCOMPARE(textOf("THREE.TXT"), "");
        QCOMPARE(others.readCount(), 2);
        // Written in step with a save: the folder's files are looked at again.
        QCOMPARE(m_store->otherDescriptions().writeDescriptIon(m_dir->path(), "ONE.TXT", "Written", {}),
                 WriteFailure::None);
        QCOMPARE(textOf("ONE.TXT"), "Written");
        QCOMPARE(textOf("THREE.TXT"), "Third");
        QCOMPARE(textOf("TWO.TXT"), "");
        // The look-ups after the write have fixed a new state for the rest of the batch, one
        // without files.bbs. The file made here is therefore found only after the block ends.
        put("files.bbs", "TWO.TXT Back\r\n");
        QCOMPARE(textOf("TWO.TXT"), "");
    }
    // Without a batch every look-up checks the files again.
    QCOMPARE(textOf("TWO.TXT"), "Back");
    put("descript.ion", "ONE.TXT Once more\r\n");
    QCOMPARE(textOf("ONE.TXT"), "Once more");
}

// Gives three files their descriptions from three different sources and reads one label, which
// must find all of them just as a single look-up does.
void TestOtherDescriptions::labelPrintsWhatTheBoxShows()
{
    put("descript.ion", "ONE.TXT From descript.ion\r\n");
    put("Lablix.INI", "[Lablix]\r\na:\\TWO.TXT=From the store\r\n");
    put("GAME.ZIP", zipOf({{"FILE_ID.DIZ", "From the archive"}}));
    for (const char* name : {"ONE.TXT", "TWO.TXT"})
        put(name, "x");
    LabelInput input;
    input.folderPath = m_dir->path();
    input.folderText = QStringLiteral("a:\\");
    input.printList = QStringList{"GAME.ZIP", "ONE.TXT", "TWO.TXT"};
    input.shownList = input.printList;
    LocalFileSystem files;
    const LabelRead read = readLabel(input, files, *m_store, folder(), QLocale::c(), true);
    QCOMPARE(read.state, LabelRead::State::Read);
    QStringList descriptions;
    // The label has lines other than descriptions, so those are filtered out. Trimming leaves the
    // spacing of the label out of the comparison.
    for (const LabelLine& line : read.lines) {
        if (line.description)
            descriptions.append(line.text.trimmed());
    }
    QCOMPARE(descriptions, (QStringList{"From the archive", "From descript.ion", "From the store"}));
}

void TestOtherDescriptions::import()
{
    put("Lablix.INI", "[Lablix]\r\na:\\TWO.TXT=Own\r\n");
    put("descript.ion", "ONE.TXT One\r\nTWO.TXT Two from descript.ion\r\n");
    put("files.bbs", "THREE.TXT Three\r\n");
    put("GAME.ZIP", zipOf({{"FILE_ID.DIZ", "Game"}}));
    put("EMPTY.ZIP", zipOf({{"GAME.EXE", "MZ"}}));
    // TWO.TXT has its own description in the store, while EMPTY.ZIP and FOUR.TXT have none
    // anywhere. That leaves GAME.ZIP, ONE.TXT and THREE.TXT to import.
    const QStringList files{"EMPTY.ZIP", "FOUR.TXT", "GAME.ZIP", "ONE.TXT", "THREE.TXT", "TWO.TXT"};
    for (const QString& name : files) {
        if (!QFile::exists(path(name)))
            put(name, "x");
    }
    // The quick look opens no archive.
    const ImportRead quick = importableDescriptions(*m_store, folder(), files, true, false);
    // ONE.TXT and THREE.TXT come from the lists. GAME.ZIP and EMPTY.ZIP are only counted, since
    // without opening them nobody can tell which holds a description.
    QCOMPARE(quick.descriptions.size(), 2);
    QCOMPARE(quick.unopenedArchives, 2);
    const ImportRead read = importableDescriptions(*m_store, folder(), files, true);
    QCOMPARE(read.state, ImportRead::State::Read);
    using Pairs = QList<std::pair<QString, QString>>;
    const Pairs expected{{"GAME.ZIP", "Game"}, {"ONE.TXT", "One"}, {"THREE.TXT", "Three"}};
    QCOMPARE(read.descriptions, expected);
    QCOMPARE(importQuestion(read.descriptions.size()),
             "Import 3 descriptions from descript.ion, files.bbs and archives into Lablix.INI?");
    QCOMPARE(importQuestion(1), "Import 1 description from descript.ion, files.bbs and archives into Lablix.INI?");
    // Archives known by now: the quick look finds what the whole one does.
    QCOMPARE(importableDescriptions(*m_store, folder(), files, true, false).descriptions, expected);

    // Made after the files are in place, so that only renames done by the import are counted.
    RenameWatch watch(m_dir->path());
    QCOMPARE(importDescriptions(*m_store, folder(), read.descriptions, true), WriteFailure::None);
    // Three descriptions but one rename: they are stored together in a single save.
    QCOMPARE(watch.renamesTo("Lablix.INI"), 1);
    // The existing line stays first and unchanged, and the new ones follow in the order in which
    // they were passed.
    QCOMPARE(bytesOf(path("Lablix.INI")),
             "[Lablix]\r\na:\\TWO.TXT=Own\r\na:\\GAME.ZIP=Game\r\na:\\ONE.TXT=One\r\na:\\THREE.TXT=Three\r\n");
    for (const auto& [name, text] : expected) {
        const LookupAnswer answer = lookUpDescription(*m_store, folder(), name, true);
        QCOMPARE(answer.origin, DescriptionOrigin::Store);
        QCOMPARE(answer.text, text);
    }
    QVERIFY(importableDescriptions(*m_store, folder(), files, true).descriptions.isEmpty());
    // A file that gained its own description meanwhile keeps it; nothing left: no save.
    QCOMPARE(importDescriptions(*m_store, folder(), expected, true), WriteFailure::None);
    QCOMPARE(watch.renamesTo("Lablix.INI"), 0);
    // The missing medium is reported even though every description is already stored and there
    // would be nothing to save.
    QCOMPARE(importDescriptions(*m_store, folder(), expected, false), WriteFailure::NoDisk);
}

void TestOtherDescriptions::firstImportable_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("ion");
    QTest::addColumn<QString>("first"); // the file of the one description found; empty: none
    QTest::addColumn<int>("unopened");
    const QByteArray ownAb = "[Lablix]\r\na:\\A.TXT=Own A\r\na:\\B.TXT=Own B\r\n";
    // A.TXT and B.TXT have their own descriptions and are passed over, so the search must reach
    // the end of the list.
    QTest::newRow("the last file alone has one") << ownAb << QByteArray("C.TXT From descript.ion\r\n") << "C.TXT" << 0;
    QTest::newRow("the first of several")
        << QByteArray() << QByteArray("A.TXT a\r\nB.TXT b\r\nC.TXT c\r\n") << "A.TXT" << 0;
    QTest::newRow("none") << QByteArray(ownAb + "a:\\C.TXT=Own C\r\n") << QByteArray("A.TXT a\r\n") << "" << 0;
    // The files are asked in order A.TXT, B.TXT, B.ZIP, C.TXT. The search stops at the unopened
    // archive with a count of 1 and no description, although C.TXT behind it has one.
    QTest::newRow("an archive not read yet comes first") << ownAb << QByteArray("C.TXT c\r\n") << "" << 1;
    QTest::newRow("neither list nor archive") << QByteArray() << QByteArray() << "" << 0;
    QTest::newRow("an archive without a list") << ownAb << QByteArray() << "" << 1;
}

void TestOtherDescriptions::firstImportable()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, ion);
    QFETCH(QString, first);
    QFETCH(int, unopened);
    if (!ini.isEmpty())
        put("Lablix.INI", ini);
    if (!ion.isEmpty())
        put("descript.ion", ion);
    QStringList files{"A.TXT", "B.TXT", "C.TXT"};
    if (unopened > 0) {
        put("B.ZIP", zipOf({{"FILE_ID.DIZ", "Game"}}));
        // Index 2 puts the archive after B.TXT and before C.TXT, the place the expected results
        // depend on.
        files.insert(2, "B.ZIP");
    }
    for (const QString& name : std::as_const(files)) {
        if (!QFile::exists(path(name)))
            put(name, "x");
    }
    // The leading colons are needed: inside the class the plain name means the test method, which
    // hides the free function.
    const ImportRead quick = ::firstImportable(*m_store, folder(), files, true);
    QCOMPARE(quick.state, ImportRead::State::Read);
    QCOMPARE(quick.descriptions.size(), first.isEmpty() ? 0 : 1);
    if (!first.isEmpty())
        QCOMPARE(quick.descriptions.first().first, first);
    QCOMPARE(quick.unopenedArchives, unopened);
    // The whole look agrees on whether there is anything.
    const ImportRead whole = importableDescriptions(*m_store, folder(), files, true, false);
    // Only the yes or no is compared, since the whole look may find more. In the archive row it
    // also finds C.TXT, yet both sides agree that there is something to offer.
    QCOMPARE(whole.descriptions.isEmpty() && whole.unopenedArchives == 0, first.isEmpty() && unopened == 0);
    QCOMPARE(::firstImportable(*m_store, folder(), files, false).state, ImportRead::State::NoMedium);
}

void TestOtherDescriptions::writeInStep_data()
{
    QTest::addColumn<QByteArray>("before"); // empty: no descript.ion
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("remains");

    // The middle name contains a blank and is therefore quoted, which a changed line has to keep
    // to stay readable.
    const QByteArray three = "ONE.TXT One\r\n\"TWO WORDS.TXT\" Two\r\nTHREE.TXT Three\r\n";
    QTest::newRow("one line changed") << three << "TWO WORDS.TXT"
                                      << "Second" << true;
    QTest::newRow("a line added") << three << "FOUR.TXT"
                                  << "Four" << true;
    QTest::newRow("an empty text removes the line") << three << "ONE.TXT"
                                                    << "" << true;
    // The name is given in small letters and must still match ONE.TXT. As no line is left, the
    // file itself goes instead of staying behind empty.
    QTest::newRow("the last line gone removes the file") << QByteArray("ONE.TXT One\r\n") << "one.txt"
                                                         << "" << false;
    QTest::newRow("a new file") << QByteArray() << "ONE.TXT"
                                << "Caf\u00e9 au lait" << true;
    // These characters do not exist in code page 850, so the new file is expected in UTF-8 with a
    // byte order mark.
    QTest::newRow("a new file beyond the OEM code page") << QByteArray() << "ONE.TXT"
                                                         << "\u65e5\u672c" << true;
    QTest::newRow("nothing to remove, no file made") << QByteArray() << "ONE.TXT"
                                                     << "" << false;
}

void TestOtherDescriptions::writeInStep()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(bool, remains);
    if (!before.isEmpty())
        put("descript.ion", before);
    OtherDescriptions& others = m_store->otherDescriptions();
    // The empty guard ties the write to no particular medium; writeInStepFailures passes one that
    // does.
    QCOMPARE(others.writeDescriptIon(m_dir->path(), file, text, {}), WriteFailure::None);
    QCOMPARE(QFile::exists(path("descript.ion")), remains);
    // Nothing else is left in the folder: no temporary file, no second spelling.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             remains ? QStringList{"descript.ion"} : QStringList{});
    if (!remains)
        return;
    const QByteArray after = bytesOf(path("descript.ion"));
    if (before.isEmpty()) {
        // Both sides could share a mistake in newFile, so the checks that follow look at the bytes
        // themselves: 0x82 and no mark for the first text, a mark and UTF-8 for the other.
        QCOMPARE(after, DescriptionList::newFile(file, text, oem).value());
        if (text == u"Caf\u00e9 au lait") // é is 0x82 in code page 850
            QVERIFY2(after.contains("Caf\x82 au lait") && !after.startsWith("\xef\xbb\xbf"), after.constData());
        else
            QVERIFY2(after.startsWith("\xef\xbb\xbf") && after.contains(text.toUtf8()), after.toHex().constData());
        QVERIFY(after.endsWith("\r\n"));
    } else {
        QCOMPARE(after, DescriptionList::parse(DescriptionList::Kind::DescriptIon, before, oem)
                            .withDescription(file, text)
                            .value());
        // Every other line stays byte for byte.
        for (const QByteArray& line : before.split('\n')) {
            if (!line.isEmpty() && !line.startsWith(file.toLatin1()) && !line.startsWith('"' + file.toLatin1()))
                QVERIFY2(after.contains(line + '\n'), line.constData());
        }
    }
    const std::optional<QString> now =
        DescriptionList::parse(DescriptionList::Kind::DescriptIon, after, oem).description(file);
    // A removed line gives no value, which becomes an empty string and so equals the empty text of
    // that row.
    QCOMPARE(now.value_or(QString()), text);
    // The look-up sees the file as written.
    put(file, "x");
    QCOMPARE(lookUpDescription(*m_store, folder(), file, true).text, text);
}

void TestOtherDescriptions::writeInStepFailures()
{
    OtherDescriptions& others = m_store->otherDescriptions();
    // A descript.ion that is a folder is never replaced.
    QVERIFY(QDir(m_dir->path()).mkdir("DESCRIPT.ION"));
    QCOMPARE(others.writeDescriptIon(m_dir->path(), "ONE.TXT", "One", {}), WriteFailure::NotRegular);
    QVERIFY(QDir(m_dir->path()).rmdir("DESCRIPT.ION"));
    // Another medium in the drive than the one entered.
    SaveGuard guard;
    // A device number the temporary folder is not on, so the guard sees a different medium under
    // the same root path. The test asks only for some failure and that no file was made.
    guard.device = 1;
    guard.root = m_dir->path();
    QVERIFY(others.writeDescriptIon(m_dir->path(), "ONE.TXT", "One", guard) != WriteFailure::None);
    QVERIFY(!QFile::exists(path("descript.ion")));
    // Permission bits do not stop root, so the write below would succeed and the check would mean
    // nothing.
    if (::geteuid() == 0)
        QSKIP("root writes in read-only folders");
    // Without write permission on the folder no file can be created or renamed in it, which has to
    // come back as write-protected.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    const WriteFailure failure = others.writeDescriptIon(m_dir->path(), "ONE.TXT", "One", {});
    // Restored before the result is compared, because a failing QCOMPARE leaves the function at
    // once and the folder would stay read-only.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(failure, WriteFailure::WriteProtected);
    // The wording tells the two halves of a save apart: the store has the text, and only the copy
    // for other tools is missing.
    QCOMPARE(descriptIonNotWrittenText("a:", failure),
             "Saved to Lablix.INI, but did not write descript.ion on a: (the diskette is write-protected)");
}

void TestOtherDescriptions::saveKeepsDescriptIonInStep()
{
    put("descript.ion", "ONE.TXT One\r\nTWO.TXT Two\r\n");
    put("ONE.TXT", "x");
    // The last argument switches writing in step. With false the save succeeds and descript.ion
    // keeps every byte.
    const SaveOutcome off = saveDescriptionInStep(*m_store, folder(), "ONE.TXT", "Changed", true, false);
    QCOMPARE(off.failure, WriteFailure::None);
    QCOMPARE(bytesOf(path("descript.ion")), "ONE.TXT One\r\nTWO.TXT Two\r\n");
    const SaveOutcome on = saveDescriptionInStep(*m_store, folder(), "ONE.TXT", "Changed again", true, true);
    QCOMPARE(on.failure, WriteFailure::None);
    // The outcome carries two results: failure for the store and descriptIon for the list, so one
    // can fail without hiding the other.
    QCOMPARE(on.descriptIon, WriteFailure::None);
    // The second save replaces the line of the first, so the file has one entry for ONE.TXT and
    // not two.
    QCOMPARE(bytesOf(path("Lablix.INI")), "[Lablix]\r\na:\\ONE.TXT=Changed again\r\n");
    QCOMPARE(DescriptionList::parse(DescriptionList::Kind::DescriptIon, bytesOf(path("descript.ion")), oem)
                 .description("ONE.TXT"),
             QString("Changed again"));
    // A save that failed writes no descript.ion either.
    const SaveOutcome gone = saveDescriptionInStep(*m_store, folder(), "ONE.TXT", "Lost", false, true);
    QCOMPARE(gone.failure, WriteFailure::NoDisk);
    QVERIFY(!bytesOf(path("descript.ion")).contains("Lost"));
}

QTEST_MAIN(TestOtherDescriptions)
#include "TestOtherDescriptions.moc"
