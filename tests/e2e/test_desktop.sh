#!/usr/bin/env bash
# The program as the desktop sees it: its window class is the one the desktop entry names, and a store file
# left in the data folder of earlier versions is taken over at start, its bytes as they were.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"
ENTRY="$here/../../resources/kvt-lablix.desktop"

OLD="$XDG_DATA_HOME/KVT Lablix/KVT Lablix"
mkdir -p "$OLD"
printf '[Lablix]\r\nc:\\docs\\a.txt=Old note \xe9\r\n' > "$OLD/Lablix.INI"
cp "$OLD/Lablix.INI" "$WORK/expected.ini"

start_x
start_app
CLASS=$(xprop -id "$WID" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
WANTED=$(sed -n 's/^StartupWMClass=//p' "$ENTRY")
[ -n "$WANTED" ] || fail "the desktop entry names no StartupWMClass"
# WM_CLASS is "instance", "class"; the desktop matches the entry against the class.
[ "$(echo "$CLASS" | sed 's/^"[^"]*", "\(.*\)"$/\1/')" = "$WANTED" ] ||
    fail "window class $CLASS, desktop entry $WANTED"

[ -f "$XDG_DATA_HOME/KVT Lablix/Lablix.INI" ] || fail "store file not moved: $(find "$XDG_DATA_HOME")"
cmp -s "$WORK/expected.ini" "$XDG_DATA_HOME/KVT Lablix/Lablix.INI" || fail "store file changed in the move"
[ ! -e "$OLD" ] || fail "old folder left behind: $(find "$OLD")"

/usr/bin/python3 "$here/close_window.py" "$WID"
wait_app_end
echo "e2e desktop: passed"
