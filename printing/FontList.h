#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QSize>
#include <QString>
#include <QStringList>

// The sample line shown in the chosen font.
inline const QString sampleText =
    QStringLiteral("Aa Bb Cc Dd Ee Ff Gg Hh Ii Jj Kk Ll Mm Nn Oo Pp Qq Rr Ss Tt Uu Vv Ww Xx Yy Zz 1234567890");
// The sample's size when all its lines fit the box; a wider face gets the largest size below it that fits.
inline constexpr int samplePointSize = 16;
inline const QString noFontsText = QStringLiteral("No fonts were found for the printer.");

/// The largest point size from 16 down (to 1 at the least) at which the text, wrapped at word breaks as a
/// label wraps it, fits a box of that size in font (its family, stretch and style; its size is ignored),
/// measured for device (the screen when none).
int fittingSampleSize(QFont font, const QString& text, QSize box, const QPaintDevice* device = nullptr);
/// The printer's font names in the list's order: alphabetical ignoring case, ties by exact name, no repeats.
QStringList sortedFontNames(QStringList families);
/// The status line for a font that cannot be shown on screen.
QString refusalText(const QString& fontName);
/// The size list's entries: "5" to "10".
QStringList listingSizes();
