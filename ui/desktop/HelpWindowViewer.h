#pragma once

#include "platform/HelpViewer.h"

#include <QPointer>

class HelpWindow;

// Shows the help file in the program's own help window: desktops have no handler for its file type. One
// window serves every request; asked again, it reads the file again and comes to the front.
class HelpWindowViewer : public HelpViewer {
public:
    bool open(const QString& path, QWidget* parent) override;

private:
    QPointer<HelpWindow> m_window; // owned by its parent window, gone with it
};
