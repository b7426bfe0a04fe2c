#include "ui/print/PrintPage.h"

#include "descriptions/DescriptionStore.h"

#include "platform/FileSystem.h"
#include "platform/FontSource.h"
#include "platform/MessageBoxes.h"
#include "platform/PrintDialogs.h"
#include "platform/ProgramInfo.h"
#include "platform/Services.h"
#include "printing/FontList.h"
#include "printing/LabelJob.h"
#include "ui/print/PrinterTarget.h"
#include "ui/widgets/Controls.h"
#include "ui/widgets/FileListBox.h"
#include "ui/widgets/OneLineValidator.h"
#include "ui/widgets/WaitPointer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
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

} // namespace

PrintPage::PrintPage(Services& services, DescriptionStore& store, QWidget* parent)
    : QWidget(parent), m_services(services), m_store(store)
{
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
    connect(cmdPreview, &QPushButton::clicked, this, &PrintPage::cmdPreviewClicked);
}

PrintPage::~PrintPage() = default;

QList<QWidget*> PrintPage::focusOrder() const
{
    return {List1, cmbSize, txtTitle, chkNoDesc, cmdPrint, cmdPreview};
}

bool PrintPage::eventFilter(QObject* watched, QEvent* event)
{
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
    if (!m_folder.driveRoot.isEmpty())
        input.freeBytes = m_services.files.freeBytes(m_folder.driveRoot);
    return input;
}

namespace {

// The file system as a label job reads it, noting whether a file could not be read (not merely gone), so
// that a job that stopped for it can say so.
class ReadFailureWatch : public FileSystem {
public:
    explicit ReadFailureWatch(FileSystem& files) : m_files(files) {}
    bool listFolders(const QString& path, QStringList& names, QString& error) override
    {
        return m_files.listFolders(path, names, error);
    }
    bool listFiles(const QString& path, QStringList& names, QString& error) override
    {
        return m_files.listFiles(path, names, error);
    }
    bool listFolder(const QString& path, FolderListing& listing, QString& error) override
    {
        return m_files.listFolder(path, listing, error);
    }
    FileFacts fileFacts(const QString& path) override
    {
        FileFacts facts = m_files.fileFacts(path);
        m_readFailed = m_readFailed || facts.couldNotBeRead();
        return facts;
    }
    std::optional<qint64> freeBytes(const QString& path) override { return m_files.freeBytes(path); }
    bool readFailed() const { return m_readFailed; }

private:
    FileSystem& m_files;
    bool m_readFailed = false;
};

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

bool PrintPage::printOn(QPrinter& printer, bool preview)
{
    WaitPointer hourglass;
    // The whole label from one state of the store, each store file checked once rather than for each file.
    const DescriptionStore::Batch batch(m_store);
    ReadFailureWatch files(m_services.files);
    const bool printed = printLabel(
        printer, labelInput(), files, [this](const QString& name) { return m_store.lookup(m_folder, name); }, QLocale(),
        m_sheet, preview ? LabelOutput::Preview : LabelOutput::Print);
    // A file that is gone is left off the label; one the drive failed to read stops it, and the user is told,
    // since the label would otherwise be wrong without a word.
    if (!printed && files.readFailed()) {
        hourglass.release();
        m_services.messages.message(this, labelNotReadText(m_folder.designation), programTitle,
                                    MessageBoxes::Icon::None);
    }
    // That label of the sheet is used now: the next print suggests the one after it.
    if (printed && !preview && !m_sheet.stock.plainPaper)
        m_sheet.startAt = nextPosition(m_sheet.stock, m_sheet.startAt);
    return printed;
}

void PrintPage::cmdPrintClicked()
{
    // The print dialog offers the sheet's paper when a sheet is chosen.
    const PaperKept paper(printer(), m_sheet.stock);
    if (!m_services.printDialogs.choosePrinter(printer(), this))
        return;
    printOn(printer(), false);
}

void PrintPage::cmdPreviewClicked()
{
    const PaperKept paper(printer(), m_sheet.stock);
    // Printing from the preview window draws again, on the real printer: only then is it a print.
    m_services.printDialogs.preview(printer(), this,
                                    [this](QPrinter* target) { printOn(*target, isPreviewPrinter(*target)); });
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
