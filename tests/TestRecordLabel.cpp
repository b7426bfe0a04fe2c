/*
 * Holds recordLabelLines, which lays out a label from a saved diskette record, to the lines that
 * come from reading the mounted folder. A temporary directory plays the diskette, and its files
 * must have their sizes and times before either side reads them. One test fills the record by hand
 * and prints through labelLines, another lets DisketteWalk fill it and prints through readLabel,
 * so reading and laying out are checked apart and together. The last needs no disk and checks
 * which of a record's names becomes the title.
 */
#include "catalogue/DisketteWalk.h"
#include "catalogue/RecordLabel.h"
#include "descriptions/DescriptionStore.h"
#include "fakes/FakeDriveSource.h"
#include "fakes/FakeFileSystem.h"
#include "printing/LabelJob.h"
#include "printing/LabelRead.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime kMay14 = QDateTime(QDate(1996, 5, 14), QTime(10, 5, 12));
const QDateTime kMidnight = QDateTime(QDate(1999, 12, 31), QTime(0, 0));

// A fixed locale keeps the expected texts independent of the machine the tests run on.
QLocale usEnglish()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Drops everything but the text, such as the point size. Comparing these strings first lets a
// failed QCOMPARE show the text that differs, before the lines are compared whole.
QStringList textsOf(const QList<LabelLine>& lines)
{
    QStringList texts;
    for (const LabelLine& line : lines)
        texts.append(line.text);
    return texts;
}

} // namespace

// A label printed again from a diskette's record is the label the Files page printed for its root folder.
class TestRecordLabel : public QObject {
    Q_OBJECT

private slots:
    // QTest pairs a slot with its _data slot by name and runs it once per row, so the two must be
    // renamed together.
    void sameAsMounted_data();
    void sameAsMounted();
    void walkedDisketteReprintsAsPrinted();
    void title_data();
    void title();
};

void TestRecordLabel::sameAsMounted_data()
{
    QTest::addColumn<bool>("noDesc");
    QTest::addColumn<int>("listingSize");
    QTest::addColumn<std::optional<qint64>>("freeBytes");
    QTest::addColumn<QLocale>("locale");

    // A value must have exactly its column's type, so the byte counts are wrapped in
    // std::optional<qint64>; a bare number would stop the test with a type mismatch.
    QTest::newRow("descriptions, 6 points") << false << 6 << std::optional<qint64>(1213952) << usEnglish();
    QTest::newRow("No Desc., 10 points") << true << 10 << std::optional<qint64>(0) << usEnglish();
    QTest::newRow("free space not known reads as 0") << false << 8 << std::optional<qint64>() << usEnglish();
    QTest::newRow("German locale") << false << 5 << std::optional<qint64>(730112)
                                   << QLocale(QLocale::German, QLocale::Germany);
}

