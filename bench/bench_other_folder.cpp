// A folder of 1,000 files described only in descript.ion against the same folder described in Lablix.INI,
// both a diskette's root (a: mapped to it) on the same file system, ours and the baseline taking turns:
//   in the window, as the user waits for it: entering the folder, from the drive change until the box has
//   painted the first file's description, on a window whose drive has read nothing yet; and a look-up, from a
//   file's selection until its description is painted (target for each: at most 1.2x);
//   for information, the same in the drive's worker alone: the listing and the first look-up on a fresh
//   store, and one look-up of each file on a store that has read the folder.
// Both windows keep no catalogue: its recording starts with the drive's entry, the same on either side, and
// would stand as a large share of both figures, pulling the ratio towards 1.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise, with settings in a folder of its own.
// Run: build/bench/bench_other_folder [--check] (--check: exit 1 when a target is missed).
#include "BenchTiming.h"
#include "descriptions/DescriptionStore.h"
#include "descriptions/DriveRequests.h"
#include "platform/LocalFileSystem.h"
#include "platform/ProgramInfo.h"
#include "ui/desktop/RealPlatform.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/Resources.h"
#include "ui/widgets/FileListBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int fileCount = 1000;
constexpr int rounds = 15;

QString fileName(int i)
{
    // Before descript.ion and Lablix.INI in the list, so that a file with a description is the first.
    return QStringLiteral("A%1.TXT").arg(i, 6, 10, QLatin1Char('0'));
}

QString descriptionOf(int i)
{
    return QStringLiteral("Description of file number %1").arg(i);
}

// A folder of fileCount empty files, each described in its one description file.
bool makeFolder(const QString& path, bool descriptIon)
{
    if (!QDir().mkpath(path))
        return false;
    QByteArray bytes = descriptIon ? QByteArray() : QByteArray("[Lablix]\r\n");
    for (int i = 0; i < fileCount; ++i) {
        QFile file(path + QLatin1Char('/') + fileName(i));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        bytes += descriptIon ? fileName(i).toLatin1() + ' ' + descriptionOf(i).toLatin1() + "\r\n"
                             : "a:\\" + fileName(i).toLatin1() + '=' + descriptionOf(i).toLatin1() + "\r\n";
    }
    QFile store(path + (descriptIon ? QStringLiteral("/descript.ion") : QStringLiteral("/Lablix.INI")));
    return store.open(QIODevice::WriteOnly) && store.write(bytes) == bytes.size();
}

FolderContext rootOf(const QString& path)
{
    FolderContext folder;
    folder.designation = QStringLiteral("a:");
    folder.diskette = true;
    folder.driveRoot = path;
    folder.folderPath = path;
    folder.folderText = QStringLiteral("a:\\");
    return folder;
}

// Entering the folder as the Files page has it done: listed, then the first file looked up, on a store that
// knows nothing yet.
double enter(const QString& path, const QString& fixedFolder, bool& ok)
{
    LocalFileSystem files;
    DescriptionStore store(fixedFolder, 1252, 437);
    QElapsedTimer timer;
    timer.start();
    const FolderRead read = readFolder(files, store, rootOf(path), true);
    FolderContext folder = rootOf(path);
    folder.rootDevice = read.rootDevice;
    folder.listedStore = read.listedStore;
    const LookupAnswer answer = lookUpDescription(store, folder, read.files.value(0), true);
    const double ms = msSince(timer);
    ok = ok && read.ok && answer.text == descriptionOf(0);
    return ms;
}

// Every file looked up once more on a store that has read the folder: the time of one look-up.
double lookUpEach(DescriptionStore& store, const FolderContext& folder, const QStringList& names, bool& ok)
{
    QElapsedTimer timer;
    timer.start();
    int found = 0;
    for (const QString& name : names)
        found += lookUpDescription(store, folder, name, true).state == LookupAnswer::State::Found ? 1 : 0;
    const double ms = msSince(timer) / double(names.size());
    ok = ok && found == names.size();
    return ms;
}

// Waits until the box has painted the text given; waitFor() is positive once it did, -1 after 10 s without.
class PaintedText : public QObject {
public:
    explicit PaintedText(QLineEdit* box) : m_box(box) { box->installEventFilter(this); }
    double waitFor(const QString& text, const QElapsedTimer& since)
    {
        m_text = text;
        m_painted = -1;
        while (m_painted < 0 && since.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return m_painted;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_painted < 0 && m_box->text() == m_text)
            m_painted = 1;
        return false;
    }

private:
    QLineEdit* m_box;
    QString m_text;
    double m_painted = -1;
};

