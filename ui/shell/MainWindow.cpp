#include "ui/shell/MainWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ServerAddress.h"
#include "catalogue/SharedCatalogue.h"
#include "descriptions/CodePage.h"
#include "descriptions/DriveAccess.h"
#include "descriptions/OemCodePage.h"
#include "imaging/ImageSaving.h"
#include "platform/HelpViewer.h"
#include "platform/MessageBoxes.h"
#include "platform/MountTable.h"
#include "platform/ProgramInfo.h"
#include "platform/Services.h"
#include "platform/SettingsFile.h"
#include "printing/SheetSettings.h"
#include "ui/catalogue/CatalogueReader.h"
#include "ui/catalogue/CatalogueWindow.h"
#include "ui/files/DescriptionBox.h"
#include "ui/files/FilesPage.h"
#include "ui/imaging/ImagingDialog.h"
#include "ui/print/LabelSheetDialog.h"
#include "ui/print/PrintPage.h"
#include "ui/shell/AppSettings.h"
#include "ui/shell/Resources.h"
#include "ui/shell/TabPages.h"
#include "ui/widgets/ClipboardEdit.h"
#include "ui/widgets/Controls.h"
#include "ui/widgets/WaitPointer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
// Makes a page's widget cover a page of the tab container, so both place controls alike. The widget
// is built on that page, so its captions are measured in the window's font.
void cover(QWidget* holder, QWidget* page)
{
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

// The pages' light grey, with every colour that is drawn on it or beside it: a page that took only its
// background from here and its text from a dark desktop palette would show light text on light grey.
// The selection colours stay the desktop's.
QPalette greyPagePalette(QPalette palette)
{
    const QColor grey(192, 192, 192);
    const QColor darkGrey(128, 128, 128);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? darkGrey : QColor(Qt::black);
        palette.setColor(group, QPalette::Window, grey);
        palette.setColor(group, QPalette::Button, grey);
        palette.setColor(group, QPalette::Base, disabled ? grey : QColor(Qt::white));
        palette.setColor(group, QPalette::AlternateBase, QColor(240, 240, 240));
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, darkGrey);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::Light, Qt::white);
        palette.setColor(group, QPalette::Midlight, QColor(223, 223, 223));
        palette.setColor(group, QPalette::Mid, QColor(160, 160, 160));
        palette.setColor(group, QPalette::Dark, darkGrey);
        palette.setColor(group, QPalette::Shadow, Qt::black);
    }
    return palette;
}

