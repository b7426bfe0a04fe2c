// The Files page: drives, folders, files and their descriptions.
#include "descriptions/DescriptionStore.h"
#include "descriptions/FileListBox.h"
#include "descriptions/FolderIndentDelegate.h"
#include "descriptions/FolderText.h"
#include "editing/DescriptionBox.h"
#include "platform/DriveSource.h"
#include "platform/FileSystem.h"
#include "platform/MessageBoxes.h"
#include "platform/Services.h"
#include "platform/SystemDrives.h"
#include "shell/MainWindow.h"
#include "shell/ProgramInfo.h"
#include "shell/WaitPointer.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>

namespace {
const QString noDiskText = QStringLiteral("There is no disk in Drive ");
const QString noDiskTitle = QStringLiteral("Cannot read the drive");
const QString notSavedText = QStringLiteral("Did not save the description to ");

// The folders from the drive's root down to path, the root first.
QStringList foldersDownTo(const Drive& drive, const QString& path)
{
    QStringList chain{drive.root};
    const QString below = path.mid(drive.root.size());
    QString walked = drive.root;
    for (const QString& part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked = walked.endsWith(QLatin1Char('/')) ? walked + part : walked + QLatin1Char('/') + part;
        chain.append(walked);
    }
    return chain;
}

QString childPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

int indexOfLetter(const QList<Drive>& drives, QChar letter)
{
    for (int i = 0; i < drives.size(); ++i)
        if (drives[i].letter == letter)
            return i;
    return -1;
}

// Where the selector goes after the drive at failed could not be read: the entry saved before; c:, which is
// always there, when none was saved yet (at start) or the saved one is the drive that failed (a diskette taken
// out while shown); -1 when there is no other drive to try.
int returnIndex(const QStringList& entries, const QList<Drive>& drives, const QString& saved, int failed)
{
    const int back = saved.isEmpty() ? -1 : int(entries.indexOf(saved));
    if (back >= 0 && back != failed)
        return back;
    const int c = indexOfLetter(drives, QLatin1Char('c'));
    return c == failed ? -1 : c;
}

QStringList entriesOf(const QComboBox* box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries.append(box->itemText(i));
    return entries;
}
} // namespace

void MainWindow::fillDriveSelector()
{
    const QSignalBlocker blocker(drvDrive);
    drvDrive->clear();
    for (const Drive& drive : std::as_const(m_drives))
        drvDrive->addItem(drive.entryText());
}

void MainWindow::loadDrives()
{
    if (!dirDirectory->itemDelegate()->inherits("FolderIndentDelegate"))
        dirDirectory->setItemDelegate(new FolderIndentDelegate(dirDirectory));
    m_drives = m_services.drives.drives();
    fillDriveSelector();
    if (m_drives.isEmpty())
        return;
    int start = SystemDrives::driveHoldingFolder(m_drives, QDir::currentPath());
    if (start < 0)
        start = std::max(0, indexOfLetter(m_drives, QLatin1Char('c')));
    {
        const QSignalBlocker blocker(drvDrive);
        drvDrive->setCurrentIndex(start);
    }
    const Drive& shown = m_drives[start];
    lblDir->setText(currentFolderText(shown, shown.currentFolder));
    lblDir->adjustSize();
    drvDriveChanged();
}

void MainWindow::reloadDrives()
{
    const QString shownEntry = drvDrive->currentText();
    const QChar shownLetter = shownEntry.isEmpty() ? QChar() : shownEntry.at(0);
    const QList<Drive> before = m_drives;
    m_drives = m_services.drives.drives();
    // A drive that is still there on the same folder keeps its current folder.
    for (Drive& drive : m_drives) {
        const int old = indexOfLetter(before, drive.letter);
        if (old >= 0 && before[old].root == drive.root)
            drive.currentFolder = before[old].currentFolder;
    }
    fillDriveSelector();
    const int kept = indexOfLetter(m_drives, shownLetter);
    if (kept >= 0 && m_drives[kept].root == m_folderDrive.root) {
        const QSignalBlocker blocker(drvDrive);
        drvDrive->setCurrentIndex(kept);
        m_folderDrive.label = m_drives[kept].label;
        savedDrive = drvDrive->currentText();
        return;
    }
    // The drive shown has gone or moved: show c:, which is always there.
    const int c = std::max(0, indexOfLetter(m_drives, QLatin1Char('c')));
    if (c < m_drives.size()) {
        const QSignalBlocker blocker(drvDrive);
        drvDrive->setCurrentIndex(c);
    }
    drvDriveChanged();
}

void MainWindow::drvDriveFocused()
{
    savedDrive = drvDrive->currentText();
}

void MainWindow::drvDriveChanged()
{
    changeDrive(0);
}

