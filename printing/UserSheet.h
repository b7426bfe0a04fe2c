#pragma once

#include "printing/LabelSheet.h"
#include "printing/Units.h"

#include <QString>

// The sheet the user describes field by field: its defaults, its limits, the check that it can be
// printed on, and the units its lengths are typed in.

/// The limits of what the dialog takes and the settings accept, in inches and labels.
inline constexpr double userPageMinInches = 1.0;
inline constexpr double userPageMaxInches = 20.0; // beyond any sheet a desktop printer feeds
inline constexpr double userLabelMinInches = 0.1;
inline constexpr int userGridMax = 50; // columns, and rows

/// The id and name the user sheet goes by in the stock list and the settings.
QString userSheetId();
QString userSheetName();

/// A sheet the user starts from: A4, six 70 mm square labels, two across, three down.
LabelStock defaultUserSheet();
/// Why the sheet cannot be printed on, in a line for the dialog; empty when it can. Every size must be a
/// finite number within the limits, the pitch no smaller than the label where there is more than one label
/// that way, and the whole grid on the page.
QString userSheetProblem(const LabelStock& sheet);
/// The sheet when it can be printed on, else the default user sheet.
LabelStock checkedUserSheet(const LabelStock& sheet);

double toInches(double value, LengthUnit unit);
double fromInches(double inches, LengthUnit unit);
/// How many decimals a length is shown and kept with in the unit.
int unitDecimals(LengthUnit unit);
