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
expected='[Lablix]\r\na:\\GAMES.DOC=Arcade games\r\n'

start_x
start_app
key alt+s          # the file list: GAMES.DOC, the first file, is selected
key alt+c          # the description box
type_text "Arcade games"
# README.TXT, the second row of the file list, with the mouse; the list's top left corner is 12 by 66
# pixels into the window and a row is about 14 pixels tall.
xdotool mousemove --window "$WID" 60 88 click 1
sleep 0.5
wait_bytes "$DISK/Lablix.INI" "$expected"
# The click moved on to README.TXT, which has no description: the box is empty.
key alt+c
key ctrl+a
key ctrl+c
wait_clipboard ""
/usr/bin/python3 "$here/close_window.py" "$WID"
wait_app_end

start_app
key alt+s          # GAMES.DOC again
key alt+c
key ctrl+a
key ctrl+c
wait_clipboard "Arcade games"
key alt+f
key x
wait_app_end
wait_bytes "$DISK/Lablix.INI" "$expected"
echo "e2e commit on leave: passed"
