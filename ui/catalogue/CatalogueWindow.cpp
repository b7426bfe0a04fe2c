/*
 * Shows a searchable list of files above a list of diskettes, and turns typing, selection and
 * button clicks into calls on the current catalogue source. Answers come back through callbacks,
 * which may run inside settle, before the asking method returns, or later from the event loop;
 * state that a callback reads is therefore set before settle. A search generation number tells the
 * current search's answer from older ones. A typed note goes into the diskette model at once and
 * to the source after a pause, or sooner when the selection, the catalogue or the window is left.
 */
#include "ui/catalogue/CatalogueWindow.h"

#include "catalogue/DisketteText.h"
#include "catalogue/RecordLabel.h"
#include "descriptions/DriveAccess.h"
#include "platform/MessageBoxes.h"
#include "platform/ProgramInfo.h"
#include "platform/Services.h"
#include "platform/SettingsGroups.h"
#include "ui/catalogue/CatalogueAccess.h"
#include "ui/catalogue/DisketteModel.h"
#include "ui/catalogue/FoundModel.h"
#include "ui/widgets/Controls.h"
#include "ui/widgets/Twips.h"
#include "ui/widgets/WaitPointer.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Serves as the caption of the message boxes as well.
const QString windowTitleText = QStringLiteral("KVT Lablix Catalogue");
const QString searchingText = QStringLiteral("Searching\u2026");
// The diskettes of the whole catalogue are fetched this many at a time, as the list is scrolled.
constexpr int disketteStretch = 200;
// A note is handed to the catalogue once the typing pauses this long (and at once when the user moves on).
constexpr int noteDelayMs = 400;
// The window's place and size in the settings, in twips as the main window's.
const QString keyLeft = QStringLiteral("frmCatalogueLeft");
const QString keyTop = QStringLiteral("frmCatalogueTop");
const QString keyWidth = QStringLiteral("frmCatalogueWidth");
const QString keyHeight = QStringLiteral("frmCatalogueHeight");

QString settingKey(const QString& key)
{
    return settingsGroup() + QLatin1Char('/') + key;
}

// A missing key reads as an empty string, which is no number, so an absent and a malformed value
// both give nothing, while a stored 0 is a value.
std::optional<int> storedTwips(QSettings& settings, const QString& key)
{
    bool ok = false;
    const int value = settings.value(settingKey(key)).toString().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString chooseCsvFile(QWidget* parent)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Export the Catalogue"), QStringLiteral("catalogue.csv"),
                                        QStringLiteral("CSV files (*.csv);;All files (*)"));
}

// The buddy makes the caption's shortcut work: the letter after the ampersand, as in "&Note:",
// moves the focus to the control beside it.
QLabel* caption(const QString& name, const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

} // namespace

