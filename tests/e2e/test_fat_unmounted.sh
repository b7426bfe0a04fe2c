#!/usr/bin/env bash
# A FAT12 image on fusefat mapped as a:, unmounted (fusermount -u) while the program shows it: the save
# fails, no Lablix.INI appears in the bare mount point, the image keeps its store as it was, and the
# next action on the drive says there is no disk.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"
source "$here/fat.sh"

printf '[Lablix]\r\na:\\README.TXT=On the diskette\r\n' >"$WORK/Lablix.INI"
printf 'readme' >"$WORK/readme"
make_fat "$WORK/Lablix.INI" Lablix.INI "$WORK/readme" README.TXT
mount_fat
mkdir -p "$(dirname "$SETTINGS")"
printf '[Drives]\na=%s\n' "$FLOPPY" >"$SETTINGS"

start_x
start_app # on c:
key alt+v # the drive selector
key Home  # a:, the first drive
key alt+s # the file list: Lablix.INI, README.TXT
key End
# The diskette goes while its folder is shown.
unmount_fat
grep -q " $FLOPPY " /proc/self/mounts && fail "the image is still mounted"
key alt+c
type_text "Lost?"
key Return
sleep 0.5
[ -z "$(ls -A "$FLOPPY")" ] || fail "the bare mount point holds $(ls -A "$FLOPPY")"

# The next drive action: opening the folder says there is no disk.
key alt+r
key Home
key Return
for _ in $(seq 30); do
    BOX=$(xdotool search --onlyvisible --name '^Cannot read the drive$' 2>/dev/null | head -n1 || true)
    [ -n "$BOX" ] && break
    sleep 0.1
done
[ -n "${BOX:-}" ] || fail "no 'Cannot read the drive' message"
xdotool windowactivate --sync "$BOX" 2>/dev/null || xdotool windowfocus --sync "$BOX"
xdotool mousemove --window "$BOX" 20 20
key Return
# With no window manager, the focus does not go back to the main window by itself.
xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus --sync "$WID"
xdotool mousemove --window "$WID" 200 150
sleep 0.3
key alt+f
key x
wait_app_end
[ -z "$(ls -A "$FLOPPY")" ] || fail "the bare mount point holds $(ls -A "$FLOPPY")"
mtype -i "$IMAGE" ::Lablix.INI >"$WORK/after.ini"
printf '[Lablix]\r\na:\\README.TXT=On the diskette\r\n' | cmp -s - "$WORK/after.ini" ||
    fail "the image's store changed: $(od -c "$WORK/after.ini")"
echo "e2e FAT unmounted: passed"
