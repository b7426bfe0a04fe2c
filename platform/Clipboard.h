#pragma once

#include <QString>

// The desktop clipboard, as plain text.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    /// Removes whatever the clipboard holds.
    virtual void clear() = 0;
    /// Puts text on the clipboard.
    virtual void setText(const QString& text) = 0;
    /// The clipboard's text; empty when it holds none.
    virtual QString text() = 0;
};
