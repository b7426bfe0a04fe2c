#include "ui/files/FilesPage.h"

#include "descriptions/DescriptionStore.h"

#include "descriptions/DriveChoice.h"
#include "descriptions/FolderText.h"
#include "platform/DriveSource.h"
#include "platform/FileSystem.h"
#include "platform/MessageBoxes.h"
#include "platform/ProgramInfo.h"
#include "platform/Services.h"
#include "ui/files/DescriptionBox.h"
#include "ui/files/FolderIndentDelegate.h"
#include "ui/widgets/Controls.h"
#include "ui/widgets/FileListBox.h"
#include "ui/widgets/WaitPointer.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The folder list's pictures are XPM files, which are C source.
#include "resources/folder-closed.xpm"
#include "resources/folder-open.xpm"

const QString noDiskText = QStringLiteral("There is no disk in Drive ");
const QString noDiskTitle = QStringLiteral("Cannot read the drive");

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

QStringList entriesOf(const QComboBox* box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries.append(box->itemText(i));
    return entries;
}
} // namespace

FilesPage::FilesPage(Services& services, DescriptionStore& store, QWidget* parent)
    : QWidget(parent), m_services(services), m_store(store)
{
    filList = place(new FileListBox(this), QStringLiteral("filList"), twipsRect(150, 660, 3480, 1620));
    filList->setFont(regularFont());
    addLabel(this, QStringLiteral("Label2_2"), QStringLiteral("File&s:"), twipsPoint(150, 450), filList);

    drvDrive = place(new QComboBox(this), QStringLiteral("drvDrive"), twipsRect(150, 2640, 3480, 315));
    drvDrive->setFont(regularFont());
    // A drive change may ask for a diskette: never from a wheel that merely passes over the selector.
    wheelOnlyWithFocus(drvDrive);
    addLabel(this, QStringLiteral("Label2_3"), QStringLiteral("Dri&ve:"), twipsPoint(150, 2430), drvDrive);

    dirDirectory = place(new QListWidget(this), QStringLiteral("dirDirectory"), twipsRect(3780, 660, 2835, 2280));
    dirDirectory->setFont(regularFont());
    dirDirectory->setItemDelegate(new FolderIndentDelegate(dirDirectory));
    addLabel(this, QStringLiteral("Label2_4"), QStringLiteral("Di&rectories:"), twipsPoint(3780, 450), dirDirectory);

    txtDesc = place(new DescriptionBox(this), QStringLiteral("txtDesc"), twipsRect(150, 3240, 4965, 855));
    txtDesc->setFont(regularFont());
    txtDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    addLabel(this, QStringLiteral("Label2_5"), QStringLiteral("Des&cription:"), twipsPoint(180, 3030), txtDesc);

    cmdUpdate = place(new QPushButton(QStringLiteral("&Update"), this), QStringLiteral("cmdUpdate"),
                      twipsRect(5250, 3240, 1200, 375));
    cmdUpdate->setEnabled(false);

    drvDrive->installEventFilter(this);
    dirDirectory->installEventFilter(this);
    connect(txtDesc, &DescriptionBox::enterPressed, this, &FilesPage::txtDescEnter);
    connect(txtDesc, &DescriptionBox::keyDown, this, &FilesPage::txtDescKeyDown);
    connect(cmdUpdate, &QPushButton::clicked, this, &FilesPage::save);
    connect(drvDrive, &QComboBox::activated, this, &FilesPage::drvDriveChanged);
    // Double-click or Enter opens a folder; a single click only selects, whatever the desktop style says.
    connect(dirDirectory, &QListWidget::itemDoubleClicked, this, &FilesPage::dirDirectoryOpened);
    connect(filList, &FileListBox::selectionChangedByAnyone, this, &FilesPage::filListSelected);
    // Diskettes come and go between the user's actions; the drive source says when.
    m_services.drives.setChangeHandler([this] { followDrives(); });
}

FilesPage::~FilesPage()
{
    m_services.drives.setChangeHandler({});
}

QList<QWidget*> FilesPage::focusOrder() const
{
    return {filList, drvDrive, dirDirectory, txtDesc, cmdUpdate};
}

