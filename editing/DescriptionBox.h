#pragma once

#include <QLineEdit>

// The one-line description box.
class DescriptionBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DescriptionBox(QWidget* parent = nullptr);
};
