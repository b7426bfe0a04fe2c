#pragma once

#include <QString>

/// The per-user data folder under the user's data location (QStandardPaths::GenericDataLocation):
/// "<genericDataFolder>/KVT Lablix". Before that, the program used the doubled folder
/// "<genericDataFolder>/KVT Lablix/KVT Lablix"; a store file found there while the data folder has none is
/// moved up once, its bytes as they are, and the emptied old folder is removed. Creates nothing else.
QString userDataFolder(const QString& genericDataFolder);
