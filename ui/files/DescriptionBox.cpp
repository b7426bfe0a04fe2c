#include "ui/files/DescriptionBox.h"

#include "ui/widgets/OneLineValidator.h"

#include <QAction>
#include <QKeyEvent>
#include <QShortcut>

#include <algorithm>

namespace {
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
           key == Qt::Key_Meta;
}

// Alt going down with nothing else held.
bool isLoneAlt(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Alt && (key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)) == 0;
}

// Whether the key is that of one of the window's commands. A command that is enabled takes its key before
// the box sees it; a disabled one leaves it to the box, and it is still no key typed into the description.
bool isCommandKey(const QWidget* box, const QKeyEvent* key)
{
    const QKeySequence typed(key->keyCombination());
    const QWidget* window = box->window();
    const QList<QAction*> actions = window->findChildren<QAction*>();
    if (std::any_of(actions.cbegin(), actions.cend(), [&](const QAction* a) { return a->shortcuts().contains(typed); }))
        return true;
    const QList<QShortcut*> shortcuts = window->findChildren<QShortcut*>();
    return std::any_of(shortcuts.cbegin(), shortcuts.cend(),
                       [&](const QShortcut* s) { return s->keys().contains(typed); });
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
        // A lone Alt is a key of the box: claimed here, the menu bar does not take the focus when it is
        // let go. Alt with a letter still opens a menu (each key is offered on its own), and so does F10.
        if (isLoneAlt(key)) {
            event->accept();
            return true;
        }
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
    if (isCommandKey(this, event)) {
        m_pendingModifier = 0;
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
