// File > Save Diskette Image in the window: when it is offered and what it says when not, the image file
// asked for, the question before going on with an image begun before, and the progress dialog that the
// window does not wait for, through to Open Image.
#include "fakes/FileBytes.h"
#include "fakes/LookUp.h"
#include "fakes/WindowFixture.h"
#include "imaging/DisketteImager.h"
#include "ui/imaging/ImagingDialog.h"
#include "ui/imaging/SectorPicture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTest>

namespace {

// A 720 KB diskette's bytes: its boot sector, then random sectors.
QByteArray diskette()
{
    // 1440 * 512 gives 737,280 bytes, all zero at first.
    QByteArray bytes(1440 * 512, '\0');
    // Random content makes the sectors differ, so one copied to the wrong place shows up when the
    // image is compared. The step of 4 matches the quint32 written, and as the size is a multiple
    // of 4 the last write ends exactly at the end.
    for (qsizetype i = 512; i < bytes.size(); i += 4)
        *reinterpret_cast<quint32*>(bytes.data() + i) = QRandomGenerator::global()->generate();
    const unsigned char bpb[] = {0xEB, 0x3C, 0x90, 'M',  'S',  'D',  'O',  'S',  '5',  '.',  '0',  0x00, 0x02, 0x02,
                                 0x01, 0x00, 0x02, 0x70, 0x00, 0xA0, 0x05, 0xF9, 0x03, 0x00, 0x09, 0x00, 0x02};
    // The table covers only the start of the first sector. The rest of that sector stays zero,
    // since the random fill began at byte 512.
    for (std::size_t i = 0; i < sizeof bpb; ++i)
        bytes[qsizetype(i)] = char(bpb[i]);
    return bytes;
}

} // namespace

// init() prepares the files, but the window starts only in showA(), because the drives have to be
// set before that. Tests that use the window therefore call showA() first and may write extra
// files before it.
class TestImagingWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void offeredOnlyWhereThereIsADevice_data();
    void offeredOnlyWhereThereIsADevice();
    void imagesTheDisketteWithoutWaiting();
    void goesOnOnlyWhenTheUserSaysSo_data();
    void goesOnOnlyWhenTheUserSaysSo();
    void dialogTexts_data();
    void dialogTexts();

private:
    template <typename T> T* child(const char* name) { return m_ui.child<T>(name); }
    QString path(const QString& name) const { return m_ui.fakes->path(name); }
    QString status() { return child<QStatusBar>("staStatus")->currentMessage(); }
    // Null as long as no dialog exists among the window's children, which the tests use as proof
    // that no run was begun.
    ImagingDialog* dialog() { return m_ui.window->findChild<ImagingDialog*>(QStringLiteral("frmImaging")); }
    /// Shows a: on a folder of its own, with the device given (none: a folder that stands in for a diskette).
    void showA(const QString& device);

    WindowFixture m_ui;
    QByteArray m_bytes;
    // Gets one entry for each call of the file chooser, so an empty list proves that the user was
    // not asked for a file.
    QStringList m_suggested;
};

void TestImagingWindow::init()
{
    // The fixture comes first because path() reads its fakes.
    m_ui.init();
    QVERIFY(QDir(m_ui.fakes->dir.path()).mkpath(QStringLiteral("media/DISK")));
    QVERIFY(writeBytes(path("media/DISK/A.TXT"), "x"));
    m_bytes = diskette();
    // An ordinary file plays the diskette's device.
    QVERIFY(writeBytes(path("fd0"), m_bytes));
    m_suggested.clear();
}

void TestImagingWindow::cleanup()
{
    m_ui.cleanup();
}

void TestImagingWindow::showA(const QString& device)
{
    Drive a = FakeDriveSource::makeDrive('a', path("media/DISK"), QStringLiteral("LETTERS"));
    a.device = device;
    // The drives are set before start(), so the window finds them when it comes up. The chooser
    // has to wait until after start(), as it is set on the window.
    m_ui.fakes->drives.setDrives({a, FakeDriveSource::makeDrive('c', path("c"))});
    m_ui.start();
    // Takes the place of a file dialog, which would wait for a user. The suggestion is only
    // recorded; the answer is out.img whatever was suggested.
    m_ui.window->setSaveImageChooser([this](QWidget*, const QString& suggested) {
        m_suggested.append(suggested);
        return path("out.img");
    });
    QVERIFY(pickEntry(child<QComboBox>("drvDrive"), 'a'));
}