QString chooseImageFile(QWidget* parent)
{
    return QFileDialog::getOpenFileName(
        parent, QStringLiteral("Open Diskette Image"), QString(),
        QStringLiteral("Diskette images (*.img *.ima *.vfd *.dsk *.flp);;All files (*)"));
}
QString chooseSaveImageFile(QWidget* parent, const QString& suggested)
{
    // The window asks itself about an existing image: going on with one that has its map is not replacing it.
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Diskette Image"), suggested,
                                        QStringLiteral("Diskette images (*.img);;All files (*)"), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace

MainWindow::MainWindow(Services& services, QString helpPath, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_services(services), m_helpPath(std::move(helpPath)), m_quit([] { QCoreApplication::exit(0); }),
      m_chooseImage(chooseImageFile), m_chooseSaveImage(chooseSaveImageFile),
      m_access(std::make_unique<DriveAccess>(
          services.dataFolder, CodePage::fromSettings(services.settings, QLocale::system()),
          oemCodePageFromSetting(oemCodePageSetting(services.settings), QLocale::system())))
{
    ensureResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(programTitle);
    setWindowIcon(programIcon());
    setFont(sansSerif(true));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(px(6870), px(5235));
    setCentralWidget(client);

    SSTab1 = place(new TabPages(px(300), client), QStringLiteral("SSTab1"), twipsRect(30, 60, 6795, 4845));
    SSTab1->tabBar()->setFont(regularFont());
    QWidget* pageFiles = SSTab1->addPage(filesTabIcon(), QStringLiteral("Files"), QStringLiteral("pageFiles"));
    m_files = new FilesPage(services, *m_access, pageFiles);
    cover(pageFiles, m_files);
    QWidget* pagePrint = SSTab1->addPage(printTabIcon(), QStringLiteral("Print  "), QStringLiteral("pagePrint"));
    m_print = new PrintPage(services, *m_access, pagePrint);
    cover(pagePrint, m_print);
    for (int i = 0; i < 2; ++i)
        SSTab1->page(i)->setPalette(greyPagePalette(SSTab1->page(i)->palette()));

    staStatus = place(new QStatusBar(client), QStringLiteral("staStatus"), twipsRect(0, 4935, 6870, 300));
    staStatus->setFont(regularFont());
    staStatus->setSizeGripEnabled(false);

    buildMenus();
    buildTabOrder();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // What one page hands the other, and what both report.
    connect(m_files, &FilesPage::folderEntered, m_print, &PrintPage::setFolder);
    connect(m_files, &FilesPage::updateEnabledSet, selUpdate, &QAction::setEnabled);
    connect(m_files, &FilesPage::statusMessage, this, &MainWindow::setStatus);
    connect(m_files, &FilesPage::statusNoteResolved, this, &MainWindow::resolveStatusNote);
    connect(m_files, &FilesPage::statusHint, this, &MainWindow::showStatusHint);
    connect(m_files, &FilesPage::importAvailable, selImport, &QAction::setEnabled);
    // Leaving the Files page keeps what was typed there; reads for the page left are let go.
    connect(SSTab1, &TabPages::currentChanged, this, [this](int index) {
        if (index != 0) {
            m_files->commitEdit();
            m_files->abandonReads();
        } else {
            m_print->abandonPrint();
        }
    });
    connect(m_print, &PrintPage::statusMessage, this, &MainWindow::setStatus);
    connect(m_print, &PrintPage::labelPrinted, m_files, &FilesPage::labelPrinted);

    // Ctrl+Tab and Ctrl+PgUp/PgDown turn the pages, as in any tabbed window.
    auto turn = [this](int step) { SSTab1->setCurrentIndex((SSTab1->currentIndex() + step + 2) % 2); };
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [turn] { turn(1); });
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [turn] { turn(-1); });

    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    // Imaging runs are told to stop before the drives' workers are let go: each ends after its read in hand.
    for (const QPointer<ImagingDialog>& dialog : std::as_const(m_imaging))
        delete dialog.data();
}

