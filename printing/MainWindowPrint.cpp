// The Print page: printer fonts, the sample, sizes and the label job.
#include "descriptions/DescriptionStore.h"
#include "descriptions/FileListBox.h"
#include "platform/FileSystem.h"
#include "platform/FontSource.h"
#include "platform/PrintDialogs.h"
#include "platform/Services.h"
#include "printing/FontList.h"
#include "printing/PrintJob.h"
#include "shell/MainWindow.h"
#include "shell/WaitPointer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>

// Feeds the font and size lists, keeps the print and preview buttons in step with the chosen font,
// and runs the label job. Selecting a font leads to list1Selected(), which enables both buttons or
// refuses the font. Printing and previewing share one lazily made printer and meet in printOn(),
// which takes a fresh labelInput() from the widgets and looks descriptions up in the store.
void MainWindow::fillFonts()
{
    const WaitPointer hourglass;
    const QStringList names = sortedFontNames(m_services.fonts.families());
    {
        // Keeps clearing and refilling from running the selection handler on a half-built list;
        // the block ends with this scope, so the row set below does signal.
        const QSignalBlocker blocker(List1);
        List1->clear();
        List1->addItems(names);
    }
    if (names.isEmpty()) {
        // Nothing to select: printing waits for fonts (Refresh reads them again).
        lblSample->clear();
        cmdPrint->setEnabled(false);
        cmdPreview->setEnabled(false);
        setStatus(noFontsText);
        return;
    }
    List1->setCurrentRow(0); // runs the font selection
}

void MainWindow::fillSizes()
{
    cmbSize->addItems(listingSizes());
    QFont font = lblSample->font();
    font.setPointSize(samplePointSize);
    lblSample->setFont(font);
    // Index 1 is the second entry of listingSizes().
    cmbSize->setCurrentIndex(1);
}

void MainWindow::list1Selected()
{
    // Clears an earlier refusal, which would otherwise stay beside a font that works.
    setStatus(QString());
    QListWidgetItem* item = List1->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    if (!m_services.fonts.canDisplay(name)) {
        showDefaultPointer();
        lblSample->clear();
        cmdPrint->setEnabled(false);
        cmdPreview->setEnabled(false);
        setStatus(refusalText(name));
        return;
    }
    // Starts from the label's own font, so the point size set in fillSizes() survives a change of
    // family.
    QFont font = lblSample->font();
    font.setFamily(name);
    font.setItalic(false);
    font.setBold(false);
    lblSample->setFont(font);
    lblSample->setText(sampleText);
    cmdPrint->setEnabled(true);
    cmdPreview->setEnabled(true);
}

// Refilling selects the first font again, so the user's earlier choice is not kept.
void MainWindow::selRefreshTriggered()
{
    const WaitPointer hourglass;
    reloadDrives();
    fillFonts();
}

LabelInput MainWindow::labelInput() const
{
    LabelInput input;
    if (const QListWidgetItem* font = List1->currentItem())
        input.fontFamily = font->text();
    input.listingSize = cmbSize->currentText().toInt();
    input.title = txtTitle->text();
    input.noDesc = chkNoDesc->isChecked();
    input.folderPath = m_folderPath;
    input.printList = filListPrint->names();
    // With no drive root freeBytes stays empty, which the title line reads as 0.
    if (!m_folderDrive.root.isEmpty())
        input.freeBytes = m_services.files.freeBytes(m_folderDrive.root);
    return input;
}

bool MainWindow::printOn(QPrinter& printer)
{
    const WaitPointer hourglass;
    const FolderContext context = folderContext();
    // The look-up holds context by reference, so it must not be kept beyond this call.
    return printLabel(
        printer, labelInput(), m_services.files,
        [this, &context](const QString& name) { return m_store->lookup(context, name); }, QLocale());
}

void MainWindow::cmdPrintClicked()
{
    // Made on first use and kept, so the settings chosen in the dialog carry over to later prints
    // and previews.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!m_services.printDialogs.choosePrinter(*m_printer, this))
        return;
    printOn(*m_printer);
}

void MainWindow::cmdPreviewClicked()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The window is read when the callback runs, not when the button is clicked.
    m_services.printDialogs.preview(*m_printer, this, [this](QPrinter* printer) { printOn(*printer); });
}
