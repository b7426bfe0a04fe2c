#include "ui/widgets/Controls.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace {

class WheelFocusFilter : public QObject {
public:
    explicit WheelFocusFilter(QWidget* selector) : QObject(selector), m_selector(selector) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_selector && event->type() == QEvent::Wheel && !m_selector->hasFocus()) {
            event->ignore(); // on to the page, which does nothing with it
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_selector;
};

} // namespace

QFont sansSerif(bool bold, qreal points)
{
    QFont font(QStringLiteral("MS Sans Serif"));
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
    label->resize(label->size().expandedTo(label->sizeHint()));
    return label;
}

void wheelOnlyWithFocus(QWidget* selector)
{
    selector->setFocusPolicy(Qt::StrongFocus);
    selector->installEventFilter(new WheelFocusFilter(selector));
}
