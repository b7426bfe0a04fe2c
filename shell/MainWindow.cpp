/*
 * Builds the program's fixed-size window and runs what belongs to the window itself: key preview,
 * exit, About and help. The constructor makes the controls page by page, then the menus, and only
 * then the tab order, since that step reads the pointers the page builders have set. load() is a
 * separate second step that puts stored values, a position, fonts, sizes and drives into controls
 * that already exist. From then on, signals lead to handler slots, while eventFilter() looks at
 * key presses before the focused control gets them. Saving can be started from a button and from a
 * menu entry, which are switched on and off together.
 */
#include "shell/MainWindow.h"

#include "descriptions/DescriptionStore.h"
#include "descriptions/FileListBox.h"
#include "editing/DescriptionBox.h"
#include "editing/OneLineValidator.h"
#include "platform/HelpViewer.h"
#include "platform/MessageBoxes.h"
#include "platform/Services.h"
#include "shell/AppSettings.h"
#include "shell/ProgramInfo.h"
#include "shell/Resources.h"
#include "shell/TabPages.h"
#include "shell/Twips.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

namespace {
// The style hint lets Qt pick another sans serif family where MS Sans Serif is not installed, so
// text widths can differ between desktops. Captions are therefore measured rather than given a
// fixed width.
QFont sansSerif(bool bold, qreal points = 8.25)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont regularFont()
{
    return sansSerif(false);
}

// The buddy makes the letter after & in the caption move the focus to that control, so the control
// has to exist before its label. adjustSize() measures the text in the font the label has at that
// moment, inherited from its parent.
QLabel* addLabel(QWidget* parent, const QString& name, const QString& caption, QPoint at, QWidget* buddy)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->move(at);
    label->adjustSize();
    label->setBuddy(buddy);
    return label;
}

// Hands back the same pointer in its own type, so a control can be made, named, placed and
// assigned in one expression. The geometry is relative to the widget's parent.
template <typename Widget> Widget* place(Widget* widget, const QString& name, QRect geometry)
{
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

// A caption of a given size that still shows its whole text in the desktop's wider fallback font.
QLabel* placeCaption(QWidget* parent, const QString& name, const QString& text, QRect geometry)
{
    // The given size is a minimum, taken for width and height separately: an 87 by 13 box whose
    // text needs 95 by 12 becomes 95 by 13.
    auto* label = place(new QLabel(text, parent), name, geometry);
    label->resize(label->size().expandedTo(label->sizeHint()));
    return label;
}
} // namespace

