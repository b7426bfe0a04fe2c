#include "ui/print/PrintPage.h"

#include "descriptions/DescriptionStore.h"
#include "descriptions/DriveAccess.h"
#include "descriptions/DriveRequests.h"

#include "platform/DriveSource.h"
#include "platform/FileSystem.h"
#include "platform/FontSource.h"
#include "platform/MessageBoxes.h"
#include "platform/PrintDialogs.h"
#include "platform/ProgramInfo.h"
#include "platform/ReplyBox.h"
#include "platform/Services.h"
#include "printing/FontList.h"
#include "printing/LabelJob.h"
#include "printing/LabelRead.h"
#include "ui/print/PrinterTarget.h"
#include "ui/widgets/Controls.h"
#include "ui/widgets/FileListBox.h"
#include "ui/widgets/OneLineValidator.h"
#include "ui/widgets/WaitPointer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int sampleMarginTwips = 60; // the sample's text off its border
// The label's reading in its drive's queue: a newer one replaces one not yet begun.
constexpr int printSlot = 3;

} // namespace

PrintPage::PrintPage(Services& services, DriveAccess& access, QWidget* parent)
    : QWidget(parent), m_services(services), m_access(access), m_replies(std::make_shared<ReplyBox>(this))
{
    m_printWait = new QTimer(this);
    m_printWait->setInterval(100);
    connect(m_printWait, &QTimer::timeout, this, &PrintPage::printWaitTick);
    auto* frame1 = place(new QGroupBox(QStringLiteral("Select a font to use"), this), QStringLiteral("Frame1"),
                         twipsRect(150, 450, 2625, 3885));
    List1 = place(new QListWidget(frame1), QStringLiteral("List1"), twipsRect(150, 300, 2295, 3375));
    List1->setFont(regularFont());

    auto* frame2 = place(new QGroupBox(QStringLiteral("Print parameters"), this), QStringLiteral("Frame2"),
                         twipsRect(2880, 450, 2385, 1485));
    cmbSize = place(new QComboBox(frame2), QStringLiteral("cmbSize"), twipsRect(1170, 270, 795, 315));
    cmbSize->setEditable(false);
    wheelOnlyWithFocus(cmbSize);
    addLabel(frame2, QStringLiteral("Label1_1"), QStringLiteral("Font Si&ze:"), twipsPoint(150, 330), cmbSize);
    txtTitle = place(new QLineEdit(frame2), QStringLiteral("txtTitle"), twipsRect(150, 960, 1815, 315));
    txtTitle->setMaxLength(titleMaxLength);
    // The title is one line, however it is pasted or dropped in.
    txtTitle->setValidator(new OneLineValidator(txtTitle));
    txtTitle->installEventFilter(this);
    addLabel(frame2, QStringLiteral("Label1_2"), QStringLiteral("Disk Label &Title:"), twipsPoint(150, 720), txtTitle);

    QLabel* sampleCaption =
        placeCaption(this, QStringLiteral("Label2_0"), QStringLiteral("Sample:"), twipsRect(2910, 2010, 1305, 195));
    lblSample = place(new QLabel(this), QStringLiteral("lblSample"), twipsRect(2880, 2250, 3645, 2085));
    lblSample->setFrameShape(QFrame::Box);
    lblSample->setWordWrap(true);
    lblSample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text keeps off the border by a set margin on every side, the same at every size tried, so the size
    // fitted is measured in the very box the text is drawn in (a framed label's own indent follows its font,
    // and only on the left and top).
    lblSample->setIndent(0);
    lblSample->setMargin(px(sampleMarginTwips));
    lblSample->setFont(sansSerif(false, 18));
    lblSample->setText(sampleText);
    // A screen reader names the sample by its caption and finds the caption as what labels it; the caption has
    // no marked letter, so being its buddy moves no focus.
    sampleCaption->setBuddy(lblSample);
    lblSample->setAccessibleName(captionName(sampleCaption->text()));

    chkNoDesc = place(new QCheckBox(QStringLiteral("&No Desc."), this), QStringLiteral("chkNoDesc"),
                      twipsRect(5370, 1680, 1185, 285));
    cmdPrint = place(new QPushButton(QStringLiteral("&Print"), this), QStringLiteral("cmdPrint"),
                     twipsRect(5370, 540, 1200, 375));
    cmdPreview = place(new QPushButton(QStringLiteral("Previe&w"), this), QStringLiteral("cmdPreview"),
                       twipsRect(5370, 1005, 1200, 375));

    QLabel* folderCaption = placeCaption(this, QStringLiteral("Label2_1"), QStringLiteral("Current Folder:"),
                                         twipsRect(180, 4470, 1305, 195));
    lblDir = new QLabel(this);
    lblDir->setObjectName(QStringLiteral("lblDir"));
    // Its place, unless the caption's text needs more room in the fallback font.
    lblDir->move(std::max(px(1500), folderCaption->geometry().right() + 5), px(4470));
    lblDir->setFont(regularFont());
    folderCaption->setBuddy(lblDir);
    lblDir->setAccessibleName(captionName(folderCaption->text()));

    txtDescPrint = new QLineEdit(this);
    txtDescPrint->setObjectName(QStringLiteral("txtDescPrint"));
    txtDescPrint->hide();
    filListPrint = new FileListBox(this);
    filListPrint->setObjectName(QStringLiteral("filListPrint"));
    filListPrint->hide();

    connect(List1, &QListWidget::currentRowChanged, this, &PrintPage::list1Selected);
    connect(cmdPrint, &QPushButton::clicked, this, &PrintPage::cmdPrintClicked);
    // Esc on any of the page's controls lets go of a label still being read.
    for (QWidget* control : std::initializer_list<QWidget*>{List1, cmbSize, chkNoDesc, cmdPrint, cmdPreview})
        control->installEventFilter(this);
    connect(cmdPreview, &QPushButton::clicked, this, &PrintPage::cmdPreviewClicked);
}

