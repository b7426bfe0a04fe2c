#pragma once

#include <QStringList>

// The printer's fonts.
class FontSource {
public:
    virtual ~FontSource() = default;
    /// Family names of the fonts the printer can print, in no particular order.
    virtual QStringList families() = 0;
    /// Whether the family can be drawn on screen (as outlines).
    virtual bool canDisplay(const QString& family) = 0;
};
