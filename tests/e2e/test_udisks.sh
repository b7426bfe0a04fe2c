#!/usr/bin/env bash
# Real diskettes through UDisks2 (the stand-in on a private bus named as the system bus): a USB floppy drive
# is a:; a diskette in it but not mounted is mounted when a: is chosen; swapping it (the desktop mounting the
# new one at its own place), taking it out and putting one back are followed without Refresh; a diskette
# image opened from the File menu is b:; descriptions typed with real keys land in each diskette's own
# Lablix.INI (read back with mtype once unmounted); Close and Exit detach the images.
here=$(cd "$(dirname "$0")" && pwd)
[ -e /dev/fuse ] || { echo "SKIP: no /dev/fuse"; exit 77; }
source "$here/lib.sh" "$1"
source "$here/../udisks/mockbus.sh"
trap 'stop_mock_bus; cleanup' EXIT

# Waits until the condition (a shell command) holds; fails with the message otherwise.
wait_for() {
    local message=$1
    shift
    for _ in $(seq 50); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$message"
}

holds_bytes() { [ -f "$1" ] && printf "$2" | cmp -s - "$1"; }
image_holds() { [ "$(mtype -i "$1" ::Lablix.INI 2>/dev/null | od -An -c)" = "$(printf "$2" | od -An -c)" ]; }
no_loops() { ! mock_call Loops | grep -q block_devices; }
# The file the description is for is the last one listed (fusefat lists the volume label as a file too).
# Picks the image in the file dialog that Ctrl+O opens; with no window manager the main window is then made
# the active one again by hand.
open_image() {
    key ctrl+o
    sleep 1
    type_text "$1"
    key Return
    sleep 0.5
    xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus --sync "$WID"
    sleep 0.2
}

describe_last_file() {
    key alt+s
    key End
    key alt+c
    key ctrl+a
    type_text "$1"
    key Return
}

mkdir -p "$WORK/images" "$(dirname "$SETTINGS")"
for disk in "one:DISK1:README.TXT" "two:DISK2:GAMES.DOC" "archive:ARCHIVE:NOTES.TXT"; do
    IFS=: read -r name label file <<<"$disk"
    mkfs.fat -C -n "$label" "$WORK/images/$name.img" 1440 >/dev/null
    printf 'x' >"$WORK/images/$file"
    mcopy -i "$WORK/images/$name.img" "$WORK/images/$file" "::$file"
done

start_mock_bus "$WORK/bus" || fail "the UDisks2 stand-in did not start"
DRIVE=$(mock_call AddDrive string:usb string:sdb | tr -d '[:space:]')
mock_call Insert objpath:"$DRIVE" string:"$WORK/images/one.img" >/dev/null

start_x
start_app
# a: is the USB floppy drive, its diskette not mounted: choosing it mounts it.
key alt+v
key Home
wait_for "a: was not mounted on demand" test -d "$MOCK_MEDIA/DISK1"
describe_last_file "Disk one"
wait_for "the description did not land on the first diskette" \
    holds_bytes "$MOCK_MEDIA/DISK1/Lablix.INI" '[Lablix]\r\na:\\README.TXT=Disk one\r\n'
import -window root "$WORK/a-mounted.png" 2>/dev/null || true

# Swapped while shown: the desktop mounts the new diskette at its own place; the lists follow.
mock_call Remove objpath:"$DRIVE" >/dev/null
mock_call InsertMounted objpath:"$DRIVE" string:"$WORK/images/two.img" >/dev/null
sleep 0.5
describe_last_file "Disk two"
wait_for "the description did not land on the swapped diskette" \
    holds_bytes "$MOCK_MEDIA/DISK2/Lablix.INI" '[Lablix]\r\na:\\GAMES.DOC=Disk two\r\n'

# Taken out, and the first one put back unmounted: a: is still shown, and mounts it.
mock_call Remove objpath:"$DRIVE" >/dev/null
sleep 0.5
import -window root "$WORK/a-empty.png" 2>/dev/null || true
mock_call Insert objpath:"$DRIVE" string:"$WORK/images/one.img" >/dev/null
wait_for "the diskette put back was not mounted" test -d "$MOCK_MEDIA/DISK1"
sleep 0.3
describe_last_file "Disk one again"
wait_for "the description did not land on the diskette put back" \
    holds_bytes "$MOCK_MEDIA/DISK1/Lablix.INI" '[Lablix]\r\na:\\README.TXT=Disk one again\r\n'

# A diskette image from the File menu: b:, the USB drive holding a:.
open_image "$WORK/images/archive.img"
wait_for "the image was not mounted" test -d "$MOCK_MEDIA/ARCHIVE"
sleep 0.3
import -window root "$WORK/b-image.png" 2>/dev/null || true
describe_last_file "Archive notes"
wait_for "the description did not land on the image" \
    holds_bytes "$MOCK_MEDIA/ARCHIVE/Lablix.INI" '[Lablix]\r\nb:\\NOTES.TXT=Archive notes\r\n'
key alt+f
key c
wait_for "Close did not detach the image" no_loops
[ ! -d "$MOCK_MEDIA/ARCHIVE" ] || fail "the image is still mounted"
image_holds "$WORK/images/archive.img" '[Lablix]\r\nb:\\NOTES.TXT=Archive notes\r\n' ||
    fail "the image's Lablix.INI holds $(mtype -i "$WORK/images/archive.img" ::Lablix.INI | od -c)"

# Opened again and left open: Exit detaches it.
open_image "$WORK/images/archive.img"
wait_for "the image was not opened again" test -d "$MOCK_MEDIA/ARCHIVE"
key alt+f
key x
wait_app_end
no_loops || fail "Exit left the image attached"

# What was written on the USB diskettes is in their images once they are out.
mock_call Remove objpath:"$DRIVE" >/dev/null
image_holds "$WORK/images/one.img" '[Lablix]\r\na:\\README.TXT=Disk one again\r\n' || fail "one.img does not hold it"
image_holds "$WORK/images/two.img" '[Lablix]\r\na:\\GAMES.DOC=Disk two\r\n' || fail "two.img does not hold it"
echo "e2e udisks: passed"
