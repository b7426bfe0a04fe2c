/*
 * Saves a diskette image on a drive's worker and shows the progress in a window that stays usable
 * meanwhile. start posts the job, which leaves its progress in Shared under a mutex; queued calls
 * bring showProgress, and at last showEnd, to the window's thread. m_running, set by start and
 * cleared by showEnd, decides whether Cancel stops the job or closes the window. Both sides hold
 * Shared through a shared_ptr, so the job can outlive the dialog.
 */
#include "ui/imaging/ImagingDialog.h"

#include "platform/DriveWorker.h"
#include "ui/imaging/SectorPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>

// What the dialog and the worker share: the cancel flag and the latest progress, which the window takes when
// it gets to it (progress coming faster than it is shown is not queued up).
struct ImagingDialog::Shared {
    std::atomic<bool> cancel = false;
    std::mutex mutex;
    ImagingProgress latest;
    // True while latest holds progress that showProgress has not taken; guarded by the mutex, as
    // latest is.
    bool fresh = false;
};

namespace {

QString duration(qint64 ms)
{
    // Rounds to the nearest second: 59600 ms becomes 60 s and reads 1:00. Minutes are not folded
    // into hours.
    const qint64 seconds = (ms + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ImagingDialog::ImagingDialog(QString imagePath, QWidget* parent)
    : QDialog(parent), m_imagePath(std::move(imagePath)), m_shared(std::make_shared<Shared>())
{
    setObjectName(QStringLiteral("frmImaging"));
    setWindowTitle(QStringLiteral("Save Diskette Image - ") +
                   QDir::toNativeSeparators(QFileInfo(m_imagePath).fileName()));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    lblState = new QLabel(QStringLiteral("Reading the diskette..."), this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);
    lblSectors = new QLabel(this);
    lblSectors->setObjectName(QStringLiteral("lblSectors"));
    lblBad = new QLabel(this);
    lblBad->setObjectName(QStringLiteral("lblBad"));
    lblTime = new QLabel(this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    picSectors = new SectorPicture(this);
    layout->addWidget(lblState);
    layout->addWidget(lblSectors);
    layout->addWidget(lblBad);
    layout->addWidget(lblTime);
    layout->addWidget(picSectors, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdOpenImage = new QPushButton(QStringLiteral("&Open Image"), this);
    cmdOpenImage->setObjectName(QStringLiteral("cmdOpenImage"));
    cmdOpenImage->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setDefault(true);
    buttons->addWidget(cmdOpenImage);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdCancel, &QPushButton::clicked, this, &ImagingDialog::cmdCancelClicked);
    connect(cmdOpenImage, &QPushButton::clicked, this, [this] {
        emit openImageRequested(m_imagePath);
        close();
    });
    ImagingProgress nothing;
    lblSectors->setText(sectorsText(nothing, locale()));
    lblBad->setText(QStringLiteral("Bad sectors: 0"));
    lblTime->setText(timeText(nothing));
}

ImagingDialog::~ImagingDialog()
{
    // A job still running is not waited for; the flag asks it to stop.
    m_shared->cancel = true;
}

void ImagingDialog::start(DriveWorker& worker, ImagingRequest request,
                          std::function<void(const ImagingResult&)> afterRun)
{
    m_running = true;
    // The job captures these copies and not this: its shared_ptr keeps the flag and the progress
    // alive, and the QPointer turns null once the dialog is destroyed.
    const std::shared_ptr<Shared> shared = m_shared;
    const QPointer<ImagingDialog> dialog(this);
    worker.post([shared, dialog, request, afterRun] {
        QString error;
        ImagingResult result;
        if (const std::unique_ptr<RawDiskette> source = RawDiskette::open(request.source, error)) {
            DisketteImager imager(*source, request.imagePath, request.resume, request.retries, request.facts);
            result = imager.run(shared->cancel, [&](const ImagingProgress& progress) {
                bool post = false;
                {
                    const std::lock_guard lock(shared->mutex);
                    shared->latest = progress;
                    // exchange returns the old value, so only the first report since showProgress
                    // cleared fresh posts a call. Three reports before the window gets to it make
                    // one call, which shows the third.
                    post = !std::exchange(shared->fresh, true);
                }
                // One call waiting at a time: the window shows the latest when it comes to it.
                if (post && dialog)
                    QMetaObject::invokeMethod(dialog, &ImagingDialog::showProgress, Qt::QueuedConnection);
            });
        } else {
            result.end = ImagingResult::End::Failed;
            result.error = error;
        }
        // Runs on the worker before the window learns of the end, also when the diskette could not
        // be opened or the dialog has gone.
        if (afterRun)
            afterRun(result);
        if (dialog)
            QMetaObject::invokeMethod(
                dialog,
                [dialog, result] {
                    if (dialog)
                        dialog->showEnd(result);
                },
                Qt::QueuedConnection);
    });
}

void ImagingDialog::showProgress()
{
    ImagingProgress progress;
    {
        const std::lock_guard lock(m_shared->mutex);
        progress = m_shared->latest;
        // Cleared under the same lock as the copy, so a report coming just after it posts a new
        // call.
        m_shared->fresh = false;
    }
    if (!m_running)
        return;
    m_anyRead = m_anyRead || progress.done > 0;
    lblSectors->setText(sectorsText(progress, locale()));
    lblBad->setText(QStringLiteral("Bad sectors: %1").arg(locale().toString(progress.bad)));
    lblTime->setText(timeText(progress));
    if (progress.geometryKnown)
        picSectors->setSectors(progress.geometry, progress.looks);
}

void ImagingDialog::showEnd(const ImagingResult& result)
{
    // Must come before m_running is cleared, or showProgress would return without drawing the last
    // progress.
    showProgress();
    m_running = false;
    lblState->setText(endText(result, QDir::toNativeSeparators(QFileInfo(m_imagePath).fileName()), locale()));
    cmdCancel->setText(QStringLiteral("Close"));
    // A cancelled or failed run can leave an image to open too, as long as some sectors were
    // finished.
    cmdOpenImage->setEnabled(result.finished > 0);
    if (result.finished > 0) {
        cmdOpenImage->setDefault(true);
        cmdOpenImage->setFocus(Qt::OtherFocusReason);
    }
    emit runEnded(result);
}

// Setting the flag does not end the run: m_running stays true until showEnd arrives with the
// result.
void ImagingDialog::cmdCancelClicked()
{
    if (!m_running) {
        close();
        return;
    }
    // The read in hand ends first; the worker then writes the map once more and says so.
    m_shared->cancel = true;
    lblState->setText(QStringLiteral("Stopping after the read in hand..."));
    cmdCancel->setEnabled(false);
}

// Escape and the window's close box both lead here, so during a run they ask for a stop and the
// window stays open to show the end.
void ImagingDialog::reject()
{
    if (m_running) {
        cmdCancelClicked();
        return;
    }
    QDialog::reject();
}

QString ImagingDialog::sectorsText(const ImagingProgress& progress, const QLocale& locale)
{
    if (!progress.geometryKnown)
        return QStringLiteral("Reading the boot sector...");
    return QStringLiteral("%1 of %2 sectors done (%3)")
        .arg(locale.toString(progress.done), locale.toString(progress.geometry.totalSectors), progress.geometry.text());
}

QString ImagingDialog::timeText(const ImagingProgress& progress)
{
    // A negative leftMs means no estimate: 90000 ms elapsed with -1 left reads "Elapsed 1:30, left
    // not known yet".
    return QStringLiteral("Elapsed %1, left %2")
        .arg(duration(progress.elapsedMs),
             progress.leftMs < 0 ? QStringLiteral("not known yet") : duration(progress.leftMs));
}

QString ImagingDialog::endText(const ImagingResult& result, const QString& imageName, const QLocale& locale)
{
    // A run with bad sectors still counts as Finished and only changes the text; Failed leaves the
    // switch for the return below, which gives the error.
    switch (result.end) {
    case ImagingResult::End::Finished:
        if (result.badSectors.isEmpty())
            return QStringLiteral("Done: %1 holds every sector of the diskette.").arg(imageName);
        return QStringLiteral("Done: %1 sectors could not be read; they are zeros in %2, and its map lists them.")
            .arg(locale.toString(qint64(result.badSectors.size())), imageName);
    case ImagingResult::End::Cancelled:
        return QStringLiteral("Cancelled: %1 keeps the %2 sectors read. Save it again to go on.")
            .arg(imageName, locale.toString(result.finished));
    case ImagingResult::End::Failed:
        break;
    }
    return QStringLiteral("Stopped: %1").arg(result.error);
}
