#!/usr/bin/env bash
# File > Save Diskette Image on a USB floppy drive (the UDisks2 stand-in on a private bus), whose diskette is
# served by the slow and faulty layer: Block.OpenForBackup hands over the layer's image, as the service hands
# over the raw device. 20 sectors fail, 5 of them only for their first tries. The image equals the diskette in
# every good sector and is zero in the bad ones; the map (checked with ddrescuelog) lists exactly the 15 that
# never read; the checksum file checks with sha256sum -c; the report parses and lists them. A second image is
# cancelled half-way and then resumed: the same image and map, and no sector read twice. The window answers
# while a diskette is read, and Open Image shows the image's descriptions.
here=$(cd "$(dirname "$0")" && pwd)
[ -e /dev/fuse ] || { echo "SKIP: no /dev/fuse"; exit 77; }
command -v ddrescuelog >/dev/null || { echo "SKIP: needs ddrescuelog (gddrescue)"; exit 77; }
source "$here/lib.sh" "$1"
source "$here/fat.sh"
source "$here/slowdisk.sh"
source "$here/../udisks/mockbus.sh"
# The program first, then the stand-in (which unmounts its diskettes), then the slow layer under them.
trap '[ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null; stop_mock_bus; slowdisk_exit; cleanup' EXIT

# Waits up to a minute (a loaded machine reads slowly too) until the command holds; fails with the message.
wait_for() {
    local message=$1
    shift
    for _ in $(seq 600); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$message"
}

# The diskette: a few described files at the start, random bytes in the rest of its data area.
printf '[Lablix]\r\na:\\ALPHA.TXT=alpha file\r\na:\\BRAVO.TXT=bravo file\r\n' >"$WORK/Lablix.INI"
printf 'a' >"$WORK/ALPHA.TXT"
printf 'b' >"$WORK/BRAVO.TXT"
make_fat "$WORK/ALPHA.TXT" ALPHA.TXT "$WORK/BRAVO.TXT" BRAVO.TXT "$WORK/Lablix.INI" Lablix.INI
mlabel -i "$IMAGE" ::LETTERS
head -c $((2000 * 512)) /dev/urandom | dd of="$IMAGE" bs=512 seek=800 conv=notrunc status=none
cp "$IMAGE" "$WORK/original.img"

BAD="1000 1001 1005 1500 1600 1601 1602 1603 2000 2100 2200 2300 2400 2500 2879"
# Sector and the accesses that fail before it reads: its track's read, its read alone, and retries.
LATE="1010:3 1200:2 1700:4 1800:3 2600:2"
fault_rules() {
    local s rules=()
    for s in $BAD; do rules+=("eio READ $((s * 512)) 512"); done
    for s in $LATE; do rules+=("eio READ $((${s%:*} * 512)) 512 ${s#*:}"); done
    slowdisk_control clear "${rules[@]}"
}

mkdir -p "$WORK/out"
mount_slowdisk delay=8
start_mock_bus "$WORK/bus" || fail "the UDisks2 stand-in did not start"
DRIVE=$(mock_call AddDrive string:usb string:sdb | tr -d '[:space:]')
mock_call Insert objpath:"$DRIVE" string:"$SLOW_IMAGE" >/dev/null

start_x
start_app
key alt+v
key Home # a:, mounted on demand
wait_for "a: was not mounted" test -d "$MOCK_MEDIA/LETTERS"
sleep 0.5

