/*
 * Builds the font names, sizes and refusal message for choosing a font, and searches for the
 * sample size that fits a box.
 */
#include "printing/FontList.h"

#include <QFontMetrics>

#include <algorithm>
#include <limits>

QStringList sortedFontNames(QStringList families)
{
    std::sort(families.begin(), families.end(), [](const QString& a, const QString& b) {
        // The exact-name tie-break puts identical names side by side; std::unique drops only
        // neighbouring repeats, so "Arial", "arial", "Arial" could otherwise keep both copies.
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

QString refusalText(const QString& fontName)
{
    return QLatin1Char('\'') + fontName +
           QStringLiteral("' isn't a TrueType Font and can't be printed- select another font.");
}

QStringList listingSizes()
{
    QStringList sizes;
    for (int size = 5; size <= 10; ++size)
        sizes.append(QString::number(size));
    return sizes;
}

int fittingSampleSize(QFont font, const QString& text, QSize box, const QPaintDevice* device)
{
    int size = samplePointSize;
    // Size 1 is returned without being measured, even when the text does not fit at it.
    for (; size > 1; --size) {
        font.setPointSize(size);
        // The same layout a word-wrapping label draws with: lines broken at blanks within the box's width.
        const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, box.width(), std::numeric_limits<int>::max() / 2), Qt::TextWordWrap, text);
        // Width is checked too because a single word wider than the box cannot be wrapped and
        // sticks out.
        if (needed.height() <= box.height() && needed.width() <= box.width())
            break;
    }
    return size;
}
