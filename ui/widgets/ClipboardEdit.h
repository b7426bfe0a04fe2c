#pragma once

class Clipboard;
class QLineEdit;

// Which box the Edit menu's Cut, Copy and Paste work on.
enum class EditTarget { Description, Title, None };

/// The description box while the Files page is shown. The Print page holds that box off screen,
/// so there the commands serve the title box when it has the focus, and nothing otherwise.
EditTarget editTarget(bool filesPageShown, bool titleHasFocus);

/// Empties the clipboard, then puts the box's selected text on it (an empty text when nothing is selected).
void copySelection(QLineEdit& box, Clipboard& clipboard);
/// Copies the selection as copySelection() does, then deletes it from the box.
void cutSelection(QLineEdit& box, Clipboard& clipboard);
/// Replaces the selection with the clipboard's text made one line (deletes it when the clipboard holds
/// no text); the box's length limit holds.
void pasteOneLine(QLineEdit& box, Clipboard& clipboard);