void TestRecordLabel::sameAsMounted()
{
    QFETCH(bool, noDesc);
    QFETCH(int, listingSize);
    QFETCH(std::optional<qint64>, freeBytes);
    QFETCH(QLocale, locale);

    // The mounted diskette: root files with and without descriptions, one at midnight, the store file, and a
    // folder whose files are not on the root's label.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    struct File {
        QString name;
        qint64 size;
        QDateTime modified;
        QString description;
    };
    const QList<File> rootFiles = {
        {QStringLiteral("AUTOEXEC.BAT"), 1234567, kMay14, QStringLiteral("Starts the games menu")},
        {QStringLiteral("Lablix.INI"), 80, kMay14, QString()},
        {QStringLiteral("README.TXT"), 0, kMidnight, QString()},
        {QStringLiteral("setup.exe"), 45312, kMay14, QStringLiteral("Run first")},
    };
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("GAMES")));
    for (const File& file : rootFiles) {
        QFile out(root.filePath(file.name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(QByteArray(file.size, 'x')), file.size);
        QVERIFY(out.setFileTime(file.modified, QFileDevice::FileModificationTime));
    }
    // Files without a description get no entry, so the lookup below returns nullopt for them and
    // not an empty string.
    QHash<QString, QString> descriptions;
    for (const File& file : rootFiles)
        if (!file.description.isEmpty())
            descriptions.insert(file.name, file.description);

    FakeFileSystem files;
    FolderListing listing;
    QString error;
    QVERIFY2(files.listFolder(root.path(), listing, error), qPrintable(error));

    // Settings common to both sides. The reprint gets only these, so its title, free space and
    // files can come from nowhere but the record.
    LabelInput settings;
    settings.fontFamily = QStringLiteral("DejaVu Sans Mono");
    settings.listingSize = listingSize;
    settings.noDesc = noDesc;

    // Printed from the Files page with the title the record keeps as its last label's.
    LabelInput mounted = settings;
    mounted.title = QStringLiteral("Games 3");
    mounted.folderPath = root.path();
    mounted.folderText = QStringLiteral("a:\\");
    mounted.printList = listing.files;
    mounted.freeBytes = freeBytes;
    const LabelReading printed = labelLines(
        mounted, files,
        [&](const QString& name) -> std::optional<QString> {
            const auto found = descriptions.constFind(name);
            return found == descriptions.constEnd() ? std::nullopt : std::optional<QString>(*found);
        },
        locale);
    // Must hold before printed is dereferenced below; QVERIFY leaves the test when it fails.
    QVERIFY(printed);

    // The record of the same diskette, its root files in the listing's order and a file below the root.
    DisketteRecord record;
    // Spelled differently from the label title, so a reprint that took the volume label first
    // would fail on the title line.
    record.identity.volumeLabel = QStringLiteral("GAMES3");
    record.labelTitle = QStringLiteral("Games 3");
    record.freeBytes = freeBytes;
    for (const QString& name : std::as_const(listing.files)) {
        const FileFacts facts = files.fileFacts(root.filePath(name));
        QVERIFY(facts);
        // The facts are size, then modification time. A file without a description is stored with
        // an empty string here, where the mounted side had nullopt; both must print alike.
        record.files.append({QStringLiteral("\\"), name, facts->first, facts->second, descriptions.value(name)});
    }
    // Must not reach the label: a line for it would break both the comparison and the count.
    record.files.append({QStringLiteral("\\GAMES"), QStringLiteral("DOOM.EXE"), 7, kMay14, QStringLiteral("Doom")});

    const QList<LabelLine> reprinted = recordLabelLines(record, settings, locale);
    QCOMPARE(textsOf(reprinted), textsOf(*printed));
    QCOMPARE(reprinted, *printed);
    // Guards against both sides being wrong in the same way. A record without files gives 2 lines,
    // as title() shows; three of the four root files add one each, the store file none, which
    // makes 5. The two descriptions take a line each, which makes 7.
    QCOMPARE(reprinted.size(), noDesc ? 5 : 7);
}

