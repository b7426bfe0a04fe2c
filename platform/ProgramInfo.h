/*
 * Holds the program's title, version numbers and line ending as inline constants, and builds
 * captions from them.
 */
#pragma once

#include <QString>

inline const QString programTitle = QStringLiteral("KVT Lablix");
inline constexpr int versionMajor = 3;
inline constexpr int versionMinor = 0;
inline const QString crlf = QStringLiteral("\r\n");

/// "KVT Lablix 3.0"
inline QString titleWithVersion(const QString& caption = programTitle)
{
    // The caption "Help" becomes "Help 3.0".
    return caption + QLatin1Char(' ') + QString::number(versionMajor) + QLatin1Char('.') +
           QString::number(versionMinor);
}