// The services are held by reference and must outlive the window. The flags leave out the maximize
// button, in keeping with the fixed size. The default quit action ends the event loop with code 0,
// until setQuitHandler() replaces it.
MainWindow::MainWindow(Services& services, QString helpPath, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_services(services), m_helpPath(std::move(helpPath)), m_quit([] { QCoreApplication::exit(0); }),
      m_store(std::make_unique<DescriptionStore>(services.dataFolder))
{
    // Has to come before the first ":/icons/" path is used: a picture that is not registered yet
    // gives an empty icon and no error.
    ensureResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(programTitle);
    setWindowIcon(QIcon(QStringLiteral(":/icons/diskette.xpm")));
    // Children inherit this bold font, and addLabel() measures captions in it, so it is set before
    // any child is made. Controls meant to look plain are given regularFont() one by one.
    setFont(sansSerif(true));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // The client area is laid out by hand in twips, with no layout of its own. Its height is the
    // sum of the parts: the status line starts at 4935 and is 300 high, which gives 5235, and the
    // tabs end above it at 60 + 4845 = 4905.
    client->setFixedSize(px(6870), px(5235));
    setCentralWidget(client);

    SSTab1 = place(new TabPages(px(300), client), QStringLiteral("SSTab1"), twipsRect(30, 60, 6795, 4845));
    SSTab1->tabBar()->setFont(regularFont());
    buildFilesPage(SSTab1->addPage(QIcon(QStringLiteral(":/icons/document.xpm")), QStringLiteral("Files"),
                                   QStringLiteral("pageFiles")));
    buildPrintPage(SSTab1->addPage(QIcon(QStringLiteral(":/icons/printer.xpm")), QStringLiteral("Print  "),
                                   QStringLiteral("pagePrint")));
    // Covers both pages, so it comes after the two addPage() calls. Each palette is copied,
    // changed and set again, which keeps its other colours as they were.
    for (int i = 0; i < 2; ++i) {
        QPalette grey = SSTab1->page(i)->palette();
        grey.setColor(QPalette::Window, QColor(192, 192, 192));
        grey.setColor(QPalette::Button, QColor(192, 192, 192));
        SSTab1->page(i)->setPalette(grey);
    }

    // A plain child of the client area, not installed with setStatusBar(), so it keeps the
    // geometry given here and adds nothing to the window's height.
    staStatus = place(new QStatusBar(client), QStringLiteral("staStatus"), twipsRect(0, 4935, 6870, 300));
    staStatus->setFont(regularFont());
    staStatus->setSizeGripEnabled(false);

    // Working controls of the browsing logic and the print job; never shown.
    txtDescPrint = new QLineEdit(client);
    txtDescPrint->setObjectName(QStringLiteral("txtDescPrint"));
    txtDescPrint->hide();
    filListPrint = new FileListBox(client);
    filListPrint->setObjectName(QStringLiteral("filListPrint"));
    filListPrint->hide();

    // The menus and the tab order come after the pages because buildTabOrder() dereferences
    // controls from both of them. The size constraint below then ties the window to its content,
    // the fixed client plus the menu bar, so the user cannot resize it.
    buildMenus();
    buildTabOrder();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Ctrl+Tab and Ctrl+PgUp/PgDown turn the pages, as in any tabbed window.
    auto turn = [this](int step) { SSTab1->setCurrentIndex((SSTab1->currentIndex() + step + 2) % 2); };
    // The + 2 in turn keeps the sum from going negative, as % in C++ keeps the sign: back from
    // page 0 is (0 - 1 + 2) % 2 = 1. A third page would need both 2s changed.
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [turn] { turn(1); });
    // Qt reports Shift+Tab as Key_Backtab, so the backward shortcut has to name that key and not
    // Key_Tab.
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [turn] { turn(-1); });
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, &MainWindow::openHelp);

    // Key preview: the window sees every key before the control that has the focus.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    // Pairs with the installation at the end of the constructor, and ends the application-wide key
    // preview before the members and child controls are destroyed.
    qApp->removeEventFilter(this);
}

// Each control is made before its caption, which needs it as buddy. The underlined letters S, V, R
// and C are the ones windowKey() handles, so a changed caption letter has to be changed there too.
void MainWindow::buildFilesPage(QWidget* page)
{
    filList = place(new FileListBox(page), QStringLiteral("filList"), twipsRect(150, 660, 3480, 1620));
    filList->setFont(regularFont());
    addLabel(page, QStringLiteral("Label2_2"), QStringLiteral("File&s:"), twipsPoint(150, 450), filList);

    drvDrive = place(new QComboBox(page), QStringLiteral("drvDrive"), twipsRect(150, 2640, 3480, 315));
    drvDrive->setFont(regularFont());
    addLabel(page, QStringLiteral("Label2_3"), QStringLiteral("Dri&ve:"), twipsPoint(150, 2430), drvDrive);

    dirDirectory = place(new QListWidget(page), QStringLiteral("dirDirectory"), twipsRect(3780, 660, 2835, 2280));
    dirDirectory->setFont(regularFont());
    addLabel(page, QStringLiteral("Label2_4"), QStringLiteral("Di&rectories:"), twipsPoint(3780, 450), dirDirectory);

    txtDesc = place(new DescriptionBox(page), QStringLiteral("txtDesc"), twipsRect(150, 3240, 4965, 855));
    txtDesc->setFont(regularFont());
    txtDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    addLabel(page, QStringLiteral("Label2_5"), QStringLiteral("Des&cription:"), twipsPoint(180, 3030), txtDesc);

    cmdUpdate = place(new QPushButton(QStringLiteral("&Update"), page), QStringLiteral("cmdUpdate"),
                      twipsRect(5250, 3240, 1200, 375));
    // Starts disabled, like selUpdate in buildMenus(); setUpdateEnabled() changes the two together
    // afterwards.
    cmdUpdate->setEnabled(false);

    for (QWidget* widget : {static_cast<QWidget*>(drvDrive), static_cast<QWidget*>(txtDesc)})
        widget->installEventFilter(this);
    connect(cmdUpdate, &QPushButton::clicked, this, &MainWindow::save);
    // activated comes only from a choice by the user, also when the same entry is chosen again.
    // Filling the selector or setting its index from code does not run drvDriveChanged().
    connect(drvDrive, &QComboBox::activated, this, &MainWindow::drvDriveChanged);
    // Double-click or Enter opens a folder; a single click only selects, whatever the desktop style says.
    connect(dirDirectory, &QListWidget::itemDoubleClicked, this, &MainWindow::dirDirectoryOpened);
    connect(filList, &FileListBox::selectionChangedByAnyone, this, &MainWindow::filListSelected);
}

