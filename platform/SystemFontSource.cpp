#include "platform/SystemFontSource.h"

#include <QFontDatabase>
#include <QSet>

QStringList SystemFontSource::families()
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        const QString name = withoutFoundry(family);
        if (!seen.contains(name)) {
            seen.insert(name);
            result.append(name);
        }
    }
    return result;
}

bool SystemFontSource::canDisplay(const QString& family)
{
    return QFontDatabase::isScalable(family);
}

QString SystemFontSource::withoutFoundry(const QString& family)
{
    if (!family.endsWith(QLatin1Char(']')))
        return family;
    const qsizetype open = family.lastIndexOf(QLatin1String(" ["));
    // "[x]" alone, or a bracket inside the foundry, is no suffix of that kind: the name stays as it is.
    if (open <= 0 || family.indexOf(QLatin1Char('['), open + 2) >= 0)
        return family;
    return family.left(open);
}
