#pragma once

#include "platform/FontSource.h"

#include <QString>

// The printer's fonts: every installed family is embedded in the print job, so all of them print.
class SystemFontSource : public FontSource {
public:
    /// Each family once, by its name alone: the font database tells a family that several foundries make
    /// apart by a " [foundry]" suffix, which means nothing to a user and is no name to ask a printer for.
    QStringList families() override;
    bool canDisplay(const QString& family) override;

    /// A font database family name without its " [foundry]" suffix: "C059 [UKWN]" gives "C059".
    static QString withoutFoundry(const QString& family);
};
