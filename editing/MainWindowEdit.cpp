// The Edit menu: Cut, Copy and Paste between the desktop clipboard and the description box.
#include "editing/ClipboardEdit.h"
#include "editing/DescriptionBox.h"
#include "platform/Services.h"
#include "shell/MainWindow.h"
#include "shell/TabPages.h"

namespace {
// The box a command works on, or none. The description box gets the focus first; the reason
// given keeps its selection, where a keyboard reason would select the whole text.
QLineEdit* commandBox(const TabPages& pages, DescriptionBox& description, QLineEdit& title)
{
    const bool titleHasFocus = title.window()->focusWidget() == &title;
    switch (editTarget(pages.currentIndex() == 0, titleHasFocus)) {
    case EditTarget::Description:
        description.setFocus(Qt::OtherFocusReason);
        return &description;
    case EditTarget::Title:
        return &title;
    case EditTarget::None:
        break;
    }
    return nullptr;
}
} // namespace

void MainWindow::selCutTriggered()
{
    // The Update state stays as it was: a cut alone does not offer the shortened text for saving.
    if (QLineEdit* box = commandBox(*SSTab1, *txtDesc, *txtTitle))
        cutSelection(*box, m_services.clipboard);
}

void MainWindow::selCopyTriggered()
{
    if (QLineEdit* box = commandBox(*SSTab1, *txtDesc, *txtTitle))
        copySelection(*box, m_services.clipboard);
}

void MainWindow::selPasteTriggered()
{
    QLineEdit* box = commandBox(*SSTab1, *txtDesc, *txtTitle);
    if (!box)
        return;
    pasteOneLine(*box, m_services.clipboard);
    if (box == txtDesc)
        setUpdateEnabled(true);
}
