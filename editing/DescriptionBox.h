#pragma once

#include <QLineEdit>

// The one-line description box. Whatever reaches it is made one line, and the Cut, Copy and
// Paste keys are left to the window's commands, which carry the clipboard rules for it.
class DescriptionBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DescriptionBox(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
