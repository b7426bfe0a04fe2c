/*
 * Turns a local path into a file URL for QDesktopServices.
 */
#include "platform/DesktopHelpViewer.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopHelpViewer::open(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
