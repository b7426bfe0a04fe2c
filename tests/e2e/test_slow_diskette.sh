#!/usr/bin/env bash
# A diskette that hangs: the FAT image is served by the slow layer under fusefat, and the root folder's
# sectors hang for 3 s while the user moves through the file list with real keys. The window keeps
# answering (it hands out the clipboard text it owns at once), keys typed during the hang give one more
# look-up, not one each, Esc lets go of a look-up, and every description on the image is intact after.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"
source "$here/fat.sh"
source "$here/slowdisk.sh"

STORE='[Lablix]\r\na:\\A.TXT=alpha\r\na:\\B.TXT=bravo\r\na:\\C.TXT=charlie\r\na:\\D.TXT=delta\r\n'
printf "$STORE" >"$WORK/Lablix.INI"
for name in A B C D; do printf '%s' "$name" >"$WORK/$name"; done
make_fat "$WORK/Lablix.INI" Lablix.INI "$WORK/A" A.TXT "$WORK/B" B.TXT "$WORK/C" C.TXT "$WORK/D" D.TXT
fat_geometry
read -r ROOT_START ROOT_LEN <<<"$FAT_ROOT"
mount_slow_fat
mkdir -p "$(dirname "$SETTINGS")"
printf '[Drives]\na=%s\n' "$FLOPPY" >"$SETTINGS"
APP_CWD="$FLOPPY"

# Copies the description box's text to the desktop clipboard, which the program then owns, and waits for it.
copy_box() {
    key alt+c
    key ctrl+a
    key ctrl+c
    wait_clipboard "$1"
}

# The root folder's reads in the layer's log since its last reset.
root_reads() { slowdisk_count R "$ROOT_START" "$ROOT_LEN"; }

# Waits until no access hangs in the layer any more, and the program has had a moment to take the answers.
wait_unhung() {
    for _ in $(seq 100); do
        [ "$(slowdisk_stat hanging)" -eq 0 ] && break
        sleep 0.1
    done
    [ "$(slowdisk_stat hanging)" -eq 0 ] || fail "an access still hangs"
    sleep 1.5
}

start_x
start_app
copy_box alpha # A.TXT, selected at the start

# What one look-up costs the root folder on this diskette, with nothing hanging.
key alt+s
slowdisk_control reset
key Down
sleep 1
one=$(root_reads)
[ "$one" -ge 1 ] || fail "a look-up did not read the root folder"
copy_box bravo
key alt+s
key Up
sleep 1
copy_box alpha

echo "== the window answers during a hang"
key alt+s
slowdisk_control reset "hang READ $ROOT_START $ROOT_LEN 3 ok 1"
xdotool key Down # B.TXT: its look-up hangs
slowdisk_wait_hanging
# The program owns the clipboard: it must hand the text out while its drive hangs.
answer=$(timeout 2 xclip -o -selection clipboard 2>/dev/null) || fail "the window did not answer during the hang"
[ "$answer" = alpha ] || fail "the clipboard answered '$answer' during the hang"
[ "$(slowdisk_stat hanging)" -ge 1 ] || fail "the hang ended before the window was asked"
echo "== keys during the hang"
xdotool key Down # C.TXT
xdotool key Down # D.TXT
wait_unhung
reads=$(root_reads)
# The look-up in hand when the keys came, and one for the file finally selected: not one for each key.
[ "$reads" -le $((2 * one + 2)) ] || fail "$reads reads of the root folder for three keys, one look-up takes $one"
copy_box delta

echo "== Esc lets go of a look-up"
key alt+s
slowdisk_control reset "hang READ $ROOT_START $ROOT_LEN 3 ok 1"
xdotool key Up # C.TXT: its look-up hangs
slowdisk_wait_hanging
key Escape
wait_unhung
key alt+c
key ctrl+a
key ctrl+c
sleep 0.5
[ -z "$(clipboard)" ] || [ "$(clipboard)" = delta ] || fail "the look-up let go of still filled the box: $(clipboard)"

key alt+f
key x
wait_app_end
unmount_slow_fat
mtype -i "$IMAGE" ::Lablix.INI >"$WORK/after.ini"
printf "$STORE" | cmp -s - "$WORK/after.ini" || fail "the store changed: $(od -c "$WORK/after.ini")"
echo "e2e slow diskette: passed"