// An empty refusal means that the item is offered. The device column speaks of a: in each row: the
// last row gives a: its device and then picks c:, so the refusal there is about the kind of drive
// chosen.
void TestImagingWindow::offeredOnlyWhereThereIsADevice_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<bool>("device");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a diskette's device") << QChar(u'a') << true << QString();
    QTest::newRow("a folder standing in for a diskette")
        << QChar(u'a') << false << QStringLiteral("Save Diskette Image needs the diskette's device");
    QTest::newRow("a fixed drive") << QChar(u'c') << true
                                   << QStringLiteral("Save Diskette Image needs a diskette drive");
}

void TestImagingWindow::offeredOnlyWhereThereIsADevice()
{
    QFETCH(QChar, letter);
    QFETCH(bool, device);
    QFETCH(QString, refusal);
    showA(device ? path("fd0") : QString());
    QVERIFY(pickEntry(child<QComboBox>("drvDrive"), letter));
    auto* save = child<QAction>("selSaveImage");
    QCOMPARE(save->text(), QStringLiteral("Save Diskette &Image..."));
    // Sending the signal by hand brings the item up to date as opening the menu would, without
    // showing it.
    emit child<QMenu>("mnuFile")->aboutToShow();
    QCOMPARE(save->isEnabled(), refusal.isEmpty());
    if (!refusal.isEmpty()) {
        QCOMPARE(save->statusTip(), refusal);
        // The pointer on the grey item: the status line gives the reason.
        auto* menu = child<QMenu>("mnuFile");
        // The menu is really opened here, so that the item has a place on the screen for the
        // pointer to move to.
        menu->popup(m_ui.window->mapToGlobal(QPoint(0, 0)));
        const QPointF at = menu->actionGeometry(save).center();
        QMouseEvent move(QEvent::MouseMove, at, menu->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &move);
        QCOMPARE(status(), refusal);
        menu->hide();
        // The same text is expected again further down, so the line is emptied first; otherwise
        // the old message could satisfy that check.
        child<QStatusBar>("staStatus")->clearMessage();
    }
    // Chosen all the same (by its shortcut once the menu has closed): the status line says why not.
    emit child<QMenu>("mnuFile")->aboutToHide();
    // A disabled action ignores its shortcut, so once the menu has closed the item must be enabled
    // again for the reason to be given.
    QVERIFY(save->isEnabled());
    // Where saving is offered the test ends here, as triggering the action would begin a run.
    if (refusal.isEmpty())
        return;
    save->trigger();
    QCOMPARE(status(), refusal);
    // A refusal comes before anything else: no file is asked for and no dialog appears.
    QVERIFY(m_suggested.isEmpty());
    QVERIFY(!dialog());
}

void TestImagingWindow::imagesTheDisketteWithoutWaiting()
{
    showA(path("fd0"));
    child<QAction>("selSaveImage")->trigger();
    // The suggestion is built from the name given to makeDrive(): LETTERS becomes LETTERS.img in
    // the home folder. A list of one also shows that the chooser was called once.
    QCOMPARE(m_suggested, QStringList{QDir(QDir::homePath()).filePath(QStringLiteral("LETTERS.img"))});
    ImagingDialog* progress = dialog();
    QVERIFY(progress);
    QVERIFY(progress->isVisible());
    QVERIFY(!progress->isModal());
    auto* open = progress->findChild<QPushButton*>(QStringLiteral("cmdOpenImage"));
    QVERIFY(!open->isEnabled());
    // The window's own work goes on meanwhile: the run is in the drive's worker.
    QTRY_VERIFY_WITH_TIMEOUT(!progress->running(), 20000);
    QCOMPARE(bytesOf(path("out.img")), m_bytes);
    // The companion files append their ending to the image's full name: out.img.map, not out.map.
    QVERIFY(QFile::exists(path("out.img.map")));
    QVERIFY(QFile::exists(path("out.img.sha256")));
    QVERIFY(QFile::exists(path("out.img.json")));
    // The figures agree with the test diskette: 80 * 2 * 9 = 1,440 sectors, and 1,440 * 512 is the
    // size of m_bytes.
    QCOMPARE(progress->findChild<QLabel*>(QStringLiteral("lblSectors"))->text(),
             QStringLiteral("1,440 of 1,440 sectors done (80 cylinders, 2 heads, 9 sectors of 512 bytes)"));
    QCOMPARE(progress->findChild<QLabel*>(QStringLiteral("lblBad"))->text(), QStringLiteral("Bad sectors: 0"));
    QCOMPARE(progress->findChild<QLabel*>(QStringLiteral("lblState"))->text(),
             QStringLiteral("Done: out.img holds every sector of the diskette."));
    for (qint64 s = 0; s < 1440; ++s)
        QCOMPARE(progress->picture()->look(s), SectorLook::Read);
    QCOMPARE(progress->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->text(), QStringLiteral("Close"));
    QVERIFY(open->isEnabled());
    // The fake's answer is put in place before the click that asks for it. The list compared
    // afterwards shows that the image just made is the one passed on.
    m_ui.fakes->drives.setImageOpening({QChar(u'b'), {}});
    open->click();
    QCOMPARE(m_ui.fakes->drives.openedImages(), QStringList{path("out.img")});
}

