/*
 * Reads the file before touching the window, so a failed read returns false and leaves open help
 * as it was.
 */
#include "ui/desktop/HelpWindowViewer.h"

#include "platform/HelpText.h"
#include "ui/desktop/HelpWindow.h"

bool HelpWindowViewer::open(const QString& path, QWidget* parent)
{
    const std::optional<QString> text = readHelpText(path);
    if (!text)
        return false;
    if (!m_window || m_window->parentWidget() != parent)
        m_window = new HelpWindow(parent);
    m_window->showText(*text);
    return true;
}
