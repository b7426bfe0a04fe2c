#pragma once

#include "platform/FontSource.h"

// The printer's fonts: every installed family is embedded in the print job, so all of them print.
class SystemFontSource : public FontSource {
public:
    QStringList families() override;
    bool canDisplay(const QString& family) override;
};
