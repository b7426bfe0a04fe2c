#pragma once

#include <QString>

#include <optional>

/// A help file's text: UTF-8, or Latin-1 when it is not valid UTF-8, with its line ends made plain; nothing
/// when the file cannot be read.
std::optional<QString> readHelpText(const QString& path);