void MainWindow::changeDrive(int depth)
{
    txtDesc->clear();
    const int index = drvDrive->currentIndex();
    if (index < 0 || index >= m_drives.size())
        return;
    const Drive& drive = m_drives[index];
    QString error;
    const bool present = m_services.drives.hasMedium(drive);
    // The drive's current folder may have gone since it was read; its root is the next best place.
    if (present && (enterFolder(drive, drive.currentFolder, error) ||
                    (drive.currentFolder != drive.root && enterFolder(drive, drive.root, error)))) {
        savedDrive = drvDrive->currentText();
        return;
    }
    showDefaultPointer();
    if (!present)
        m_services.messages.message(this, noDiskText, noDiskTitle, MessageBoxes::Icon::Stop);
    else
        m_services.messages.message(this, error, programTitle, MessageBoxes::Icon::None);

    // Back to the drive used before; at the very start there is none yet, and c: is always there.
    const int back = returnIndex(entriesOf(drvDrive), m_drives, savedDrive, index);
    if (back < 0 || depth > 0) {
        // Nowhere better to go: the selector shows the drive the lists are on (this one when they are on none).
        const int onLists = indexOfLetter(m_drives, m_folderDrive.letter);
        const QSignalBlocker blocker(drvDrive);
        drvDrive->setCurrentIndex(onLists >= 0 ? onLists : index);
        return;
    }
    {
        const QSignalBlocker blocker(drvDrive);
        drvDrive->setCurrentIndex(back);
    }
    changeDrive(depth + 1);
}

bool MainWindow::enterFolder(const Drive& drive, const QString& path, QString& error)
{
    // Everything is read before anything is shown, so a folder that cannot be read leaves the lists as they were.
    const QString folder = path.isEmpty() ? drive.root : path;
    QStringList folders, files;
    if (!m_services.files.listFolders(folder, folders, error) || !m_services.files.listFiles(folder, files, error))
        return false;

    m_folderDrive = drive;
    m_folderPath = folder;
    {
        const QSignalBlocker blocker(dirDirectory);
        dirDirectory->clear();
        const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
        const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
        const QStringList chain = foldersDownTo(drive, folder);
        for (int depth = 0; depth < chain.size(); ++depth) {
            const QString text = depth == 0 ? drive.designation() + QLatin1Char('\\') : QDir(chain[depth]).dirName();
            auto* item = new QListWidgetItem(open, text, dirDirectory);
            item->setData(FolderIndentDelegate::pathRole, chain[depth]);
            item->setData(FolderIndentDelegate::depthRole, depth);
        }
        for (const QString& name : std::as_const(folders)) {
            auto* item = new QListWidgetItem(closed, name, dirDirectory);
            item->setData(FolderIndentDelegate::pathRole, childPath(folder, name));
            item->setData(FolderIndentDelegate::depthRole, chain.size());
        }
        dirDirectory->setCurrentRow(int(chain.size()) - 1);
    }
    {
        const QSignalBlocker blocker(filList);
        filList->setNames(files);
        filListPrint->setNames(files); // shares the names; kept as they are now for the print job
        if (filList->count() > 0)
            filList->setSelectedIndex(0);
    }
    dirDirectoryChanged();
    return true;
}

void MainWindow::dirDirectoryOpened(QListWidgetItem* item)
{
    if (!item)
        return;
    QString error;
    if (!m_services.drives.hasMedium(m_folderDrive)) {
        showDefaultPointer();
        m_services.messages.message(this, noDiskText, noDiskTitle, MessageBoxes::Icon::Stop);
    } else if (enterFolder(m_folderDrive, item->data(FolderIndentDelegate::pathRole).toString(), error)) {
        return;
    } else {
        showDefaultPointer();
        m_services.messages.message(this, error, programTitle, MessageBoxes::Icon::None);
    }
    // The lists stay on the folder before; put the highlight back on it.
    const QSignalBlocker blocker(dirDirectory);
    for (int row = 0; row < dirDirectory->count(); ++row)
        if (dirDirectory->item(row)->data(FolderIndentDelegate::pathRole).toString() == m_folderPath)
            dirDirectory->setCurrentRow(row);
}

void MainWindow::dirDirectoryChanged()
{
    lblDir->setText(currentFolderText(m_folderDrive, m_folderPath));
    lblDir->adjustSize();
    showDescription();
}

void MainWindow::filListSelected()
{
    showDescription();
}

QString MainWindow::selectedFile() const
{
    return filList->selectedName();
}

FolderContext MainWindow::folderContext() const
{
    FolderContext context;
    context.designation = m_folderDrive.designation();
    context.diskette = m_folderDrive.diskette;
    context.driveRoot = m_folderDrive.root;
    context.folderPath = m_folderPath;
    context.folderText = lblDir->text();
    return context;
}

void MainWindow::showDescription()
{
    const QString name = selectedFile();
    // A diskette taken out since its folder was listed reads as a store that cannot be read.
    const std::optional<QString> description = name.isEmpty() || !m_services.drives.hasMedium(m_folderDrive)
                                                   ? std::nullopt
                                                   : m_store->lookup(folderContext(), name);
    if (description) {
        txtDesc->setText(*description);
        setUpdateEnabled(false);
    } else {
        txtDesc->clear();
    }
}

bool MainWindow::txtDescKeyDown(QKeyEvent* event)
{
    if (filList->count() == 0)
        return false;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        save();
        return true;
    }
    setUpdateEnabled(true);
    return false;
}

void MainWindow::save()
{
    const QString name = selectedFile();
    // With no file selected there is nothing to describe; a key of the folder alone would be junk. Without
    // its medium a diskette's root may be a bare mount point: writing there would put the store beside it.
    if (!name.isEmpty() && m_services.drives.hasMedium(m_folderDrive) &&
        m_store->save(folderContext(), name, txtDesc->text())) {
        setUpdateEnabled(false);
        return;
    }
    showDefaultPointer();
    setStatus(notSavedText + m_folderDrive.designation());
}
