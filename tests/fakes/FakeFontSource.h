#pragma once

#include "platform/FontSource.h"

#include <QSet>

// A printer with the fonts the test gives it; families in `refused` cannot be drawn on screen.
class FakeFontSource : public FontSource {
public:
    QStringList families() override { return fonts; }
    bool canDisplay(const QString& family) override { return !refused.contains(family); }
    QStringList fonts{QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")};
    QSet<QString> refused;
};
