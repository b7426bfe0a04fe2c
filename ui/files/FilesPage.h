#pragma once

#include "descriptions/FolderContext.h"
#include "platform/Drive.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CatalogueRecorder;
class DescriptionStore;
class DriveAccess;
class ReplyBox;
class QTimer;
struct FolderRead;
struct LookupAnswer;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class DescriptionBox;
class FileListBox;
struct Services;

// The Files page: drives, folders, files, and the description of the selected file with its Update
// command. It keeps the folder being viewed and tells the window each time it enters one.
class FilesPage : public QWidget {
    Q_OBJECT
public:
    /// access: the drives' workers, through which every file-system call of the page goes.
    FilesPage(Services& services, DriveAccess& access, QWidget* parent = nullptr);
    ~FilesPage() override;

    /// Reads the drives and shows the start drive (the one holding the start folder, else c:).
    void loadDrives();
    /// Reads the drive list again; the drive shown stays unless it has gone or moved.
    void reloadDrives();
    /// Enables or disables cmdUpdate; updateEnabledSet tells the window, which keeps selUpdate with it.
    void setUpdateEnabled(bool enabled);
    /// Saves the box's text as the selected file's description (the Update command); does nothing but
    /// disable Update when the text is the description shown.
    void save();
    /// Whether diskette images can be opened; when not, a message box says why.
    bool imagesCanBeOpened();
    /// Opens the diskette image at path as the first free diskette drive and shows it; a refusal is shown
    /// in a message box.
    void openImage(const QString& path);
    /// Closes the diskette image shown, or else the one opened last; a failure is shown in a message box.
    void closeImage();
    /// Closes every diskette image the program opened, quietly.
    void closeAllImages();
    /// Whether a diskette image is open.
    bool hasImage() const;
    /// The drive the selector shows (an empty drive when none).
    Drive shownDrive() const;
    /// Saves an edit before the user moves away (another page, the end of the program): when Update is lit
    /// and the box's text differs from the description shown, it is saved for the file it was shown for.
    void commitEdit();
    /// Lets go of every read still waiting for a drive (the user moved on); saves go on.
    void abandonReads();
    /// Runs done once every save given so far has ended, or at once when none is waiting; a save to a drive
    /// that does not respond is not waited for.
    void whenSavesDone(std::function<void()> done);
    /// Whether a save has not ended yet (on a drive that still responds).
    bool savesPending() const;
    /// Lights Update for an edit made from outside the box (Paste), when there is a file to describe.
    void offerEdit();
    /// Takes every description of the folder that only descript.ion, files.bbs or an archive holds into the
    /// store in one save, once the user said yes to how many (Edit > Import Descriptions).
    void importDescriptions();
    /// Asks the drive, quickly (no archive opened that was not read before), whether the folder shown has
    /// anything to import; importAvailable() tells the answer.
    void lookForImports();
    /// Whether each save also writes the file's line into its folder's descript.ion.
    void setWriteDescriptIon(bool on) { m_writeDescriptIon = on; }

