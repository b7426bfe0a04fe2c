#pragma once

#include <QString>
#include <QStringList>

// The sample line shown in the chosen font.
inline const QString sampleText =
    QStringLiteral("Aa Bb Cc Dd Ee Ff Gg Hh Ii Jj Kk Ll Mm Nn Oo Pp Qq Rr Ss Tt Uu Vv Ww Xx Yy Zz 1234567890");
inline constexpr int samplePointSize = 16;
inline const QString noFontsText = QStringLiteral("No fonts were found for the printer.");

/// The printer's font names in the list's order: alphabetical ignoring case, ties by exact name, no repeats.
QStringList sortedFontNames(QStringList families);
/// The status line for a font that cannot be shown on screen.
QString refusalText(const QString& fontName);
/// The size list's entries: "5" to "10".
QStringList listingSizes();