focus_main() { xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus --sync "$WID"; sleep 0.2; }
# Save Diskette Image from the File menu, the file named in the save dialog.
save_image() {
    focus_main
    key alt+f
    key i
    local dialog
    dialog=$(wait_window '^Save Diskette Image$')
    [ -n "$dialog" ] || fail "no save dialog"
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    key ctrl+a
    type_text "$1"
    key Return
}
progress_window() { wait_window "^Save Diskette Image - $1\$"; }
copy_box() {
    focus_main
    key alt+c
    key ctrl+a
    key ctrl+c
    wait_clipboard "$1"
}
# Every sector that an access read more than once in the layer's log.
reread_sectors() {
    awk '$3 == "R" && $6 == "ok" { for (s = $4 / 512; s < ($4 + $5) / 512; s++) if (++n[s] == 2) print s }' "$SLOW_LOG"
}
reads_at_least() { [ "$(slowdisk_stat reads)" -ge "$1" ]; }
alone_tries() { awk -v off=$(($1 * 512)) '$3 == "R" && $4 == off && $5 == 512 {n++} END {print n + 0}' "$SLOW_LOG"; }
# Checks an image and its map, checksum and report against the diskette.
check_image() {
    local img=$1 s
    cmp -s <(python3 - "$img" "$WORK/original.img" $BAD <<'PY'
import sys
img, orig, bad = sys.argv[1], sys.argv[2], {int(s) for s in sys.argv[3:]}
a, b = open(img, "rb").read(), open(orig, "rb").read()
assert len(a) == len(b), "sizes differ"
for s in range(len(b) // 512):
    want = bytes(512) if s in bad else b[s * 512:(s + 1) * 512]
    if a[s * 512:(s + 1) * 512] != want:
        print("sector", s, "differs")
print("same")
PY
) <(echo same) || fail "$img does not hold the diskette's good sectors and zeros in the bad ones"
    [ "$(ddrescuelog -l- "$img.map" | tr '\n' ' ')" = "$BAD " ] ||
        fail "the map's bad sectors: $(ddrescuelog -l- "$img.map" | tr '\n' ' ')"
    [ -z "$(ddrescuelog -l'?*/' "$img.map")" ] || fail "the map has sectors not tried: $(cat "$img.map")"
    (cd "$(dirname "$img")" && sha256sum -c --quiet "$(basename "$img").sha256") || fail "the checksum does not check"
    python3 -m json.tool "$img.json" >/dev/null || fail "the report does not parse"
    python3 - "$img.json" $BAD <<'PY' || fail "the report: $(cat "$img.json")"
import json, sys
report = json.load(open(sys.argv[1]))
bad = [int(s) for s in sys.argv[2:]]
assert [b["sector"] for b in report["badSectors"]] == bad, report["badSectors"]
assert all(b["tries"] == 4 for b in report["badSectors"]), report["badSectors"]
assert report["complete"] and report["drive"] == "a:" and report["volumeLabel"] == "LETTERS", report
assert report["geometry"]["sectorsPerTrack"] == 18 and report["geometry"]["totalSectors"] == 2880
PY
}

CATALOGUE="$XDG_DATA_HOME/KVT Lablix/catalogue.sqlite"
# The query's first row in the catalogue, fields split by "|"; empty when none.
catalogue_row() {
    python3 - "$CATALOGUE" "$1" <<'PY' 2>/dev/null
import sqlite3, sys
row = sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()
print("|".join(str(v) for v in row) if row else "")
PY
}
recorded() { [ -n "$(catalogue_row "SELECT id FROM diskettes")" ]; }
imaged() { [ -n "$(catalogue_row "SELECT id FROM diskettes WHERE image_sha256 <> ''")" ]; }
wait_for "the diskette was not recorded in the catalogue" recorded

echo "== a diskette with 20 bad sectors, 5 of which read on a retry"
copy_box "alpha file"
fault_rules
slowdisk_control reset
save_image "$WORK/out/LETTERS.img" 2>/dev/null || true
PROGRESS=$(progress_window LETTERS.img)
[ -n "$PROGRESS" ] || fail "no progress dialog"
# The window answers while the diskette is read: it hands out the clipboard text it owns at once.
[ "$(slowdisk_stat reads)" -ge 5 ] || sleep 1
answer=$(timeout 2 xclip -o -selection clipboard 2>/dev/null) || fail "the window did not answer during imaging"
[ "$answer" = "alpha file" ] || fail "the clipboard answered '$answer' during imaging"
[ ! -e "$WORK/out/LETTERS.img.json" ] || fail "imaging was over before the window was asked"
import -window root "$WORK/imaging.png" 2>/dev/null || true
wait_for "imaging did not end" test -e "$WORK/out/LETTERS.img.json"
sleep 0.5
import -window root "$WORK/imaged.png" 2>/dev/null || true
check_image "$WORK/out/LETTERS.img"
for s in $BAD; do
    [ "$(alone_tries "$s")" -eq 4 ] || fail "bad sector $s was tried alone $(alone_tries "$s") times, not 4"
done
[ -z "$(reread_sectors)" ] || fail "sectors read twice: $(reread_sectors | head)"
# The diskette's record keeps the image.
wait_for "the catalogue did not take the image" imaged
row=$(catalogue_row "SELECT image_path, image_sha256, bad_sectors FROM diskettes WHERE image_sha256 <> ''")
[ "$row" = "$WORK/out/LETTERS.img|$(cut -d' ' -f1 "$WORK/out/LETTERS.img.sha256")|15" ] ||
    fail "the catalogue's record: $row"
xdotool windowfocus --sync "$PROGRESS" 2>/dev/null || true
key Escape # the run has ended: Esc closes its dialog
wait_window_gone "^Save Diskette Image - LETTERS.img\$" || fail "the ended run's dialog did not close"

echo "== cancelled half-way, then resumed"
fault_rules
slowdisk_control reset "delay 60"
save_image "$WORK/out/AGAIN.img"
PROGRESS2=$(progress_window AGAIN.img)
[ -n "$PROGRESS2" ] || fail "no progress dialog for the second image"
wait_for "the second image's reads did not start" reads_at_least 50
xdotool windowfocus --sync "$PROGRESS2" 2>/dev/null || true
key Escape
wait_for "Cancel did not end the run" grep -q '^0x00000000 *[?*+-] *[0-9]' "$WORK/out/AGAIN.img.map"
wait_for "Cancel did not write the report" test -e "$WORK/out/AGAIN.img.json"
[ -n "$(ddrescuelog -l'?' "$WORK/out/AGAIN.img.map")" ] || fail "the run was not cancelled half-way"
python3 - "$WORK/out/AGAIN.img" "$WORK/original.img" <<'PY' || fail "the cancelled image and its map disagree"
import subprocess, sys
img, orig = sys.argv[1], sys.argv[2]
done = {int(s) for s in subprocess.run(["ddrescuelog", "-l+", img + ".map"], capture_output=True, text=True).stdout.split()}
a, b = open(img, "rb").read(), open(orig, "rb").read()
for s in range(2880):
    want = b[s * 512:(s + 1) * 512] if s in done else bytes(512)
    assert a[s * 512:(s + 1) * 512] == want, s
PY
xdotool windowfocus --sync "$PROGRESS2" 2>/dev/null || true
key Escape # closes the dialog now that the run has ended
slowdisk_control "delay 8"
save_image "$WORK/out/AGAIN.img"
# The question whether to go on, answered Yes.
# A window of the program's title other than the main window: the question box.
question_window() {
    QUESTION=$(xdotool search --onlyvisible --name '^KVT Lablix$' 2>/dev/null | grep -vx "$WID" | head -n1 || true)
    [ -n "$QUESTION" ]
}
wait_for "no question about going on" question_window
xdotool windowfocus --sync "$QUESTION" 2>/dev/null || true
rm -f "$WORK/out/AGAIN.img.json"
key alt+y
wait_for "the resumed run did not end" test -e "$WORK/out/AGAIN.img.json"
check_image "$WORK/out/AGAIN.img"
cmp -s "$WORK/out/AGAIN.img" "$WORK/out/LETTERS.img" || fail "the resumed image differs from the first"
[ -z "$(reread_sectors)" ] || fail "sectors read twice over the cancel: $(reread_sectors | head)"

echo "== Open Image"
PROGRESS2=$(progress_window AGAIN.img)
[ -n "$PROGRESS2" ] || fail "the resumed run's dialog went"
xdotool windowfocus --sync "$PROGRESS2" 2>/dev/null || true
key alt+o
wait_for "the image was not opened" test -d "$MOCK_MEDIA/LETTERS1"
sleep 0.5
copy_box "alpha file"
import -window root "$WORK/opened.png" 2>/dev/null || true
echo "e2e save image: passed"