void MainWindow::buildMenus()
{
    auto addAction = [this](QMenu* menu, const QString& name, const QString& text, const QKeySequence& key) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        action->setShortcut(key);
        return action;
    };
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    selOpenImage = addAction(mnuFile, QStringLiteral("selOpenImage"), QStringLiteral("&Open Diskette Image..."),
                             QKeySequence(Qt::CTRL | Qt::Key_O));
    selCloseImage = addAction(mnuFile, QStringLiteral("selCloseImage"), QStringLiteral("&Close Diskette Image"), {});
    selCloseImage->setEnabled(false);
    selSaveImage = addAction(mnuFile, QStringLiteral("selSaveImage"), QStringLiteral("Save Diskette &Image..."),
                             QKeySequence(Qt::CTRL | Qt::Key_I));
    // C is Close Diskette Image's: a second C in the menu would only move between the two, never carry out either.
    selCatalogue = addAction(mnuFile, QStringLiteral("selCatalogue"), QStringLiteral("Ca&talogue..."),
                             QKeySequence(Qt::CTRL | Qt::Key_F));
    sep0 = mnuFile->addSeparator();
    sep0->setObjectName(QStringLiteral("sep0"));
    selExit = addAction(mnuFile, QStringLiteral("selExit"), QStringLiteral("E&xit"), {});
    // Close is offered while an image is open, which the drive list knows when the menu opens.
    connect(mnuFile, &QMenu::aboutToShow, this, [this] {
        selCloseImage->setEnabled(m_files->hasImage());
        updateSaveImage();
    });
    // Grey only while the menu shows it: the shortcut still reaches the command, which then says why not.
    connect(mnuFile, &QMenu::aboutToHide, this, [this] { selSaveImage->setEnabled(true); });

    selEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    selEdit->setObjectName(QStringLiteral("selEdit"));
    selCut = addAction(selEdit, QStringLiteral("selCut"), QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    selCopy =
        addAction(selEdit, QStringLiteral("selCopy"), QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    selPaste =
        addAction(selEdit, QStringLiteral("selPaste"), QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    selEdit->addSeparator();
    selImport = addAction(selEdit, QStringLiteral("selImport"), QStringLiteral("&Import Descriptions"), {});
    selImport->setEnabled(false);

    mnuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    selUpdate = addAction(mnuOptions, QStringLiteral("selUpdate"), QStringLiteral("Up&date"),
                          QKeySequence(Qt::CTRL | Qt::Key_D));
    selUpdate->setEnabled(false);
    sep1 = mnuOptions->addSeparator();
    sep1->setObjectName(QStringLiteral("sep1"));
    selRefresh =
        addAction(mnuOptions, QStringLiteral("selRefresh"), QStringLiteral("&Refresh"), QKeySequence(Qt::Key_F5));
    selLabelSheet = addAction(mnuOptions, QStringLiteral("selLabelSheet"), QStringLiteral("&Label Sheet..."), {});
    selWriteDescriptIon =
        addAction(mnuOptions, QStringLiteral("selWriteDescriptIon"), QStringLiteral("Also Write &descript.ion"), {});
    selWriteDescriptIon->setCheckable(true);
    selKeepCatalogue = addAction(mnuOptions, QStringLiteral("selKeepCatalogue"), QStringLiteral("Keep &Catalogue"), {});
    selKeepCatalogue->setCheckable(true);
    selKeepCatalogue->setChecked(true);

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    // The help file opens from the menu as well as with F1, for those who look for it there.
    selHelp = addAction(mnuHelp, QStringLiteral("selHelp"), QStringLiteral("&Contents"), QKeySequence(Qt::Key_F1));
    mnuHelp->addSeparator();
    selAbout = addAction(mnuHelp, QStringLiteral("selAbout"), QStringLiteral("&About KVT Lablix..."), {});
    // F10 opens the menu bar at its first menu, as on the desktops this runs on.
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(mnuFile->menuAction()); });

    connect(selOpenImage, &QAction::triggered, this, &MainWindow::selOpenImageTriggered);
    connect(selCloseImage, &QAction::triggered, m_files, &FilesPage::closeImage);
    connect(selSaveImage, &QAction::triggered, this, &MainWindow::selSaveImageTriggered);
    connect(selCatalogue, &QAction::triggered, this, &MainWindow::selCatalogueTriggered);
    connect(selExit, &QAction::triggered, this, &MainWindow::selExitTriggered);
    connect(selCut, &QAction::triggered, this, &MainWindow::selCutTriggered);
    connect(selCopy, &QAction::triggered, this, &MainWindow::selCopyTriggered);
    connect(selPaste, &QAction::triggered, this, &MainWindow::selPasteTriggered);
    connect(selUpdate, &QAction::triggered, m_files, &FilesPage::save);
    connect(selRefresh, &QAction::triggered, this, &MainWindow::selRefreshTriggered);
    connect(selLabelSheet, &QAction::triggered, this, &MainWindow::selLabelSheetTriggered);
    connect(selImport, &QAction::triggered, m_files, &FilesPage::importDescriptions);
    // Another program may have changed the folder's files since it was entered.
    connect(selEdit, &QMenu::aboutToShow, m_files, &FilesPage::lookForImports);
    connect(selWriteDescriptIon, &QAction::toggled, this, [this](bool on) {
        m_files->setWriteDescriptIon(on);
        setWritesDescriptIon(m_services.settings, on);
    });
    connect(selKeepCatalogue, &QAction::toggled, m_files, &FilesPage::setKeepCatalogue);
    connect(selHelp, &QAction::triggered, this, &MainWindow::openHelp);
    connect(selAbout, &QAction::triggered, this, &MainWindow::selAboutTriggered);
}

