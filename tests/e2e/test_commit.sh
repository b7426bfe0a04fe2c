#!/usr/bin/env bash
# A description typed but not saved is kept when the user clicks another file with the mouse: the
# diskette's Lablix.INI holds it at once, and started again, the program shows it.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"

DISK="$WORK/disk"
mkdir -p "$DISK" "$(dirname "$SETTINGS")"
printf 'x' >"$DISK/GAMES.DOC"
printf 'x' >"$DISK/README.TXT"
printf '[Drives]\na=%s\n' "$DISK" >"$SETTINGS"
APP_CWD="$DISK"

clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }

start_x
start_app
key alt+s          # the file list: GAMES.DOC, the first file, is selected
key alt+c          # the description box
type_text "Arcade games"
# README.TXT, the second row of the file list, with the mouse; the list's top left corner is 12 by 66
# pixels into the window and a row is about 14 pixels tall.
xdotool mousemove --window "$WID" 60 88 click 1
sleep 0.5
expected='[Lablix]\r\na:\\GAMES.DOC=Arcade games\r\n'
for _ in $(seq 30); do
    printf "$expected" | cmp -s - "$DISK/Lablix.INI" 2>/dev/null && break
    sleep 0.1
done
printf "$expected" | cmp -s - "$DISK/Lablix.INI" ||
    fail "the typed description was not kept: $(od -c "$DISK/Lablix.INI" 2>&1)"
# The click moved on to README.TXT, which has no description: the box is empty.
key alt+c
key ctrl+a
key ctrl+c
[ -z "$(clipboard)" ] || fail "the box still shows '$(clipboard)' after the click"
# The close box ends the program.
/usr/bin/python3 "$here/close_window.py" "$WID"
wait_app_end

start_app
key alt+s          # GAMES.DOC again
key alt+c
key ctrl+a
key ctrl+c
for _ in $(seq 30); do
    [ "$(clipboard)" = "Arcade games" ] && break
    sleep 0.1
done
[ "$(clipboard)" = "Arcade games" ] || fail "the description is not shown after a restart: '$(clipboard)'"
key alt+f
key x
wait_app_end
printf "$expected" | cmp -s - "$DISK/Lablix.INI" || fail "the store changed at exit: $(od -c "$DISK/Lablix.INI")"
echo "e2e commit on leave: passed"
