#pragma once

#include "descriptions/FolderContext.h"
#include "platform/Drive.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class DescriptionStore;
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
    FilesPage(Services& services, DescriptionStore& store, QWidget* parent = nullptr);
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
    /// Saves an edit before the user moves away (another page, the end of the program): when the box's text
    /// differs from the description shown, it is saved for the file it was shown for.
    void commitEdit();

    /// The control an Alt key of the window's key rule moves the focus to (Alt+S, V, C, R); null for others.
    QWidget* accessKeyTarget(int key) const;
    /// The page's controls in focus order.
    QList<QWidget*> focusOrder() const;
    DescriptionBox* descriptionBox() const { return txtDesc; }
    /// The folder being viewed, as the store and the print job need it.
    FolderContext folderContext() const;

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillDriveSelector();
    void followDrives();
    void showNoMedium(const Drive& drive);
    void selectLetter(QChar letter);
    bool tryDrive(int index, QString& error, bool& present);
    void reportUnreadable(const Drive& drive, bool present, const QString& error);
    void changeDrive();
    bool saveFile(const QString& name);
    /// driveEntry: the drive was chosen (its medium's identity is taken anew), not a folder on it opened.
    bool enterFolder(const Drive& drive, const QString& path, QString& error, bool driveEntry);
    /// Whether the drive of the lists still holds the medium they were read from.
    bool mediumThere() const;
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
    DescriptionStore& m_store;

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
