#include "ui/files/DescriptionBox.h"

#include "ui/widgets/OneLineValidator.h"

#include <QKeyEvent>

namespace {
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
           key == Qt::Key_Meta;
}
} // namespace

DescriptionBox::DescriptionBox(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new OneLineValidator(this));
}

bool DescriptionBox::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Every key is offered to the shortcuts first; one pressed with a held modifier makes that
        // modifier part of a combination, not a key of its own.
        if (!isModifierKey(key->key()))
            m_pendingModifier = 0;
        // A line edit claims the clipboard keys before any shortcut sees them. Leaving the claim
        // unmade lets the Edit menu's commands have them; a key that no command takes still comes
        // back as an ordinary key press.
        if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)) {
            event->ignore();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void DescriptionBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_pendingModifier = 0;
        emit enterPressed();
        event->accept();
        return;
    }
    if (isModifierKey(event->key())) {
        m_pendingModifier = event->key();
    } else {
        m_pendingModifier = 0;
        emit keyDown(event->key());
    }
    QLineEdit::keyPressEvent(event);
}

void DescriptionBox::keyReleaseEvent(QKeyEvent* event)
{
    if (m_pendingModifier != 0 && event->key() == m_pendingModifier && !event->isAutoRepeat()) {
        m_pendingModifier = 0;
        emit keyDown(event->key());
    }
    QLineEdit::keyReleaseEvent(event);
}

void DescriptionBox::focusOutEvent(QFocusEvent* event)
{
    m_pendingModifier = 0;
    QLineEdit::focusOutEvent(event);
}
