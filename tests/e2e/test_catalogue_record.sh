#!/usr/bin/env bash
# A real FAT12 diskette image with folders, described files and two different labels, mounted with fusefat
# as a mapped a:. Entered at start, the diskette is recorded in the catalogue: every file of every folder
# with its description, the serial and both labels as blkid reads them from the image. A description typed
# and saved updates the record; the diskette changed behind the program's back and seen again with Refresh
# replaces its record. With a data folder that takes no files the program says why and goes on.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"
source "$here/fat.sh"
command -v sqlite3 >/dev/null || { echo "SKIP: needs sqlite3" >&2; exit 77; }
command -v blkid >/dev/null || { echo "SKIP: needs blkid" >&2; exit 77; }

CATALOGUE="$XDG_DATA_HOME/KVT Lablix/catalogue.sqlite"
LOCKED=""
# The program goes first: a mount it still uses cannot be taken down.
finish() {
    if [ -n "$APP_PID" ]; then
        kill "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
        APP_PID=""
    fi
    [ -z "$LOCKED" ] || chattr -i "$LOCKED" 2>/dev/null || true
    unmount_fat 2>/dev/null || true
    cleanup
}
trap finish EXIT

# fusefat names itself as the mount's source unless told the image: so told, the program probes the image.
mount_named() {
    mkdir -p "$FLOPPY"
    fusefat "$IMAGE" "$FLOPPY" -o "rw+,fsname=$IMAGE" >"$WORK/fusefat.log" 2>&1 || fail "fusefat: $(cat "$WORK/fusefat.log")"
    FAT_MOUNTED=1
    for _ in $(seq 50); do
        grep -q " $FLOPPY " /proc/self/mounts && return 0
        sleep 0.1
    done
    fail "the image was not mounted"
}

query() { sqlite3 -separator '|' "$CATALOGUE" "$1" 2>/dev/null || true; }

# Waits until the query gives exactly the text expected.
wait_query() {
    local got=""
    for _ in $(seq 100); do
        got=$(query "$1")
        [ "$got" = "$2" ] && return 0
        sleep 0.1
    done
    fail "the catalogue gives '$got' for $1, expected '$2'"
}

# The image: mkfs.fat gives both labels, mlabel rewrites both; the boot sector's is then set apart again.
mkfs.fat -C -F 12 -i 1A2B3C4D -n BOOTLBL "$IMAGE" 1440 >/dev/null
mlabel -i "$IMAGE" ::ROOTLBL
printf 'BOOTLBL    ' | dd of="$IMAGE" bs=1 seek=43 conv=notrunc status=none
printf 'Read me.' >"$WORK/readme"
printf 'boom' >"$WORK/doom"
printf 'wad' >"$WORK/wad"
printf 'packs' >"$WORK/zip"
printf '[Lablix]\r\na:\\games\\DOOM.EXE=Shoot them all\r\na:\\games\\maps\\E1M1.WAD=First map\r\na:\\utils\\ZIP.EXE=Packer\r\n' \
    >"$WORK/Lablix.INI"
mmd -i "$IMAGE" ::GAMES ::GAMES/MAPS ::UTILS
for pair in readme:README.TXT doom:GAMES/DOOM.EXE wad:GAMES/MAPS/E1M1.WAD zip:UTILS/ZIP.EXE Lablix.INI:Lablix.INI; do
    mcopy -i "$IMAGE" "$WORK/${pair%%:*}" "::${pair#*:}"
done
blkid -p -o export "$IMAGE" >"$WORK/blkid.txt"
serial=$(sed -n 's/^UUID=//p' "$WORK/blkid.txt")
boot=$(sed -n 's/^LABEL_FATBOOT=//p' "$WORK/blkid.txt")
volume=$(sed -n 's/^LABEL=//p' "$WORK/blkid.txt")
[ "$serial|$boot|$volume" = "1A2B-3C4D|BOOTLBL|ROOTLBL" ] || fail "the image is not as made: $(cat "$WORK/blkid.txt")"

mount_named
mkdir -p "$(dirname "$SETTINGS")"
printf '[Drives]\na=%s\n' "$FLOPPY" >"$SETTINGS"

# Picks a:, the first drive, with the keys; the program is started outside the diskette, so that the
# diskette can be unmounted while the program runs.
enter_a() {
    key alt+v
    key Home
}

start_x
start_app
enter_a
wait_query "select serial, boot_label, volume_label, file_system from diskettes" "$serial|$boot|$volume|vfat FAT12"
# fusefat lists the root folder's label entry as a file; the program records what it lists.
files=$(query "select folder, name, description from files order by position")
expected='\|README.TXT|
\|ROOTLBL|
\GAMES|DOOM.EXE|Shoot them all
\GAMES\MAPS|E1M1.WAD|First map
\UTILS|ZIP.EXE|Packer'
[ "$files" = "$expected" ] || fail "the catalogue holds
$files
expected
$expected"
[ "$(query "select size from files where name = 'README.TXT'")" = 8 ] || fail "README.TXT's size is not recorded"

# A description typed and saved is the record's at once.
key alt+s # the file list: Lablix.INI, README.TXT, ROOTLBL
key Down
key alt+c
type_text "Read me first"
key Return
wait_query "select description from files where name = 'README.TXT'" "Read me first"

# The diskette changed elsewhere and seen again: its record is replaced, not joined by another.
unmount_fat
printf 'new' >"$WORK/new"
mcopy -i "$IMAGE" "$WORK/new" ::UTILS/NEW.TXT
mount_named
key F5
wait_query "select count(*) from diskettes" "1"
wait_query "select folder, name from files where name = 'NEW.TXT'" '\UTILS|NEW.TXT'
wait_query "select count(*) from diskettes" "1"
[ "$(query "select description from files where name = 'README.TXT'")" = "Read me first" ] ||
    fail "the record seen again lost the saved description"
key alt+f
key x
wait_app_end

# A data folder that takes no files: the program says so and goes on; the diskette is still described.
export XDG_DATA_HOME="$WORK/data-locked"
LOCKED="$XDG_DATA_HOME/KVT Lablix"
mkdir -p "$LOCKED"
chattr +i "$LOCKED" 2>/dev/null || { echo "SKIP: chattr +i is not available here" >&2; exit 77; }
start_app
enter_a
for _ in $(seq 50); do
    grep -q "The catalogue cannot be kept: " "$WORK/app.log" && break
    sleep 0.1
done
grep -q "The catalogue cannot be kept: " "$WORK/app.log" || fail "no word of the catalogue: $(cat "$WORK/app.log")"
[ "$(grep -c "The catalogue cannot be kept: " "$WORK/app.log")" = 1 ] || fail "said more than once"
key alt+s
key Down
key Down # ROOTLBL
key alt+c
type_text "Volume label"
key Return
for _ in $(seq 50); do
    grep -q 'ROOTLBL=Volume label' "$FLOPPY/Lablix.INI" && break
    sleep 0.1
done
grep -q 'ROOTLBL=Volume label' "$FLOPPY/Lablix.INI" || fail "the description was not saved: $(cat "$FLOPPY/Lablix.INI")"
[ ! -e "$LOCKED/catalogue.sqlite" ] || fail "a catalogue appeared in the locked folder"
key alt+f
key x
wait_app_end
echo "e2e catalogue record: passed"
