#!/usr/bin/env bash
# A FAT12 image on fusefat mapped as a:, entered at start and so recorded in the catalogue; its label printed
# from the Print page to a PDF file through the real print dialog. Then the image is unmounted, File >
# Catalogue opened with Ctrl+F, a word typed, the count and the first row read through the accessibility
# bus, the diskette picked in the list and its label printed again from its record with Print Label: the
# same text in the PDF.
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
# The accessibility bus lives on a session bus of the test's own, its socket in a runtime folder of its own:
# in the shared one, the bus of a run before may take it away as it ends.
if [ -z "${LABLIX_E2E_SESSION:-}" ]; then
    command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
    bus_dir=$(mktemp -d)
    chmod 700 "$bus_dir"
    rc=0
    LABLIX_E2E_SESSION=1 XDG_RUNTIME_DIR="$bus_dir" dbus-run-session -- bash "$0" "$@" || rc=$?
    rm -rf "$bus_dir"
    exit $rc
fi
source "$here/lib.sh" "$1"
source "$here/fat.sh"
command -v pdftotext >/dev/null || skip "pdftotext (poppler-utils) is not installed"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
command -v sqlite3 >/dev/null || skip "sqlite3 is not installed"

CATALOGUE="$XDG_DATA_HOME/KVT Lablix/catalogue.sqlite"
finish() {
    if [ -n "$APP_PID" ]; then
        kill "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
        APP_PID=""
    fi
    unmount_fat 2>/dev/null || true
    cleanup
}
trap finish EXIT
atspi() { /usr/bin/python3 "$here/atspi.py" "$@"; }
query() { sqlite3 -separator '|' "$CATALOGUE" "$1" 2>/dev/null || true; }
wait_query() {
    local got=""
    for _ in $(seq 100); do
        got=$(query "$1")
        [ "$got" = "$2" ] && return 0
        sleep 0.1
    done
    fail "the catalogue gives '$got' for $1, expected '$2'"
}
# A PDF's text with ligatures spelt out and blanks run together, empty lines left out.
pdf_text() { pdftotext -layout "$1" - | sed 's/ﬁ/fi/g; s/ﬂ/fl/g; s/[[:space:]]\+/ /g; s/^ //; s/ $//' | grep -v '^$'; }
# Gives the window the keys: without a window manager nothing else does.
focus_window() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
    xdotool mousemove --window "$1" 30 30
    sleep 0.3
}
# Chooses printing to the PDF file in the real print dialog, once it is there, and waits for the file.
print_in_dialog() {
    local dialog
    dialog=$(wait_window '^Print$')
    [ -n "$dialog" ] || fail "no print dialog appeared"
    sleep 0.5
    xdotool mousemove --window "$dialog" 20 20
    sleep 0.2
    key alt+n
    key End
    key Return
    for _ in $(seq 100); do
        if [ -s "$PDF" ] && ! xdotool search --onlyvisible --name '^Print$' >/dev/null 2>&1; then break; fi
        sleep 0.1
    done
    [ -s "$PDF" ] || fail "no PDF written to $PDF"
    sleep 0.5
}

# Two files, one described; labels in the boot sector and the root folder as mkfs.fat and mlabel write them.
mkfs.fat -C -F 12 -i 1A2B3C4D -n BOOTLBL "$IMAGE" 1440 >/dev/null
mlabel -i "$IMAGE" ::UTILS
printf 'Read me first.\n' >"$WORK/readme"
head -c 45312 /dev/zero >"$WORK/setup"
printf '[Lablix]\r\na:\\SETUP.EXE=Run first\r\n' >"$WORK/Lablix.INI"
for pair in readme:README.TXT setup:SETUP.EXE Lablix.INI:Lablix.INI; do
    mcopy -i "$IMAGE" "$WORK/${pair%%:*}" "::${pair#*:}"
done
mkdir -p "$FLOPPY" "$HOME/Documents" "$(dirname "$SETTINGS")"
fusefat "$IMAGE" "$FLOPPY" -o "rw+,fsname=$IMAGE" >"$WORK/fusefat.log" 2>&1 || fail "fusefat: $(cat "$WORK/fusefat.log")"
FAT_MOUNTED=1
for _ in $(seq 50); do grep -q " $FLOPPY " /proc/self/mounts && break; sleep 0.1; done
printf '[Drives]\na=%s\n' "$FLOPPY" >"$SETTINGS"
PDF="$HOME/Documents/label.pdf"
export LC_ALL=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

start_x
start_app  # on c:, outside the diskette, so that the diskette can be taken out while the program runs
key alt+v  # the drive selector
key Home   # a:, recorded once entered
wait_query "SELECT volume_label, file_count FROM diskettes" "UTILS|3"

# The label from the Print page, with a title of its own that the record keeps.
key ctrl+Tab
key alt+t
type_text "Utilities"
key alt+p
print_in_dialog
mv "$PDF" "$WORK/from-files.pdf"
wait_query "SELECT label_title FROM diskettes" "Utilities"
FIRST=$(pdf_text "$WORK/from-files.pdf")
echo "$FIRST" | grep -qx 'Run first' || fail "the first label lacks the description: $FIRST"

# The diskette goes; the catalogue still knows it.
focus_window "$WID"
key ctrl+Tab
unmount_fat
grep -q " $FLOPPY " /proc/self/mounts && fail "the image is still mounted"

key ctrl+f
CAT=$(wait_window '^KVT Lablix Catalogue$')
[ -n "$CAT" ] || fail "File > Catalogue (Ctrl+F) opened no window"
focus_window "$CAT"
key alt+s  # the search box
type_text "setup run"
COUNT=$(atspi label "1 file on") || fail "no count shown"
[ "$COUNT" = "1 file on 1 diskette" ] || fail "count: '$COUNT'"
ROW=$(atspi row Found 0) || fail "no first row"
case "$ROW" in
"Utilities	\\	SETUP.EXE	45,312	"*"	Run first") ;;
*) fail "first row: '$ROW'" ;;
esac

# The diskette in the list, then its label again from the record.
key alt+d
key Home
key alt+l
print_in_dialog
SECOND=$(pdf_text "$PDF")
[ "$SECOND" = "$FIRST" ] || fail "the label from the record differs:
from the Files page:
$FIRST
from the catalogue:
$SECOND"

# The window closes with Esc; the program ends with File > Exit.
focus_window "$CAT"
key Escape
wait_window_gone '^KVT Lablix Catalogue$' || fail "Esc did not close the Catalogue window"
focus_window "$WID"
key alt+f
key x
wait_app_end
echo "e2e catalogue window: passed"