PrintPage::~PrintPage()
{
    m_replies->close();
    if (m_waitShown)
        QApplication::restoreOverrideCursor();
}

QList<QWidget*> PrintPage::focusOrder() const
{
    return {List1, cmbSize, txtTitle, chkNoDesc, cmdPrint, cmdPreview};
}

bool PrintPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_printPending)
        abandonPrint();
    // The whole title is selected on entry, so typing replaces it; after the box's own focus handling.
    if (watched == txtTitle && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtTitle, [box = txtTitle] {
            if (box->hasFocus())
                box->selectAll();
        });
    return QWidget::eventFilter(watched, event);
}

QString PrintPage::title() const
{
    return txtTitle->text();
}

void PrintPage::setTitle(const QString& title)
{
    txtTitle->setText(title);
}

bool PrintPage::noDesc() const
{
    return chkNoDesc->isChecked();
}

void PrintPage::setNoDesc(bool noDesc)
{
    chkNoDesc->setChecked(noDesc);
}

void PrintPage::setFolder(const FolderContext& folder, const QStringList& printList, const QStringList& shownList)
{
    m_folder = folder;
    lblDir->setText(folder.folderText);
    lblDir->adjustSize();
    filListPrint->setNames(printList, shownList);
}

void PrintPage::setPrintingAllowed(bool allowed)
{
    cmdPrint->setEnabled(allowed);
    cmdPreview->setEnabled(allowed);
}

void PrintPage::fillFonts()
{
    const WaitPointer hourglass;
    // Sorted here, ignoring case as users read a font list; the list box itself does not sort.
    const QStringList names = sortedFontNames(m_services.fonts.families());
    {
        const QSignalBlocker blocker(List1);
        List1->clear();
        List1->addItems(names);
    }
    if (names.isEmpty()) {
        // Nothing to select: printing waits for fonts (Refresh reads them again).
        lblSample->clear();
        setPrintingAllowed(false);
        emit statusMessage(noFontsText);
        return;
    }
    List1->setCurrentRow(0); // runs the font selection
}

void PrintPage::fillSizes()
{
    cmbSize->addItems(listingSizes());
    fitSample(lblSample->font());
    cmbSize->setCurrentIndex(1);
}

QRect PrintPage::sampleTextRect() const
{
    // A label lays its text out in its contents less its margin all round, and less its indent on the sides it
    // is aligned to: the left and the top.
    const int margin = lblSample->margin();
    const int indent = std::max(0, lblSample->indent());
    return lblSample->contentsRect().adjusted(margin + indent, margin + indent, -margin, -margin);
}

void PrintPage::fitSample(QFont font)
{
    // Every line of the sample shows, the digits at its end included, whatever the face's width.
    font.setPointSize(fittingSampleSize(font, sampleText, sampleTextRect().size(), lblSample));
    lblSample->setFont(font);
}

