#include "printing/LabelRead.h"

#include "descriptions/DescriptionStore.h"
#include "descriptions/DriveRequests.h"
#include "platform/FileSystem.h"

LabelRead readLabel(LabelInput input, FileSystem& files, DescriptionStore& store, const FolderContext& folder,
                    const QLocale& locale, bool mediumThere)
{
    LabelRead read;
    if (!mediumThere || !sameMedium(folder)) {
        read.state = LabelRead::State::NoMedium;
        return read;
    }
    if (!folder.driveRoot.isEmpty())
        input.freeBytes = files.freeBytes(folder.driveRoot);
    // The whole label from one state of the store, each store file checked once rather than for each file.
    const DescriptionStore::Batch batch(store);
    bool storeFailed = false;
    // The same look-up as the description box's, so that the label prints what the box shows.
    const DescriptionLookup lookup = [&](const QString& name) -> std::optional<QString> {
        const LookupAnswer answer = lookUpDescription(store, folder, name, true);
        storeFailed = storeFailed || answer.state == LookupAnswer::State::Unreadable;
        if (answer.state != LookupAnswer::State::Found)
            return std::nullopt;
        return answer.text;
    };
    const LabelReading lines = labelLines(input, files, lookup, locale);
    if (!lines || storeFailed)
        return read;
    read.state = LabelRead::State::Read;
    read.lines = *lines;
    return read;
}
