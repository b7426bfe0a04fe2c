#!/usr/bin/env bash
# The Edit commands with the real desktop clipboard: copy a description and read it with xclip, then
# paste a two-line text that xclip put there and find it in the box as one line.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"

XCLIP_PID=""
stop_xclip() {
    [ -n "$XCLIP_PID" ] && kill "$XCLIP_PID" 2>/dev/null || true
    XCLIP_PID=""
}
trap 'stop_xclip; cleanup' EXIT

start_x
start_app

# Copy: the description box's selected text reaches the desktop clipboard.
key alt+c
type_text "Letters 1999"
key ctrl+a
key ctrl+c
wait_clipboard "Letters 1999"

# Copy with nothing selected leaves an empty text there.
key End
key ctrl+c
wait_clipboard ""

# Paste: another program's two-line text arrives as one line, replacing the selection.
# xclip stays in the foreground as the clipboard's owner until the program takes it back.
printf 'first line\r\nsecond line\nthird' | xclip -selection clipboard -quiet >/dev/null 2>&1 &
XCLIP_PID=$!
wait_clipboard $'first line\r\nsecond line\nthird'
key ctrl+a
key ctrl+v
key ctrl+a
key ctrl+c
wait_clipboard "first line second line third"
stop_xclip

# Cut takes the selection out of the box: what is left is copied next.
key Home
key shift+End
key ctrl+x
wait_clipboard "first line second line third"
type_text "new"
key shift+Home
key ctrl+c
wait_clipboard "new"
echo "e2e clipboard: passed"