// The window on c:, its drive a: mapped to folder.
struct Window {
    explicit Window(const QString& folder)
    {
        QSettings().setValue(QStringLiteral("Drives/a"), folder);
        QSettings().setValue(QStringLiteral("Settings/KeepCatalogue"), QStringLiteral("0"));
        QSettings().sync();
        platform = std::make_unique<RealPlatform>();
        window = std::make_unique<MainWindow>(platform->services(), QString());
        window->load();
        window->show();
        QCoreApplication::processEvents();
        drives = window->findChild<QComboBox*>(QStringLiteral("drvDrive"));
        files = window->findChild<FileListBox*>(QStringLiteral("filList"));
        box = window->findChild<QLineEdit*>(QStringLiteral("txtDesc"));
        painted = std::make_unique<PaintedText>(box);
    }
    // From the drive change to the first description painted.
    double enter(bool& ok)
    {
        const int a = drives->findText(QStringLiteral("a:"));
        QElapsedTimer timer;
        timer.start();
        drives->setCurrentIndex(a);
        emit drives->activated(a);
        const bool shown = painted->waitFor(descriptionOf(0), timer) > 0;
        const double ms = msSince(timer);
        ok = ok && a >= 0 && shown;
        return ms;
    }
    // From the selection of the file at row to its description painted.
    double select(int row, bool& ok)
    {
        const int index = int(files->names().indexOf(fileName(row)));
        QElapsedTimer timer;
        timer.start();
        files->setSelectedIndex(index);
        const bool shown = painted->waitFor(descriptionOf(row), timer) > 0;
        const double ms = msSince(timer);
        ok = ok && index >= 0 && shown;
        return ms;
    }
    std::unique_ptr<RealPlatform> platform;
    std::unique_ptr<MainWindow> window;
    QComboBox* drives = nullptr;
    FileListBox* files = nullptr;
    QLineEdit* box = nullptr;
    std::unique_ptr<PaintedText> painted;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, QFile::encodeName(dir.filePath(QString::fromLatin1(variable))));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(programTitle);
    QCoreApplication::setApplicationName(programTitle);
    ensureResources();
    // The start folder is an empty one on c:, so the start lists next to nothing.
    QDir().mkpath(dir.filePath(QStringLiteral("start")));
    QDir::setCurrent(dir.filePath(QStringLiteral("start")));
    Verdicts verdicts(checkRequested(argc, argv));
    const QString other = dir.filePath(QStringLiteral("ion"));
    const QString ini = dir.filePath(QStringLiteral("ini"));
    const QString fixed = dir.filePath(QStringLiteral("data"));
    if (!dir.isValid() || !makeFolder(other, true) || !makeFolder(ini, false))
        return 2;
    bool ok = true;

    // In the window: a new window for each entry, so that its drive has read nothing yet.
    const PairedTimings shownEntering = alternate(
        rounds, [&] { return Window(other).enter(ok); }, [&] { return Window(ini).enter(ok); });
    verdicts.ratio("entering a folder of 1,000 files described in descript.ion, until painted", shownEntering,
                   "the same in Lablix.INI", 1.2);
    // One window at a time (each maps a: anew): entered, then files selected one after the other.
    auto selections = [&](const QString& folder) {
        Window window(folder);
        window.enter(ok);
        QList<double> times;
        for (int row = 1; row <= 20; ++row)
            times.append(window.select(row * 37 % fileCount, ok));
        return median(times);
    };
    const PairedTimings shownLookUp = alternate(
        rounds, [&] { return selections(other); }, [&] { return selections(ini); });
    verdicts.ratio("a file selected there, until its description is painted", shownLookUp, "the same in Lablix.INI",
                   1.2);

    // The drive's worker alone, for information.
    const PairedTimings entering = alternate(
        rounds, [&] { return enter(other, fixed, ok); }, [&] { return enter(ini, fixed, ok); });
    std::printf("for information, in the drive's worker: entering %.3f ms vs %.3f ms in Lablix.INI: ratio %.2f\n",
                entering.ours, entering.baseline, entering.ratio());

    LocalFileSystem files;
    DescriptionStore otherStore(fixed, 1252, 437), iniStore(fixed, 1252, 437);
    const FolderRead otherRead = readFolder(files, otherStore, rootOf(other), true);
    const FolderRead iniRead = readFolder(files, iniStore, rootOf(ini), true);
    FolderContext otherFolder = rootOf(other), iniFolder = rootOf(ini);
    otherFolder.rootDevice = otherRead.rootDevice;
    otherFolder.listedStore = otherRead.listedStore;
    iniFolder.rootDevice = iniRead.rootDevice;
    iniFolder.listedStore = iniRead.listedStore;
    QStringList otherNames = otherRead.files, iniNames = iniRead.files;
    otherNames.removeAll(QStringLiteral("descript.ion"));
    iniNames.removeAll(QStringLiteral("Lablix.INI"));
    const PairedTimings lookUp = alternate(
        rounds, [&] { return lookUpEach(otherStore, otherFolder, otherNames, ok); },
        [&] { return lookUpEach(iniStore, iniFolder, iniNames, ok); });
    std::printf("for information, in the drive's worker: a look-up %.4f ms vs %.4f ms in Lablix.INI: ratio %.2f\n",
                lookUp.ours, lookUp.baseline, lookUp.ratio());
    if (!ok) {
        std::fprintf(stderr, "a description was not found as written\n");
        return 3;
    }
    return verdicts.exitCode();
}
