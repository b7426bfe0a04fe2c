#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The description of an archive: the first line of the FILE_ID.DIZ at its top level.

// Archives larger than this are not opened.
inline constexpr qint64 archiveDescriptionSizeLimit = 16 * 1024 * 1024;
// How many bytes of a file's start looksLikeArchive wants to see (a tar header's magic lies at 257).
inline constexpr qsizetype archiveHeadSize = 512;

/// Whether a file of this name may be an archive worth opening (by its extension: zip, lzh, 7z, rar, ...).
bool mayBeArchive(const QString& name);
/// Whether a file starting with these bytes is an archive of a format read here.
bool looksLikeArchive(QByteArrayView head);
/// The first line of the FILE_ID.DIZ (any letter case) at the top level of the archive at path (native), read
/// in the OEM code page and trimmed; nothing when the file is no archive, cannot be read, is larger than
/// 16 MB, or holds no such file with text. Reads the file; no error is reported.
std::optional<QString> archiveDescription(const QString& path, int oemCodePage);
