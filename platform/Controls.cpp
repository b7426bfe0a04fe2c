/*
 * Makes the fonts and labels that windows are built from; each label belongs to the parent it is
 * given.
 */
#include "platform/Controls.h"

#include <QLabel>

QFont sansSerif(bool bold, qreal points)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    // The hint steers the choice of a substitute where the named family is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont regularFont()
{
    return sansSerif(false);
}

QLabel* addLabel(QWidget* parent, const QString& name, const QString& caption, QPoint at, QWidget* buddy)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->move(at);
    label->adjustSize();
    label->setBuddy(buddy);
    return label;
}

QLabel* placeCaption(QWidget* parent, const QString& name, const QString& text, QRect geometry)
{
    auto* label = place(new QLabel(text, parent), name, geometry);
    // Only ever grows the label, so a text larger than its geometry is not cut off.
    label->resize(label->size().expandedTo(label->sizeHint()));
    return label;
}