// The controls are left without values here: load() sets the title and the check box and calls the
// fills for fonts and sizes. It can rely on the connections made at the end of this method.
void MainWindow::buildPrintPage(QWidget* page)
{
    auto* frame1 = place(new QGroupBox(QStringLiteral("Select a font to use"), page), QStringLiteral("Frame1"),
                         twipsRect(150, 450, 2625, 3885));
    List1 = place(new QListWidget(frame1), QStringLiteral("List1"), twipsRect(150, 300, 2295, 3375));
    // Kept sorted by the font fill, ignoring case as users read a font list.
    List1->setFont(regularFont());

    auto* frame2 = place(new QGroupBox(QStringLiteral("Print parameters"), page), QStringLiteral("Frame2"),
                         twipsRect(2880, 450, 2385, 1485));
    cmbSize = place(new QComboBox(frame2), QStringLiteral("cmbSize"), twipsRect(1170, 270, 795, 315));
    cmbSize->setEditable(false);
    addLabel(frame2, QStringLiteral("Label1_1"), QStringLiteral("Font Si&ze:"), twipsPoint(150, 330), cmbSize);
    txtTitle = place(new QLineEdit(frame2), QStringLiteral("txtTitle"), twipsRect(150, 960, 1815, 315));
    // The box itself enforces the length, so typed, pasted and stored titles are all cut to it.
    txtTitle->setMaxLength(titleMaxLength);
    // The title is one line, however it is pasted or dropped in.
    txtTitle->setValidator(new OneLineValidator(txtTitle));
    txtTitle->installEventFilter(this);
    addLabel(frame2, QStringLiteral("Label1_2"), QStringLiteral("Disk Label &Title:"), twipsPoint(150, 720), txtTitle);

    placeCaption(page, QStringLiteral("Label2_0"), QStringLiteral("Sample:"), twipsRect(2910, 2010, 1305, 195));
    lblSample = place(new QLabel(page), QStringLiteral("lblSample"), twipsRect(2880, 2250, 3645, 2085));
    lblSample->setFrameShape(QFrame::Box);
    lblSample->setWordWrap(true);
    lblSample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSample->setFont(sansSerif(false, 18));
    lblSample->setText(
        QStringLiteral("Aa Bb Cc Dd Ee Ff Gg Hh Ii Jj Kk Ll Mm Nn Oo Pp Qq Rr Ss Tt Uu Vv Ww Xx Yy Zz 1234567890"));

    chkNoDesc = place(new QCheckBox(QStringLiteral("&No Desc."), page), QStringLiteral("chkNoDesc"),
                      twipsRect(5370, 1680, 1185, 285));
    cmdPrint = place(new QPushButton(QStringLiteral("&Print"), page), QStringLiteral("cmdPrint"),
                     twipsRect(5370, 540, 1200, 375));
    cmdPreview = place(new QPushButton(QStringLiteral("Previe&w"), page), QStringLiteral("cmdPreview"),
                       twipsRect(5370, 1005, 1200, 375));

    // Kept in a variable because placeCaption() may have widened it. right() is the last pixel
    // column inside the caption, so right() + 5 leaves four free columns before lblDir.
    QLabel* folderCaption = placeCaption(page, QStringLiteral("Label2_1"), QStringLiteral("Current Folder:"),
                                         twipsRect(180, 4470, 1305, 195));
    lblDir = new QLabel(page);
    lblDir->setObjectName(QStringLiteral("lblDir"));
    // Its place, unless the caption's text needs more room in the fallback font.
    lblDir->move(std::max(px(1500), folderCaption->geometry().right() + 5), px(4470));
    lblDir->setFont(regularFont());

    // currentRowChanged fires for changes made by code as well as by the user, so selecting a row
    // while the list is filled also runs list1Selected().
    connect(List1, &QListWidget::currentRowChanged, this, &MainWindow::list1Selected);
    connect(cmdPrint, &QPushButton::clicked, this, &MainWindow::cmdPrintClicked);
    connect(cmdPreview, &QPushButton::clicked, this, &MainWindow::cmdPreviewClicked);
}

