#include "catalogue/RecordLabel.h"

#include "descriptions/StoreFileName.h"

namespace {
// How a record names its root folder.
const QString rootFolder = QStringLiteral("\\");
} // namespace

QString recordTitle(const DisketteRecord& diskette)
{
    if (!diskette.labelTitle.isEmpty())
        return diskette.labelTitle;
    if (!diskette.identity.volumeLabel.isEmpty())
        return diskette.identity.volumeLabel;
    return diskette.identity.bootLabel;
}

QList<LabelLine> recordLabelLines(const DisketteRecord& diskette, const LabelInput& settings, const QLocale& locale)
{
    LabelInput input = settings;
    input.title = recordTitle(diskette).left(titleMaxLength);
    input.freeBytes = diskette.freeBytes;
    input.printList.clear();
    input.shownList.clear();
    LabelLineMaker maker(input, locale);
    // The record keeps each folder's files in the order the folder listed them, as the Files page shows them.
    for (const CataloguedFile& file : diskette.files) {
        if (file.folder != rootFolder || isStoreFileName(file.name))
            continue;
        maker.addFile(file.name, file.size, file.modified,
                      file.description.isEmpty() ? std::nullopt : std::optional<QString>(file.description));
    }
    return maker.lines();
}
