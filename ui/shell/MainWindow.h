#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QStatusBar;
class CatalogueWindow;
class DriveAccess;
class FilesPage;
class ImagingDialog;
class PrintPage;
class TabPages;
struct Services;

// The program's one working window: the menus, the status line, the tab container with the Files and
// Print pages, and what one page hands the other (the folder being viewed and its print list).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Services& services, QString helpPath, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// The load sequence: settings, placement, fonts, sizes, the start drive.
    void load();
    /// What File > Exit calls once the settings are written; by default it ends the event loop.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    /// What File > Open Diskette Image asks for the image file with; an empty path is a cancel. By default
    /// the toolkit's file dialog.
    void setImageChooser(std::function<QString(QWidget*)> choose) { m_chooseImage = std::move(choose); }
    /// What File > Save Diskette Image asks for the image file with, given the name it suggests; an empty path
    /// is a cancel. By default the toolkit's save dialog.
    void setSaveImageChooser(std::function<QString(QWidget*, const QString&)> choose)
    {
        m_chooseSaveImage = std::move(choose);
    }
    QString helpPath() const { return m_helpPath; }

protected:
    /// The close box: an edit in the description box is saved first.
    void closeEvent(QCloseEvent* event) override;
    /// The key preview: the window sees every key before the control that has the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildTabOrder();
    bool windowKey(QKeyEvent* event);
    void selExitTriggered();
    void selAboutTriggered();
    void selRefreshTriggered();
    void selLabelSheetTriggered();
    void selOpenImageTriggered();
    void selSaveImageTriggered();
    /// Greys Save Diskette Image, with the reason as its status tip, when the drive shown cannot be imaged.
    void updateSaveImage();
    void selCatalogueTriggered();
    void selCutTriggered();
    void selCopyTriggered();
    void selPasteTriggered();
    QLineEdit* commandBox();
    void openHelp();
    void setStatus(const QString& text);
    void resolveStatusNote(const QString& prefix);
    void showStatusHint(const QString& text);

    Services& m_services;
    QString m_helpPath;
    std::function<void()> m_quit;
    std::function<QString(QWidget*)> m_chooseImage;
    std::function<QString(QWidget*, const QString&)> m_chooseSaveImage;
    QHash<QChar, QPointer<ImagingDialog>> m_imaging; // the Save Diskette Image runs, by drive letter
    std::unique_ptr<DriveAccess> m_access;           // the drives' workers, which both pages ask
    QString m_hint;                                  // the status hint that holds now, shown when no other note is

    // Controls. Their names stay as they are: the tests find them by name, and the help file and the
    // settings keys (frmMain...) use the same names.
    TabPages* SSTab1 = nullptr; // the tab container
    FilesPage* m_files = nullptr;
    PrintPage* m_print = nullptr;
    CatalogueWindow* m_catalogue = nullptr; // made when first opened, then shown again
    QStatusBar* staStatus = nullptr;

    QMenu* mnuFile = nullptr;
    QMenu* selEdit = nullptr;
    QMenu* mnuOptions = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* selOpenImage = nullptr;
    QAction* selCloseImage = nullptr;
    QAction* selSaveImage = nullptr;
    QAction* selCatalogue = nullptr;
    QAction* sep0 = nullptr;
    QAction* selExit = nullptr;
    QAction* selCut = nullptr;
    QAction* selCopy = nullptr;
    QAction* selPaste = nullptr;
    QAction* selImport = nullptr; // Edit > Import Descriptions
    QAction* selUpdate = nullptr;
    QAction* sep1 = nullptr;
    QAction* selRefresh = nullptr;
    QAction* selLabelSheet = nullptr;
    QAction* selWriteDescriptIon = nullptr; // Options > Also Write descript.ion
    QAction* selKeepCatalogue = nullptr;    // Keep Catalogue: the diskettes entered are recorded
    QAction* selHelp = nullptr;
    QAction* selAbout = nullptr;
};
