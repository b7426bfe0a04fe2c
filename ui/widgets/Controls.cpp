/*
 * Makes fonts and labels, turns captions into accessible names, and keeps the wheel from a
 * selector that lacks the focus. A name already set is kept, so an explicit one wins over a
 * caption, and a label wins over the frame around it. Both paths clean the caption through
 * captionName().
 */
#include "ui/widgets/Controls.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace {

// The selector it watches is also its parent and deletes it.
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
    if (buddy && buddy->accessibleName().isEmpty())
        buddy->setAccessibleName(captionName(caption));
    return label;
}

// "&Save && close :" gives "Save & close": the mark goes, the pair becomes one ampersand, and the
// second trim takes the space before the colon. A lone ampersand at the end is dropped.
QString captionName(const QString& caption)
{
    QString name;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "&&" shows one ampersand; a single one marks the letter after it.
        if (caption.at(i) == QLatin1Char('&') && ++i == caption.size())
            break;
        name += caption.at(i);
    }
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

void nameCaptionedControls(QWidget* root)
{
    // isHidden() rather than isVisible(): TabPages calls this before it is shown, when no control
    // is visible yet.
    const auto takesFocus = [](const QWidget* widget) {
        return widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy() && !widget->isHidden();
    };
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    for (const QLabel* label : labels)
        if (QWidget* buddy = label->buddy(); buddy && buddy->accessibleName().isEmpty())
            buddy->setAccessibleName(captionName(label->text()));
    const QList<QGroupBox*> frames = root->findChildren<QGroupBox*>();
    for (const QGroupBox* frame : frames) {
        if (frame->title().isEmpty())
            continue;
        QList<QWidget*> controls = frame->findChildren<QWidget*>();
        controls.removeIf([&](const QWidget* widget) { return !takesFocus(widget); });
        // With two or more controls the title would not tell them apart, so none gets it.
        if (controls.size() == 1 && controls.first()->accessibleName().isEmpty())
            controls.first()->setAccessibleName(captionName(frame->title()));
    }
}

QLabel* placeCaption(QWidget* parent, const QString& name, const QString& text, QRect geometry)
{
    auto* label = place(new QLabel(text, parent), name, geometry);
    // Grows to fit the text but never shrinks: 60 wide with a hint of 72 becomes 72.
    label->resize(label->size().expandedTo(label->sizeHint()));
    return label;
}

void wheelOnlyWithFocus(QWidget* selector)
{
    // StrongFocus leaves out the wheel; under WheelFocus a turn would itself give the focus and so
    // pass the filter.
    selector->setFocusPolicy(Qt::StrongFocus);
    selector->installEventFilter(new WheelFocusFilter(selector));
}