CatalogueWindow::CatalogueWindow(Services& services, std::unique_ptr<CatalogueAccess> source, CatalogueHooks hooks,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services), m_source(std::move(source)), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("frmCatalogue"));
    setWindowTitle(windowTitleText);
    // Closing only hides the window; the object, its models and its sources stay until the owner
    // destroys it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Filled in here because cmdExportClicked calls the hook without testing it, unlike the other
    // hooks.
    if (!m_hooks.chooseExportFile)
        m_hooks.chooseExportFile = chooseCsvFile;

    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setClearButtonEnabled(true);
    txtFind->setPlaceholderText(QStringLiteral("Words of a file's name, folder or description, or of a diskette"));
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    m_found = new FoundModel(this);
    grdFound = new QTableView(this);
    grdFound->setObjectName(QStringLiteral("grdFound"));
    grdFound->setModel(m_found);
    grdFound->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdFound->setSelectionMode(QAbstractItemView::SingleSelection);
    grdFound->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control instead of walking through its cells, which the
    // tab order set below relies on.
    grdFound->setTabKeyNavigation(false);
    grdFound->setWordWrap(false);
    grdFound->verticalHeader()->hide();
    grdFound->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdFound->horizontalHeader()->setStretchLastSection(true);
    // The header's clicks sort, but the catalogue does the sorting: the view itself never does.
    grdFound->horizontalHeader()->setSectionsClickable(true);
    grdFound->horizontalHeader()->setSortIndicatorShown(true);
    // Set before the signal is connected further down, so it starts no search.
    grdFound->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    // Lets eventFilter see the table's key presses, so that Enter opens a file as a double click
    // does.
    grdFound->installEventFilter(this);

    m_disketteList = new DisketteModel(this);
    lstDiskettes = new QTreeView(this);
    lstDiskettes->setObjectName(QStringLiteral("lstDiskettes"));
    lstDiskettes->setModel(m_disketteList);
    lstDiskettes->setRootIsDecorated(false);
    lstDiskettes->setUniformRowHeights(true);
    lstDiskettes->setItemsExpandable(false);
    lstDiskettes->setSelectionMode(QAbstractItemView::SingleSelection);
    lstDiskettes->setEditTriggers(QAbstractItemView::NoEditTriggers);

    txtNote = new QLineEdit(this);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setPlaceholderText(QStringLiteral("Where the diskette is kept, e.g. Box 3, shelf 2"));
    // Stays disabled until disketteSelected finds a diskette whose note it can show.
    txtNote->setEnabled(false);

    cmdPrintLabel = new QPushButton(QStringLiteral("Print &Label..."), this);
    cmdPrintLabel->setObjectName(QStringLiteral("cmdPrintLabel"));
    cmdRemove = new QPushButton(QStringLiteral("&Remove"), this);
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    cmdExport = new QPushButton(QStringLiteral("&Export..."), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdPrintLabel->setEnabled(false);
    cmdRemove->setEnabled(false);
    for (QPushButton* button : {cmdPrintLabel, cmdRemove, cmdExport})
        button->setAutoDefault(false);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));

    auto* layout = new QVBoxLayout(this);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(caption(QStringLiteral("lblFind"), QStringLiteral("&Search:"), txtFind, this));
    findRow->addWidget(txtFind, 1);
    cboCatalogue = new QComboBox(this);
    cboCatalogue->setObjectName(QStringLiteral("cboCatalogue"));
    // The first entry is current from the start and stands for m_source as the constructor got it.
    // cboCatalogueChanged relies on there being exactly two entries.
    cboCatalogue->addItems({QStringLiteral("This computer"), QStringLiteral("Shared")});
    cboCatalogue->hide();
    findRow->addWidget(cboCatalogue);
    layout->addLayout(findRow);
    auto* foundRow = new QHBoxLayout;
    foundRow->addWidget(caption(QStringLiteral("lblFound"), QStringLiteral("&Found:"), grdFound, this));
    foundRow->addStretch(1);
    foundRow->addWidget(lblCount);
    layout->addLayout(foundRow);
    layout->addWidget(grdFound, 3);
    layout->addWidget(caption(QStringLiteral("lblDiskettes"), QStringLiteral("&Diskettes:"), lstDiskettes, this));
    layout->addWidget(lstDiskettes, 2);
    auto* noteRow = new QHBoxLayout;
    noteRow->addWidget(caption(QStringLiteral("lblNote"), QStringLiteral("&Note:"), txtNote, this));
    noteRow->addWidget(txtNote, 1);
    layout->addLayout(noteRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdPrintLabel);
    buttons->addWidget(cmdRemove);
    buttons->addWidget(cmdExport);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(lblStatus);
    nameCaptionedControls(this);
    setTabOrder(txtFind, grdFound);
    setTabOrder(grdFound, lstDiskettes);
    setTabOrder(lstDiskettes, txtNote);
    setTabOrder(txtNote, cmdPrintLabel);
    setTabOrder(cmdPrintLabel, cmdRemove);
    setTabOrder(cmdRemove, cmdExport);
    // The size used when restorePlacement finds no stored one.
    resize(px(10500), px(7500));

    m_noteDelay = new QTimer(this);
    m_noteDelay->setSingleShot(true);
    m_noteDelay->setInterval(noteDelayMs);
    connect(m_noteDelay, &QTimer::timeout, this, &CatalogueWindow::saveNote);

    connect(txtFind, &QLineEdit::textChanged, this, &CatalogueWindow::txtFindChanged);
    connect(grdFound->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &CatalogueWindow::sortChanged);
    // Selection models are connected only after setModel, which gives the view a new one.
    connect(grdFound->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &CatalogueWindow::foundSelected);
    connect(grdFound, &QTableView::doubleClicked, this, &CatalogueWindow::foundOpened);
    connect(lstDiskettes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CatalogueWindow::disketteSelected);
    // textEdited reports only the user's typing, so the setText in disketteSelected does not pass
    // for a new note.
    connect(txtNote, &QLineEdit::textEdited, this, &CatalogueWindow::txtNoteEdited);
    connect(cmdPrintLabel, &QPushButton::clicked, this, &CatalogueWindow::cmdPrintLabelClicked);
    connect(cmdRemove, &QPushButton::clicked, this, &CatalogueWindow::cmdRemoveClicked);
    connect(cmdExport, &QPushButton::clicked, this, &CatalogueWindow::cmdExportClicked);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    // Comes last because it touches the list, the note box, the buttons and the note timer, and
    // may already take answers.
    showAllDiskettes();
}

