#pragma once

#include "platform/Drive.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPrinter;
class QPushButton;
class QStatusBar;
class DescriptionBox;
class FileListBox;
class DescriptionStore;
struct FolderContext;
struct LabelInput;
class TabPages;
struct Services;

// The program's one working window: the Files and Print pages, the status line and the menus.
// Its handlers live beside the logic they drive: the shell here, browsing and descriptions in
// descriptions/MainWindowFiles.cpp, fonts and printing in printing/MainWindowPrint.cpp, the
// clipboard commands in editing/MainWindowEdit.cpp.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Services& services, QString helpPath, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The load sequence: settings, placement, fonts, sizes, the start drive.
    void load();
    // What File > Exit calls once the settings are written; by default it ends the event loop.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    // Enables or disables cmdUpdate and selUpdate together.
    void setUpdateEnabled(bool enabled);
    QString helpPath() const { return m_helpPath; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildFilesPage(QWidget* page);
    void buildPrintPage(QWidget* page);
    void buildTabOrder();
    bool windowKey(QKeyEvent* event);
    void selExitTriggered();
    void selAboutTriggered();
    void openHelp();
    void setStatus(const QString& text);

    // Files page
    void loadDrives();
    void reloadDrives();
    void fillDriveSelector();
    void changeDrive(int depth);
    bool enterFolder(const Drive& drive, const QString& path, QString& error);
    FolderContext folderContext() const;
    QString selectedFile() const;
    void drvDriveFocused();
    void drvDriveChanged();
    void dirDirectoryOpened(QListWidgetItem* item);
    void dirDirectoryChanged();
    void filListSelected();
    bool txtDescKeyDown(QKeyEvent* event);
    void showDescription();
    void save();

    // Print page
    void fillFonts();
    void fillSizes();
    void list1Selected();
    void selRefreshTriggered();
    void cmdPrintClicked();
    void cmdPreviewClicked();
    LabelInput labelInput() const;
    bool printOn(QPrinter& printer);

    // Edit menu
    void selCutTriggered();
    void selCopyTriggered();
    void selPasteTriggered();

    Services& m_services;
    QString m_helpPath;
    std::function<void()> m_quit;

    // Controls, named as the program's documentation names them.
    TabPages* SSTab1 = nullptr;
    FileListBox* filList = nullptr;
    QComboBox* drvDrive = nullptr;
    QListWidget* dirDirectory = nullptr;
    DescriptionBox* txtDesc = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QListWidget* List1 = nullptr;
    QComboBox* cmbSize = nullptr;
    QLineEdit* txtTitle = nullptr;
    QLabel* lblSample = nullptr;
    QCheckBox* chkNoDesc = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdPreview = nullptr;
    QLabel* lblDir = nullptr;
    QStatusBar* staStatus = nullptr;
    QLineEdit* txtDescPrint = nullptr;
    FileListBox* filListPrint = nullptr;

    QMenu* mnuFile = nullptr;
    QMenu* selEdit = nullptr;
    QMenu* mnuOptions = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* selExit = nullptr;
    QAction* selCut = nullptr;
    QAction* selCopy = nullptr;
    QAction* selPaste = nullptr;
    QAction* selUpdate = nullptr;
    QAction* sep1 = nullptr;
    QAction* selRefresh = nullptr;
    QAction* selAbout = nullptr;

    // The selector entry to go back to when a newly chosen drive cannot be read.
    QString savedDrive;
    // The drives as last read, in the selector's order.
    QList<Drive> m_drives;
    // The drive and native path of the folder the lists are on.
    Drive m_folderDrive;
    QString m_folderPath;
    std::unique_ptr<DescriptionStore> m_store;
    // The printer chosen last, so the next job and the preview start from it.
    std::unique_ptr<QPrinter> m_printer;
};
