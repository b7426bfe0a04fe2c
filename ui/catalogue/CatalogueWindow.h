#pragma once

#include "catalogue/Catalogue.h"
#include "printing/LabelJob.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CatalogueAccess;
class DisketteModel;
class FoundModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class QTimer;
class QTreeView;
struct CatalogueFound;
struct Services;

// What the Catalogue window asks of the rest of the program; the main window fills it in.
struct CatalogueHooks {
    /// The drive that holds the diskette now, as recorded when it was read there; nothing when none does.
    std::function<std::optional<QChar>(qint64 disketteId)> driveHolding;
    /// Shows the file on the Files page (folder below the drive's root, '\' between names, "\" for the root)
    /// and brings the main window forward.
    std::function<void(QChar letter, const QString& folder, const QString& name)> showFile;
    /// The font, listing size and No Desc. the Print page prints with now.
    std::function<LabelInput()> labelSettings;
    /// Prints the lines through the print dialog as the Print page prints; input names the font and the job.
    std::function<void(QWidget* parent, const LabelInput& input, const QList<LabelLine>& lines)> printLines;
    /// Asks for the name of the CSV file to export to; empty when cancelled.
    std::function<QString(QWidget* parent)> chooseExportFile;
};

// The Catalogue window: every diskette seen, searched as the user types, with a note per diskette, its
// label printed again from its record, its record removed, and the whole catalogue exported. It reads and
// writes through a source that answers later, so a large or busy catalogue never holds the window up.
class CatalogueWindow : public QWidget {
    Q_OBJECT
public:
    CatalogueWindow(Services& services, std::unique_ptr<CatalogueAccess> source, CatalogueHooks hooks,
                    QWidget* parent = nullptr);
    ~CatalogueWindow() override;

    /// Where it was last left and how large, from the settings.
    void restorePlacement();
    /// Reads the catalogue again: the search shown, or the diskettes when none is (a diskette was recorded).
    void refresh();
    /// Offers the shared catalogue beside this computer's: the choice cboCatalogue, "This computer" or "Shared".
    void offerShared(std::unique_ptr<CatalogueAccess> shared);
    /// What Export asks for the CSV file's name with; an empty name is a cancel. By default the toolkit's
    /// file dialog.
    void setExportChooser(std::function<QString(QWidget*)> choose) { m_hooks.chooseExportFile = std::move(choose); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void txtFindChanged();
    void search();
    void showFound(quint64 generation, const CatalogueFound& found);
    void showAllDiskettes();
    void sortChanged(int column, Qt::SortOrder order);
    void foundSelected();
    void foundOpened(const QModelIndex& index);
    void disketteSelected();
    void txtNoteEdited();
    void saveNote();
    void cmdPrintLabelClicked();
    void cmdRemoveClicked();
    void cmdExportClicked();
    void keepPlacement();
    void cboCatalogueChanged();
    /// Waits, as long as the services allow, for the source's answers and takes them now.
    void settle();
    void setStatus(const QString& text);
    /// The diskette selected in the list, or the one of the selected result; null when none.
    const DisketteSummary* selectedDiskette() const;

    Services& m_services;
    std::unique_ptr<CatalogueAccess> m_source;
    std::unique_ptr<CatalogueAccess> m_otherSource; // the catalogue not chosen, when the shared one is offered
    CatalogueHooks m_hooks;
    FoundModel* m_found = nullptr;
    DisketteModel* m_disketteList = nullptr;
    QTimer* m_noteDelay = nullptr;
    // Bumped by every search asked for: an answer to an older one is dropped.
    quint64 m_searchGeneration = 0;
    bool m_searchPending = false; // the latest search has not answered yet
    // The note typed and not yet handed to the catalogue, and whose it is (0: none).
    qint64 m_noteDiskette = 0;
    FoundColumn m_sortBy = FoundColumn::Diskette;
    Qt::SortOrder m_order = Qt::AscendingOrder;

    // Controls, named as the tests and the help file know them.
    QLineEdit* txtFind = nullptr;      // the search words
    QLabel* lblCount = nullptr;        // "N files on M diskettes"
    QTableView* grdFound = nullptr;    // the files found
    QTreeView* lstDiskettes = nullptr; // the diskettes
    QLineEdit* txtNote = nullptr;      // the selected diskette's note
    QPushButton* cmdPrintLabel = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdExport = nullptr;
    QLabel* lblStatus = nullptr;       // what went wrong last, when something did
    QComboBox* cboCatalogue = nullptr; // "This computer" or "Shared"; shown only when a server is set
};
