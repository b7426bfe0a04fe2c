#pragma once

#include "platform/Clipboard.h"

// The desktop clipboard (not the X selection), as plain text.
class QtClipboard : public Clipboard {
public:
    void clear() override;
    void setText(const QString& text) override;
    QString text() override;
};
