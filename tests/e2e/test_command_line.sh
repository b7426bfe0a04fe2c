#!/usr/bin/env bash
# The real program without any display: --help and --version answer and end; every other start says in one
# line that there is no display (or which window system plugin is missing) and ends with 1, without aborting.
set -euo pipefail
LABLIX=$(readlink -f "${1:?path of the lablix program}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ulimit -c 0

# Runs the program in a setting given as NAME=VALUE words (empty VALUE: unset) with arguments after "--";
# sets RC, OUT and ERR.
run() {
    local settings=()
    while [ "$1" != -- ]; do settings+=("$1"); shift; done
    shift
    local unset_all=(-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
    set +e
    (cd "$WORK" && timeout 20 env "${unset_all[@]}" "${settings[@]}" "$LABLIX" "$@") >"$WORK/out" 2>"$WORK/err"
    RC=$?
    set -e
    OUT=$(cat "$WORK/out")
    ERR=$(cat "$WORK/err")
}

# A display number nobody listens on.
free_display=4242
while [ -e "/tmp/.X11-unix/X$free_display" ]; do free_display=$((free_display + 1)); done

for setting in "DISPLAY=" "DISPLAY=:$free_display"; do
    run "$setting" -- --help
    [ "$RC" = 0 ] || fail "--help ($setting) ended with $RC: $ERR"
    echo "$OUT" | head -n1 | grep -qx 'Usage: lablix \[--help | --version\]' || fail "--help printed: $OUT"
    echo "$OUT" | grep -q -- '--version' || fail "--help does not name --version: $OUT"
    [ -z "$ERR" ] || fail "--help wrote to standard error: $ERR"

    run "$setting" -- --version
    [ "$RC" = 0 ] || fail "--version ($setting) ended with $RC: $ERR"
    [ "$OUT" = "KVT Lablix 3.0" ] || fail "--version printed: $OUT"
    [ -z "$ERR" ] || fail "--version wrote to standard error: $ERR"
done

# Every other start needs the display: no arguments, an unknown option, a toolkit option it does not read.
check_no_display() {
    local what=$1 pattern=$2
    [ "$RC" = 1 ] || fail "$what ended with $RC (134 is an abort): $ERR"
    [ -z "$OUT" ] || fail "$what wrote to standard output: $OUT"
    [ "$(printf '%s\n' "$ERR" | wc -l)" = 1 ] || fail "$what wrote more than one line: $ERR"
    echo "$ERR" | grep -Eq "^lablix: $pattern" || fail "$what said: $ERR"
}
run DISPLAY= --
check_no_display "a start with DISPLAY unset" 'no display to open'
run DISPLAY= -- --verbose
check_no_display "a start with an unknown option" 'no display to open'
run DISPLAY= -- -platform offscreen
check_no_display "a start with a toolkit option" 'no display to open'
run "DISPLAY=:$free_display" --
check_no_display "a start on a display nobody serves" "cannot open the display \":$free_display\""
run QT_QPA_PLATFORM=no-such-platform --
check_no_display "a start on an unknown window system" \
    'cannot open a display on the window system "no-such-platform": the Qt platform plugin "no-such-platform" is not installed$'
# A Wayland desktop without XWayland: the line names the Wayland display, and the plugin when that is missing.
run WAYLAND_DISPLAY=wayland-lablix-none XDG_SESSION_TYPE=wayland --
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || qmake6 -query QT_INSTALL_PLUGINS)
if ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1; then
    check_no_display "a start on a Wayland display nobody serves" 'cannot open the display "wayland-lablix-none"$'
else
    check_no_display "a start on Wayland without its plugin" \
        'cannot open the display "wayland-lablix-none": the Qt platform plugin "wayland" is not installed \(Debian package qt6-wayland\)$'
fi
[ ! -e "$XDG_CONFIG_HOME/KVT Lablix" ] || fail "a start without a display wrote settings"
echo "e2e command line: passed"
