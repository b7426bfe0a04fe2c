#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

/// Turns the mouse wheel over the middle of a control by one notch: up for a positive steps, down for a
/// negative one, delivered as the window system delivers it (on to the parents when the control ignores it).
inline void turnWheel(QWidget* control, int steps)
{
    const QPointF at = QRectF(control->rect()).center();
    QWheelEvent event(at, control->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &event);
}
