#include "ui/desktop/HelpWindowViewer.h"

#include "ui/desktop/HelpWindow.h"

bool HelpWindowViewer::open(const QString& path, QWidget* parent)
{
    if (!m_window || m_window->parentWidget() != parent)
        m_window = new HelpWindow(parent);
    return m_window->showFile(path);
}
