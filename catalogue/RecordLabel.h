#pragma once

#include "catalogue/DisketteRecord.h"
#include "printing/LabelJob.h"

#include <QList>
#include <QLocale>
#include <QString>

/// The title a diskette's label carries when printed again from its record: the title of the last label
/// printed for it, else its volume label, else its boot label.
QString recordTitle(const DisketteRecord& diskette);
/// The root folder's label as printed from the Files page when the diskette was seen: the title line with the
/// free space recorded, then each root file (the store file left off) with its size, date, time and
/// description. From settings only the font's listing size and No Desc. are taken; the title and free space
/// are the record's.
QList<LabelLine> recordLabelLines(const DisketteRecord& diskette, const LabelInput& settings, const QLocale& locale);
