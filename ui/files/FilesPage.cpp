#include "ui/files/FilesPage.h"

#include "catalogue/CatalogueRecorder.h"
#include "catalogue/ServerAddress.h"
#include "descriptions/DescriptionStore.h"

#include "descriptions/DriveAccess.h"
#include "descriptions/DriveChoice.h"
#include "descriptions/DriveRequests.h"
#include "descriptions/FolderText.h"
#include "platform/DriveSource.h"
#include "platform/FileSystem.h"
#include "platform/MessageBoxes.h"
#include "platform/ProgramInfo.h"
#include "platform/ReplyBox.h"
#include "platform/Services.h"
#include "ui/files/DescriptionBox.h"
#include "ui/files/FolderIndentDelegate.h"
#include "ui/widgets/Controls.h"
#include "ui/widgets/FileListBox.h"
#include "ui/widgets/WaitPointer.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace {

// The folder list's pictures are XPM files, which are C source.
#include "resources/folder-closed.xpm"
#include "resources/folder-open.xpm"

const QString noDiskText = QStringLiteral("There is no disk in Drive ");
const QString noDiskTitle = QStringLiteral("Cannot read the drive");

// Requests of one kind in a drive's queue: a newer one replaces one not yet begun (latest wins).
constexpr int folderSlot = 1;
constexpr int lookupSlot = 2;
constexpr int importSlot = 3; // whether the folder has descriptions to import
// A save's progress, as its worker tells it.
constexpr int phaseQueued = 0;
constexpr int phaseWaitingForLock = 1;
constexpr int phaseWriting = 2;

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

FilesPage::FilesPage(Services& services, DriveAccess& access, QWidget* parent)
    : QWidget(parent), m_services(services), m_access(access), m_replies(std::make_shared<ReplyBox>(this))
{
    m_feedback = new QTimer(this);
    m_feedback->setInterval(100);
    connect(m_feedback, &QTimer::timeout, this, &FilesPage::showFeedback);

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
    filList->installEventFilter(this);
    connect(txtDesc, &DescriptionBox::enterPressed, this, &FilesPage::txtDescEnter);
    connect(txtDesc, &DescriptionBox::keyDown, this, &FilesPage::txtDescKeyDown);
    connect(cmdUpdate, &QPushButton::clicked, this, &FilesPage::save);
    connect(drvDrive, &QComboBox::activated, this, &FilesPage::drvDriveChanged);
    // Double-click or Enter opens a folder; a single click only selects, whatever the desktop style says.
    connect(dirDirectory, &QListWidget::itemDoubleClicked, this, &FilesPage::dirDirectoryOpened);
    connect(filList, &FileListBox::selectionChangedByAnyone, this, &FilesPage::filListSelected);
    // Diskettes come and go between the user's actions; the drive source says when.
    m_services.drives.setChangeHandler([this] { followDrives(); });

    m_recorder = new CatalogueRecorder(access, services.files, services.drives, services.dataFolder, this);
    connect(m_recorder, &CatalogueRecorder::disketteRecorded, this, &FilesPage::disketteRecorded);
    if (const QString problem = m_recorder->sendToServer(catalogueServerSetting(services.settings)); !problem.isEmpty())
        QTimer::singleShot(0, this, [this, problem] { emit statusMessage(problem); });
    connect(m_recorder, &CatalogueRecorder::catalogueRestarted, this, [this](const QString& keptAside) {
        showDefaultPointer();
        m_services.messages.message(this, catalogueRestartedText(keptAside), programTitle, MessageBoxes::Icon::None);
    });
    // The program goes on without a catalogue; the note says why, and so does the log of a start from a terminal.
    connect(m_recorder, &CatalogueRecorder::catalogueUnavailable, this, [this](const QString& problem) {
        qWarning("%s", qPrintable(catalogueUnavailableText(problem)));
        emit statusMessage(catalogueUnavailableText(problem));
    });
}

