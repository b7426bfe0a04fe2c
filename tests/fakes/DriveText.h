#pragma once

#include "platform/Drive.h"

#include <QList>
#include <QStringList>

/// "a* /root [LABEL] </dev/x> img @/current": * for a diskette, - for no root, img for a diskette image,
/// @ only when not the root.
inline QString driveText(const Drive& d)
{
    QString text = QString(d.letter) + (d.diskette ? QStringLiteral("*") : QString()) + QLatin1Char(' ') +
                   (d.root.isEmpty() ? QStringLiteral("-") : d.root);
    if (!d.label.isEmpty())
        text += QStringLiteral(" [") + d.label + QLatin1Char(']');
    if (!d.device.isEmpty())
        text += QStringLiteral(" <") + d.device + QLatin1Char('>');
    if (d.image)
        text += QStringLiteral(" img");
    if (d.currentFolder != d.root)
        text += QStringLiteral(" @") + d.currentFolder;
    return text;
}

inline QStringList driveTexts(const QList<Drive>& drives)
{
    QStringList texts;
    for (const Drive& d : drives)
        texts << driveText(d);
    return texts;
}
