/*
 * A function-local static makes the first ensureResources() call register the compiled-in pictures
 * and later calls do nothing; programIcon() calls it before loading any.
 */
#include "shell/Resources.h"

#include <QtGlobal>

static void initLablixResources()
{
    Q_INIT_RESOURCE(lablix);
}

QIcon programIcon()
{
    ensureResources();
    QIcon icon(QStringLiteral(":/icons/diskette.xpm"));
    for (const int size : {48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kvt-lablix-%1.png").arg(size), QSize(size, size));
    return icon;
}

void ensureResources()
{
    static const bool done = (initLablixResources(), true);
    Q_UNUSED(done);
}