void TestRecordLabel::walkedDisketteReprintsAsPrinted()
{
    // The diskette as the catalogue's walk records it, and its root's label as the Print page reads it.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // QFile creates no folders, so GAMES has to exist before DOOM.EXE is opened in it.
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("GAMES")));
    const QList<std::pair<QString, qint64>> made = {{QStringLiteral("SETUP.EXE"), 45312},
                                                    {QStringLiteral("README.TXT"), 15},
                                                    {QStringLiteral("NOTES.TXT"), 1},
                                                    {QStringLiteral("GAMES/DOOM.EXE"), 9}};
    for (const auto& [name, size] : made) {
        QFile out(root.filePath(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(QByteArray(size, 'x')), size);
        QVERIFY(out.setFileTime(kMay14, QFileDevice::FileModificationTime));
    }
    QFile store(root.filePath(QStringLiteral("Lablix.INI")));
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write("[Lablix]\r\na:\\SETUP.EXE=Run first\r\na:\\NOTES.TXT=Shown~kept\r\na:\\games\\DOOM.EXE=Doom\r\n");
    // Unlike the files above, store stays in scope to the end of the test, so it is closed here to
    // get its text onto the disk before the walk reads it.
    store.close();

    FakeFileSystem files;
    files.setFreeBytes(730112);
    DescriptionStore walkStore(QString(), 1252);
    DisketteWalk walk(FakeDriveSource::makeDrive(QLatin1Char('a'), root.path()), 0);
    DisketteWalk::Step step = DisketteWalk::Step::More;
    // Each call does part of the walk. The loop ends on any result but More, so the check after it
    // tells a finished walk from a failed one.
    while (step == DisketteWalk::Step::More)
        step = walk.step(files, walkStore, true);
    QCOMPARE(step, DisketteWalk::Step::Done);
    DisketteRecord record;
    record.labelTitle = QStringLiteral("Utilities");
    record.freeBytes = files.freeBytes(root.path());
    record.files = walk.files();

    FolderContext folder;
    folder.designation = QStringLiteral("a:");
    folder.diskette = true;
    folder.driveRoot = root.path();
    folder.folderPath = root.path();
    folder.folderText = QStringLiteral("a:\\");
    FolderListing listing;
    QString error;
    QVERIFY2(files.listFolder(root.path(), listing, error), qPrintable(error));
    // Free space and descriptions are not set here, so readLabel has to get them through files and
    // printStore.
    LabelInput input;
    input.fontFamily = QStringLiteral("DejaVu Sans");
    input.listingSize = 6;
    input.title = QStringLiteral("Utilities");
    input.folderPath = root.path();
    input.folderText = folder.folderText;
    input.printList = listing.files;
    // A second store, so the print side reads the descriptions itself and does not lean on what
    // walkStore holds.
    DescriptionStore printStore(QString(), 1252);
    const LabelRead printed = readLabel(input, files, printStore, folder, usEnglish(), true);
    QCOMPARE(printed.state, LabelRead::State::Read);

    QCOMPARE(textsOf(recordLabelLines(record, input, usEnglish())), textsOf(printed.lines));
    QCOMPARE(recordLabelLines(record, input, usEnglish()), printed.lines);
    // Equal labels could both be wrong about the tilde. The description "Shown~kept" must print as
    // five spaces and "Shown"; contains() matches whole lines, so a line that still had "~kept"
    // would not do.
    QVERIFY(textsOf(printed.lines).contains(QStringLiteral("     Shown")));
}

void TestRecordLabel::title_data()
{
    QTest::addColumn<QString>("labelTitle");
    QTest::addColumn<QString>("volumeLabel");
    QTest::addColumn<QString>("bootLabel");
    QTest::addColumn<QString>("expected");

    QTest::newRow("last label's title first") << "Utilities"
                                              << "UTILS"
                                              << "BOOT"
                                              << " Utilities  512 bytes free";
    QTest::newRow("else the volume label") << ""
                                           << "UTILS"
                                           << "BOOT"
                                           << " UTILS  512 bytes free";
    QTest::newRow("else the boot label") << ""
                                         << ""
                                         << "BOOT"
                                         << " BOOT  512 bytes free";
    // The line is a space, the title, two spaces and the free space, so an empty title leaves
    // three spaces in front.
    QTest::newRow("no title at all") << ""
                                     << ""
                                     << ""
                                     << "   512 bytes free";
}

void TestRecordLabel::title()
{
    QFETCH(QString, labelTitle);
    QFETCH(QString, volumeLabel);
    QFETCH(QString, bootLabel);
    QFETCH(QString, expected);

    DisketteRecord record;
    record.labelTitle = labelTitle;
    record.identity.volumeLabel = volumeLabel;
    record.identity.bootLabel = bootLabel;
    record.freeBytes = 512;
    // The default LabelInput brings no title of its own, and a record without files still gives
    // two lines, the title line first.
    const QList<LabelLine> lines = recordLabelLines(record, LabelInput(), usEnglish());
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first().text, expected);
    QCOMPARE(lines.first().pointSize, 10);
}

// The class with Q_OBJECT is in this source file, so the moc output is included after it; without
// that the slots have no meta-object and the program does not link.
QTEST_MAIN(TestRecordLabel)
#include "TestRecordLabel.moc"
