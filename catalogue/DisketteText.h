#pragma once

#include "catalogue/Catalogue.h"

#include <QLocale>
#include <QString>

/// A diskette's labels as the Catalogue window shows them: "BOOT / VOLUME", one of them when the other is
/// blank or the same, empty when it has none.
QString labelsText(const DisketteIdentity& identity);
/// Its serial, or "no serial" when none could be read.
QString serialText(const DisketteIdentity& identity);
/// What a search found, in the label's grouped digits: "1,234 files on 56 diskettes", ", the first 500 shown"
/// after it when there are more rows than shown.
QString foundCountText(const SearchResult& result, const QLocale& locale);
/// The message for a file on a diskette that no drive holds: its title, labels, serial and note, as in
/// "Insert the diskette "TITLE" (labels BOOT / VOLUME, serial 1A2B-3C4D, Box 3, shelf 2)."
QString insertDisketteText(const DisketteSummary& diskette);