void MainWindow::buildTabOrder()
{
    const QList<QWidget*> order = QList<QWidget*>{SSTab1->tabBar()} + m_files->focusOrder() + m_print->focusOrder();
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void MainWindow::load()
{
    const AppSettings stored = readAppSettings(m_services.settings);
    m_print->setTitle(stored.title);
    m_print->setNoDesc(stored.noDesc);
    m_print->setSheetChoice(readSheetSettings(m_services.settings));
    {
        const bool inStep = writesDescriptIon(m_services.settings);
        const QSignalBlocker blocker(selWriteDescriptIon);
        selWriteDescriptIon->setChecked(inStep);
        m_files->setWriteDescriptIon(inStep);
    }
    // Before the start drive is entered, so that its diskette is recorded or not as the user chose.
    selKeepCatalogue->setChecked(stored.keepCatalogue);
    m_files->setKeepCatalogue(stored.keepCatalogue);

    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    ensurePolished();
    adjustSize();
    // Until the window is shown its frame is unknown; the title bar of a usual desktop is close enough.
    const QSize frame = frameGeometry().size() == size() ? size() + QSize(0, 24) : frameGeometry().size();
    // Where the window system places windows itself, a move would only be ignored or misread.
    if (windowPositionsKnown(QGuiApplication::platformName()))
        move(mainWindowPosition(stored, screen ? screen->geometry().size() : QSize(1024, 768), frame));

    m_print->fillFonts();
    m_print->fillSizes();
    m_files->loadDrives();
    // What the settings file made of itself is said once the window is there to say it.
    if (!m_services.settingsProblem.isEmpty())
        setStatus(settingsNotReadText(m_services.settingsProblem));
    else if (const QString note = CodePage::settingNote(m_services.settings, QLocale::system()); !note.isEmpty())
        setStatus(note);
    else if (const QString oem = oemCodePageNote(oemCodePageSetting(m_services.settings), QLocale::system());
             !oem.isEmpty())
        setStatus(oem);
}

void MainWindow::setStatus(const QString& text)
{
    staStatus->showMessage(text);
}

void MainWindow::resolveStatusNote(const QString& prefix)
{
    if (m_hint.startsWith(prefix))
        m_hint.clear();
    if (staStatus->currentMessage().startsWith(prefix)) {
        staStatus->clearMessage();
        // The hint a note stood in front of still holds.
        if (!m_hint.isEmpty())
            staStatus->showMessage(m_hint);
    }
}

void MainWindow::showStatusHint(const QString& text)
{
    // Any other note matters more than where a description came from.
    const QString now = staStatus->currentMessage();
    if (now.isEmpty() || now == m_hint)
        staStatus->showMessage(text);
    m_hint = text;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    m_files->commitEdit();
    // The window stays until the edit is on its medium (or its drive no longer responds), then closes.
    if (m_files->savesPending()) {
        event->ignore();
        m_files->whenSavesDone([this] { close(); });
        return;
    }
    // The program ends with its main window: the Catalogue window, a window of its own, goes with it.
    if (m_catalogue)
        m_catalogue->close();
    QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && windowKey(static_cast<QKeyEvent*>(event)))
        return true;
    // A menu shows no status tip for a grey item; the File menu's grey item says why on the status line.
    if (event->type() == QEvent::MouseMove && watched == mnuFile) {
        const QAction* at = mnuFile->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (at && !at->isEnabled() && !at->statusTip().isEmpty())
            setStatus(at->statusTip());
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::windowKey(QKeyEvent* event)
{
    if (!(event->modifiers() & Qt::AltModifier))
        return false;
    QWidget* target = m_files->accessKeyTarget(event->key());
    // The four controls live on the Files page; from the Print page there is nothing to move to.
    if (!target || !target->isVisible())
        return false;
    target->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void MainWindow::selExitTriggered()
{
    m_files->commitEdit();
    // Its note typed last is handed on, its place kept.
    if (m_catalogue)
        m_catalogue->close();
    AppSettings values;
    values.title = m_print->title();
    values.noDesc = m_print->noDesc();
    values.keepCatalogue = selKeepCatalogue->isChecked();
    if (const std::optional<QPoint> place = exitPositionTwips(QGuiApplication::platformName(), pos())) {
        values.topTwips = place->y();
        values.leftTwips = place->x();
    }
    writeAppSettings(m_services.settings, values);
    writeSheetSettings(m_services.settings, m_print->sheetChoice());
    // Settings that could not be kept are said before the program ends; it ends all the same.
    m_services.settings.sync();
    const QString problem =
        !m_services.settingsProblem.isEmpty() ? m_services.settingsProblem : settingsWriteProblem(m_services.settings);
    if (!problem.isEmpty()) {
        showDefaultPointer();
        m_services.messages.message(this, settingsNotSavedText(problem), programTitle, MessageBoxes::Icon::None);
    }
    // The edit saved above reaches its medium before the program ends, unless its drive does not respond.
    m_files->whenSavesDone([this] {
        // Images go back to being plain files before the program ends.
        m_files->closeAllImages();
        m_quit();
    });
}

void MainWindow::selAboutTriggered()
{
    m_services.messages.about(this, QStringLiteral("About ") + programTitle,
                              titleWithVersion(windowTitle()) + crlf +
                                  QStringLiteral("Descriptions and labels for your diskettes."));
}

void MainWindow::selOpenImageTriggered()
{
    // Said before the user picks a file, not after.
    if (!m_files->imagesCanBeOpened())
        return;
    const QString path = m_chooseImage(this);
    if (path.isEmpty())
        return;
    const WaitPointer hourglass;
    m_files->openImage(path);
}

void MainWindow::updateSaveImage()
{
    const Drive drive = m_files->shownDrive();
    QString refusal;
    if (!drive.diskette)
        refusal = saveImageNeedsDiskette();
    else if (RawDiskette::sourceOf(drive, MountTable::mountedVolumes()).kind == RawSourceChoice::Kind::None)
        refusal = saveImageNeedsDevice();
    selSaveImage->setEnabled(refusal.isEmpty());
    selSaveImage->setStatusTip(refusal.isEmpty() ? QStringLiteral("Saves every sector of the diskette to an image file")
                                                 : refusal);
}

void MainWindow::selSaveImageTriggered()
{
    const Drive drive = m_files->shownDrive();
    if (!drive.diskette) {
        setStatus(saveImageNeedsDiskette());
        return;
    }
    const RawSourceChoice source = RawDiskette::sourceOf(drive, MountTable::mountedVolumes());
    if (source.kind == RawSourceChoice::Kind::None) {
        setStatus(saveImageNeedsDevice());
        return;
    }
    // One run a drive: its reads would only take turns with each other.
    if (ImagingDialog* running = m_imaging.value(drive.letter); running && running->running()) {
        running->show();
        running->raise();
        running->activateWindow();
        return;
    }
    // The catalogue's record of the diskette names the image and keeps it once made.
    const std::optional<qint64> record = m_files->recordedDisketteIn(drive.letter);
    const QString cataloguePath = QDir(m_services.dataFolder).filePath(QLatin1String(catalogueFileName));
    const QString labelTitle = recordedLabelTitle(cataloguePath, record);
    const QString path =
        m_chooseSaveImage(this, QDir(QDir::homePath()).filePath(defaultImageName(labelTitle, drive.label)));
    if (path.isEmpty())
        return;
    const ImageDestination destination = imageDestination(path);
    if (destination != ImageDestination::New &&
        !m_services.messages.question(this, destinationQuestion(path, destination), programTitle))
        return;
    const bool resume = destination == ImageDestination::Resumes;
    ImagingRequest request{source, path, resume, imageRetries(m_services.settings),
                           ImagingFacts{drive.designation(), labelTitle, titleWithVersion()}};
    auto* dialog = new ImagingDialog(path, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_imaging.insert(drive.letter, dialog);
    connect(dialog, &ImagingDialog::openImageRequested, this, [this](const QString& image) {
        if (!m_files->imagesCanBeOpened())
            return;
        const WaitPointer hourglass;
        m_files->openImage(image);
    });
    dialog->show();
    dialog->start(*m_access->lane(drive.letter).worker, request,
                  [cataloguePath, record, path](const ImagingResult& result) {
                      recordImage(cataloguePath, record, path, result);
                  });
}

void MainWindow::selCatalogueTriggered()
{
    if (!m_catalogue) {
        CatalogueHooks hooks;
        // The diskette drive whose medium was recorded as that diskette.
        hooks.driveHolding = [this](qint64 disketteId) -> std::optional<QChar> {
            for (const QChar letter : {QLatin1Char('a'), QLatin1Char('b')})
                if (m_files->recordedDisketteIn(letter) == disketteId)
                    return letter;
            return std::nullopt;
        };
        hooks.showFile = [this](QChar letter, const QString& folder, const QString& name) {
            SSTab1->setCurrentIndex(0);
            m_files->showFile(letter, folder, name);
            raise();
            activateWindow();
        };
        hooks.labelSettings = [this] { return m_print->labelInput(); };
        hooks.printLines = [this](QWidget* parent, const LabelInput& input, const QList<LabelLine>& lines) {
            m_print->printMadeLines(parent, input, lines);
        };
        auto reader = std::make_unique<CatalogueReader>(CatalogueReader::localCatalogue(
            m_services.dataFolder + QLatin1Char('/') + QLatin1String(catalogueFileName)));
        m_catalogue = new CatalogueWindow(m_services, std::move(reader), std::move(hooks), this);
        m_catalogue->restorePlacement();
        // The shared catalogue beside this computer's when the settings name one, on a reader of its own.
        if (const QString server = catalogueServerSetting(m_services.settings); !server.isEmpty())
            m_catalogue->offerShared(std::make_unique<CatalogueReader>(
                [server] { return std::make_unique<SharedCatalogue>(readServerAddress(server)); }));
        // A diskette recorded while the window is open shows in it.
        connect(m_files, &FilesPage::disketteRecorded, m_catalogue, &CatalogueWindow::refresh);
    }
    m_catalogue->show();
    m_catalogue->raise();
    m_catalogue->activateWindow();
}

void MainWindow::selRefreshTriggered()
{
    const WaitPointer hourglass;
    m_files->reloadDrives();
    m_print->fillFonts();
}

void MainWindow::selLabelSheetTriggered()
{
    LabelSheetDialog dialog(
        m_print->sheetChoice(),
        [this](const SheetChoice& choice) { m_print->printCalibrationPage(checkedChoice(choice)); }, this);
    if (dialog.exec() == QDialog::Accepted)
        m_print->setSheetChoice(checkedChoice(dialog.choice()));
}

// The box an Edit command works on, or none. The description box gets the focus first; the reason
// given keeps its selection, where a keyboard reason would select the whole text.
QLineEdit* MainWindow::commandBox()
{
    QLineEdit* title = m_print->titleBox();
    switch (editTarget(SSTab1->currentIndex() == 0, focusWidget() == title)) {
    case EditTarget::Description:
        m_files->descriptionBox()->setFocus(Qt::OtherFocusReason);
        return m_files->descriptionBox();
    case EditTarget::Title:
        return title;
    case EditTarget::None:
        break;
    }
    return nullptr;
}

void MainWindow::selCutTriggered()
{
    // The Update state stays as it was: a cut alone does not offer the shortened text for saving.
    if (QLineEdit* box = commandBox())
        cutSelection(*box, m_services.clipboard);
}

void MainWindow::selCopyTriggered()
{
    if (QLineEdit* box = commandBox())
        copySelection(*box, m_services.clipboard);
}

void MainWindow::selPasteTriggered()
{
    QLineEdit* box = commandBox();
    if (!box)
        return;
    pasteOneLine(*box, m_services.clipboard);
    if (box == m_files->descriptionBox())
        m_files->offerEdit();
}

void MainWindow::openHelp()
{
    if (!QFileInfo(m_helpPath).isFile()) {
        m_services.messages.message(this,
                                    QStringLiteral("The help file ") + m_helpPath + QStringLiteral(" was not found."),
                                    programTitle, MessageBoxes::Icon::None);
        return;
    }
    if (!m_services.help.open(m_helpPath, this))
        m_services.messages.message(this,
                                    QStringLiteral("Could not open the help file ") + m_helpPath + QLatin1Char('.'),
                                    programTitle, MessageBoxes::Icon::None);
}
