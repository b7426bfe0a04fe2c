#include "editing/DescriptionBox.h"

#include "editing/OneLineValidator.h"

#include <QKeyEvent>

DescriptionBox::DescriptionBox(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new OneLineValidator(this));
}

bool DescriptionBox::event(QEvent* event)
{
    // A line edit claims the clipboard keys before any shortcut sees them. Leaving the claim
    // unmade lets the Edit menu's commands have them; a key that no command takes still comes
    // back as an ordinary key press.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)) {
            event->ignore();
            return true;
        }
    }
    return QLineEdit::event(event);
}