void PrintPage::list1Selected()
{
    emit statusMessage(QString());
    QListWidgetItem* item = List1->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    if (!m_services.fonts.canDisplay(name)) {
        showDefaultPointer();
        lblSample->clear();
        setPrintingAllowed(false);
        emit statusMessage(refusalText(name));
        return;
    }
    QFont font = lblSample->font();
    font.setFamily(name);
    font.setItalic(false);
    font.setBold(false);
    fitSample(font);
    lblSample->setText(sampleText);
    setPrintingAllowed(true);
}

LabelInput PrintPage::labelInput() const
{
    LabelInput input;
    if (const QListWidgetItem* font = List1->currentItem())
        input.fontFamily = font->text();
    input.listingSize = cmbSize->currentText().toInt();
    input.title = txtTitle->text();
    input.noDesc = chkNoDesc->isChecked();
    input.folderPath = m_folder.folderPath;
    input.folderText = m_folder.folderText;
    input.printList = filListPrint->names();
    input.shownList = filListPrint->shownNames();
    // The free space is the drive's to tell: its worker asks it with the rest.
    return input;
}

namespace {

// A sheet's paper belongs to the sheet's job: afterwards the printer has the user's own paper again.
class PaperKept {
public:
    PaperKept(QPrinter& printer, const LabelStock& stock)
        : m_printer(printer), m_layout(printer.pageLayout()), m_fullPage(printer.fullPage()), m_kept(!stock.plainPaper)
    {
        if (m_kept)
            setUpPrinterFor(printer, stock);
    }
    ~PaperKept()
    {
        if (!m_kept)
            return;
        m_printer.setFullPage(m_fullPage);
        m_printer.setPageLayout(m_layout);
    }
    PaperKept(const PaperKept&) = delete;
    PaperKept& operator=(const PaperKept&) = delete;

private:
    QPrinter& m_printer;
    QPageLayout m_layout;
    bool m_fullPage;
    bool m_kept;
};

} // namespace

QPrinter& PrintPage::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void PrintPage::setSheetChoice(const SheetChoice& choice)
{
    m_sheet = choice;
    if (m_sheet.startAt < 1 || m_sheet.startAt > m_sheet.stock.labelCount())
        m_sheet.startAt = 1;
}

bool PrintPage::printLines(QPrinter& printer, const LabelInput& input, const QList<LabelLine>& lines, bool preview,
                           bool ofFolder)
{
    const WaitPointer hourglass;
    PrinterTarget target(printer);
    const bool printed =
        printLabelLines(target, input, lines, m_sheet, preview ? LabelOutput::Preview : LabelOutput::Print);
    // That label of the sheet is used now: the next print suggests the one after it.
    if (printed && !preview && !m_sheet.stock.plainPaper)
        m_sheet.startAt = nextPosition(m_sheet.stock, m_sheet.startAt);
    // A label made elsewhere (from a diskette's record) is not the folder's.
    if (printed && !preview && ofFolder)
        emit labelPrinted(m_folder, txtTitle->text());
    return printed;
}