// closeEvent stops the timer, so the save here serves a window destroyed with a note pending and
// no close before it. The source is a member and still exists while this body runs.
CatalogueWindow::~CatalogueWindow()
{
    // A note still being typed is kept; the source writes it before it closes.
    if (m_noteDelay->isActive())
        saveNote();
}

// Size and place are each taken as a pair and independently of each other: a width without a
// height changes nothing, yet a stored place is still used. A size must be above zero, while 0 is
// a valid left or top.
void CatalogueWindow::restorePlacement()
{
    QSettings& settings = m_services.settings;
    const std::optional<int> width = storedTwips(settings, keyWidth);
    const std::optional<int> height = storedTwips(settings, keyHeight);
    if (width && height && *width > 0 && *height > 0)
        resize(px(*width), px(*height));
    const std::optional<int> left = storedTwips(settings, keyLeft);
    const std::optional<int> top = storedTwips(settings, keyTop);
    if (left && top && *left >= 0 && *top >= 0)
        move(px(*left), px(*top));
}

// pos() counts the window's frame and width() and height() do not, which matches move() and
// resize() in restorePlacement. The numbers are stored as text, the form storedTwips parses.
void CatalogueWindow::keepPlacement()
{
    QSettings& settings = m_services.settings;
    settings.setValue(settingKey(keyLeft), QString::number(toTwips(pos().x())));
    settings.setValue(settingKey(keyTop), QString::number(toTwips(pos().y())));
    settings.setValue(settingKey(keyWidth), QString::number(toTwips(width())));
    settings.setValue(settingKey(keyHeight), QString::number(toTwips(height())));
    settings.sync();
}

void CatalogueWindow::closeEvent(QCloseEvent* event)
{
    if (m_noteDelay->isActive()) {
        // saveNote does not stop the timer itself, so it is stopped here to keep it from firing
        // again after the close.
        m_noteDelay->stop();
        saveNote();
    }
    keepPlacement();
    QWidget::closeEvent(event);
}

bool CatalogueWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdFound && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key and Enter the one on the keypad. Returning true keeps the key
        // from the table's own handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            foundOpened(grdFound->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Called after a request has been made. If the source answers within the wait, its callbacks have
// run when this returns; otherwise they run later, so callers must not count on the answer.
void CatalogueWindow::settle()
{
    m_source->settle(m_services.driveWaitMs);
}

void CatalogueWindow::setStatus(const QString& text)
{
    // What the shared catalogue says of itself (out of reach, its address refused) stands alone.
    const qsizetype own = text.indexOf(QLatin1String("The shared catalogue"));
    // Cuts away the window's own words in front. In "The note could not be saved: The shared
    // catalogue ..." the phrase starts at 29, and the text is shown from there. At 0 there is
    // nothing to cut, and -1 means the phrase is absent.
    lblStatus->setText(own > 0 ? text.mid(own) : text);
}

// To be called once: a second call would connect the choice again, and one change would then swap
// the sources twice.
void CatalogueWindow::offerShared(std::unique_ptr<CatalogueAccess> shared)
{
    m_otherSource = std::move(shared);
    cboCatalogue->show();
    connect(cboCatalogue, &QComboBox::currentIndexChanged, this, &CatalogueWindow::cboCatalogueChanged);
}

