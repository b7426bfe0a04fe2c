// The drives against the UDisks2 stand-in on a private bus named as the system bus: its Mount really mounts
// FAT12 images with fusefat, its LoopSetup makes loop blocks.
#include "fakes/DriveText.h"
#include "fakes/FileBytes.h"
#include "platform/SystemDrives.h"
#include "platform/UDisks2Client.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

const QString mockService = QStringLiteral("org.freedesktop.UDisks2");
const QString mockPath = QStringLiteral("/org/lablix/test/Mock");
const QString mockInterface = QStringLiteral("org.lablix.test.Mock");

// One call of the stand-in's test interface; its first answer, or the error as text.
QVariant mockCall(const QString& method, const QVariantList& arguments = {}, QString* error = nullptr)
{
    // The system bus connection is opened by its first use in the process, so nothing may call
    // this before initTestCase has set the bus address.
    QDBusMessage request = QDBusMessage::createMethodCall(mockService, mockPath, mockInterface, method);
    request.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(request, QDBus::Block, 20'000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // A caller that passes error gets the failure without a log line. The others get a warning
        // and an invalid QVariant, so a test goes on and fails at its next comparison.
        if (error)
            *error = reply.errorMessage();
        else
            qWarning("mock call %s failed: %s", qPrintable(method), qPrintable(reply.errorMessage()));
        return {};
    }
    // value(0) of an empty list is an invalid QVariant, so methods without a result need no case
    // of their own.
    return reply.arguments().value(0);
}

// Returns the object path of the drive's block, which the Insert, Remove, Automount and
// RemoveDrive calls take as their first argument. The name becomes the device: "sdb" is seen as
// /dev/sdb. After a failed call the path is empty.
QDBusObjectPath addDrive(const QString& kind, const QString& name)
{
    return mockCall(QStringLiteral("AddDrive"), {kind, name}).value<QDBusObjectPath>();
}

// The loop blocks the stand-in has now.
QStringList loops()
{
    QStringList paths;
    // qdbus_cast reads the list also when the variant still holds it as a marshalled
    // QDBusArgument, where a plain value() would not demarshal it.
    const auto list = qdbus_cast<QList<QDBusObjectPath>>(mockCall(QStringLiteral("Loops")));
    for (const QDBusObjectPath& path : list)
        paths << path.path();
    return paths;
}

// True only if the program ended by itself with exit code 0. A program that cannot be started,
// crashes or takes more than 20 seconds counts as failed, and its output goes to the log.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Error output is merged in so that readAll() below shows why a tool failed.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

// A FAT12 diskette image with one file (name: bytes).
bool makeImage(const QString& path, const QString& label, const QString& fileName, const QByteArray& content,
               const QString& sizeKb = QStringLiteral("1440"))
{
    // mkfs.fat -C creates the image and refuses a file that is there already. The work directory
    // lasts for the whole run and refused.img is made by two tests, so the old one has to go
    // first.
    QFile::remove(path);
    // The size is counted in blocks of 1024 bytes: 1440 gives 1,474,560 bytes, a 1.44 MB diskette.
    if (!run(QStringLiteral("mkfs.fat"), {"-C", "-n", label, path, sizeKb}))
        return false;
    // mcopy copies from a file on the host, so the content goes through a temporary one beside the
    // image. It is deleted whether or not the copy worked.
    const QString source = path + QStringLiteral(".content");
    if (!writeBytes(source, content))
        return false;
    const bool copied = run(QStringLiteral("mcopy"), {"-i", path, source, QStringLiteral("::") + fileName});
    QFile::remove(source);
    return copied;
}

