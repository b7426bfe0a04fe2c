#pragma once

#include "descriptions/FolderContext.h"
#include "printing/LabelJob.h"

#include <QList>
#include <QLocale>

class DescriptionStore;
class FileSystem;

// What a drive's worker read for a label: the lines, or why there are none.
struct LabelRead {
    enum class State {
        Read,         // lines holds the whole label
        CouldNotRead, // a file's facts, the free space or the store could not be read
        NoMedium,     // the medium the folder was read from is not there
    };
    State state = State::CouldNotRead;
    QList<LabelLine> lines;
};

/// Reads everything the label of folder shows: the drive's free space, each file's facts and description,
/// all from one state of the store. A file that is no longer there is left off; one that could not be read,
/// or a store that could not be read, gives no lines, so that no label is printed wrong without a word.
/// mediumThere: the drive still holds a medium.
LabelRead readLabel(LabelInput input, FileSystem& files, DescriptionStore& store, const FolderContext& folder,
                    const QLocale& locale, bool mediumThere);
