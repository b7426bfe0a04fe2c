#pragma once

#include "imaging/DisketteImager.h"
#include "platform/RawDiskette.h"

#include <QDialog>

#include <functional>
#include <memory>

class DriveWorker;
class QLabel;
class QPushButton;
class SectorPicture;

// What a Save Diskette Image run is to do.
struct ImagingRequest {
    RawSourceChoice source;
    QString imagePath;
    bool resume = false;
    int retries = 3;
    ImagingFacts facts;
};

// The progress of one Save Diskette Image run, which reads in the drive's worker: sectors done of the total,
// bad so far, the time taken and left, the picture of the sectors. Not modal: the window goes on meanwhile.
// Cancel (or Esc) stops after the read in hand and keeps what was read; at the end Open Image opens the image
// as a diskette drive.
class ImagingDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImagingDialog(QString imagePath, QWidget* parent = nullptr);
    /// A run still going is told to stop; it ends on its own in the worker.
    ~ImagingDialog() override;

    /// Starts the run in the drive's worker. afterRun, when given, runs in the worker once the run has ended
    /// (the catalogue's record of the image).
    void start(DriveWorker& worker, ImagingRequest request, std::function<void(const ImagingResult&)> afterRun = {});
    bool running() const { return m_running; }
    QString imagePath() const { return m_imagePath; }
    const SectorPicture* picture() const { return picSectors; }

    /// The texts shown for a progress and an end (plain routines the dialog shows).
    static QString sectorsText(const ImagingProgress& progress, const QLocale& locale);
    static QString timeText(const ImagingProgress& progress);
    static QString endText(const ImagingResult& result, const QString& imageName, const QLocale& locale);

signals:
    void openImageRequested(const QString& path);
    /// The run ended (on the window's thread).
    void runEnded(const ImagingResult& result);

public slots:
    void reject() override;

private:
    struct Shared;
    void showProgress();
    void showEnd(const ImagingResult& result);
    void cmdCancelClicked();

    QString m_imagePath;
    std::shared_ptr<Shared> m_shared; // with the worker, which may outlive this dialog
    bool m_running = false;
    bool m_anyRead = false;

    QLabel* lblSectors = nullptr;
    QLabel* lblBad = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblState = nullptr;
    SectorPicture* picSectors = nullptr;
    QPushButton* cmdOpenImage = nullptr;
    QPushButton* cmdCancel = nullptr;
};
