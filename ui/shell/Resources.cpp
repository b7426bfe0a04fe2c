/*
 * Builds icons and pictures from XPM and pixel data compiled into the program, and registers the
 * resources once on request.
 */
#include "ui/shell/Resources.h"

#include "ui/shell/IconPixels.h"

#include <QImage>
#include <QtGlobal>

namespace {
// The pictures are XPM files, which are C source: the same files are also in the resources.
#include "resources/diskette.xpm"
#include "resources/document.xpm"
#include "resources/printer.xpm"
} // namespace

// Q_INIT_RESOURCE must be expanded outside any namespace, hence a plain static function.
static void initLablixResources()
{
    Q_INIT_RESOURCE(lablix);
}

QIcon programIcon()
{
    QIcon icon(diskettePicture());
    for (const IconDrawing& drawing : programIconDrawings()) {
        // The image borrows the drawing's memory; fromImage() copies it into the pixmap.
        const QImage image(reinterpret_cast<const uchar*>(drawing.pixels), drawing.size, drawing.size,
                           QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QPixmap diskettePicture()
{
    return QPixmap(diskette);
}

QIcon filesTabIcon()
{
    return QIcon(QPixmap(document));
}

QIcon printTabIcon()
{
    return QIcon(QPixmap(printer));
}

void ensureResources()
{
    static const bool done = (initLablixResources(), true);
    Q_UNUSED(done);
}
