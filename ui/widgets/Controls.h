#pragma once

#include "ui/widgets/Twips.h"

#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

/// The window's font: "MS Sans Serif" (the desktop's sans-serif face stands in), bold or regular.
QFont sansSerif(bool bold, qreal points = 8.25);
/// MS Sans Serif 8.25 regular, the font of the lists and boxes.
QFont regularFont();

/// Names a control and sets its geometry (in pixels).
template <typename Widget> Widget* place(Widget* widget, const QString& name, QRect geometry)
{
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

/// A caption at a place, as wide as its text, whose marked letter moves the focus to buddy; buddy takes
/// the caption's name for screen readers, unless it has one.
QLabel* addLabel(QWidget* parent, const QString& name, const QString& caption, QPoint at, QWidget* buddy);
/// A caption of a given size that still shows its whole text in the desktop's wider fallback font.
QLabel* placeCaption(QWidget* parent, const QString& name, const QString& text, QRect geometry);

/// A caption as a screen reader says it: without the marks of its marked letter and without a closing colon.
QString captionName(const QString& caption);
/// Gives every control under root that has no accessible name the name of its caption: the label whose
/// buddy it is, or the titled frame it is the only control of. List views, unlike boxes, take no name from a
/// label of their own, and a frame's title names none of its controls.
void nameCaptionedControls(QWidget* root);

/// Makes a selector turn on the mouse wheel only once it has the focus: a wheel passing over it on its way
/// down the page neither changes its choice nor gives it the focus.
void wheelOnlyWithFocus(QWidget* selector);
