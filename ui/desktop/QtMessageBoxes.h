#pragma once

#include "platform/MessageBoxes.h"

// Message boxes, questions and the About box through QMessageBox.
class QtMessageBoxes : public MessageBoxes {
public:
    void message(QWidget* parent, const QString& text, const QString& title, Icon icon) override;
    bool question(QWidget* parent, const QString& text, const QString& title) override;
    void about(QWidget* parent, const QString& title, const QString& text) override;
};
