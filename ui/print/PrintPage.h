#pragma once

#include "descriptions/FolderContext.h"
#include "printing/LabelSheet.h"

#include <QElapsedTimer>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class DriveAccess;
class ReplyBox;
struct LabelLine;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QPushButton;
class QTimer;
class FileListBox;
struct LabelInput;
struct Services;

// The Print page: the printer's fonts with a sample, the size, the title, No Desc., and the label job
// for the folder the Files page is on.
class PrintPage : public QWidget {
    Q_OBJECT
public:
    /// access: the drives' workers, which read what a label shows.
    PrintPage(Services& services, DriveAccess& access, QWidget* parent = nullptr);
    ~PrintPage() override;

    /// Reads the printer's fonts into the list and selects the first; with none, printing waits.
    void fillFonts();
    /// The sizes 5 to 10, 6 selected, and the sample at its size (16 points, less for a face too wide).
    void fillSizes();
    /// The folder to print, its files in the order the job walks them and their names as printed.
    void setFolder(const FolderContext& folder, const QStringList& printList, const QStringList& shownList);

    QString title() const;
    void setTitle(const QString& title);
    bool noDesc() const;
    void setNoDesc(bool noDesc);
    QLineEdit* titleBox() const { return txtTitle; }
    /// What the label is printed on, where and with which printer correction; a position out of the
    /// stock's range is taken as 1.
    void setSheetChoice(const SheetChoice& choice);
    /// The choice as it stands, the position moved on after each label printed on a sheet.
    const SheetChoice& sheetChoice() const { return m_sheet; }
    /// Shows the print dialog, then prints the calibration page of `choice` in the chosen font; false when
    /// the dialog was cancelled or the page could not be printed.
    bool printCalibrationPage(const SheetChoice& choice);
    /// What the label job takes from the page now: the font, the size, the title, No Desc. and the folder.
    LabelInput labelInput() const;
    /// Prints lines made elsewhere (from a diskette's record) as Print prints them: the print dialog over
    /// parent, on the sheet chosen (whose next label is then suggested). input names the font and the job.
    void printMadeLines(QWidget* parent, const LabelInput& input, const QList<LabelLine>& lines);
    /// Lets go of a label whose reading has not answered yet (the user moved on or pressed Esc).
    void abandonPrint();
    /// The page's controls in focus order.
    QList<QWidget*> focusOrder() const;

signals:
    /// A short note for the window's status line; empty clears it.
    void statusMessage(const QString& text);
    /// A label of the folder's files was printed (not previewed) with this title.
    void labelPrinted(const FolderContext& folder, const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void list1Selected();
    void cmdPrintClicked();
    void cmdPreviewClicked();
    void setPrintingAllowed(bool allowed);
    /// Gives the sample font at the largest size up to 16 points at which the whole sample fits its box.
    void fitSample(QFont font);
    /// Where the sample's text is laid out and drawn, inside its border.
    QRect sampleTextRect() const;
    /// Reads what the label shows in the drive's worker, then hands the lines to print; says in a message
    /// box when they could not be read.
    void readLabelThen(std::function<void(const QList<LabelLine>&)> print);
    void printWaitTick();
    void endPrintWait();
    /// Prints read lines or their preview; after a label printed on a sheet, the next position is suggested.
    /// ofFolder: the lines are the folder's label (a print of it goes into the diskette's record).
    bool printLines(QPrinter& printer, const LabelInput& input, const QList<LabelLine>& lines, bool preview,
                    bool ofFolder);
    QPrinter& printer();

    Services& m_services;
    DriveAccess& m_access;
    std::shared_ptr<ReplyBox> m_replies;
    // The label being read: its generation (an answer for an older one is dropped), how long it has been
    // waited for, and whether the wait shows.
    quint64 m_printGeneration = 0;
    bool m_printPending = false;
    QChar m_printLetter;
    QElapsedTimer m_printSince;
    QTimer* m_printWait = nullptr;
    bool m_waitShown = false;
    bool m_printTextShown = false;

    // Controls. Their names stay as they are: the tests find them by name, and the help file and the
    // settings keys (frmMain...) use the same names.
    QListWidget* List1 = nullptr; // the printer's fonts
    QComboBox* cmbSize = nullptr; // the listing's point size
    QLineEdit* txtTitle = nullptr;
    QLabel* lblSample = nullptr; // the sample line in the chosen font
    QCheckBox* chkNoDesc = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdPreview = nullptr;
    QLabel* lblDir = nullptr; // the current-folder text
    // Never shown. filListPrint is the print list: the files the job walks, set when a folder is entered.
    // txtDescPrint is the job's description box by name only: each description goes straight from the
    // store to the page, so it stays empty.
    QLineEdit* txtDescPrint = nullptr;
    FileListBox* filListPrint = nullptr;

    FolderContext m_folder;
    // The printer chosen last, so the next job and the preview start from it.
    std::unique_ptr<QPrinter> m_printer;
    SheetChoice m_sheet;
};