    /// Shows a file as the user would reach it: the drive, the folder below its root ('\' between names, "\"
    /// for the root) and the file selected, read through the drive's worker as any move; a drive, folder or
    /// file that is not there is said as a move there would say it.
    void showFile(QChar letter, const QString& folderBelowRoot, const QString& name);
    /// The control an Alt key of the window's key rule moves the focus to (Alt+S, V, C, R); null for others.
    QWidget* accessKeyTarget(int key) const;
    /// The page's controls in focus order.
    QList<QWidget*> focusOrder() const;
    DescriptionBox* descriptionBox() const { return txtDesc; }
    /// The folder being viewed, as the store and the print job need it.
    FolderContext folderContext() const;
    /// Whether the diskettes entered are recorded in the catalogue (Options > Keep Catalogue).
    void setKeepCatalogue(bool keep);
    /// The catalogue's record of the medium in a diskette drive now, once it has been recorded.
    std::optional<qint64> recordedDisketteIn(QChar letter) const;
    /// A label was printed for the folder with this title: a diskette's record keeps it.
    void labelPrinted(const FolderContext& folder, const QString& title);

signals:
    /// The lists moved to a folder; printList holds its files as the print job walks them, shownList their
    /// names as shown and printed.
    void folderEntered(const FolderContext& folder, const QStringList& printList, const QStringList& shownList);
    /// The page set the Update state (every time, changed or not).
    void updateEnabledSet(bool enabled);
    /// A short note for the window's status line.
    void statusMessage(const QString& text);
    /// A note beginning with prefix no longer holds; the status line drops it if it still shows it.
    void statusNoteResolved(const QString& prefix);
    /// A note that gives way to every other: the window shows it only while its status line shows nothing
    /// else, or another such note.
    void statusHint(const QString& text);
    /// Whether the folder shown has descriptions to import (told after each folder entry and save).
    void importAvailable(bool available);
    /// The medium in a diskette drive was recorded in the catalogue as disketteId.
    void disketteRecorded(QChar letter, qint64 disketteId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One request to a drive's worker, as the page waits for it.
    struct Pending {
        quint64 id = 0;
        QChar letter;
        int slot = -1;
        bool save = false;
        QString waitText;
        QElapsedTimer since;
        std::shared_ptr<std::atomic<int>> phase; // a save's progress, told by the worker
    };
    /// Sends work to the drive's worker; done runs on this thread with its answer, or with nothing when
    /// the drive is not responding (then at once, before this returns).
    template <typename Answer>
    void ask(const Drive& drive, int slot, bool save, const QString& waitText,
             std::function<Answer(DescriptionStore&)> work, std::function<void(std::optional<Answer>)> done,
             std::shared_ptr<std::atomic<int>> phase = {});
    void requestEnded(quint64 id);
    /// Waits, for as long as the services allow, for the drives to answer, and takes their answers now.
    void settle(int waitMs);
    void settle();
    void showFeedback();
    void fillDriveSelector();
    void followDrives();
    void showNoMedium(const Drive& drive);
    void selectLetter(QChar letter);
    /// Tries the drive at index; when it cannot be read, says so and goes back to savedDrive (attempt 0)
    /// or stays on the drive of the lists (attempt 1).
    void tryDrive(int index, int attempt);
    void driveFailed(int index, int attempt, bool present, const QString& error);
    /// Makes the drive's medium readable (in its worker) and enters its current folder, else its root.
    void openDrive(const Drive& chosen, std::function<void(bool ok, bool present, const QString& error)> done);
    void reportUnreadable(const Drive& drive, bool present, const QString& error);
    void changeDrive();
    void saveFile(const QString& name);
    /// driveEntry: the drive was chosen (its medium's identity is taken anew), not a folder on it opened.
    /// done tells whether the lists moved, or why not (present false: the medium is not there).
    void enterFolder(const Drive& drive, const QString& path, bool driveEntry,
                     std::function<void(bool ok, bool present, const QString& error)> done);
    /// generation: the folder request's; a failed-save note newer than it stays.
    void showFolder(const Drive& drive, const FolderContext& folder, FolderRead& read, quint64 generation);
    void showLookup(const QString& name, const QString& designation, const std::optional<LookupAnswer>& answer);
    /// The same folder context for a path of the drive, as a request takes it.
    FolderContext contextFor(const Drive& drive, const QString& path) const;
    QString selectedFile() const;
    void drvDriveFocused();
    void drvDriveChanged();
    void dirDirectoryOpened(QListWidgetItem* item);
    /// leftovers: the temporary files of saves the folder's listing found.
    void dirDirectoryChanged(const QStringList& leftovers);
    void filListSelected();
    void txtDescEnter();
    void txtDescKeyDown(int key);
    void showDescription();
    /// The icon of an open folder (the chain down to the folder shown) or of a closed one (its subfolders).
    const QIcon& folderIcon(bool open);

    Services& m_services;
    DriveAccess& m_access;
    std::shared_ptr<ReplyBox> m_replies;
    CatalogueRecorder* m_recorder = nullptr; // records each diskette entered, from its drive's worker
    QTimer* m_feedback = nullptr;
    QList<Pending> m_pending;
    quint64 m_nextRequest = 0;
    // Bumped by every move of the lists and every new selection: an answer for one left behind is dropped.
    quint64 m_folderGeneration = 0;
    quint64 m_lookupGeneration = 0;
    quint64 m_failedSaveGeneration = 0; // the folder generation when a save last failed
    bool m_settling = false;
    bool m_waitPointer = false;
    QString m_feedbackText; // the wait's status text now shown, empty when none
    std::function<void()> m_savesDone;
    bool m_writeDescriptIon = false;

    // Controls. Their names stay as they are: the tests find them by name, and the help file and the
    // settings keys (frmMain...) use the same names.
    FileListBox* filList = nullptr;      // the files of the folder
    QComboBox* drvDrive = nullptr;       // the drive selector
    QListWidget* dirDirectory = nullptr; // the folder chain and the subfolders
    DescriptionBox* txtDesc = nullptr;   // the description box
    QPushButton* cmdUpdate = nullptr;
    QIcon m_openFolderIcon;
    QIcon m_closedFolderIcon;

    // The selector entry to go back to when a newly chosen drive cannot be read.
    QString savedDrive;
    // The drives as last read, in the selector's order.
    QList<Drive> m_drives;
    // The drive and native path of the folder the lists are on, and its current-folder text.
    Drive m_folderDrive;
    QString m_folderPath;
    QString m_folderText;
    // For a diskette: the file system its root was on when the drive was entered (0: not known).
    quint64 m_rootDevice = 0;
    // The store file the listing of the folder shown found in it.
    ListedStore m_listedStore = ListedStore::NotKnown;
    // The file whose description the box was last given, and that description ("" for none): the box
    // holds an edit while its text differs from it.
    QString m_shownFile;
    QString m_shownText;
};