QWidget* FilesPage::accessKeyTarget(int key) const
{
    switch (key) {
    case Qt::Key_S:
        return filList;
    case Qt::Key_V:
        return drvDrive;
    case Qt::Key_C:
        return txtDesc;
    case Qt::Key_R:
        return dirDirectory;
    default:
        return nullptr;
    }
}

bool FilesPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == drvDrive && event->type() == QEvent::FocusIn) {
        drvDriveFocused();
    } else if (watched == dirDirectory && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            dirDirectoryOpened(dirDirectory->currentItem());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FilesPage::setUpdateEnabled(bool enabled)
{
    cmdUpdate->setEnabled(enabled);
    emit updateEnabledSet(enabled);
}

void FilesPage::fillDriveSelector()
{
    const QSignalBlocker blocker(drvDrive);
    drvDrive->clear();
    for (const Drive& drive : std::as_const(m_drives))
        drvDrive->addItem(drive.entryText());
}

void FilesPage::loadDrives()
{
    m_drives = m_services.drives.drives();
    fillDriveSelector();
    const int start = startDriveIndex(m_drives, m_services.startFolder);
    if (start < 0)
        return;
    {
        const QSignalBlocker blocker(drvDrive);
        drvDrive->setCurrentIndex(start);
    }
    // The folder shown until the drive change below has read it, and after if that fails.
    const Drive& shown = m_drives[start];
    FolderContext context;
    context.folderText = currentFolderText(shown, shown.currentFolder);
    emit folderEntered(context, {}, {});
    changeDrive();
}

void FilesPage::reloadDrives()
{
    commitEdit();
    const QString shownEntry = drvDrive->currentText();
    const QChar shownLetter = shownEntry.isEmpty() ? QChar() : shownEntry.at(0);
    m_drives = carryCurrentFolders(m_drives, m_services.drives.drives());
    fillDriveSelector();
    const int kept = keptDriveIndex(m_drives, shownLetter, m_folderDrive.root);
    if (kept >= 0) {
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
    changeDrive();
}

void FilesPage::followDrives()
{
    const QList<Drive> now = carryCurrentFolders(m_drives, m_services.drives.currentDrives());
    if (sameDriveList(m_drives, now))
        return;
    const QString shownEntry = drvDrive->currentText();
    const QChar shownLetter = shownEntry.isEmpty() ? QChar() : shownEntry.at(0);
    const bool wasSaved = savedDrive == shownEntry;
    m_drives = now;
    fillDriveSelector();
    const int kept = indexOfLetter(m_drives, shownLetter);
    if (kept < 0) {
        // The drive shown has gone (an image closed elsewhere): show c:, which is always there.
        selectLetter(QLatin1Char('c'));
        drvDriveChanged();
        return;
    }
    {
        const QSignalBlocker blocker(drvDrive);
        drvDrive->setCurrentIndex(kept);
    }
    if (wasSaved)
        savedDrive = drvDrive->currentText();
    const Drive& shown = m_drives[kept];
    m_folderDrive.label = shown.label;
    if (shown.root == m_folderDrive.root && !shown.root.isEmpty())
        return;
    // The diskette of the drive shown was swapped, mounted elsewhere, inserted or taken out: the lists follow.
    // An edit is saved first if it still can be (not on another diskette: the medium is checked).
    commitEdit();
    txtDesc->clear();
    QString error;
    bool present = false;
    if (!tryDrive(kept, error, present))
        showNoMedium(m_drives[kept]);
}

void FilesPage::showNoMedium(const Drive& drive)
{
    // Only the drive's root entry: opening it tells the user there is no disk.
    m_folderDrive = drive;
    m_folderPath = drive.root;
    m_rootDevice = 0;
    m_listedStore = ListedStore::NotKnown;
    {
        const QSignalBlocker blocker(dirDirectory);
        dirDirectory->clear();
        auto* item = new QListWidgetItem(folderIcon(true), drive.designation() + QLatin1Char('\\'), dirDirectory);
        item->setData(FolderIndentDelegate::pathRole, drive.root);
        item->setData(FolderIndentDelegate::depthRole, 0);
        dirDirectory->setCurrentRow(0);
    }
    {
        const QSignalBlocker blocker(filList);
        filList->setNames({}, {});
    }
    m_folderText = drive.designation() + QLatin1Char('\\');
    emit folderEntered(folderContext(), {}, {});
    txtDesc->clear();
    m_shownFile.clear();
    m_shownText.clear();
}

void FilesPage::selectLetter(QChar letter)
{
    const int index = indexOfLetter(m_drives, letter);
    if (index < 0)
        return;
    const QSignalBlocker blocker(drvDrive);
    drvDrive->setCurrentIndex(index);
}

bool FilesPage::hasImage() const
{
    return std::any_of(m_drives.cbegin(), m_drives.cend(), [](const Drive& d) { return d.image; });
}

bool FilesPage::imagesCanBeOpened()
{
    const QString why = m_services.drives.imagesUnavailable();
    if (why.isEmpty())
        return true;
    showDefaultPointer();
    m_services.messages.message(this, why, programTitle, MessageBoxes::Icon::None);
    return false;
}

void FilesPage::openImage(const QString& path)
{
    const ImageOpening opening = m_services.drives.openImage(path);
    if (opening.letter.isNull()) {
        showDefaultPointer();
        m_services.messages.message(this, opening.error, programTitle, MessageBoxes::Icon::None);
        return;
    }
    m_drives = carryCurrentFolders(m_drives, m_services.drives.currentDrives());
    fillDriveSelector();
    selectLetter(opening.letter);
    drvDriveChanged();
}

void FilesPage::closeImage()
{
    const int shown = drvDrive->currentIndex();
    QChar letter;
    if (shown >= 0 && shown < m_drives.size() && m_drives[shown].image)
        letter = m_drives[shown].letter;
    for (auto it = m_drives.crbegin(); letter.isNull() && it != m_drives.crend(); ++it) {
        if (it->image)
            letter = it->letter;
    }
    if (letter.isNull())
        return;
    QString error;
    if (!m_services.drives.closeImage(letter, error)) {
        showDefaultPointer();
        m_services.messages.message(this, error, programTitle, MessageBoxes::Icon::None);
    }
    // The lists leave a closed image for c:; any other drive shown stays.
    const bool onClosed = m_folderDrive.letter == letter;
    m_drives = carryCurrentFolders(m_drives, m_services.drives.currentDrives());
    fillDriveSelector();
    if (onClosed && indexOfLetter(m_drives, letter) < 0) {
        selectLetter(QLatin1Char('c'));
        drvDriveChanged();
    } else {
        selectLetter(m_folderDrive.letter);
    }
}

void FilesPage::closeAllImages()
{
    for (const Drive& drive : std::as_const(m_drives)) {
        QString error;
        if (drive.image)
            m_services.drives.closeImage(drive.letter, error);
    }
}

void FilesPage::drvDriveFocused()
{
    savedDrive = drvDrive->currentText();
}

bool FilesPage::tryDrive(int index, QString& error, bool& present)
{
    Drive& drive = m_drives[index];
    // A diskette that is in but not mounted is mounted now; one mounted elsewhere since is found there.
    const MediumAccess access = m_services.drives.openMedium(drive);
    present = access.state != MediumAccess::State::NoMedium;
    if (access.state == MediumAccess::State::Failed)
        error = access.error;
    if (access.state != MediumAccess::State::Ready)
        return false;
    if (access.root != drive.root) {
        drive.root = access.root;
        drive.currentFolder = access.root;
    }
    // The drive's current folder may have gone since it was read; its root is the next best place.
    return enterFolder(drive, drive.currentFolder, error, true) ||
           (drive.currentFolder != drive.root && enterFolder(drive, drive.root, error, true));
}

void FilesPage::reportUnreadable(const Drive& drive, bool present, const QString& error)
{
    showDefaultPointer();
    if (!present)
        m_services.messages.message(this, noDiskText + drive.designation(), noDiskTitle, MessageBoxes::Icon::Stop);
    else
        m_services.messages.message(this, error, programTitle, MessageBoxes::Icon::None);
}

void FilesPage::drvDriveChanged()
{
    commitEdit();
    changeDrive();
}

void FilesPage::changeDrive()
{
    // One try of the drive chosen and, when it cannot be read, one of the drive to go back to.
    for (int attempt = 0;; ++attempt) {
        // The box is emptied: it shows no description now, so an empty box holds no edit.
        txtDesc->clear();
        m_shownFile = selectedFile();
        m_shownText.clear();
        const int index = drvDrive->currentIndex();
        if (index < 0 || index >= m_drives.size())
            return;
        QString error;
        bool present = false;
        if (tryDrive(index, error, present)) {
            savedDrive = drvDrive->currentText();
            return;
        }
        reportUnreadable(m_drives[index], present, error);
        const int back = returnDriveIndex(entriesOf(drvDrive), m_drives, savedDrive, index);
        const QSignalBlocker blocker(drvDrive);
        if (back < 0 || attempt > 0) {
            // Nowhere better to go: the selector shows the drive the lists are on (this one when they are on none).
            const int onLists = indexOfLetter(m_drives, m_folderDrive.letter);
            drvDrive->setCurrentIndex(onLists >= 0 ? onLists : index);
            return;
        }
        drvDrive->setCurrentIndex(back);
    }
}

bool FilesPage::enterFolder(const Drive& drive, const QString& path, QString& error, bool driveEntry)
{
    // Everything is read before anything is shown, so a folder that cannot be read leaves the lists as they were.
    const QString folder = path.isEmpty() ? drive.root : path;
    // Taken before listing: a medium that goes while it is read is then noticed at the next action.
    const quint64 rootDevice = !drive.diskette ? 0 : driveEntry ? deviceOf(drive.root) : m_rootDevice;
    FolderListing listing;
    if (!m_services.files.listFolder(folder, listing, error))
        return false;
    // What interrupted saves left is no file of the user's.
    QStringList leftovers;
    listing.files.removeIf([&leftovers](const QString& name) {
        if (!isTemporaryStoreName(name))
            return false;
        leftovers.append(name);
        return true;
    });

    m_folderDrive = drive;
    m_rootDevice = rootDevice;
    m_folderPath = folder;
    // Known as the file list shown is: another program's store file shows, like any file, at the next listing.
    m_listedStore = listedStoreIn(listing.files);
    {
        const QSignalBlocker blocker(dirDirectory);
        dirDirectory->clear();
        const QStringList chain = foldersDownTo(drive, folder);
        const int depth = int(chain.size());
        // Each entry is complete before it joins the list, so the list takes it in without a change to report.
        for (int up = 0; up < depth; ++up) {
            const QString text = up == 0 ? drive.designation() + QLatin1Char('\\') : QDir(chain[up]).dirName();
            auto* item = new QListWidgetItem(folderIcon(true), text);
            item->setData(FolderIndentDelegate::pathRole, chain[up]);
            item->setData(FolderIndentDelegate::depthRole, up);
            dirDirectory->addItem(item);
        }
        for (const QString& name : std::as_const(listing.folders)) {
            auto* item = new QListWidgetItem(folderIcon(false), name);
            item->setData(FolderIndentDelegate::pathRole, childPath(folder, name));
            item->setData(FolderIndentDelegate::depthRole, depth);
            dirDirectory->addItem(item);
        }
        dirDirectory->setCurrentRow(depth - 1);
    }
    {
        const QSignalBlocker blocker(filList);
        filList->setNames(listing.files, m_store.shownNames(listing.files, !listing.foreignFileNames));
        if (filList->count() > 0)
            filList->setSelectedIndex(0);
    }
    dirDirectoryChanged(leftovers);
    return true;
}

const QIcon& FilesPage::folderIcon(bool open)
{
    // The program's own pictures, made once: the style's folders come from the icon theme, whose index
    // is read whole at the first look-up, and that was the slowest single step of start-up.
    QIcon& icon = open ? m_openFolderIcon : m_closedFolderIcon;
    if (icon.isNull())
        icon = QIcon(QPixmap(open ? folderOpen : folderClosed));
    return icon;
}

void FilesPage::dirDirectoryOpened(QListWidgetItem* item)
{
    if (!item)
        return;
    commitEdit();
    QString error;
    if (!mediumThere()) {
        reportUnreadable(m_folderDrive, false, error);
    } else if (enterFolder(m_folderDrive, item->data(FolderIndentDelegate::pathRole).toString(), error, false)) {
        return;
    } else {
        reportUnreadable(m_folderDrive, true, error);
    }
    // The lists stay on the folder before; put the highlight back on it.
    const QSignalBlocker blocker(dirDirectory);
    for (int row = 0; row < dirDirectory->count(); ++row)
        if (dirDirectory->item(row)->data(FolderIndentDelegate::pathRole).toString() == m_folderPath)
            dirDirectory->setCurrentRow(row);
}

bool FilesPage::mediumThere() const
{
    return m_services.drives.hasMedium(m_folderDrive) && sameMedium(folderContext());
}

void FilesPage::dirDirectoryChanged(const QStringList& leftovers)
{
    m_folderText = currentFolderText(m_folderDrive, m_folderPath);
    m_store.removeLeftovers(folderContext(), &leftovers);
    // The print list shares the names, kept as they are now for the print job.
    emit folderEntered(folderContext(), filList->names(), filList->shownNames());
    showDescription();
}

void FilesPage::filListSelected()
{
    commitEdit();
    showDescription();
}

QString FilesPage::selectedFile() const
{
    return filList->selectedName();
}

FolderContext FilesPage::folderContext() const
{
    FolderContext context;
    context.designation = m_folderDrive.designation();
    context.diskette = m_folderDrive.diskette;
    context.driveRoot = m_folderDrive.root;
    context.folderPath = m_folderPath;
    context.folderText = m_folderText;
    context.rootDevice = m_folderDrive.diskette ? m_rootDevice : 0;
    context.listedStore = m_listedStore;
    return context;
}

void FilesPage::showDescription()
{
    const QString name = selectedFile();
    // A diskette taken out since its folder was listed reads as a store that cannot be read.
    const std::optional<QString> description =
        name.isEmpty() || !mediumThere() ? std::nullopt : m_store.lookup(folderContext(), name);
    m_shownFile = name;
    m_shownText = description.value_or(QString());
    if (description) {
        txtDesc->setText(*description);
        setUpdateEnabled(false);
    } else {
        txtDesc->clear();
    }
}

void FilesPage::txtDescEnter()
{
    if (filList->count() > 0)
        save();
}

void FilesPage::txtDescKeyDown(int key)
{
    if (filList->count() == 0)
        return;
    if (key == Qt::Key_Escape) {
        // The edit is abandoned: the box shows the file's description again.
        txtDesc->setText(m_shownText);
        setUpdateEnabled(false);
        return;
    }
    setUpdateEnabled(true);
}

void FilesPage::save()
{
    const QString name = selectedFile();
    if (!name.isEmpty() && name == m_shownFile && txtDesc->text() == m_shownText) {
        // Nothing was changed: writing the shown text back would drop what was cut off for showing.
        setUpdateEnabled(false);
        return;
    }
    saveFile(name);
}

void FilesPage::commitEdit()
{
    if (!m_shownFile.isEmpty() && txtDesc->text() != m_shownText)
        saveFile(m_shownFile);
}

bool FilesPage::saveFile(const QString& name)
{
    const QString text = txtDesc->text();
    // With no file selected there is nothing to describe; a key of the folder alone would be junk. Without
    // its medium a diskette's root may be a bare mount point: writing there would put the store beside it.
    WriteFailure failure = WriteFailure::Other;
    if (!mediumThere()) {
        failure = WriteFailure::NoDisk;
    } else if (!name.isEmpty()) {
        const FolderContext context = folderContext();
        failure = m_store.save(context, name, valueToSave(m_store.storedValue(context, name), text))
                      ? WriteFailure::None
                      : m_store.lastSaveFailure();
    }
    if (failure == WriteFailure::None) {
        if (name == m_shownFile)
            m_shownText = text;
        setUpdateEnabled(false);
        emit statusNoteResolved(notSavedText(QString(), WriteFailure::None));
        return true;
    }
    showDefaultPointer();
    emit statusMessage(notSavedText(m_folderDrive.designation(), failure));
    return false;
}
