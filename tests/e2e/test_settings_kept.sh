#!/usr/bin/env bash
# Start, type a title on the Print page, move the window, File > Exit by keyboard; start again and
# find the title and the position back.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"

start_x
start_app
key ctrl+Tab               # to the Print page
key alt+t                  # the title box
type_text "Backup disk 7"
xdotool windowmove "$WID" 300 200
sleep 0.5
key alt+f
key x
wait_app_end
[ -f "$SETTINGS" ] || fail "no settings file written"
[ "$(setting DiskLabelTitle)" = "Backup disk 7" ] || fail "title not stored: $(cat "$SETTINGS")"
[ "$(setting PrintDesc)" = "0" ] || fail "PrintDesc not stored"
[ "$(setting frmMainLeft)" = "4500" ] || fail "left not stored in twips: $(cat "$SETTINGS")"
[ "$(setting frmMainTop)" = "3000" ] || fail "top not stored in twips: $(cat "$SETTINGS")"

# Closing with the close box writes nothing.
start_app
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$X" = 300 ] && [ "$Y" = 200 ] || fail "position not restored: $X,$Y"
xdotool windowmove "$WID" 10 10
sleep 0.3
/usr/bin/python3 "$here/close_window.py" "$WID"
wait_app_end
[ "$(setting frmMainLeft)" = "4500" ] || fail "closing the window wrote the settings"

# The title box was filled from the store: Exit writes it back unchanged.
start_app
key alt+f
key x
wait_app_end
[ "$(setting DiskLabelTitle)" = "Backup disk 7" ] || fail "title not restored"
echo "e2e settings kept: passed"
