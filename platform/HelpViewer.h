#pragma once

#include <QString>

class QWidget;

// Shows the help file.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    /// Shows the file's text in the program's help window over parent; false when the file could not be read.
    virtual bool open(const QString& path, QWidget* parent) = 0;
};
