#include "printing/FontList.h"

#include <algorithm>

QStringList sortedFontNames(QStringList families)
{
    std::sort(families.begin(), families.end(), [](const QString& a, const QString& b) {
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
