#pragma once

#include <QString>

// Opens the help file.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    /// Opens the file with the desktop's handler for it; false when that failed.
    virtual bool open(const QString& path) = 0;
};
