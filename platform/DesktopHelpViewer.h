#pragma once

#include "platform/HelpViewer.h"

// Opens the help file with the desktop's handler for its type.
class DesktopHelpViewer : public HelpViewer {
public:
    bool open(const QString& path) override;
};
