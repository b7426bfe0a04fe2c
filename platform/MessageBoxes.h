#pragma once

#include <QString>

class QWidget;

// Modal message boxes with an OK button, questions with Yes and No, and the About box.
class MessageBoxes {
public:
    enum class Icon { None, Stop };
    virtual ~MessageBoxes() = default;
    /// Shows text under title with an OK button and waits for it.
    virtual void message(QWidget* parent, const QString& text, const QString& title, Icon icon) = 0;
    /// Asks text under title with Yes and No buttons, No the default; true when the answer is Yes.
    virtual bool question(QWidget* parent, const QString& text, const QString& title) = 0;
    /// Shows the standard About box with the program icon and the given text.
    virtual void about(QWidget* parent, const QString& title, const QString& text) = 0;
};