void MainWindow::buildMenus()
{
    // An empty key sequence, passed as {}, gives the entry no shortcut, as for Exit and About.
    auto addAction = [this](QMenu* menu, const QString& name, const QString& text, const QKeySequence& key) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        action->setShortcut(key);
        return action;
    };
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    selExit = addAction(mnuFile, QStringLiteral("selExit"), QStringLiteral("E&xit"), {});

    selEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    selEdit->setObjectName(QStringLiteral("selEdit"));
    selCut = addAction(selEdit, QStringLiteral("selCut"), QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    selCopy =
        addAction(selEdit, QStringLiteral("selCopy"), QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    selPaste =
        addAction(selEdit, QStringLiteral("selPaste"), QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));

    mnuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    selUpdate = addAction(mnuOptions, QStringLiteral("selUpdate"), QStringLiteral("Up&date"),
                          QKeySequence(Qt::CTRL | Qt::Key_D));
    selUpdate->setEnabled(false);
    sep1 = mnuOptions->addSeparator();
    sep1->setObjectName(QStringLiteral("sep1"));
    selRefresh =
        addAction(mnuOptions, QStringLiteral("selRefresh"), QStringLiteral("&Refresh"), QKeySequence(Qt::Key_F5));

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    selAbout = addAction(mnuHelp, QStringLiteral("selAbout"), QStringLiteral("&About KVT Lablix..."), {});

    connect(selExit, &QAction::triggered, this, &MainWindow::selExitTriggered);
    connect(selCut, &QAction::triggered, this, &MainWindow::selCutTriggered);
    connect(selCopy, &QAction::triggered, this, &MainWindow::selCopyTriggered);
    connect(selPaste, &QAction::triggered, this, &MainWindow::selPasteTriggered);
    // The same slot as cmdUpdate, so the button, the menu entry and Ctrl+D save in one way.
    connect(selUpdate, &QAction::triggered, this, &MainWindow::save);
    connect(selRefresh, &QAction::triggered, this, &MainWindow::selRefreshTriggered);
    connect(selAbout, &QAction::triggered, this, &MainWindow::selAboutTriggered);
}

