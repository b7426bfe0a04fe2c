#include "descriptions/StoreFileName.h"

#include <algorithm>

bool isStoreFileName(const QString& name)
{
    // Any letter case, as the look on disk for other spellings takes them (no name beyond ASCII folds to these).
    const QLatin1String store(storeFileName);
    return name.size() == store.size() && name.compare(store, Qt::CaseInsensitive) == 0;
}

ListedStore listedStoreIn(const QStringList& listedFiles)
{
    const bool found = std::any_of(listedFiles.cbegin(), listedFiles.cend(), isStoreFileName);
    return found ? ListedStore::Present : ListedStore::None;
}
