#pragma once

#include "printing/LabelSheet.h"

class QSettings;

// The label sheet choice in the settings store, group Settings: the stock, the label to print at, the
// printer correction, and the user sheet with the unit its lengths are written in.

/// Reads the choice; the file may have been edited by hand, so every value is checked. An unknown stock
/// is plain paper; an offset or scale that is no finite number is 0 or 100 per cent, one out of range is
/// clamped, and each is rounded to a tenth; a user sheet that cannot be printed on (a size that is no
/// number, zero or negative, a pitch smaller than its label, a grid off the page) is the default user
/// sheet; the label to print at is clamped to the stock's labels, 1 when it is no whole number.
SheetChoice readSheetSettings(QSettings& settings);
/// Writes every key of the choice and flushes them to disk.
bool writeSheetSettings(QSettings& settings, const SheetChoice& choice);

/// The user sheet a choice carries, or the default one when it carries none that can be printed on.
LabelStock choiceUserSheet(const SheetChoice& choice);
/// A choice with a stock that exists, the user sheet checked and the position on the stock.
SheetChoice checkedChoice(SheetChoice choice);