// Reads the image with mtools and without mounting it, so the answer is what really lies in the
// image file. Without -t mtype leaves CR LF line ends alone. A failed read gives an empty array.
QByteArray fileInImage(const QString& image, const QString& fileName)
{
    QProcess process;
    process.start(QStringLiteral("mtype"), {"-i", image, QStringLiteral("::") + fileName});
    process.waitForFinished(20'000);
    return process.readAllStandardOutput();
}

// The pointer leads into the list passed in and is valid only as long as that list. With a
// temporary list it may be used within the same expression only; tests that need the drive longer
// copy it out.
const Drive* letter(const QList<Drive>& drives, QChar l)
{
    for (const Drive& d : drives) {
        if (d.letter == l)
            return &d;
    }
    return nullptr;
}

// A missing drive gives "(no drive)" and a drive without a root gives an empty string, so
// comparing with QString() also proves that the letter is still there.
QString rootOf(SystemDrives& source, QChar l)
{
    const QList<Drive> drives = source.currentDrives();
    const Drive* d = letter(drives, l);
    return d ? d->root : QStringLiteral("(no drive)");
}

QString labelOf(SystemDrives& source, QChar l)
{
    const QList<Drive> drives = source.currentDrives();
    const Drive* d = letter(drives, l);
    return d ? d->label : QStringLiteral("(no drive)");
}

} // namespace

class TestUDisks2Service : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void treeAsTheServiceSendsIt();
    void usbFloppyFollowedLive();
    void legacyDriveOnlyMountingTells();
    void zipDriveAddsAndRemovesItsFileSystem();
    void refusedMountIsTheDrivesFailure();
    void openedImageIsADiskette();
    void imagesThatAreRefused_data();
    void imagesThatAreRefused();
    void bothDisketteLettersTaken();
    void imagesAreClosedAtTheEnd();

private:
    QString media() const { return m_bus.filePath(QStringLiteral("media")); }
    std::unique_ptr<SystemDrives> makeSource(const QStringList& mapped = {});

    // Holds the address file and the mount points. Members are destroyed in reverse order, so the
    // directory is deleted after m_mock is gone.
    QTemporaryDir m_bus;
    QTemporaryDir m_work;
    QProcess m_mock;
    // SystemDrives is handed this object by reference and init() replaces it, so a source must not
    // outlive the test that made it.
    std::unique_ptr<QSettings> m_settings;
    QList<QDBusObjectPath> m_added;
};

void TestUDisks2Service::initTestCase()
{
    QVERIFY(m_bus.isValid());
    QVERIFY(m_work.isValid());
    m_mock.setProcessChannelMode(QProcess::ForwardedChannels);
    m_mock.start(QStringLiteral("bash"), {QStringLiteral(LABLIX_TEST_SOURCE_DIR "/udisks/mockbus.sh"), m_bus.path()});
    const QString address = m_bus.filePath(QStringLiteral("address"));
    // The script writes the address file when the bus can be used. The wait also ends when the
    // script has died, so a broken setup is reported by the next line at once and not after 20
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(address) || m_mock.state() == QProcess::NotRunning, 20'000);
    QVERIFY2(QFileInfo::exists(address), "the private bus with the UDisks2 stand-in did not start");
    QFile file(address);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Before the first use of the system bus in this process.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", file.readLine().trimmed());
    QVERIFY(QDBusConnection::systemBus().isConnected());
    QVERIFY(mockCall(QStringLiteral("Ping")).isNull());
}

