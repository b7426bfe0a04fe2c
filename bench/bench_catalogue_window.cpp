// The Catalogue window on a catalogue of 100,000 diskettes and 5 million files: how long it takes to open
// (built, shown and painted with the first diskettes listed) against the plainest window that does the same
// (the first diskettes read with one query from the same file into a list), and how much the program's
// memory grows with the window open, a search shown and the diskette list scrolled to its end once, against
// the program without it.
//
// The catalogue is made once through the catalogue's own recording (one transaction a diskette) and kept
// beside the benchmark: making it takes a while. LABLIX_BENCH_CATALOGUE names another file;
// LABLIX_BENCH_DISKETTES a smaller count for a trial run.
#include "BenchTiming.h"

#include "catalogue/Catalogue.h"
#include "platform/DriveSource.h"
#include "platform/HelpViewer.h"
#include "platform/LocalFileSystem.h"
#include "platform/MessageBoxes.h"
#include "platform/PrintDialogs.h"
#include "platform/QtClipboard.h"
#include "platform/Services.h"
#include "platform/SystemDrives.h"
#include "platform/SystemFontSource.h"
#include "ui/catalogue/CatalogueReader.h"
#include "ui/catalogue/CatalogueWindow.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int benchDiskettes = 100000;
constexpr int filesPerDiskette = 50;

const QStringList words = {
    QStringLiteral("game"),    QStringLiteral("letter"),    QStringLiteral("report"),  QStringLiteral("setup"),
    QStringLiteral("driver"),  QStringLiteral("backup"),    QStringLiteral("invoice"), QStringLiteral("music"),
    QStringLiteral("picture"), QStringLiteral("budget"),    QStringLiteral("source"),  QStringLiteral("patch"),
    QStringLiteral("manual"),  QStringLiteral("level"),     QStringLiteral("config"),  QStringLiteral("archive"),
    QStringLiteral("font"),    QStringLiteral("shareware"), QStringLiteral("tax"),     QStringLiteral("school")};
const QStringList extensions = {QStringLiteral("EXE"), QStringLiteral("TXT"), QStringLiteral("DOC"),
                                QStringLiteral("ZIP"), QStringLiteral("BAT"), QStringLiteral("DAT")};
const QStringList folders = {QStringLiteral("\\"), QStringLiteral("\\GAMES"), QStringLiteral("\\DOCS"),
                             QStringLiteral("\\UTILS\\OLD")};

// The program's resident memory in bytes, as the system counts it.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

QString word(QRandomGenerator& random)
{
    return words.at(random.bounded(int(words.size())));
}

DisketteRecord benchDiskette(int number, QRandomGenerator& random)
{
    DisketteRecord diskette;
    diskette.identity.serial = QStringLiteral("%1-%2")
                                   .arg(random.bounded(0x10000), 4, 16, QLatin1Char('0'))
                                   .arg(number & 0xffff, 4, 16, QLatin1Char('0'))
                                   .toUpper();
    diskette.identity.volumeLabel = QStringLiteral("DISK%1").arg(number, 6, 10, QLatin1Char('0'));
    diskette.identity.fileSystem = QStringLiteral("vfat FAT12");
    if (number % 2 == 0)
        diskette.labelTitle = QStringLiteral("%1 %2").arg(word(random), QString::number(number));
    diskette.totalBytes = 1457664;
    diskette.freeBytes = random.bounded(1457664);
    diskette.seen = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).addSecs(number * 60);
    diskette.source = QStringLiteral("a:");
    for (int i = 0; i < filesPerDiskette; ++i) {
        CataloguedFile file;
        file.folder = folders.at(i * folders.size() / filesPerDiskette);
        file.name = QStringLiteral("%1%2.%3")
                        .arg(word(random).left(4).toUpper())
                        .arg(i, 4, 10, QLatin1Char('0'))
                        .arg(extensions.at(random.bounded(int(extensions.size()))));
        file.size = random.bounded(200000);
        file.modified = QDateTime(QDate(1990 + random.bounded(10), 1 + random.bounded(12), 1 + random.bounded(28)),
                                  QTime(random.bounded(24), random.bounded(60), random.bounded(30) * 2));
        file.description = word(random) + QLatin1Char(' ') + word(random) + QLatin1Char(' ') + word(random);
        diskette.files.append(file);
    }
    return diskette;
}

