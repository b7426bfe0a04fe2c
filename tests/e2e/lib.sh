# Shared steps of the end-to-end tests: a private X server, a private home, the real program.
# Source it with the program's path as $1.
set -euo pipefail

LABLIX=$(readlink -f "${1:?path of the lablix program}")
WORK=$(mktemp -d)
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
SETTINGS="$XDG_CONFIG_HOME/KVT Lablix/KVT Lablix.conf"
APP_PID=""
XVFB_PID=""

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
        import -window root "$WORK/failure.png" 2>/dev/null && echo "screenshot: $WORK/failure.png" >&2
    fi
    exit 1
}

cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ -z "${KEEP_WORK:-}" ]; then rm -rf "$WORK"; fi
}
trap cleanup EXIT

start_x() {
    exec 3<>"$WORK/displayfd"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        if [ -s "$WORK/displayfd" ]; then break; fi
        sleep 0.1
    done
    sleep 0.1 # the number is written in one go, but let its line end arrive too
    export DISPLAY=":$(head -n1 "$WORK/displayfd")"
    [ "$DISPLAY" != ":" ] || fail "Xvfb did not start"
    for _ in $(seq 50); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "Xvfb on $DISPLAY does not answer"
}

# Starts the program and waits for its main window; sets WID.
start_app() {
    (cd "${APP_CWD:-$WORK}" && exec "$LABLIX") >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    WID=""
    for _ in $(seq 150); do
        WID=$(xdotool search --onlyvisible --name '^KVT Lablix$' 2>/dev/null | head -n1 || true)
        [ -n "$WID" ] && break
        kill -0 "$APP_PID" 2>/dev/null || fail "the program ended at start: $(cat "$WORK/app.log")"
        sleep 0.1
    done
    [ -n "$WID" ] || fail "no main window appeared"
    sleep 0.5
    xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus --sync "$WID"
    # With no window manager, keys go where the pointer is.
    xdotool mousemove --window "$WID" 200 150
    sleep 0.2
}

key() { xdotool key --delay 60 "$@"; sleep 0.3; }

# Waits up to ten seconds for a visible window whose title matches the pattern and prints its id;
# prints nothing when none appeared.
wait_window() {
    local id=""
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && break
        sleep 0.1
    done
    echo "$id"
}

# Waits up to three seconds for every visible window whose title matches the pattern to go; false when one stays.
wait_window_gone() {
    for _ in $(seq 30); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
type_text() { xdotool type --delay 40 "$1"; sleep 0.3; }
# Maps the characters given onto keys of their own; call it before start_app for text beyond ASCII.
map_keys() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/map_keys.py" "$1" || fail "could not map keys for $1"; }

# Waits for the program to end by itself.
wait_app_end() {
    for _ in $(seq 50); do
        kill -0 "$APP_PID" 2>/dev/null || { wait "$APP_PID" || true; APP_PID=""; return 0; }
        sleep 0.1
    done
    fail "the program did not end"
}

# The desktop clipboard's text; empty when it holds none.
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }

# Waits until the desktop clipboard holds the text given.
wait_clipboard() {
    for _ in $(seq 30); do
        [ "$(clipboard)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "clipboard holds '$(clipboard)', not '$1'"
}

# Waits until the file holds exactly the bytes given (printf format).
wait_bytes() {
    local file=$1 format=$2
    for _ in $(seq 30); do
        [ -f "$file" ] && printf "$format" | cmp -s - "$file" && return 0
        sleep 0.1
    done
    [ -f "$file" ] || fail "$file was not written"
    fail "$file holds $(od -c "$file"), expected $(printf "$format" | od -c)"
}

setting() {
    # A value of group [Settings] of the settings file, as written.
    awk -v key="$1" -F= '/^\[/{g=$0} g=="[Settings]" && $1==key {sub(/^[^=]*=/, ""); print; exit}' "$SETTINGS"
}

# A diskette folder mapped as a:, two files of 14 May 1996 10:05:12 and a store file describing one of
# them, for the runs that print a label; sets DISK and PDF, where the print dialog's PDF file goes.
make_print_disk() {
    DISK="$WORK/disk"
    mkdir -p "$DISK" "$HOME/Documents" "$(dirname "$SETTINGS")"
    printf 'Read me first.\n' > "$DISK/README.TXT"
    head -c 45312 /dev/zero > "$DISK/SETUP.EXE"
    printf '[Lablix]\r\na:\\SETUP.EXE=Run first\r\n' > "$DISK/Lablix.INI"
    touch -d '1996-05-14 10:05:12' "$DISK/README.TXT" "$DISK/SETUP.EXE"
    printf '[Drives]\na=%s\n' "$DISK" > "$SETTINGS"
    PDF="$HOME/Documents/label.pdf"
}

# Presses Print (by its key, or by a click on it when given "click") and prints to the PDF file the real
# print dialog offers; returns once the dialog has gone.
print_through_dialog() {
    if [ "${1:-}" = click ]; then
        # The button's middle, from the page's layout in twips (15 to a pixel), below the menu bar and tabs.
        xdotool mousemove --window "$WID" 400 70 click 1
        sleep 0.3
    else
        key alt+p
    fi
    local dialog
    dialog=$(wait_window '^Print$')
    [ -n "$dialog" ] || fail "no print dialog appeared"
    sleep 0.5
    xdotool mousemove --window "$dialog" 20 20
    sleep 0.2
    key alt+n                  # the printer's name list
    key End                    # its last entry prints to a PDF file, whatever printers there are
    key Return                 # Print
}

# Presses Print, prints to the PDF file the real print dialog offers, and waits for the file.
print_to_pdf() {
    print_through_dialog
    for _ in $(seq 100); do
        if [ -s "$PDF" ] && ! xdotool search --onlyvisible --name '^Print$' >/dev/null 2>&1; then break; fi
        sleep 0.1
    done
    [ -s "$PDF" ] || fail "no PDF written to $PDF; files: $(find "$WORK" -name '*.pdf')"
    sleep 0.5
}