void TestUDisks2Service::cleanupTestCase()
{
    m_mock.terminate();
    m_mock.waitForFinished(10'000);
}

void TestUDisks2Service::init()
{
    // Runs before each test and each data row. The settings file is the same one every time, so
    // letters mapped by an earlier test are cleared here.
    m_settings = std::make_unique<QSettings>(m_work.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    m_settings->clear();
}

void TestUDisks2Service::cleanup()
{
    // The test function has returned by now and its SystemDrives with it, so no source under test
    // sees these removals.
    for (const QDBusObjectPath& block : std::as_const(m_added))
        mockCall(QStringLiteral("RemoveDrive"), {QVariant::fromValue(block)});
    m_added.clear();
}

std::unique_ptr<SystemDrives> TestUDisks2Service::makeSource(const QStringList& mapped)
{
    // An entry is the letter, one separator and the directory: "a=/tmp/x" stores /tmp/x under
    // Drives/a, because mid(2) skips the first two characters.
    for (const QString& entry : mapped)
        m_settings->setValue(QStringLiteral("Drives/") + entry.at(0), entry.mid(2));
    // The last argument names a file in the work directory that no test writes, which keeps the
    // mount entries of the host out of the results.
    return std::make_unique<SystemDrives>(*m_settings, QStringLiteral("/"), m_work.filePath(QStringLiteral("fstab")));
}

void TestUDisks2Service::treeAsTheServiceSendsIt()
{
    // A name no later test uses: this one leaves its diskette mounted, and the signals of that mount may
    // still be on their way when the next test's client starts; under another path they are not its own.
    m_added << addDrive(QStringLiteral("usb"), QStringLiteral("sdt"));
    const QString image = m_work.filePath(QStringLiteral("tree.img"));
    QVERIFY(makeImage(image, QStringLiteral("TREE"), QStringLiteral("A.TXT"), "a"));
    mockCall(QStringLiteral("Insert"), {QVariant::fromValue(m_added.last()), image});
    // Mounted before the client exists, so the mount point can only come from the tree that
    // refresh() reads, not from a signal.
    const QString mounted = mockCall(QStringLiteral("Automount"), {QVariant::fromValue(m_added.last())}).toString();

    UDisks2Client client;
    QVERIFY(client.refresh());
    // value() gives an empty object for an unknown path, so a missing block fails in the
    // comparisons below instead of crashing.
    const UDisks2Interfaces block = client.tree().value(m_added.last().path());
    const QVariantMap properties = block.value(UDisks2::blockInterface);
    // Byte strings keep their closing NUL, object paths are text, lists of byte strings are a list.
    QCOMPARE(properties.value(QStringLiteral("Device")).toByteArray(), QByteArray("/dev/sdt\0", 9));
    QVERIFY(properties.value(QStringLiteral("Drive"))
                .toString()
                .startsWith(QStringLiteral("/org/freedesktop/UDisks2/drives/")));
    QCOMPARE(properties.value(QStringLiteral("IdUsage")).toString(), QStringLiteral("filesystem"));
    QCOMPARE(properties.value(QStringLiteral("IdLabel")).toString(), QStringLiteral("TREE"));
    QCOMPARE(udisksByteList(block.value(UDisks2::filesystemInterface).value(QStringLiteral("MountPoints"))),
             QStringList{mounted});
    // The block's Drive property is itself a key of the same tree. Finding the drive through it
    // shows that the conversion of object paths to text leaves them usable for lookup.
    const QString drive = properties.value(QStringLiteral("Drive")).toString();
    QCOMPARE(client.tree()
                 .value(drive)
                 .value(UDisks2::driveInterface)
                 .value(QStringLiteral("MediaCompatibility"))
                 .toStringList(),
             QStringList{"floppy"});
    QVERIFY(client.tree().contains(UDisks2::managerPath));
}

// One source lives through all stages of one drive: empty, inserted, mounted on request, swapped
// for a diskette that is mounted from outside, and empty again. Between the first drives() and the
// refresh at the end the test looks only at currentDrives(), so the table has to be kept up by
// following the service.
void TestUDisks2Service::usbFloppyFollowedLive()
{
    const QString one = m_work.filePath(QStringLiteral("one.img"));
    const QString two = m_work.filePath(QStringLiteral("two.img"));
    QVERIFY(makeImage(one, QStringLiteral("DISK1"), QStringLiteral("FIRST.TXT"), "first"));
    QVERIFY(makeImage(two, QStringLiteral("DISK2"), QStringLiteral("SECOND.TXT"), "second"));
    m_added << addDrive(QStringLiteral("usb"), QStringLiteral("sdb"));
    const QVariant block = QVariant::fromValue(m_added.last());

    auto source = makeSource();
    int changes = 0;
    source->setChangeHandler([&changes] { ++changes; });
    QList<Drive> drives = source->drives();
    QVERIFY(source->usesUDisks());
    // The dash stands where a mounted drive shows its root. There is no label in brackets either,
    // as the drive is empty.
    QCOMPARE(driveTexts(drives).first(), QStringLiteral("a* - </dev/sdb>"));
    QCOMPARE(source->openMedium(drives.first()).state, MediumAccess::State::NoMedium);
    QVERIFY(!source->hasMedium(drives.first()));

    // Inserted: only the block's Id* properties change; a: gets the label, and is mounted when chosen.
    mockCall(QStringLiteral("Insert"), {block, one});
    QTRY_COMPARE(labelOf(*source, 'a'), QStringLiteral("DISK1"));
    QVERIFY(changes > 0);
    drives = source->currentDrives();
    // A known label is not yet a usable medium: there is no root, and hasMedium() stays false
    // until the diskette is mounted.
    QCOMPARE(drives.first().root, QString());
    QVERIFY(!source->hasMedium(drives.first()));
    const MediumAccess access = source->openMedium(drives.first());
    QCOMPARE(access.state, MediumAccess::State::Ready);
    QCOMPARE(access.root, QDir(media()).filePath(QStringLiteral("DISK1")));
    QVERIFY(QFileInfo::exists(access.root + QStringLiteral("/FIRST.TXT")));
    // Compared without waiting: when openMedium() returns, the table must already hold the new
    // mount point.
    QCOMPARE(rootOf(*source, 'a'), access.root);
    QVERIFY(source->hasMedium(source->currentDrives().first()));
    // Chosen again while mounted: nothing more to do.
    QCOMPARE(source->openMedium(source->currentDrives().first()).root, access.root);

    // Swapped, and mounted by the desktop at the new diskette's own place.
    const Drive before = source->currentDrives().first();
    mockCall(QStringLiteral("Remove"), {block});
    QTRY_COMPARE(rootOf(*source, 'a'), QString());
    // before is a copy that still carries the first diskette's root. hasMedium() must answer for
    // that root, not for the letter.
    QVERIFY(!source->hasMedium(before));
    mockCall(QStringLiteral("Insert"), {block, two});
    const QString second = mockCall(QStringLiteral("Automount"), {block}).toString();
    // The signals of Insert were sent before those of Automount and one sender's messages keep
    // their order. Once the second root is seen, the label must have changed too, so it is
    // compared without a wait.
    QTRY_COMPARE(rootOf(*source, 'a'), second);
    QCOMPARE(labelOf(*source, 'a'), QStringLiteral("DISK2"));
    QVERIFY(QFileInfo::exists(second + QStringLiteral("/SECOND.TXT")));
    QVERIFY(!source->hasMedium(before)); // the old root is not the diskette now in

    // Taken out: no medium, no label.
    mockCall(QStringLiteral("Remove"), {block});
    QTRY_COMPARE(labelOf(*source, 'a'), QString());
    QCOMPARE(rootOf(*source, 'a'), QString());
    QCOMPARE(source->openMedium(source->currentDrives().first()).state, MediumAccess::State::NoMedium);

    // Refresh reads the same.
    QCOMPARE(driveTexts(source->drives()).first(), QStringLiteral("a* - </dev/sdb>"));
}

// This kind of drive gives no sign of an inserted diskette: the table looks the same before and
// after Insert. Only the attempt to mount tells, so openMedium() must try it even when no medium
// is known.
void TestUDisks2Service::legacyDriveOnlyMountingTells()
{
    const QString image = m_work.filePath(QStringLiteral("legacy.img"));
    QVERIFY(makeImage(image, QStringLiteral("LEGACY"), QStringLiteral("OLD.TXT"), "old"));
    m_added << addDrive(QStringLiteral("fd"), QStringLiteral("fd0"));
    const QVariant block = QVariant::fromValue(m_added.last());
    auto source = makeSource();
    QList<Drive> drives = source->drives();
    QCOMPARE(driveTexts(drives).first(), QStringLiteral("a* - </dev/fd0>"));
    // The failed mount is the "no disk" case.
    QCOMPARE(source->openMedium(drives.first()).state, MediumAccess::State::NoMedium);

    mockCall(QStringLiteral("Insert"), {block, image});
    // That nothing happens cannot be waited for, so the event loop runs for a fixed time in which
    // a signal would have been delivered.
    QTest::qWait(100);
    QCOMPARE(driveTexts(source->currentDrives()).first(), QStringLiteral("a* - </dev/fd0>")); // nothing told
    const MediumAccess access = source->openMedium(source->currentDrives().first());
    QCOMPARE(access.state, MediumAccess::State::Ready);
    QVERIFY(QFileInfo::exists(access.root + QStringLiteral("/OLD.TXT")));
    QTRY_COMPARE(rootOf(*source, 'a'), access.root);
}

// The block of a USB floppy drive keeps its Filesystem interface while empty; that of a Zip drive
// gets the interface with the disk and loses it again. The source must therefore follow added and
// removed interfaces as well as changed properties.
void TestUDisks2Service::zipDriveAddsAndRemovesItsFileSystem()
{
    const QString image = m_work.filePath(QStringLiteral("zip.img"));
    QVERIFY(makeImage(image, QStringLiteral("ZIPDISK"), QStringLiteral("Z.TXT"), "z"));
    m_added << addDrive(QStringLiteral("usb"), QStringLiteral("sdb"));
    m_added << addDrive(QStringLiteral("zip"), QStringLiteral("sdc"));
    const QVariant zip = QVariant::fromValue(m_added.last());
    auto source = makeSource({QStringLiteral("a=") + m_work.path()});
    // a: is mapped, the USB floppy drive is b:, the Zip drive comes third and gets no letter.
    QCOMPARE(driveTexts(source->drives()).mid(0, 3), (QStringList{"a* " + m_work.path(), "b* - </dev/sdb>", "c /"}));
    // With the first drive gone its letter is free, and the Zip drive moves up from no letter to
    // b:. The drive leaves m_added as well, so cleanup() does not remove it twice.
    mockCall(QStringLiteral("RemoveDrive"), {QVariant::fromValue(m_added.first())});
    m_added.removeFirst();
    QTRY_COMPARE(driveText(*letter(source->currentDrives(), 'b')), QStringLiteral("b* - </dev/sdc>"));

    mockCall(QStringLiteral("Insert"), {zip, image});
    QTRY_COMPARE(labelOf(*source, 'b'), QStringLiteral("ZIPDISK"));
    const MediumAccess access = source->openMedium(*letter(source->currentDrives(), 'b'));
    QCOMPARE(access.state, MediumAccess::State::Ready);
    QVERIFY(QFileInfo::exists(access.root + QStringLiteral("/Z.TXT")));
    mockCall(QStringLiteral("Remove"), {zip});
    QTRY_COMPARE(labelOf(*source, 'b'), QString());
    QCOMPARE(source->openMedium(*letter(source->currentDrives(), 'b')).state, MediumAccess::State::NoMedium);
}

void TestUDisks2Service::refusedMountIsTheDrivesFailure()
{
    const QString image = m_work.filePath(QStringLiteral("refused.img"));
    QVERIFY(makeImage(image, QStringLiteral("REFUSED"), QStringLiteral("R.TXT"), "r"));
    m_added << addDrive(QStringLiteral("usb"), QStringLiteral("sdb"));
    mockCall(QStringLiteral("Insert"), {QVariant::fromValue(m_added.last()), image});
    auto source = makeSource();
    const Drive a = source->drives().first();
    QCOMPARE(a.label, QStringLiteral("REFUSED"));
    // The arguments are the method to refuse, the last part of the error's name and its message. A
    // diskette is in the drive, so the result must be Failed with the service's own text and not
    // NoMedium.
    mockCall(QStringLiteral("Refuse"), {QStringLiteral("Mount"), QStringLiteral("NotAuthorizedCanObtain"),
                                        QStringLiteral("Not authorized to perform operation")});
    const MediumAccess refused = source->openMedium(a);
    QCOMPARE(refused.state, MediumAccess::State::Failed);
    QCOMPARE(refused.error, QStringLiteral("Not authorized to perform operation"));
    // Mounted elsewhere meanwhile: the mount point is read anew and used.
    const QString mounted = mockCall(QStringLiteral("Automount"), {QVariant::fromValue(m_added.last())}).toString();
    // a is still the copy taken before the mount and has no root, so the answer cannot come from
    // the argument.
    const MediumAccess access = source->openMedium(a);
    QCOMPARE(access.state, MediumAccess::State::Ready);
    QCOMPARE(access.root, mounted);
}

void TestUDisks2Service::openedImageIsADiskette()
{
    const QString image = m_work.filePath(QStringLiteral("archive.img"));
    QVERIFY(makeImage(image, QStringLiteral("ARCHIVE"), QStringLiteral("GAMES.DOC"), "games"));
    m_added << addDrive(QStringLiteral("usb"), QStringLiteral("sdb"));
    auto source = makeSource();
    int changes = 0;
    source->setChangeHandler([&changes] { ++changes; });
    source->drives();
    // An empty text means images can be opened; otherwise it would be the reason why not.
    QCOMPARE(source->imagesUnavailable(), QString());

    const ImageOpening opened = source->openImage(image);
    QCOMPARE(opened.error, QString());
    // The floppy drive holds a: although it is empty, so the image gets the next letter.
    QCOMPARE(opened.letter, QChar(u'b'));
    const Drive b = *letter(source->currentDrives(), 'b');
    QVERIFY(b.image);
    QVERIFY(b.diskette);
    QCOMPARE(b.label, QStringLiteral("ARCHIVE"));
    QVERIFY(source->hasMedium(b));
    QVERIFY(QFileInfo::exists(b.root + QStringLiteral("/GAMES.DOC")));
    // openImage() has mounted the image already, so choosing the drive only returns the root it
    // has.
    QCOMPARE(source->openMedium(b).root, b.root);
    // The same file a second time would be two writers on one image.
    QVERIFY(source->openImage(image).error.contains(QStringLiteral("open already as b:")));

    // What is written on it lands in the image file.
    QVERIFY(writeBytes(b.root + QStringLiteral("/Lablix.INI"), "[Lablix]\r\na:\\GAMES.DOC=Games\r\n"));
    QString error;
    QVERIFY2(source->closeImage('a', error) == false, "a: is a floppy drive, not an image");
    QVERIFY(source->closeImage('b', error));
    // A closed image takes its letter along, unlike a floppy drive, which stays in the table
    // without a medium.
    QCOMPARE(letter(source->currentDrives(), 'b'), nullptr);
    QCOMPARE(loops(), QStringList());
    // Read after closing, when the image is no longer mounted, so the bytes must have reached the
    // file, CR LF included.
    QCOMPARE(fileInImage(image, QStringLiteral("Lablix.INI")), QByteArray("[Lablix]\r\na:\\GAMES.DOC=Games\r\n"));
    QVERIFY(!source->closeImage('b', error));
    QTRY_VERIFY(changes > 0); // the service's own signals follow
}

// kind selects how the test below prepares the file; message is the complete text expected, which
// names the file without its directory.
void TestUDisks2Service::imagesThatAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("larger than a diskette") << "large"
                                            << "big.img is not a diskette image: it is larger than a 2.88 MB diskette.";
    QTest::newRow("no FAT file system") << "zeros"
                                        << "zeros.img is not a diskette image: it holds no FAT file system.";
    QTest::newRow("missing file") << "missing"
                                  << "Cannot open missing.img: No such file or directory";
    QTest::newRow("refused by the service") << "refused"
                                            << "Cannot open refused.img: Not authorized to perform operation";
}

void TestUDisks2Service::imagesThatAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    QString path;
    if (kind == QLatin1String("large")) {
        path = m_work.filePath(QStringLiteral("big.img"));
        // A proper FAT image of 4096 KB, or 4,194,304 bytes, so that its size is the only ground
        // for refusing it.
        QVERIFY(makeImage(path, QStringLiteral("BIG"), QStringLiteral("X.TXT"), "x", QStringLiteral("4096")));
    } else if (kind == QLatin1String("zeros")) {
        path = m_work.filePath(QStringLiteral("zeros.img"));
        // Exactly the size of a 1.44 MB diskette, so the size passes and the content has to
        // decide.
        QVERIFY(writeBytes(path, QByteArray(1'474'560, '\0')));
    } else if (kind == QLatin1String("missing")) {
        path = m_work.filePath(QStringLiteral("missing.img"));
    } else {
        path = m_work.filePath(QStringLiteral("refused.img"));
        QVERIFY(makeImage(path, QStringLiteral("NO"), QStringLiteral("X.TXT"), "x"));
        // The image itself is good here; the error comes from the service when it is asked for the
        // loop block.
        mockCall(QStringLiteral("Refuse"), {QStringLiteral("LoopSetup"), QStringLiteral("NotAuthorized"),
                                            QStringLiteral("Not authorized to perform operation")});
    }
    auto source = makeSource();
    source->drives();
    const ImageOpening opening = source->openImage(path);
    QCOMPARE(opening.error, message);
    QVERIFY(opening.letter.isNull());
    // A refused image must leave no loop block behind, at whatever step it was refused.
    QCOMPARE(loops(), QStringList());
}

