#include "platform/SystemFontSource.h"

#include <QFontDatabase>

QStringList SystemFontSource::families()
{
    QStringList result;
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family))
            result.append(family);
    }
    return result;
}

bool SystemFontSource::canDisplay(const QString& family)
{
    return QFontDatabase::isScalable(family);
}
