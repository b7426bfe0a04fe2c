#pragma once

#include "descriptions/FolderContext.h"
#include "platform/StoreFile.h"

#include <QStringList>

inline constexpr auto storeSection = "Lablix";

/// Whether a file name is the store file's, in any letter case: such a file is never described, listed on
/// a label or taken for a file of the user's.
bool isStoreFileName(const QString& name);
/// What a folder's listed regular files tell of a store file in it (temporary files of saves are none).
ListedStore listedStoreIn(const QStringList& listedFiles);