FilesPage::~FilesPage()
{
    m_replies->close();
    if (m_waitPointer)
        QApplication::restoreOverrideCursor();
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
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        watched != txtDesc)
        abandonReads();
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
    // Behind the splash the start may wait for its drive, as long as a drive may take to answer at all.
    settle(int(std::max<qint64>(m_services.driveWaitMs, notRespondingAfterMs)));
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
        // The diskette shown is seen again, changed perhaps since it was entered.
        m_recorder->mediumEntered(m_folderDrive, 0);
        settle();
        return;
    }
    // The drive shown has gone or moved: show c:, which is always there.
    const int c = std::max(0, indexOfLetter(m_drives, QLatin1Char('c')));
    if (c < m_drives.size()) {
        const QSignalBlocker blocker(drvDrive);
        drvDrive->setCurrentIndex(c);
    }
    changeDrive();
    settle();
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
    const Drive drive = m_drives[kept];
    openDrive(drive, [this, letter = drive.letter](bool ok, bool, const QString&) {
        const int index = indexOfLetter(m_drives, letter);
        if (!ok && index >= 0)
            showNoMedium(m_drives[index]);
    });
    settle();
}

void FilesPage::showNoMedium(const Drive& drive)
{
    // Only the drive's root entry: opening it tells the user there is no disk.
    m_recorder->mediumLeft(drive.letter);
    ++m_folderGeneration;
    ++m_lookupGeneration;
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

Drive FilesPage::shownDrive() const
{
    const int shown = drvDrive->currentIndex();
    return shown >= 0 && shown < m_drives.size() ? m_drives[shown] : Drive();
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

template <typename Answer>
void FilesPage::ask(const Drive& drive, int slot, bool save, const QString& waitText,
                    std::function<Answer(DescriptionStore&)> work, std::function<void(std::optional<Answer>)> done,
                    std::shared_ptr<std::atomic<int>> phase)
{
    // A drive that has not answered for long is asked nothing more until it does: the user hears so at once.
    if (m_access.notResponding(drive.letter)) {
        emit statusMessage(notRespondingText(drive.designation()));
        done(std::nullopt);
        return;
    }
    const DriveAccess::Lane lane = m_access.lane(drive.letter);
    // A request that a newer one of its kind replaces before it began will never answer.
    if (slot >= 0)
        m_pending.removeIf([&](const Pending& p) { return p.letter == drive.letter && p.slot == slot; });
    Pending pending;
    pending.id = ++m_nextRequest;
    pending.letter = drive.letter;
    pending.slot = slot;
    pending.save = save;
    pending.waitText = waitText;
    pending.since.start();
    pending.phase = phase;
    m_pending.append(pending);
    if (!m_feedback->isActive())
        m_feedback->start();
    const quint64 id = pending.id;
    lane.worker->post(
        [work = std::move(work), done = std::move(done), store = lane.store, replies = m_replies, id, this]() mutable {
            Answer answer = work(*store);
            replies->post([this, id, done = std::move(done), answer = std::move(answer)]() mutable {
                requestEnded(id);
                done(std::optional<Answer>(std::move(answer)));
            });
        },
        slot);
}

void FilesPage::requestEnded(quint64 id)
{
    m_pending.removeIf([id](const Pending& p) { return p.id == id; });
    showFeedback();
    if (m_savesDone && std::none_of(m_pending.cbegin(), m_pending.cend(), [](const Pending& p) { return p.save; })) {
        const std::function<void()> done = std::move(m_savesDone);
        m_savesDone = nullptr;
        done();
    }
}

void FilesPage::settle()
{
    settle(m_services.driveWaitMs);
}

void FilesPage::settle(int waitMs)
{
    if (waitMs <= 0 || m_settling)
        return;
    m_settling = true;
    QElapsedTimer waited;
    waited.start();
    // Answers may ask for more (a drive that failed sends the lists back to another): wait for those too.
    while (!m_pending.isEmpty() && !waited.hasExpired(waitMs)) {
        for (const QChar letter : m_access.letters())
            m_access.lane(letter).worker->waitIdle(int(std::max<qint64>(1, waitMs - waited.elapsed())));
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    m_settling = false;
}

void FilesPage::showFeedback()
{
    // A drive that answered is asked again.
    for (const QChar letter : m_access.letters()) {
        if (m_access.notResponding(letter) && m_access.lane(letter).worker->runningMs() < notRespondingAfterMs) {
            m_access.setNotResponding(letter, false);
            emit statusNoteResolved(notRespondingText(QString(letter) + QLatin1Char(':')));
        }
    }
    QString text;
    bool wait = false;
    for (const Pending& pending : std::as_const(m_pending)) {
        const qint64 running = m_access.lane(pending.letter).worker->runningMs();
        if (running >= notRespondingAfterMs && !m_access.notResponding(pending.letter)) {
            m_access.setNotResponding(pending.letter, true);
            emit statusMessage(notRespondingText(QString(pending.letter) + QLatin1Char(':')));
            if (m_savesDone && pending.save) {
                // Nothing more can be done for such a save: the end of the program does not wait for it.
                const std::function<void()> done = std::move(m_savesDone);
                m_savesDone = nullptr;
                done();
                return;
            }
        }
        if (pending.since.elapsed() >= waitShownAfterMs && !m_access.notResponding(pending.letter)) {
            wait = true;
            if (text.isEmpty()) {
                const QString designation = QString(pending.letter) + QLatin1Char(':');
                text = pending.phase && pending.phase->load() == phaseWaitingForLock ? waitingForLockText(designation)
                                                                                     : pending.waitText;
            }
        }
    }
    if (wait != m_waitPointer) {
        m_waitPointer = wait;
        if (wait)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    if (text != m_feedbackText) {
        if (!m_feedbackText.isEmpty())
            emit statusNoteResolved(m_feedbackText);
        m_feedbackText = text;
        if (!text.isEmpty())
            emit statusMessage(text);
    }
    if (m_pending.isEmpty())
        m_feedback->stop();
}

void FilesPage::abandonReads()
{
    // Their answers, when they come, are for nothing the user still looks at.
    ++m_lookupGeneration;
    ++m_folderGeneration;
    for (const QChar letter : m_access.letters()) {
        m_access.lane(letter).worker->dropQueued(folderSlot);
        m_access.lane(letter).worker->dropQueued(lookupSlot);
        m_access.lane(letter).worker->dropQueued(importSlot);
    }
    m_pending.removeIf([](const Pending& p) { return !p.save; });
    showFeedback();
}

bool FilesPage::savesPending() const
{
    return std::any_of(m_pending.cbegin(), m_pending.cend(),
                       [this](const Pending& p) { return p.save && !m_access.notResponding(p.letter); });
}

void FilesPage::whenSavesDone(std::function<void()> done)
{
    if (!savesPending()) {
        done();
        return;
    }
    m_savesDone = std::move(done);
    settle();
}

FolderContext FilesPage::contextFor(const Drive& drive, const QString& path) const
{
    FolderContext context;
    context.designation = drive.designation();
    context.diskette = drive.diskette;
    context.driveRoot = drive.root;
    context.folderPath = path;
    context.folderText = currentFolderText(drive, path);
    context.rootDevice =
        drive.diskette && drive.letter == m_folderDrive.letter && drive.root == m_folderDrive.root ? m_rootDevice : 0;
    return context;
}

void FilesPage::tryDrive(int index, int attempt)
{
    // The box is emptied: it shows no description now, so an empty box holds no edit.
    txtDesc->clear();
    m_shownFile = selectedFile();
    m_shownText.clear();
    if (index < 0 || index >= m_drives.size())
        return;
    const QString entry = drvDrive->itemText(index);
    openDrive(m_drives[index], [this, index, attempt, entry](bool ok, bool present, const QString& error) {
        if (ok)
            savedDrive = entry;
        else
            driveFailed(index, attempt, present, error);
    });
}

void FilesPage::openDrive(const Drive& chosen, std::function<void(bool ok, bool present, const QString& error)> done)
{
    // A diskette that is in but not mounted is mounted now, in the drive's worker; one mounted elsewhere since
    // is found there.
    std::function<MediumAccess()> opener = m_services.drives.mediumOpener(chosen);
    const quint64 generation = ++m_folderGeneration;
    ++m_lookupGeneration;
    ask<MediumAccess>(
        chosen, folderSlot, false, readingText(chosen.designation()),
        [opener = std::move(opener)](DescriptionStore&) { return opener(); },
        [this, generation, chosen, done](std::optional<MediumAccess> answer) {
            if (generation != m_folderGeneration)
                return; // the user has moved on
            if (!answer) {
                done(false, true, notRespondingText(chosen.designation()));
                return;
            }
            MediumAccess access = *answer;
            m_services.drives.mediumOpened(chosen, access);
            const int index = indexOfLetter(m_drives, chosen.letter);
            if (access.state == MediumAccess::State::NoMedium)
                m_recorder->mediumLeft(chosen.letter);
            if (access.state != MediumAccess::State::Ready || index < 0) {
                done(false, access.state != MediumAccess::State::NoMedium, access.error);
                return;
            }
            Drive& drive = m_drives[index];
            if (access.root != drive.root) {
                drive.root = access.root;
                drive.currentFolder = access.root;
            }
            const Drive entered = drive;
            // The drive's current folder may have gone since it was read; its root is the next best place.
            enterFolder(entered, entered.currentFolder, true,
                        [this, entered, done](bool ok, bool present, const QString& error) {
                            if (ok || entered.currentFolder == entered.root)
                                done(ok, present, error);
                            else
                                enterFolder(entered, entered.root, true, done);
                        });
        });
}

void FilesPage::driveFailed(int index, int attempt, bool present, const QString& error)
{
    if (index < 0 || index >= m_drives.size())
        return;
    reportUnreadable(m_drives[index], present, error);
    const int back = returnDriveIndex(entriesOf(drvDrive), m_drives, savedDrive, index);
    if (back < 0 || attempt > 0) {
        // Nowhere better to go: the selector shows the drive the lists are on (this one when they are on none).
        const QSignalBlocker blocker(drvDrive);
        const int onLists = indexOfLetter(m_drives, m_folderDrive.letter);
        drvDrive->setCurrentIndex(onLists >= 0 ? onLists : index);
        return;
    }
    {
        const QSignalBlocker blocker(drvDrive);
        drvDrive->setCurrentIndex(back);
    }
    tryDrive(back, attempt + 1);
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
    settle();
}

void FilesPage::changeDrive()
{
    // One try of the drive chosen and, when it cannot be read, one of the drive to go back to.
    tryDrive(drvDrive->currentIndex(), 0);
}

void FilesPage::enterFolder(const Drive& drive, const QString& path, bool driveEntry,
                            std::function<void(bool ok, bool present, const QString& error)> done)
{
    // Everything is read before anything is shown, so a folder that cannot be read leaves the lists as they were.
    const QString folder = path.isEmpty() ? drive.root : path;
    const FolderContext context = contextFor(drive, folder);
    const quint64 generation = ++m_folderGeneration;
    ++m_lookupGeneration;
    FileSystem& files = m_services.files;
    DriveSource& drives = m_services.drives;
    // A folder opened on the drive shown is only read while the medium it was entered on is still there; a
    // drive just chosen has been made ready by its medium's opening.
    std::function<std::pair<bool, FolderRead>(DescriptionStore&)> work = [&files, &drives, drive, context,
                                                                          driveEntry](DescriptionStore& store) {
        if (!driveEntry && (!drives.hasMedium(drive) || !sameMedium(context)))
            return std::pair<bool, FolderRead>(false, FolderRead());
        return std::pair<bool, FolderRead>(true, readFolder(files, store, context, driveEntry));
    };
    ask<std::pair<bool, FolderRead>>(
        drive, folderSlot, false, readingText(drive.designation()), std::move(work),
        [this, generation, drive, context, driveEntry, done](std::optional<std::pair<bool, FolderRead>> answer) {
            if (generation != m_folderGeneration)
                return; // the user has moved on
            if (!answer) {
                done(false, true, notRespondingText(drive.designation()));
                return;
            }
            if (!answer->first) {
                done(false, false, QString());
                return;
            }
            FolderRead& read = answer->second;
            if (!read.ok) {
                done(false, true, read.error);
                return;
            }
            showFolder(drive, context, read, generation);
            done(true, true, QString());
            showDescription();
            lookForImports();
            // After the first description is asked for: the recording's start opens the catalogue and probes
            // the medium in the same worker, and the user would wait for it.
            if (driveEntry)
                m_recorder->mediumEntered(drive, read.rootDevice);
        });
}

void FilesPage::showFolder(const Drive& drive, const FolderContext& folder, FolderRead& read, quint64 generation)
{
    m_folderDrive = drive;
    m_rootDevice = read.rootDevice;
    m_folderPath = folder.folderPath;
    m_listedStore = read.listedStore;
    {
        const QSignalBlocker blocker(dirDirectory);
        dirDirectory->clear();
        const QStringList chain = foldersDownTo(drive, folder.folderPath);
        const int depth = int(chain.size());
        // Each entry is complete before it joins the list, so the list takes it in without a change to report.
        for (int up = 0; up < depth; ++up) {
            const QString text = up == 0 ? drive.designation() + QLatin1Char('\\') : QDir(chain[up]).dirName();
            auto* item = new QListWidgetItem(folderIcon(true), text);
            item->setData(FolderIndentDelegate::pathRole, chain[up]);
            item->setData(FolderIndentDelegate::depthRole, up);
            dirDirectory->addItem(item);
        }
        for (const QString& name : std::as_const(read.folders)) {
            auto* item = new QListWidgetItem(folderIcon(false), name);
            item->setData(FolderIndentDelegate::pathRole, childPath(folder.folderPath, name));
            item->setData(FolderIndentDelegate::depthRole, depth);
            dirDirectory->addItem(item);
        }
        dirDirectory->setCurrentRow(depth - 1);
    }
    {
        const QSignalBlocker blocker(filList);
        filList->setNames(read.files, read.shown);
        if (filList->count() > 0)
            filList->setSelectedIndex(0);
    }
    m_folderText = folder.folderText;
    // The print list shares the names, kept as they are now for the print job.
    emit folderEntered(folderContext(), filList->names(), filList->shownNames());
    // A note of a failed save goes once the user has moved on to another folder; not with the move that
    // made the save (that folder was asked for before the note came).
    if (generation > m_failedSaveGeneration)
        emit statusNoteResolved(notSavedText(QString(), WriteFailure::None));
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
    const Drive drive = m_folderDrive;
    enterFolder(drive, item->data(FolderIndentDelegate::pathRole).toString(), false,
                [this, drive](bool ok, bool present, const QString& error) {
                    if (ok)
                        return;
                    reportUnreadable(drive, present, error);
                    // The lists stay on the folder before; put the highlight back on it.
                    const QSignalBlocker blocker(dirDirectory);
                    for (int row = 0; row < dirDirectory->count(); ++row)
                        if (dirDirectory->item(row)->data(FolderIndentDelegate::pathRole).toString() == m_folderPath)
                            dirDirectory->setCurrentRow(row);
                });
    settle();
}

void FilesPage::showFile(QChar letter, const QString& folderBelowRoot, const QString& name)
{
    const int index = indexOfLetter(m_drives, letter);
    if (index < 0)
        return;
    commitEdit();
    selectLetter(letter);
    const QStringList below = folderBelowRoot.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // Once in the folder, the file is selected before its description is looked up.
    auto enterAndSelect = [this, below, name](const Drive& drive) {
        QString path = drive.root;
        for (const QString& part : below)
            path = childPath(path, part);
        enterFolder(drive, path, false, [this, drive, name](bool ok, bool present, const QString& error) {
            if (!ok) {
                reportUnreadable(drive, present, error);
                return;
            }
            const QStringList shown = filList->shownNames();
            const qsizetype at = shown.indexOf(name);
            const QSignalBlocker blocker(filList);
            if (at >= 0)
                filList->setSelectedIndex(int(at));
        });
    };
    if (m_folderDrive.letter == letter && !m_folderDrive.root.isEmpty()) {
        enterAndSelect(m_folderDrive);
    } else {
        openDrive(m_drives[index], [this, index, letter, enterAndSelect](bool ok, bool present, const QString& error) {
            const int now = indexOfLetter(m_drives, letter);
            if (!ok) {
                driveFailed(index, 0, present, error);
                return;
            }
            savedDrive = drvDrive->currentText();
            if (now >= 0)
                enterAndSelect(m_drives[now]);
        });
    }
    settle();
}

void FilesPage::filListSelected()
{
    commitEdit();
    showDescription();
    settle();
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

void FilesPage::setKeepCatalogue(bool keep)
{
    m_recorder->setEnabled(keep);
}

std::optional<qint64> FilesPage::recordedDisketteIn(QChar letter) const
{
    return m_recorder->recordedDisketteIn(letter);
}

void FilesPage::labelPrinted(const FolderContext& folder, const QString& title)
{
    m_recorder->labelPrinted(folder, title);
}

void FilesPage::showDescription()
{
    const QString name = selectedFile();
    const quint64 generation = ++m_lookupGeneration;
    // Until the drive answers the box shows nothing: no description is known for this file yet.
    m_shownFile = name;
    m_shownText.clear();
    txtDesc->clear();
    if (name.isEmpty())
        return;
    const FolderContext context = folderContext();
    const Drive drive = m_folderDrive;
    DriveSource& drives = m_services.drives;
    ask<LookupAnswer>(
        drive, lookupSlot, false, readingText(drive.designation()),
        [&drives, drive, context, name](DescriptionStore& store) {
            // A diskette taken out since its folder was listed reads as a store that cannot be read.
            const bool mediumThere = drives.hasMedium(drive) && sameMedium(context);
            return lookUpDescription(store, context, name, mediumThere);
        },
        [this, generation, name, drive](std::optional<LookupAnswer> answer) {
            if (generation != m_lookupGeneration)
                return; // the user has moved past this file
            showLookup(name, drive.designation(), answer);
        });
}

void FilesPage::showLookup(const QString& name, const QString& designation, const std::optional<LookupAnswer>& answer)
{
    const bool found = answer && answer->state == LookupAnswer::State::Found;
    // Text typed while the drive was answering is the user's edit: it stays.
    const bool edited = !txtDesc->text().isEmpty();
    m_shownFile = name;
    m_shownText = found ? answer->text : QString();
    if (found && !edited) {
        txtDesc->setText(answer->text);
        setUpdateEnabled(false);
    } else if (!edited) {
        txtDesc->clear();
    }
    // Where a description shown came from, when it is not the store: the box holds it as any other.
    if (found && !edited && !originText(answer->origin).isEmpty())
        emit statusHint(originText(answer->origin));
    else
        emit statusNoteResolved(originTextPrefix());
    if (answer && answer->state == LookupAnswer::State::Unreadable) {
        emit statusMessage(unreadableDescriptionsText(designation));
    } else if (answer && answer->state != LookupAnswer::State::NoMedium) {
        // The drive answered: it could be read after all.
        emit statusNoteResolved(unreadableDescriptionsText(designation));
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
        // A save that has not begun to write is abandoned; then a read; else the edit itself.
        bool abandoned = false;
        for (const Pending& pending : std::as_const(m_pending)) {
            if (!pending.save || !pending.phase)
                continue;
            // Only until it begins to write; the worker may get there at the same moment.
            int phase = pending.phase->load();
            while (phase >= 0 && phase <= phaseWaitingForLock && !pending.phase->compare_exchange_weak(phase, -1)) {
            }
            abandoned = abandoned || phase <= phaseWaitingForLock;
        }
        if (abandoned)
            return;
        if (std::any_of(m_pending.cbegin(), m_pending.cend(), [](const Pending& p) { return !p.save; })) {
            abandonReads();
            return;
        }
        // The edit is abandoned: the box shows the file's description again.
        txtDesc->setText(m_shownText);
        setUpdateEnabled(false);
        return;
    }
    setUpdateEnabled(true);
}

void FilesPage::offerEdit()
{
    // With no file there is nothing the text could be saved for.
    if (!selectedFile().isEmpty())
        setUpdateEnabled(true);
}

void FilesPage::save()
{
    const QString name = selectedFile();
    if (name.isEmpty()) {
        // Nothing to describe: there is nothing to save, and nothing to say.
        setUpdateEnabled(false);
        return;
    }
    if (name == m_shownFile && txtDesc->text() == m_shownText) {
        // Nothing was changed: writing the shown text back would drop what was cut off for showing.
        setUpdateEnabled(false);
        return;
    }
    saveFile(name);
    settle();
}

void FilesPage::commitEdit()
{
    if (!m_shownFile.isEmpty() && cmdUpdate->isEnabled() && txtDesc->text() != m_shownText)
        saveFile(m_shownFile);
    settle();
}

void FilesPage::saveFile(const QString& name)
{
    const QString text = txtDesc->text();
    const FolderContext context = folderContext();
    const Drive drive = m_folderDrive;
    const quint64 folderGeneration = m_folderGeneration;
    DriveSource& drives = m_services.drives;
    // The window sets it to -1 to abandon the save before it writes; the worker tells when it waits for the lock.
    auto phase = std::make_shared<std::atomic<int>>(phaseQueued);
    const bool alsoDescriptIon = m_writeDescriptIon;
    ask<SaveOutcome>(
        drive, -1, true, savingText(drive.designation()),
        [&drives, drive, context, name, text, phase, alsoDescriptIon](DescriptionStore& store) {
            if (phase->load() < 0)
                return SaveOutcome{WriteFailure::Abandoned};
            // Whether it is still the diskette entered, the save itself tells, under the folder's lock.
            const bool mediumThere = drives.hasMedium(drive);
            // Abandoned while the drive was being looked at: nothing has been written yet.
            if (phase->load() < 0)
                return SaveOutcome{WriteFailure::Abandoned};
            SaveGuard guard;
            guard.abandoned = [phase] { return phase->load() < 0; };
            // The window's Esc and these race: whichever comes first holds.
            guard.waiting = [phase] {
                int queued = phaseQueued;
                phase->compare_exchange_strong(queued, phaseWaitingForLock);
            };
            guard.writing = [phase] {
                int before = phase->load();
                while (before >= 0 && !phase->compare_exchange_weak(before, phaseWriting)) {
                }
            };
            // Esc may have come once the save could no longer stop: it is done, not abandoned.
            return saveDescriptionInStep(store, context, name, text, mediumThere, alsoDescriptIon, guard);
        },
        [this, name, text, drive, context, folderGeneration](std::optional<SaveOutcome> answer) {
            const WriteFailure failure = answer ? answer->failure : WriteFailure::NotResponding;
            const bool stillShown = folderGeneration == m_folderGeneration && name == m_shownFile;
            if (failure == WriteFailure::None) {
                m_recorder->descriptionSaved(context, name);
                // Update goes out unless the box now holds a newer edit than the one saved.
                const bool newerEdit = stillShown ? txtDesc->text() != text : txtDesc->text() != m_shownText;
                if (stillShown)
                    m_shownText = text;
                if (!newerEdit)
                    setUpdateEnabled(false);
                emit statusNoteResolved(notSavedText(QString(), WriteFailure::None));
                emit statusNoteResolved(originTextPrefix());
                // Saved in the store: descript.ion left behind is said, never dropped.
                if (answer->descriptIon != WriteFailure::None) {
                    showDefaultPointer();
                    emit statusMessage(descriptIonNotWrittenText(drive.designation(), answer->descriptIon));
                }
                if (folderGeneration == m_folderGeneration)
                    lookForImports();
                return;
            }
            showDefaultPointer();
            m_failedSaveGeneration = m_folderGeneration;
            emit statusMessage(notSavedText(drive.designation(), failure));
            // The typed text stays in the box, offered for saving again.
            if (stillShown && txtDesc->text() == text)
                setUpdateEnabled(true);
        },
        phase);
}

void FilesPage::lookForImports()
{
    const FolderContext context = folderContext();
    const Drive drive = m_folderDrive;
    const QStringList files = filList->names();
    const quint64 generation = m_folderGeneration;
    if (files.isEmpty()) {
        emit importAvailable(false);
        return;
    }
    DriveSource& drives = m_services.drives;
    ask<ImportRead>(
        drive, importSlot, false, readingText(drive.designation()),
        [&drives, drive, context, files](DescriptionStore& store) {
            const bool mediumThere = drives.hasMedium(drive) && sameMedium(context);
            return firstImportable(store, context, files, mediumThere);
        },
        [this, generation](std::optional<ImportRead> answer) {
            if (generation != m_folderGeneration)
                return;
            emit importAvailable(answer && answer->state == ImportRead::State::Read &&
                                 (!answer->descriptions.isEmpty() || answer->unopenedArchives > 0));
        });
}

void FilesPage::importDescriptions()
{
    commitEdit();
    const FolderContext context = folderContext();
    const Drive drive = m_folderDrive;
    const QStringList files = filList->names();
    if (files.isEmpty())
        return;
    const quint64 generation = m_folderGeneration;
    DriveSource& drives = m_services.drives;
    ask<ImportRead>(
        drive, -1, false, readingText(drive.designation()),
        [&drives, drive, context, files](DescriptionStore& store) {
            const bool mediumThere = drives.hasMedium(drive) && sameMedium(context);
            return importableDescriptions(store, context, files, mediumThere);
        },
        [this, generation, drive, context](std::optional<ImportRead> answer) {
            if (generation != m_folderGeneration)
                return; // the user has moved on
            if (!answer)
                return; // the drive is not responding, and the status line says so
            if (answer->state == ImportRead::State::Unreadable) {
                emit statusMessage(unreadableDescriptionsText(drive.designation()));
                return;
            }
            if (answer->state == ImportRead::State::NoMedium) {
                emit statusMessage(notSavedText(drive.designation(), WriteFailure::NoDisk));
                return;
            }
            const QList<std::pair<QString, QString>> descriptions = answer->descriptions;
            emit importAvailable(!descriptions.isEmpty());
            if (descriptions.isEmpty())
                return;
            showDefaultPointer();
            if (!m_services.messages.question(this, importQuestion(descriptions.size()), programTitle))
                return;
            DriveSource& source = m_services.drives;
            ask<WriteFailure>(
                drive, -1, true, savingText(drive.designation()),
                [&source, drive, context, descriptions](DescriptionStore& store) {
                    return ::importDescriptions(store, context, descriptions, source.hasMedium(drive));
                },
                [this, generation, drive](std::optional<WriteFailure> saved) {
                    const WriteFailure failure = saved.value_or(WriteFailure::NotResponding);
                    if (failure != WriteFailure::None) {
                        showDefaultPointer();
                        m_failedSaveGeneration = m_folderGeneration;
                        emit statusMessage(notSavedText(drive.designation(), failure));
                        return;
                    }
                    emit statusNoteResolved(notSavedText(QString(), WriteFailure::None));
                    if (generation != m_folderGeneration)
                        return;
                    // The box shows the same text, now the store's own.
                    if (!cmdUpdate->isEnabled())
                        showDescription();
                    lookForImports();
                });
            settle();
        });
    settle();
}
