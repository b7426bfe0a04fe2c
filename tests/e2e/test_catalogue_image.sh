#!/usr/bin/env bash
# The real program catalogues a folder of diskette images without a display and without mounting them: the
# images are found in the folder and its subfolders, each failure is said on a line of its own, the exit status
# tells that some failed, --find then finds a described file of an image, and a second run reads nothing again.
set -euo pipefail
LABLIX=$(readlink -f "${1:?path of the lablix program}")
export PATH="$PATH:/usr/sbin:/sbin"
for tool in mkfs.fat mcopy; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs $tool" >&2; exit 77; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ulimit -c 0

# Runs the program with these arguments, no display; sets RC, OUT and ERR.
run() {
    set +e
    (cd "$WORK" && timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY "$LABLIX" "$@") >"$WORK/out" 2>"$WORK/err"
    RC=$?
    set -e
    OUT=$(cat "$WORK/out")
    ERR=$(cat "$WORK/err")
}

images="$WORK/images"
mkdir -p "$images/more"
mkfs.fat -C -F 12 -n GAMES -i 12345678 "$images/games.img" 1440 >/dev/null
printf 'game\n' >"$WORK/doom.txt"
printf '[Lablix]\r\na:\\doom notes.txt=Shareware episode one\r\n' >"$WORK/Lablix.INI"
MTOOLS_NO_VFAT=0 mcopy -i "$images/games.img" "$WORK/doom.txt" "::Doom notes.txt"
mcopy -i "$images/games.img" "$WORK/Lablix.INI" ::Lablix.INI
mkfs.fat -C -F 12 -n LETTERS "$images/more/LETTERS.IMA" 1440 >/dev/null
mcopy -i "$images/more/LETTERS.IMA" "$WORK/doom.txt" ::LETTER.TXT
head -c 1474560 /dev/zero >"$images/blank.dsk"
: >"$images/more/empty.flp"
printf 'not an image\n' >"$images/notes.txt"

run --catalogue-image "$images"
[ "$RC" = 1 ] || fail "a run with images that are not diskettes ended with $RC: $ERR"
[ "$(printf '%s\n' "$ERR" | sort)" = "$(printf '%s\n' "$images/blank.dsk: not a FAT diskette" \
    "$images/more/empty.flp: empty file" | sort)" ] || fail "the failures were said as: $ERR"
echo "$OUT" | grep -Eqx '4 images done, [0-9.]+ per second, 2 failed' || fail "the run said: $OUT"

run --find shareware
[ "$RC" = 0 ] || fail "--find ended with $RC: $ERR"
echo "$OUT" | grep -q 'Doom notes.txt' || fail "--find did not find the described file: $OUT"
echo "$OUT" | grep -q 'Shareware episode one' || fail "--find did not give the description: $OUT"
echo "$OUT" | grep -q '1234-5678' || fail "--find did not give the serial: $OUT"

rm "$images/blank.dsk" "$images/more/empty.flp"
run --catalogue-image --verbose -j 2 "$images"
[ "$RC" = 0 ] || fail "a run of recorded images ended with $RC: $ERR"
[ -z "$ERR" ] || fail "a run of recorded images said: $ERR"
[ "$(echo "$OUT" | grep -c ': unchanged, not read again$')" = 2 ] || fail "the images were read again: $OUT"
echo "$OUT" | tail -n1 | grep -Eqx '2 images done, [0-9.]+ per second, 0 failed' || fail "the second run said: $OUT"

run --catalogue-image
[ "$RC" = 2 ] || fail "--catalogue-image without files ended with $RC"
echo "PASS"