// Makes the catalogue when it is not there yet (or holds fewer diskettes than asked for).
bool ensureCatalogue(const QString& path, int count)
{
    {
        Catalogue catalogue(path);
        if (!catalogue.isOpen()) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(catalogue.opening().problem));
            return false;
        }
        const qint64 have = catalogue.disketteCount().value_or(0);
        if (have >= count)
            return true;
        std::printf("making the benchmark catalogue %s: %d diskettes of %d files (once)...\n", qPrintable(path), count,
                    filesPerDiskette);
        std::fflush(stdout);
        QRandomGenerator random(20261219);
        QElapsedTimer made;
        made.start();
        for (int number = 0; number < count; ++number) {
            const DisketteRecord diskette = benchDiskette(number, random);
            if (number < have)
                continue; // made by an earlier run that was cut short: the same diskettes again
            if (!catalogue.record(diskette)) {
                std::fprintf(stderr, "recording failed: %s\n", qPrintable(catalogue.lastError()));
                return false;
            }
            if ((number + 1) % 10000 == 0) {
                std::printf("  %d diskettes, %.0f s\n", number + 1, msSince(made) / 1000);
                std::fflush(stdout);
            }
        }
    }
    return true;
}

class QuietMessages : public MessageBoxes {
public:
    void message(QWidget*, const QString& text, const QString&, Icon) override
    {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    }
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    void about(QWidget*, const QString&, const QString&) override {}
};

class NoHelp : public HelpViewer {
public:
    bool open(const QString&, QWidget*) override { return true; }
};

class NoPrinting : public PrintDialogs {
public:
    bool choosePrinter(QPrinter&, QWidget*) override { return false; }
    void preview(QPrinter&, QWidget*, const std::function<void(QPrinter*)>&) override {}
};

// Runs the events until done holds or ms have gone; whether it held.
bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.hasExpired(ms))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The plainest window that shows the same first diskettes: one query on the window's thread into a list.
double openBareWindow(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    {
        const QString connection = QStringLiteral("bare");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(path);
            db.open();
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            auto* list = new QTreeWidget(&window);
            list->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Labels"), QStringLiteral("Serial"),
                                   QStringLiteral("Files"), QStringLiteral("Seen")});
            layout->addWidget(new QLineEdit(&window));
            layout->addWidget(list);
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT title, volume_label, serial, file_count, seen FROM diskettes"
                                      " ORDER BY title COLLATE NOCASE, id LIMIT 200"));
            QList<QTreeWidgetItem*> items;
            while (query.next()) {
                QStringList texts;
                for (int i = 0; i < 5; ++i)
                    texts.append(query.value(i).toString());
                items.append(new QTreeWidgetItem(texts));
            }
            list->addTopLevelItems(items);
            window.resize(700, 500);
            window.show();
            window.repaint();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    return msSince(timer);
}

