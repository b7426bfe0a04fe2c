#pragma once

#include "printing/LabelSheet.h"

#include <QDialog>
#include <QList>

#include <functional>

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class SheetPreview;

// Options > Label Sheet: what the label is printed on (plain paper, a built-in sheet or the user's own
// sheet, described field by field in mm or inches), the label of the sheet to print at, and the
// correction for the printer, with a calibration page to measure it by.
class LabelSheetDialog : public QDialog {
    Q_OBJECT
public:
    /// What "Print Calibration Page" calls, with the choice as the dialog shows it at that moment.
    using CalibrationPrinter = std::function<void(const SheetChoice&)>;

    LabelSheetDialog(const SheetChoice& initial, CalibrationPrinter printCalibration, QWidget* parent = nullptr);

    /// The choice as the controls show it; the user sheet is the one entered, whichever stock is chosen.
    SheetChoice choice() const;
    /// Why the user sheet cannot be printed on, while it is the chosen stock; else empty.
    QString problem() const;

private:
    /// Builds cmbStock, showing the stock of that id (else the first), and spnStartAt, as two captioned rows.
    QFormLayout* stockRows(const QString& stockId);
    /// Builds fraUserSheet: the unit, the user sheet's figures in pairs and lblProblem; the figures are
    /// filled in by showUserSheet.
    QGroupBox* userSheetBox();
    /// Builds the printer correction's four boxes, showing the correction, and cmdCalibrate.
    QGroupBox* printerCorrectionBox(const PrinterCorrection& correction);
    /// Builds cmdOK and cmdCancel.
    QDialogButtonBox* dialogButtons();
    /// Lays the boxes out in the dialog: the fields in a column beside picSheet, the buttons below; makes
    /// cmdOK the default.
    void placeBoxes(QFormLayout* stock, QGroupBox* userSheet, QGroupBox* correction, QDialogButtonBox* buttons);
    /// Tab runs down the fields as they are laid out, then to the buttons.
    void chainTabOrder();
    QDoubleSpinBox* lengthBox(const QString& name);
    QDoubleSpinBox* correctionBox(const QString& name, double low, double high, double value);
    bool userChosen() const;
    LabelStock chosenStock() const;
    void showUserSheet();
    void userFieldChanged();
    void unitChanged();
    void stockChanged();
    void refresh();

    CalibrationPrinter m_printCalibration;
    QList<LabelStock> m_stocks; // as listed: plain paper, the built-in sheets, the user sheet
    LabelStock m_user;          // the user sheet as entered, in inches, unrounded by the boxes
    LengthUnit m_unit = LengthUnit::Millimetres;
    int m_startAt = 1; // the position asked for, kept while a stock with fewer labels is shown

    QComboBox* cmbStock = nullptr;
    QSpinBox* spnStartAt = nullptr;
    QGroupBox* fraUserSheet = nullptr;
    QComboBox* cmbUnit = nullptr;
    QDoubleSpinBox* spnPageWidth = nullptr;
    QDoubleSpinBox* spnPageHeight = nullptr;
    QDoubleSpinBox* spnLeft = nullptr; // the first label's top-left corner, from the paper's edges
    QDoubleSpinBox* spnTop = nullptr;
    QDoubleSpinBox* spnLabelWidth = nullptr;
    QDoubleSpinBox* spnLabelHeight = nullptr;
    QDoubleSpinBox* spnPitchX = nullptr;
    QDoubleSpinBox* spnPitchY = nullptr;
    QSpinBox* spnColumns = nullptr;
    QSpinBox* spnRows = nullptr;
    QLabel* lblProblem = nullptr; // why the user sheet cannot be printed on
    QDoubleSpinBox* spnOffsetX = nullptr;
    QDoubleSpinBox* spnOffsetY = nullptr;
    QDoubleSpinBox* spnScaleX = nullptr;
    QDoubleSpinBox* spnScaleY = nullptr;
    QPushButton* cmdCalibrate = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    SheetPreview* picSheet = nullptr; // the chosen stock drawn small; a click picks the label
};
