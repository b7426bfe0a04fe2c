#pragma once

#include <QValidator>

// Keeps a line edit to one line whichever way text comes in (typing, paste, drop, insert()):
// it mends the text with oneLine() instead of refusing it, and keeps the cursor where it was.
class OneLineValidator : public QValidator {
    Q_OBJECT
public:
    explicit OneLineValidator(QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
};