// The letters belong to drives, not to diskettes: a: is mapped to a directory and b: is an empty
// floppy drive, yet neither is free for an image.
void TestUDisks2Service::bothDisketteLettersTaken()
{
    const QString image = m_work.filePath(QStringLiteral("third.img"));
    QVERIFY(makeImage(image, QStringLiteral("THIRD"), QStringLiteral("X.TXT"), "x"));
    m_added << addDrive(QStringLiteral("usb"), QStringLiteral("sdb"));
    auto source = makeSource({QStringLiteral("a=") + m_work.path()});
    source->drives();
    const ImageOpening opening = source->openImage(image);
    QCOMPARE(opening.error,
             QStringLiteral("Drives a: and b: both hold a diskette. Close one of them before opening third.img."));
    QCOMPARE(loops(), QStringList());
}

// Destroying the source is what closes its images here; the test never calls closeImage().
void TestUDisks2Service::imagesAreClosedAtTheEnd()
{
    const QString one = m_work.filePath(QStringLiteral("end1.img"));
    const QString two = m_work.filePath(QStringLiteral("end2.img"));
    QVERIFY(makeImage(one, QStringLiteral("END1"), QStringLiteral("X.TXT"), "x"));
    QVERIFY(makeImage(two, QStringLiteral("END2"), QStringLiteral("Y.TXT"), "y"));
    // Kept outside the inner block so that the mount point can be checked once the source is gone.
    QString root;
    {
        auto source = makeSource();
        source->drives();
        QCOMPARE(source->openImage(one).letter, QChar(u'a'));
        QCOMPARE(source->openImage(two).letter, QChar(u'b'));
        root = letter(source->currentDrives(), 'a')->root;
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/X.TXT")));
        // Shows that both loop blocks existed, without which the empty list below would prove
        // nothing.
        QCOMPARE(loops().size(), 2);
    }
    // Compared without waiting, so the destructor may return only when the images are unmounted
    // and their loop blocks are gone.
    QCOMPARE(loops(), QStringList());
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/X.TXT")));
}

int main(int argc, char* argv[])
{
    // Mounting with fusefat needs the FUSE device; without it there is nothing to test here.
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        std::fputs("SKIP: no /dev/fuse\n", stderr);
        // 77 is the exit status that test harnesses in the Automake tradition count as skipped,
        // not failed.
        return 77;
    }
    // The application object has to exist before the first D-Bus connection, and its event loop
    // delivers the signals the tests wait for.
    QCoreApplication app(argc, argv);
    TestUDisks2Service test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestUDisks2Service.moc"