void CatalogueWindow::cboCatalogueChanged()
{
    // A note still being typed goes to the catalogue it was typed for.
    if (m_noteDiskette != 0)
        saveNote();
    // The index is not looked at: with two entries, a change always means the other one. The note
    // above has to be saved first, since saveNote writes to whatever m_source is. The refresh then
    // starts a new search generation, so a late search answer from the catalogue just left is
    // dropped.
    std::swap(m_source, m_otherSource);
    setStatus(QString());
    refresh();
}

void CatalogueWindow::refresh()
{
    search();
}

void CatalogueWindow::txtFindChanged()
{
    search();
}

// Serves typing, sorting, refreshing and the reload after a removal. It asks the source and leaves
// the display to showFound, or falls back to the full diskette list when the box holds nothing but
// spaces.
void CatalogueWindow::search()
{
    const QString query = txtFind->text();
    // Raised before the blank test, so that emptying the box also makes the answer to a running
    // search out of date.
    const quint64 generation = ++m_searchGeneration;
    if (query.trimmed().isEmpty()) {
        // Nothing asked: no files, and the list shows every diskette again.
        m_searchPending = false;
        m_found->setRows({});
        lblCount->clear();
        showAllDiskettes();
        return;
    }
    // A search that takes its time says so, as a drive that takes its time does.
    QTimer::singleShot(waitShownAfterMs, lblCount, [this, generation] {
        // Both tests are needed. If search 6 has followed search 5, the timer of 5 finds another
        // number and stays silent; if 5 is still the latest but has answered, the count is already
        // on show and must not be overwritten.
        if (generation == m_searchGeneration && m_searchPending)
            lblCount->setText(searchingText);
    });
    // Set before the request, because settle below may already take the answer that clears it.
    m_searchPending = true;
    m_source->search(query, m_sortBy, m_order, [this, generation](CatalogueAnswer<CatalogueFound> answer) {
        if (generation != m_searchGeneration)
            return; // the user has typed on since
        m_searchPending = false;
        if (!answer.value) {
            // Takes away a "Searching" text that may be showing. The rows of the search before
            // stay in the table.
            lblCount->clear();
            setStatus(QStringLiteral("The catalogue could not be searched: ") + answer.error);
            return;
        }
        showFound(generation, *answer.value);
    });
    settle();
}

void CatalogueWindow::showFound(quint64, const CatalogueFound& found)
{
    setStatus(QString());
    const DisketteSummary* before = selectedDiskette();
    // The id is kept as a number because the pointer leads into the list that setDiskettes is
    // about to replace.
    const qint64 keptDiskette = before ? before->id : 0;
    m_found->setRows(found.result.rows);
    // The columns fit what was found, at most 500 rows of it.
    grdFound->resizeColumnsToContents();
    lblCount->setText(foundCountText(found.result, QLocale()));
    m_disketteList->setDiskettes(found.diskettes);
    const int row = m_disketteList->rowOf(keptDiskette);
    // Selecting the row reaches disketteSelected through the selection's signal. When the diskette
    // is not among those found, it is called directly, so that the note box and buttons follow the
    // new list.
    if (row >= 0)
        lstDiskettes->setCurrentIndex(m_disketteList->index(row, 0));
    else
        disketteSelected();
}

// Gives the model a function to fetch with, which it calls with the offset it needs: offset 400
// asks for at most 200 diskettes after the first 400. The function uses m_source as it is at the
// time of the call, so stretches fetched after a change of catalogue come from the new one.
void CatalogueWindow::showAllDiskettes()
{
    m_disketteList->showAll([this](qint64 offset) {
        m_source->diskettes(offset, disketteStretch, [this, offset](CatalogueAnswer<DisketteStretch> answer) {
            if (!answer.value) {
                // The model is told of the failure as well as the user, since no stretch will
                // arrive for this request.
                m_disketteList->fetchFailed();
                setStatus(QStringLiteral("The diskettes could not be read: ") + answer.error);
                return;
            }
            m_disketteList->addStretch(offset, answer.value->diskettes, answer.value->total);
        });
        settle();
    });
    // Called directly to bring the note box and the buttons in line with the list as it now
    // stands, without waiting for a selection signal.
    disketteSelected();
}

