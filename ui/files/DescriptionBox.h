#pragma once

#include <QLineEdit>

// The one-line description box. Whatever reaches it is made one line, and the Cut, Copy and
// Paste keys are left to the window's commands, which carry the clipboard rules for it.
// It reports the keys it is given: Enter as enterPressed, which it keeps; every other key as
// keyDown before it acts on it. Keys that move the focus out (Tab, Shift+Tab) or are a command's
// (even a disabled one's) are not its own. A modifier key (Shift, Ctrl, Alt) pressed alone counts
// once: when it is let go with no other key pressed in between, since until then it may be the start
// of such a key; the release of a modifier that was part of a combination counts for nothing. A lone
// Alt stays with the box instead of handing the focus to the menu bar.
class DescriptionBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DescriptionBox(QWidget* parent = nullptr);

signals:
    void enterPressed();
    void keyDown(int key);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_pendingModifier = 0; // a modifier key down in the box, not yet counted
};
