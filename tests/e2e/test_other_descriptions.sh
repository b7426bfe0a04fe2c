#!/usr/bin/env bash
# A diskette from DOS days: a FAT12 image whose descript.ion describes its two files, mounted with fusefat and
# mapped as a:. The box shows the first file's description and the status line (read through the
# accessibility bus, as a screen reader does) names descript.ion; the label printed to a PDF file carries it;
# Edit > Import Descriptions takes both into Lablix.INI; with Options > Also Write descript.ion on, a save
# changes that file's line in descript.ion too. After unmounting, mtype reads both files from the image.
here=$(cd "$(dirname "$0")" && pwd)
# The accessibility bus needs a session bus of its own.
if [ -z "${LABLIX_E2E_SESSION:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "SKIP: dbus-run-session is not installed"; exit 77; }
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }
    LABLIX_E2E_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$here/lib.sh" "$1"
source "$here/fat.sh"
command -v pdftotext >/dev/null || { echo "SKIP: pdftotext (poppler-utils) is not installed"; exit 77; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8

printf 'ARCADE.DOC Games for the long winter\r\nZED.TXT Zed notes\r\n' >"$WORK/descript.ion"
printf 'games' >"$WORK/arcade"
printf 'zed' >"$WORK/zed"
make_fat "$WORK/descript.ion" descript.ion "$WORK/arcade" ARCADE.DOC "$WORK/zed" ZED.TXT
mount_fat
mkdir -p "$(dirname "$SETTINGS")" "$HOME/Documents"
printf '[Drives]\na=%s\n' "$FLOPPY" >"$SETTINGS"
PDF="$HOME/Documents/label.pdf"
APP_CWD="$FLOPPY"

# What the window's status line says, and a menu command carried out, through the accessibility bus.
atspi_do() {
    /usr/bin/python3 - "$@" <<'PY'
import sys, time
import pyatspi

def nodes(node, depth=0):
    if node is None or depth > 20:
        return
    yield node
    for child in node:
        yield from nodes(child, depth + 1)

def app():
    for _ in range(100):
        for a in pyatspi.Registry.getDesktop(0):
            if a is not None and a.name == "KVT Lablix":
                return a
        time.sleep(0.1)
    sys.exit("no application KVT Lablix on the accessibility bus")

if sys.argv[1] == "status":
    for node in nodes(app()):
        if node.getRoleName() == "status bar":
            print(node.name)
            break
elif sys.argv[1] == "menu":
    for node in nodes(app()):
        if node.getRoleName() in ("menu item", "check menu item") and node.name.replace("&", "") == sys.argv[2]:
            node.queryAction().doAction(0)
            break
    else:
        sys.exit("no menu item " + sys.argv[2])
PY
}
wait_status() {
    local now=""
    for _ in $(seq 30); do
        now=$(atspi_do status 2>/dev/null || true)
        [ "$now" = "$1" ] && return 0
        sleep 0.2
    done
    fail "the status line says '$now', not '$1'"
}
expect_box() {
    key alt+c
    key ctrl+a
    key ctrl+c
    wait_clipboard "$1"
}
refocus() {
    xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus --sync "$WID"
    xdotool mousemove --window "$WID" 200 150
    sleep 0.3
}

start_x
start_app
# ARCADE.DOC, the first file, is selected on entering a:.
wait_status "Description from descript.ion"
expect_box "Games for the long winter"

# The label prints what the box shows.
key ctrl+Tab
print_to_pdf
TEXT=$(pdftotext -layout "$PDF" - | sed 's/[[:space:]]\+/ /g; s/^ //; s/ $//' | grep -v '^$' || true)
echo "$TEXT" | grep -qx 'Games for the long winter' || fail "no description on the label: $TEXT"
echo "$TEXT" | grep -qx 'Zed notes' || fail "no description of ZED.TXT on the label: $TEXT"
refocus
key ctrl+Tab

# Edit > Import Descriptions asks, then writes both into Lablix.INI in one save.
key alt+e
key i
question=""
for _ in $(seq 50); do
    question=$(xdotool search --onlyvisible --name '^KVT Lablix$' 2>/dev/null | grep -vx "$WID" | head -n1 || true)
    [ -n "$question" ] && break
    sleep 0.1
done
[ -n "$question" ] || fail "no question before the import"
xdotool mousemove --window "$question" 10 10
sleep 0.3
key alt+y # Yes (No is the default)
wait_bytes "$FLOPPY/Lablix.INI" '[Lablix]\r\na:\\ARCADE.DOC=Games for the long winter\r\na:\\ZED.TXT=Zed notes\r\n'
refocus

# Kept in step: ZED.TXT's line changes, the other stays.
# The accessibility bus is now and then slow to take a new client: tried again while the option is not on.
for _ in 1 2 3; do
    [ "$(setting WriteDescriptIon)" = "1" ] && break
    atspi_do menu "Also Write descript.ion" || true
    sleep 0.5
done
[ "$(setting WriteDescriptIon)" = "1" ] || fail "Also Write descript.ion was not turned on and kept: $(cat "$SETTINGS")"
key alt+s
key End # ZED.TXT, after descript.ion and Lablix.INI
expect_box "Zed notes"
key End
type_text " (new)"
key Return
wait_bytes "$FLOPPY/Lablix.INI" '[Lablix]\r\na:\\ARCADE.DOC=Games for the long winter\r\na:\\ZED.TXT=Zed notes (new)\r\n'
key alt+f
key x
wait_app_end

unmount_fat
mtype -i "$IMAGE" ::Lablix.INI >"$WORK/after.ini"
expected='[Lablix]\r\na:\\ARCADE.DOC=Games for the long winter\r\na:\\ZED.TXT=Zed notes (new)\r\n'
printf "$expected" | cmp -s - "$WORK/after.ini" ||
    fail "Lablix.INI on the image holds $(od -c "$WORK/after.ini"), expected $(printf "$expected" | od -c)"
mtype -i "$IMAGE" ::descript.ion >"$WORK/after.ion"
expected='ARCADE.DOC Games for the long winter\r\nZED.TXT Zed notes (new)\r\n'
printf "$expected" | cmp -s - "$WORK/after.ion" ||
    fail "descript.ion on the image holds $(od -c "$WORK/after.ion"), expected $(printf "$expected" | od -c)"
mdir -i "$IMAGE" :: >"$WORK/dir.txt"
grep -q 'lablix-save' "$WORK/dir.txt" && fail "a temporary file is left on the image: $(cat "$WORK/dir.txt")"
echo "e2e other descriptions: passed"