double openCatalogueWindow(Services& services, const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    {
        CatalogueWindow window(services, std::make_unique<CatalogueReader>(CatalogueReader::localCatalogue(path)), {});
        window.resize(700, 500);
        window.show();
        auto* list = window.findChild<QTreeView*>(QStringLiteral("lstDiskettes"));
        if (!waitFor([list] { return list->model()->rowCount() > 0; }))
            std::fprintf(stderr, "the diskettes were not listed\n");
        window.repaint();
    }
    return msSince(timer);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Verdicts verdicts(checkRequested(argc, argv));

    const int count = qEnvironmentVariableIsSet("LABLIX_BENCH_DISKETTES")
                          ? qEnvironmentVariableIntValue("LABLIX_BENCH_DISKETTES")
                          : benchDiskettes;
    const QString path =
        qEnvironmentVariableIsSet("LABLIX_BENCH_CATALOGUE")
            ? qEnvironmentVariable("LABLIX_BENCH_CATALOGUE")
            : QCoreApplication::applicationDirPath() + QStringLiteral("/catalogue-%1.sqlite").arg(count);
    if (!ensureCatalogue(path, count))
        return 1;
    std::printf("catalogue: %s, %d diskettes, %d files, %.0f MB\n", qPrintable(path), count, count * filesPerDiskette,
                double(QFileInfo(path).size()) / 1e6);

    QTemporaryDir work;
    const QString dataFolder = work.filePath(QStringLiteral("data"));
    QDir().mkpath(dataFolder);
    // The program finds the catalogue in its data folder.
    QFile::link(path, dataFolder + QLatin1Char('/') + QLatin1String(catalogueFileName));
    QSettings settings(work.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    SystemDrives drives(settings, work.path());
    LocalFileSystem files;
    SystemFontSource fonts;
    NoPrinting printDialogs;
    QuietMessages messages;
    NoHelp help;
    QtClipboard clipboard;
    Services services{.settings = settings,
                      .drives = drives,
                      .files = files,
                      .fonts = fonts,
                      .printDialogs = printDialogs,
                      .messages = messages,
                      .help = help,
                      .clipboard = clipboard,
                      .programFolder = QCoreApplication::applicationDirPath(),
                      .dataFolder = dataFolder,
                      .startFolder = work.path()};

    // The window does more than the bare one (its own thread and connection, the table, the note, the
    // buttons): within four times that, and within the 100 ms a window may take to open.
    const PairedTimings opening = alternate(
        15, [&] { return openCatalogueWindow(services, path); }, [&] { return openBareWindow(path); });
    verdicts.ratio("Catalogue window opened, first diskettes painted", opening, "one query into a list", 4.0);
    verdicts.plain("Catalogue window opened, ms", opening.ours, 100);

    // The program's memory: the main window loaded, then with the Catalogue window open, a search of many files
    // of many files shown and the diskette list scrolled to its end once.
    MainWindow window(services, QString());
    window.load();
    window.show();
    // The start's own events first, for a second.
    QElapsedTimer started;
    started.start();
    while (!started.hasExpired(1000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 without = residentBytes();
    window.findChild<QAction*>(QStringLiteral("selCatalogue"))->trigger();
    auto* catalogue = window.findChild<CatalogueWindow*>();
    auto* list = catalogue->findChild<QTreeView*>(QStringLiteral("lstDiskettes"));
    waitFor([list] { return list->model()->rowCount() > 0; });
    list->scrollToBottom();
    waitFor([list] { return list->model()->rowCount() > 200; });
    auto* find = catalogue->findChild<QLineEdit*>(QStringLiteral("txtFind"));
    auto* shown = catalogue->findChild<QLabel*>(QStringLiteral("lblCount"));
    // For information, what the catalogue's search takes behind the window: one diskette's files by its label,
    // and two words that each stand in a sixth of all descriptions (the first 500 of the matches shown).
    for (const QString& words : {QStringLiteral("disk054321"), QStringLiteral("report budget")}) {
        QElapsedTimer searched;
        searched.start();
        find->setText(words);
        const bool answered = waitFor(
            [shown] { return !shown->text().isEmpty() && !shown->text().startsWith(QStringLiteral("Searching")); },
            180000);
        std::printf("search \"%s\": %s in %.0f ms\n", qPrintable(words),
                    answered ? qPrintable(shown->text()) : "no answer", msSince(searched));
        std::fflush(stdout);
        find->clear();
        QCoreApplication::processEvents();
    }
    find->setText(QStringLiteral("report budget"));
    waitFor([shown] { return !shown->text().isEmpty() && !shown->text().startsWith(QStringLiteral("Searching")); },
            180000);
    const qint64 with = residentBytes();
    std::printf("memory: %.1f MB without the Catalogue window, %.1f MB with it: ratio %.2f\n", double(without) / 1e6,
                double(with) / 1e6, without > 0 ? double(with) / double(without) : 0.0);
    verdicts.plain("memory with the Catalogue window open above without, MB", double(with - without) / 1e6, 50);
    return verdicts.exitCode();
}
