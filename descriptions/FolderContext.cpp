/*
 * Compares device numbers to tell whether a diskette's root is still the one entered; a vanished
 * root gives 0 and so differs.
 */
#include "descriptions/FolderContext.h"

#include "platform/StoreFile.h"

#include <optional>

quint64 deviceOf(const QString& folder)
{
    const std::optional<FileStamp> stamp = fileStampOf(folder);
    return stamp && stamp->directory ? stamp->device : 0;
}

bool sameMedium(const FolderContext& folder)
{
    return !folder.diskette || folder.rootDevice == 0 || deviceOf(folder.driveRoot) == folder.rootDevice;
}