void PrintPage::readLabelThen(std::function<void(const QList<LabelLine>&)> print)
{
    const QString designation = m_folder.designation;
    const QChar letter = designation.isEmpty() ? QLatin1Char('?') : designation.at(0);
    // A drive that has not answered for long is asked nothing more until it does: the user hears so at once.
    if (m_access.notResponding(letter)) {
        emit statusMessage(notRespondingText(designation));
        return;
    }
    const quint64 generation = ++m_printGeneration;
    m_printPending = true;
    m_printLetter = letter;
    m_printSince.start();
    m_printWait->start();
    // Printing is long work: the hourglass shows from the start (the window stays usable); the status
    // text joins it when the drive takes its time.
    if (!m_waitShown) {
        m_waitShown = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    const DriveAccess::Lane lane = m_access.lane(letter);
    Drive drive;
    drive.letter = letter;
    drive.diskette = m_folder.diskette;
    drive.root = m_folder.driveRoot;
    lane.worker->post(
        [input = labelInput(), folder = m_folder, drive, &files = m_services.files, &drives = m_services.drives,
         store = lane.store, replies = m_replies, generation, print = std::move(print), designation, this]() mutable {
            // A folder never entered (no drive) has no medium to ask: its label is the title alone.
            const bool mediumThere = folder.driveRoot.isEmpty() || drives.hasMedium(drive);
            LabelRead read = readLabel(std::move(input), files, *store, folder, QLocale(), mediumThere);
            replies->post([this, generation, print = std::move(print), read = std::move(read), designation] {
                if (generation != m_printGeneration)
                    return; // abandoned, or another label asked for since
                endPrintWait();
                if (read.state != LabelRead::State::Read) {
                    // Nothing is printed from what could not be read: no file, no partial PDF.
                    showDefaultPointer();
                    m_services.messages.message(this, labelNotReadText(designation), programTitle,
                                                MessageBoxes::Icon::None);
                    return;
                }
                print(read.lines);
            });
        },
        printSlot);
    // Where the services wait for a drive's answer (tests whose drives answer at once), it is taken now.
    if (m_services.driveWaitMs > 0 && lane.worker->waitIdle(m_services.driveWaitMs))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void PrintPage::printWaitTick()
{
    if (!m_printPending) {
        m_printWait->stop();
        return;
    }
    const qint64 waited = m_printSince.elapsed();
    if (waited >= waitShownAfterMs && !m_printTextShown) {
        m_printTextShown = true;
        emit statusMessage(QStringLiteral("Printing\u2026"));
    }
    const QString designation = QString(m_printLetter) + QLatin1Char(':');
    if (waited >= notRespondingAfterMs && !m_access.notResponding(m_printLetter)) {
        m_access.setNotResponding(m_printLetter, true);
        emit statusMessage(notRespondingText(designation));
    }
}

void PrintPage::endPrintWait()
{
    m_printPending = false;
    m_printWait->stop();
    if (m_waitShown) {
        m_waitShown = false;
        QApplication::restoreOverrideCursor();
    }
    if (m_printTextShown) {
        m_printTextShown = false;
        emit statusMessage(QString());
    }
    // The drive answered: it is asked again.
    if (m_access.notResponding(m_printLetter) && m_access.lane(m_printLetter).worker->runningMs() < 0)
        m_access.setNotResponding(m_printLetter, false);
}

void PrintPage::abandonPrint()
{
    if (!m_printPending)
        return;
    ++m_printGeneration;
    m_access.lane(m_printLetter).worker->dropQueued(printSlot);
    endPrintWait();
}

void PrintPage::cmdPrintClicked()
{
    // The print dialog offers the sheet's paper when a sheet is chosen; the user's own comes back after the job.
    auto paper = std::make_shared<PaperKept>(printer(), m_sheet.stock);
    if (!m_services.printDialogs.choosePrinter(printer(), this))
        return;
    readLabelThen(
        [this, paper](const QList<LabelLine>& lines) { printLines(printer(), labelInput(), lines, false, true); });
}

void PrintPage::cmdPreviewClicked()
{
    // The label is read once; the preview and a print from it draw what was read.
    readLabelThen([this](const QList<LabelLine>& lines) {
        const PaperKept paper(printer(), m_sheet.stock);
        // Printing from the preview window draws again, on the real printer: only then is it a print.
        m_services.printDialogs.preview(printer(), this, [this, lines](QPrinter* target) {
            printLines(*target, labelInput(), lines, isPreviewPrinter(*target), true);
        });
    });
}

void PrintPage::printMadeLines(QWidget* parent, const LabelInput& input, const QList<LabelLine>& lines)
{
    // A font the page refuses (or no font at all) cannot print from elsewhere either.
    if (!cmdPrint->isEnabled()) {
        showDefaultPointer();
        m_services.messages.message(parent,
                                    QStringLiteral("Choose a font that can be printed on the Print page first."),
                                    programTitle, MessageBoxes::Icon::None);
        return;
    }
    const PaperKept paper(printer(), m_sheet.stock);
    if (m_services.printDialogs.choosePrinter(printer(), parent))
        printLines(printer(), input, lines, false, false);
}

bool PrintPage::printCalibrationPage(const SheetChoice& choice)
{
    const PaperKept paper(printer(), choice.stock);
    if (!m_services.printDialogs.choosePrinter(printer(), this))
        return false;
    const WaitPointer hourglass;
    const QListWidgetItem* font = List1->currentItem();
    return ::printCalibrationPage(printer(), font ? font->text() : QString(), choice);
}
