#!/usr/bin/env bash
# The real program on a Wayland compositor (Weston, headless), worked through the accessibility bus as a
# screen reader would, since no key can be sent to a Wayland window from outside: the lists carry their
# captions' names, and File > Exit keeps the title but not a position the compositor never gave, so a later
# start on X11 finds the place it had there.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"

skip() { echo "SKIP: $*"; exit 77; }
command -v weston >/dev/null || skip "weston is not installed"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || qmake6 -query QT_INSTALL_PLUGINS)
ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1 || skip "the Qt platform plugin wayland (qt6-wayland) is not installed"

WESTON_PID=""
trap '[ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null; cleanup' EXIT
socket="wayland-lablix-$$"
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    kill -0 "$WESTON_PID" 2>/dev/null || fail "weston ended at start: $(cat "$WORK/weston.log")"
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston made no socket"

# One run on its own session bus: start on Wayland, say what the accessibility tree names, type a title,
# File > Exit, and wait for the program to end.
cat >"$WORK/session.sh" <<SESSION
set -u
export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset DISPLAY
(cd "$WORK" && exec "$LABLIX") >"$WORK/app.log" 2>&1 &
app=\$!
atspi() { /usr/bin/python3 "$here/atspi.py" "\$@"; }
atspi names >"$WORK/names" || { kill \$app; exit 2; }
atspi title "\$1" || { kill \$app; exit 3; }
atspi menu Exit || { kill \$app; exit 4; }
for _ in \$(seq 100); do
    kill -0 \$app 2>/dev/null || { wait \$app; exit \$?; }
    sleep 0.1
done
kill \$app
exit 5
SESSION
run_session() {
    local rc=0
    timeout 60 dbus-run-session -- bash "$WORK/session.sh" "$1" >"$WORK/session.log" 2>&1 || rc=$?
    [ "$rc" = 0 ] || fail "the run on Wayland ended with $rc: $(cat "$WORK/session.log" "$WORK/app.log")"
}

# A first run: no place is stored, and none is made up.
run_session "First on Wayland"
for list in "Files" "Directories" "Select a font to use"; do
    grep -qxF "list	$list" "$WORK/names" || fail "no list named $list: $(cat "$WORK/names")"
done
[ "$(setting DiskLabelTitle)" = "First on Wayland" ] || fail "Exit did not store the title: $(cat "$SETTINGS")"
! grep -q '^frmMain' "$SETTINGS" || fail "a first run on Wayland stored a position: $(cat "$SETTINGS")"

# A place stored on X11 survives a run on Wayland.
sed -i 's/^\[Settings\]$/[Settings]\nfrmMainLeft=1200\nfrmMainTop=900/' "$SETTINGS"
[ "$(setting frmMainTop)" = 900 ] || fail "could not store a position: $(cat "$SETTINGS")"
run_session "Then on Wayland"
[ "$(setting DiskLabelTitle)" = "Then on Wayland" ] || fail "Exit did not store the title: $(cat "$SETTINGS")"
[ "$(setting frmMainTop)" = 900 ] || fail "Exit on Wayland changed frmMainTop: $(cat "$SETTINGS")"
[ "$(setting frmMainLeft)" = 1200 ] || fail "Exit on Wayland changed frmMainLeft: $(cat "$SETTINGS")"
echo "e2e Wayland: passed"
