#!/usr/bin/env bash
# The program as the desktop sees it: its window class is the one the desktop entry names, a store file left
# in the data folder of earlier versions is taken over at start, its bytes as they were, and F1 shows the help
# file beside the program in the program's own help window, which Esc closes.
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

# F1: the help window, with the help file's text.
HELP_FILE="$(dirname "$LABLIX")/LABLIX.HLP"
[ -f "$HELP_FILE" ] || fail "no help file beside the program"
key F1
HELP=$(wait_window '^KVT Lablix Help$')
[ -n "$HELP" ] || fail "F1 showed no help window"
sleep 0.5
import -window "$HELP" "$WORK/help.png"
# The screenshot holds text: many dark pixels on the light view (the file's 39 lines), not an empty window.
INK=$(convert "$WORK/help.png" -colorspace Gray -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info:)
[ "$INK" -gt 3000 ] || fail "the help window shows no text ($INK dark pixels): $WORK/help.png"
# The text shown is the file's, whole: selected and copied from the window, it reads back as the file.
xdotool mousemove --window "$HELP" 100 100
sleep 0.2
key ctrl+a
key ctrl+c
for _ in $(seq 30); do
    [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$(cat "$HELP_FILE")" ] && break
    sleep 0.1
done
[ "$(xclip -o -selection clipboard 2>/dev/null)" = "$(cat "$HELP_FILE")" ] ||
    fail "the help window does not show the help file: $(xclip -o -selection clipboard 2>/dev/null | head -3)"
key Escape
wait_window_gone '^KVT Lablix Help$' || fail "Esc left the help window open"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended with the help window"

xdotool mousemove --window "$WID" 200 150
/usr/bin/python3 "$here/close_window.py" "$WID"
wait_app_end
echo "e2e desktop: passed"