// The new order goes to the catalogue with the query, and the rows on show are not rearranged
// here. With a blank query there are no rows to sort, and search just loads the diskettes again.
void CatalogueWindow::sortChanged(int column, Qt::SortOrder order)
{
    m_sortBy = FoundModel::columnAt(column);
    m_order = order;
    search();
}

// The link runs one way: choosing a file selects its diskette below, but choosing a diskette
// leaves the table alone.
void CatalogueWindow::foundSelected()
{
    const FoundFile* found = m_found->row(grdFound->currentIndex().row());
    if (!found)
        return;
    const int row = m_disketteList->rowOf(found->disketteId);
    // Moving between two files of one diskette leaves the list as it is, and so does a diskette
    // that is not listed.
    if (row >= 0 && row != lstDiskettes->currentIndex().row())
        lstDiskettes->setCurrentIndex(m_disketteList->index(row, 0));
}

// Shows the file in the main window when a drive holds its diskette now, and otherwise asks for
// the diskette by message.
void CatalogueWindow::foundOpened(const QModelIndex& index)
{
    const FoundFile* found = m_found->row(index.row());
    if (!found)
        return;
    // Without the hook the diskette counts as being in no drive, which leads to the message.
    const std::optional<QChar> letter = m_hooks.driveHolding ? m_hooks.driveHolding(found->disketteId) : std::nullopt;
    if (letter && m_hooks.showFile) {
        m_hooks.showFile(*letter, found->file.folder, found->file.name);
        return;
    }
    const int row = m_disketteList->rowOf(found->disketteId);
    DisketteSummary diskette;
    // The summary is copied from the list when the diskette is there; otherwise the title carried
    // by the found row is what the message has to go on.
    if (const DisketteSummary* listed = m_disketteList->diskette(row))
        diskette = *listed;
    else
        diskette.title = found->disketteTitle;
    showDefaultPointer();
    m_services.messages.message(this, insertDisketteText(diskette), windowTitleText, MessageBoxes::Icon::None);
}

// The pointer belongs to the model, so whatever is needed after the list may have changed has to
// be copied first.
const DisketteSummary* CatalogueWindow::selectedDiskette() const
{
    return m_disketteList->diskette(lstDiskettes->currentIndex().row());
}

void CatalogueWindow::disketteSelected()
{
    // A note typed for the diskette left is kept before the box shows another's.
    if (m_noteDelay->isActive()) {
        // By now the selection is already the new one. saveNote therefore works from
        // m_noteDiskette and the model's copy of the note, not from the selection or the box.
        m_noteDelay->stop();
        saveNote();
    }
    // Looked up only after the save, whose settle may take answers that change the list.
    const DisketteSummary* diskette = selectedDiskette();
    txtNote->setEnabled(diskette != nullptr);
    txtNote->setText(diskette ? diskette->note : QString());
    cmdPrintLabel->setEnabled(diskette != nullptr);
    cmdRemove->setEnabled(diskette != nullptr);
}

void CatalogueWindow::txtNoteEdited()
{
    const DisketteSummary* diskette = selectedDiskette();
    if (!diskette)
        return;
    m_noteDiskette = diskette->id;
    // Stored in the model at once: that is where saveNote reads the text, and where
    // disketteSelected finds it when the user comes back to this diskette.
    m_disketteList->setNote(diskette->id, txtNote->text());
    // Starting a running timer begins the wait again. Keys at 0, 300 and 600 ms lead to one save,
    // at 1000 ms.
    m_noteDelay->start();
}

// Sends the model's copy of the note for the diskette last typed for. When that diskette is not in
// the list there is no text to read, and nothing is sent.
void CatalogueWindow::saveNote()
{
    const qint64 id = m_noteDiskette;
    const int row = m_disketteList->rowOf(id);
    const DisketteSummary* diskette = m_disketteList->diskette(row);
    // Cleared before the note is sent and on the early return too, so the same note is not taken
    // for pending again.
    m_noteDiskette = 0;
    if (!diskette)
        return;
    // Success goes unreported, as the list already shows the note; only a failure reaches the
    // status line.
    m_source->setNote(id, diskette->note, [this](CatalogueAnswer<bool> answer) {
        if (!answer.value)
            setStatus(QStringLiteral("The note could not be saved: ") + answer.error);
    });
    settle();
}

