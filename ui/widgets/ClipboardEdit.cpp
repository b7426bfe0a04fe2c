#include "ui/widgets/ClipboardEdit.h"

#include "platform/Clipboard.h"
#include "ui/widgets/OneLine.h"

#include <QLineEdit>

EditTarget editTarget(bool filesPageShown, bool titleHasFocus)
{
    if (filesPageShown)
        return EditTarget::Description;
    return titleHasFocus ? EditTarget::Title : EditTarget::None;
}

void copySelection(QLineEdit& box, Clipboard& clipboard)
{
    clipboard.clear();
    clipboard.setText(box.selectedText());
}

void cutSelection(QLineEdit& box, Clipboard& clipboard)
{
    copySelection(box, clipboard);
    // del() with no selection would take the character after the cursor.
    if (box.hasSelectedText())
        box.del();
}

void pasteOneLine(QLineEdit& box, Clipboard& clipboard)
{
    // insert() replaces the selection, also with an empty text, and cuts the text to the box's limit.
    box.insert(oneLine(clipboard.text()));
}