// setTabOrder() links just one pair, so the chain is built from front to back, each call starting
// at the widget the last one ended with: 12 widgets take 11 calls. Controls on the hidden page are
// passed over when the user tabs.
void MainWindow::buildTabOrder()
{
    const QList<QWidget*> order = {SSTab1->tabBar(), filList,  drvDrive,  dirDirectory, txtDesc,   cmdUpdate, List1,
                                   cmbSize,          txtTitle, chkNoDesc, cmdPrint,     cmdPreview};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Call it once the constructor is done and before the window is shown, so that the window first
// appears filled and in its place.
void MainWindow::load()
{
    const AppSettings stored = readAppSettings(m_services.settings);
    txtTitle->setText(stored.title);
    chkNoDesc->setChecked(stored.noDesc);

    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Style and fonts have to be applied before the size is taken, or the position below would be
    // worked out from a provisional size.
    ensurePolished();
    adjustSize();
    // Until the window is shown its frame is unknown; the title bar of a usual desktop is close enough.
    const QSize frame = frameGeometry().size() == size() ? size() + QSize(0, 24) : frameGeometry().size();
    // A window of 458 by 400 whose frame is still unknown counts as 458 by 424. With no screen at
    // all, 1024 by 768 is assumed.
    move(mainWindowPosition(stored, screen ? screen->geometry().size() : QSize(1024, 768), frame));

    fillFonts();
    fillSizes();
    loadDrives();
}

// The two must not drift apart, since both start save(). A disabled action also ignores its
// shortcut, so Ctrl+D is shut off along with them.
void MainWindow::setUpdateEnabled(bool enabled)
{
    cmdUpdate->setEnabled(enabled);
    selUpdate->setEnabled(enabled);
}

// Shown with no timeout, so the text stays until the next message replaces it.
void MainWindow::setStatus(const QString& text)
{
    staStatus->showMessage(text);
}

// Returning true swallows the event; anything else goes on to the base class and then to the
// control. Events for the whole application come through here, so each branch first checks whom
// the event is for.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The type check comes before the cast because key events also pass through objects that are
    // not widgets, such as the native window. The window() test leaves keys typed in dialogs and
    // message boxes alone, as those are windows of their own.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Goes first, so that Alt+S leaves the description box even though txtDescKeyDown()
        // handles keys there.
        if (windowKey(key))
            return true;
        if (watched == txtDesc && txtDescKeyDown(key))
            return true;
        // Return is the main key and Enter the one on the keypad. currentItem() is null when no
        // row is current, so dirDirectoryOpened() can be given null from here.
        if (watched == dirDirectory && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            dirDirectoryOpened(dirDirectory->currentItem());
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (watched == drvDrive)
            drvDriveFocused();
        else if (watched == txtTitle)
            QTimer::singleShot(0, txtTitle, [box = txtTitle] {
                // Runs once the current event is done: a mouse click places the cursor after the
                // focus arrives, which would undo a selection made at once. By then the focus may
                // have moved on, hence the check.
                if (box->hasFocus())
                    box->selectAll();
            });
    }
    return QMainWindow::eventFilter(watched, event);
}

// Returns true only when it has moved the focus, which makes eventFilter() swallow the key. Other
// letters return false, so Alt+F still reaches the File menu.
bool MainWindow::windowKey(QKeyEvent* event)
{
    if (!(event->modifiers() & Qt::AltModifier))
        return false;
    QWidget* target = nullptr;
    switch (event->key()) {
    case Qt::Key_S:
        target = filList;
        break;
    case Qt::Key_V:
        target = drvDrive;
        break;
    case Qt::Key_C:
        target = txtDesc;
        break;
    case Qt::Key_R:
        target = dirDirectory;
        break;
    default:
        return false;
    }
    // The four controls live on the Files page; from the Print page there is nothing to move to.
    if (!target->isVisible())
        return false;
    // When this gives drvDrive the focus, the FocusIn event comes back through eventFilter() and
    // runs drvDriveFocused().
    target->setFocus(Qt::ShortcutFocusReason);
    return true;
}

// The settings are written before m_quit runs, as the handler may end the program. pos() is the
// corner of the frame, the same point move() sets in load(), and it is stored in twips, not
// pixels.
void MainWindow::selExitTriggered()
{
    AppSettings values;
    values.title = txtTitle->text();
    values.noDesc = chkNoDesc->isChecked();
    values.topTwips = toTwips(pos().y());
    values.leftTwips = toTwips(pos().x());
    writeAppSettings(m_services.settings, values);
    m_quit();
}

void MainWindow::selAboutTriggered()
{
    m_services.messages.about(this, QStringLiteral("About ") + programTitle,
                              titleWithVersion(windowTitle()) + crlf +
                                  QStringLiteral("Descriptions and labels for your diskettes."));
}

// Tells two failures apart: no regular file at the path, which includes a folder of that name, and
// a viewer that reports it could not open the file.
void MainWindow::openHelp()
{
    if (!QFileInfo(m_helpPath).isFile()) {
        m_services.messages.message(this,
                                    QStringLiteral("The help file ") + m_helpPath + QStringLiteral(" was not found."),
                                    programTitle, MessageBoxes::Icon::None);
        return;
    }
    if (!m_services.help.open(m_helpPath))
        m_services.messages.message(this,
                                    QStringLiteral("Could not open the help file ") + m_helpPath + QLatin1Char('.'),
                                    programTitle, MessageBoxes::Icon::None);
}