// The map decides which question is asked, and the answer alone decides whether a run begins.
void TestImagingWindow::goesOnOnlyWhenTheUserSaysSo_data()
{
    QTest::addColumn<bool>("map");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("runs");
    const QString goOn = QStringLiteral("out.img exists with its map: go on filling the sectors still missing?");
    const QString replace = QStringLiteral("out.img exists: replace it?");
    QTest::newRow("with its map, Yes") << true << true << goOn << true;
    QTest::newRow("with its map, No") << true << false << goOn << false;
    QTest::newRow("without a map, Yes") << false << true << replace << true;
    QTest::newRow("without a map, No") << false << false << replace << false;
}

void TestImagingWindow::goesOnOnlyWhenTheUserSaysSo()
{
    QFETCH(bool, map);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(bool, runs);
    // Half an image: the first 720 sectors read, the rest not tried.
    QByteArray half = m_bytes.left(720 * 512) + QByteArray(720 * 512, '\0');
    QVERIFY(writeBytes(path("out.img"), half));
    if (map)
        QVERIFY(writeBytes(path("out.img.map"), "0 ?\n0 0x5A000 +\n0x5A000 0x5A000 ?\n"));
    showA(path("fd0"));
    // The answer must be set before the trigger, because the question comes up while the action
    // runs.
    m_ui.fakes->messages.answer = answer;
    child<QAction>("selSaveImage")->trigger();
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(m_ui.fakes->messages.shown.at(0).text, question);
    QVERIFY(m_ui.fakes->messages.shown.at(0).question);
    QCOMPARE(dialog() != nullptr, runs);
    if (!runs) {
        // After No the image is still exactly the half that was there before.
        QCOMPARE(bytesOf(path("out.img")), half);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dialog()->running(), 20000);
    // Both ways lead to the same bytes: going on keeps the first half, which already matches the
    // diskette, and replacing reads the whole diskette again.
    QCOMPARE(bytesOf(path("out.img")), m_bytes);
}

void TestImagingWindow::dialogTexts_data()
{
    // The enum travels as an int and is cast back in the test.
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("bad");
    QTest::addColumn<QString>("text");
    QTest::newRow("done") << int(ImagingResult::End::Finished) << 0
                          << QStringLiteral("Done: A.img holds every sector of the diskette.");
    QTest::newRow("done with bad sectors")
        << int(ImagingResult::End::Finished) << 15
        << QStringLiteral("Done: 15 sectors could not be read; they are zeros in A.img, and its map lists them.");
    QTest::newRow("cancelled") << int(ImagingResult::End::Cancelled) << 0
                               << QStringLiteral(
                                      "Cancelled: A.img keeps the 1,234 sectors read. Save it again to go on.");
    QTest::newRow("failed") << int(ImagingResult::End::Failed) << 0
                            << QStringLiteral("Stopped: Cannot read /dev/fd0: No medium found");
}

void TestImagingWindow::dialogTexts()
{
    QFETCH(int, end);
    QFETCH(int, bad);
    QFETCH(QString, text);
    ImagingResult result;
    result.end = ImagingResult::End(end);
    // The count and the error are filled in for every row, so a text that used the wrong one for
    // its ending would show it.
    result.finished = 1234;
    result.error = QStringLiteral("Cannot read /dev/fd0: No medium found");
    // Each entry names a different sector, so 15 entries have to be reported as 15 sectors.
    for (int i = 0; i < bad; ++i)
        result.badSectors.append({i, 4});
    // The text is made without a dialog or a run. The locale is passed in, so 1234 reads 1,234
    // whatever the machine's settings are.
    QCOMPARE(ImagingDialog::endText(result, QStringLiteral("A.img"), QLocale(QLocale::English)), text);
}

QTEST_MAIN(TestImagingWindow)
#include "TestImagingWindow.moc"