// Only the id is taken from the list: the label needs the full record, which is fetched first, and
// the printing happens in the answer.
void CatalogueWindow::cmdPrintLabelClicked()
{
    const DisketteSummary* diskette = selectedDiskette();
    if (!diskette || !m_hooks.printLines)
        return;
    m_source->diskette(diskette->id, [this](CatalogueAnswer<DisketteRecord> answer) {
        if (!answer.value) {
            showDefaultPointer();
            m_services.messages.message(this, QStringLiteral("The label was not printed: ") + answer.error,
                                        windowTitleText, MessageBoxes::Icon::None);
            return;
        }
        // Read when the record arrives, not at the click, so the label follows the settings of
        // that moment.
        LabelInput input = m_hooks.labelSettings ? m_hooks.labelSettings() : LabelInput();
        const QList<LabelLine> lines = recordLabelLines(*answer.value, input, QLocale());
        // The job is named as the Files page names the diskette's root.
        input.title = recordTitle(*answer.value);
        const QString& source = answer.value->source;
        // A source made of one character and a colon is taken as a drive, so "B:" gives "B:\".
        // Anything else, an empty source or a longer path, gives "a:\".
        input.folderText = source.size() == 2 && source.at(1) == QLatin1Char(':') ? source + QLatin1Char('\\')
                                                                                  : QStringLiteral("a:\\");
        // What the settings hook may have put in these fields does not belong to this record, so
        // they are emptied before the job goes out.
        input.folderPath.clear();
        input.printList.clear();
        input.shownList.clear();
        m_hooks.printLines(this, input, lines);
    });
    settle();
}

void CatalogueWindow::cmdRemoveClicked()
{
    const DisketteSummary* diskette = selectedDiskette();
    if (!diskette)
        return;
    const qint64 id = diskette->id;
    // Id and title are copied before the question is put, because the list may change while it is
    // open and the answer comes later still. An untitled diskette is named by its labels.
    const QString title = diskette->title.isEmpty() ? labelsText(diskette->identity) : diskette->title;
    showDefaultPointer();
    if (!m_services.messages.question(this,
                                      QStringLiteral("Remove the diskette \"") + title +
                                          QStringLiteral("\" and its files from the catalogue?"),
                                      windowTitleText))
        return;
    // A note still waiting for this diskette would have no record to go to after the removal, so
    // its timer is stopped before the request.
    if (m_noteDiskette == id)
        m_noteDelay->stop();
    m_source->remove(id, [this, title](CatalogueAnswer<bool> answer) {
        if (!answer.value) {
            showDefaultPointer();
            m_services.messages.message(this,
                                        QStringLiteral("The diskette \"") + title +
                                            QStringLiteral("\" could not be removed: ") + answer.error,
                                        windowTitleText, MessageBoxes::Icon::None);
            return;
        }
        // Searching again brings both lists up to date, with or without a query. A failed removal
        // returns above and leaves them as they are.
        search();
    });
    settle();
}

void CatalogueWindow::cmdExportClicked()
{
    // An empty path means the user cancelled, and nothing has been changed by then.
    const QString path = m_hooks.chooseExportFile(this);
    if (path.isEmpty())
        return;
    // Set before the request, because settle may already take the answer, whose own text has to be
    // the last one shown.
    setStatus(QStringLiteral("Exporting to ") + path + QStringLiteral("\u2026"));
    m_source->exportCsv(path, [this, path](CatalogueAnswer<bool> answer) {
        if (answer.value) {
            setStatus(QStringLiteral("Exported the catalogue to ") + path);
            return;
        }
        // The "Exporting" text is taken away first, as the failure is told in a message box and
        // would otherwise leave it standing.
        setStatus(QString());
        showDefaultPointer();
        m_services.messages.message(this,
                                    QStringLiteral("The catalogue could not be exported to ") + path +
                                        QStringLiteral(": ") + answer.error,
                                    windowTitleText, MessageBoxes::Icon::None);
    });
    settle();
}
