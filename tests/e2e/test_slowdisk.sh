#!/usr/bin/env bash
# The slow diskette the end-to-end tests use (tests/slowdisk/ under fusefat, through slowdisk.sh): each
# behaviour seen through the FAT mount, changed while mounted. Takes the slowdisk program's path.
here=$(cd "$(dirname "$0")" && pwd)
export SLOWDISK=${1:-}
# lib.sh wants a program; none is started here.
source "$here/lib.sh" "${1:-slowdisk}"
source "$here/fat.sh"
source "$here/slowdisk.sh"

ms_now() { echo $(($(date +%s%N) / 1000000)); }

# Reads a file through fusefat into $WORK/out; sets TOOK (ms) and READ_RC.
timed_cat() {
    local t0
    t0=$(ms_now)
    READ_RC=0
    cat "$1" >"$WORK/out" 2>"$WORK/err" || READ_RC=$?
    TOOK=$(($(ms_now) - t0))
}

printf '[Lablix]\r\na:\\README.TXT=On the diskette\r\n' >"$WORK/Lablix.INI"
printf 'Read me first.\r\n' >"$WORK/readme"
head -c 20000 /dev/urandom >"$WORK/big"
make_fat "$WORK/Lablix.INI" Lablix.INI "$WORK/readme" README.TXT "$WORK/big" BIG.BIN
fat_geometry
read -r INI_START INI_LEN < <(fat_file_ranges Lablix.INI)
read -r README_START README_LEN < <(fat_file_ranges README.TXT)
[ "$INI_LEN" -gt 0 ] && [ "$INI_START" -ge "$FAT_DATA" ] || fail "Lablix.INI at $INI_START+$INI_LEN"
# The ranges are the files' bytes in the image.
cmp -s -n "$(stat -c %s "$WORK/Lablix.INI")" -i "$INI_START:0" "$IMAGE" "$WORK/Lablix.INI" ||
    fail "Lablix.INI is not at $INI_START"
cmp -s -n "$(stat -c %s "$WORK/readme")" -i "$README_START:0" "$IMAGE" "$WORK/readme" ||
    fail "README.TXT is not at $README_START"
read -r ROOT_START ROOT_LEN <<<"$FAT_ROOT"
[ "$ROOT_START" -eq 9728 ] && [ "$ROOT_LEN" -eq 7168 ] || fail "the root directory of a 1.44 MB diskette: $FAT_ROOT"

mount_slow_fat
timed_cat "$FLOPPY/Lablix.INI"
[ "$READ_RC" -eq 0 ] && cmp -s "$WORK/out" "$WORK/Lablix.INI" || fail "Lablix.INI through both mounts: $(cat "$WORK/err")"
cmp -s "$FLOPPY/BIG.BIN" "$WORK/big" || fail "BIG.BIN through both mounts differs"

# Bad commands are refused and change nothing.
for bad in "bogus" "delay" "delay -5" "eio READ 0" "eio SEEK 0 512" "eio READ 0 0" "hang 0 512" "hang 0 512 x" \
    "hang 0 512 1 maybe" "eio READ 0 512 0"; do
    printf '%s\n' "$bad" 2>/dev/null >"$SLOW_CONTROL" && fail "slowdisk took '$bad'"
done
[ "$(slowdisk_stat rules)" -eq 0 ] || fail "a refused command left a rule: $(cat "$SLOW_CONTROL")"
grep -qx 'delay 0' "$SLOW_CONTROL" || fail "a refused command changed the delay: $(cat "$SLOW_CONTROL")"
printf 'read-only\n' 2>/dev/null >"$SLOW_STATS" && fail "the stats file took a write"

echo "== delays"
# Each access waits the delay, one after the other: the read takes at least that per access it made.
slowdisk_control "delay 300" reset
timed_cat "$FLOPPY/README.TXT"
accesses=$(slowdisk_stat reads)
[ "$READ_RC" -eq 0 ] || fail "README.TXT with a delay: $(cat "$WORK/err")"
[ "$accesses" -ge 1 ] || fail "reading README.TXT did not reach the image"
[ "$TOOK" -ge $((accesses * 270)) ] || fail "$accesses reads with a 300 ms delay took $TOOK ms"
awk '$7 < 290 {exit 1}' "$SLOW_LOG" || fail "an access took less than its delay: $(cat "$SLOW_LOG")"
# A spin-up after idling, once: the accesses of one read follow each other closely.
slowdisk_control "delay 0" "spinup 400" "idle 200"
sleep 0.5
slowdisk_control reset
timed_cat "$FLOPPY/README.TXT"
[ "$(slowdisk_stat spinups)" -ge 1 ] && [ "$TOOK" -ge 350 ] || fail "no spin-up after idling: $TOOK ms"
slowdisk_control "idle 60000" reset
timed_cat "$FLOPPY/README.TXT"
[ "$(slowdisk_stat spinups)" -eq 0 ] || fail "a spin-up while the drive turned: $(cat "$SLOW_STATS")"
# A transfer rate: the bytes read take their time.
slowdisk_control "spinup 0" "rate 40000" reset
timed_cat "$FLOPPY/BIG.BIN"
cmp -s "$WORK/out" "$WORK/big" || fail "BIG.BIN at 40000 bytes/s differs"
bytes=$(slowdisk_stat read_bytes)
[ "$bytes" -ge 20000 ] || fail "reading BIG.BIN read $bytes bytes of the image"
[ "$TOOK" -ge $((bytes * 1000 / 40000 * 9 / 10)) ] || fail "$bytes bytes at 40000 bytes/s took $TOOK ms"
slowdisk_control "rate 0" "delay 0"

echo "== input/output errors"
slowdisk_control "eio READ $INI_START $INI_LEN" reset
timed_cat "$FLOPPY/Lablix.INI"
# fusefat hands the image's EIO on as EPERM; either way the read fails and says so.
[ "$READ_RC" -ne 0 ] && [ -s "$WORK/err" ] || fail "Lablix.INI read with its sectors failing"
[ "$(slowdisk_count R "$INI_START" "$INI_LEN" eio)" -ge 1 ] || fail "no failed read in the log: $(cat "$SLOW_LOG")"
# Only the range fails.
timed_cat "$FLOPPY/README.TXT"
[ "$READ_RC" -eq 0 ] && cmp -s "$WORK/out" "$WORK/readme" || fail "README.TXT beside a failing range"
# Gone at run time, the rule fails nothing more.
slowdisk_control clear
timed_cat "$FLOPPY/Lablix.INI"
[ "$READ_RC" -eq 0 ] && cmp -s "$WORK/out" "$WORK/Lablix.INI" || fail "Lablix.INI after clear: $(cat "$WORK/err")"
# A rule for a number of times goes after them: one failure, then the sectors read again (the kernel
# tries a failed read once more, so the first cat may already get through).
slowdisk_control "eio RW $INI_START $INI_LEN 1" reset
cat "$FLOPPY/Lablix.INI" >/dev/null 2>&1 || true
timed_cat "$FLOPPY/Lablix.INI"
[ "$READ_RC" -eq 0 ] && cmp -s "$WORK/out" "$WORK/Lablix.INI" || fail "Lablix.INI read after its one failure"
[ "$(slowdisk_count RW "$INI_START" "$INI_LEN" eio)" -eq 1 ] || fail "not one failure: $(cat "$SLOW_LOG")"
[ "$(slowdisk_stat rules)" -eq 0 ] || fail "a used-up rule stays: $(cat "$SLOW_CONTROL")"

echo "== failing writes"
slowdisk_control "eio WRITE $INI_START $INI_LEN" reset
if printf '[Lablix]\r\na:\\README.TXT=Changed!!!!!!!!\r\n' |
    dd of="$FLOPPY/Lablix.INI" conv=notrunc,fsync status=none 2>"$WORK/err"; then
    fail "a write into failing sectors worked"
fi
[ "$(slowdisk_count W "$INI_START" "$INI_LEN" eio)" -ge 1 ] || fail "no failed write in the log: $(cat "$SLOW_LOG")"
cmp -s -n "$(stat -c %s "$WORK/Lablix.INI")" -i "$INI_START:0" "$IMAGE" "$WORK/Lablix.INI" ||
    fail "a failed write changed the image"
# Reads of that range still work.
timed_cat "$FLOPPY/README.TXT"
[ "$READ_RC" -eq 0 ] || fail "README.TXT while writes fail"
timed_cat "$FLOPPY/Lablix.INI"
[ "$READ_RC" -eq 0 ] && cmp -s "$WORK/out" "$WORK/Lablix.INI" || fail "Lablix.INI read while its writes fail"
slowdisk_control clear

echo "== hangs"
slowdisk_control "hang $INI_START $INI_LEN 2 ok" reset
timed_cat "$FLOPPY/Lablix.INI"
[ "$READ_RC" -eq 0 ] && cmp -s "$WORK/out" "$WORK/Lablix.INI" || fail "Lablix.INI after a hang: $(cat "$WORK/err")"
[ "$TOOK" -ge 1900 ] || fail "a 2 s hang took $TOOK ms"
[ "$(slowdisk_stat hung)" -ge 1 ] || fail "no hang counted: $(cat "$SLOW_STATS")"
slowdisk_control clear "hang READ $INI_START $INI_LEN 1 eio"
timed_cat "$FLOPPY/Lablix.INI"
[ "$READ_RC" -ne 0 ] && [ "$TOOK" -ge 900 ] || fail "a 1 s hang that fails: rc $READ_RC after $TOOK ms"
# A long hang holds up the drive, not its control: the stats show it, and release ends it.
slowdisk_control clear "hang $INI_START $INI_LEN 60 ok" reset
cat "$FLOPPY/Lablix.INI" >"$WORK/hung.out" 2>&1 &
hung_pid=$!
slowdisk_wait_hanging
# One spindle: another read waits behind the hang.
cat "$FLOPPY/README.TXT" >"$WORK/queued.out" 2>&1 &
queued_pid=$!
sleep 0.5
kill -0 "$queued_pid" 2>/dev/null || fail "a read went past a hanging one: $(cat "$WORK/queued.out")"
kill -0 "$hung_pid" 2>/dev/null || fail "the hanging read ended by itself"
slowdisk_control release
for _ in $(seq 100); do
    kill -0 "$hung_pid" 2>/dev/null || kill -0 "$queued_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$hung_pid" 2>/dev/null && fail "release did not end the hang"
kill -0 "$queued_pid" 2>/dev/null && fail "the queued read did not follow the hang"
wait "$hung_pid" || fail "the released read failed: $(cat "$WORK/hung.out")"
wait "$queued_pid" || fail "the queued read failed: $(cat "$WORK/queued.out")"
cmp -s "$WORK/hung.out" "$WORK/Lablix.INI" && cmp -s "$WORK/queued.out" "$WORK/readme" ||
    fail "the reads around a hang gave other bytes"
[ "$(slowdisk_stat hanging)" -eq 0 ] || fail "an access still hangs: $(cat "$SLOW_STATS")"
slowdisk_control clear

echo "== counting"
slowdisk_control reset
[ -z "$(cat "$SLOW_LOG")" ] || fail "reset left a log: $(cat "$SLOW_LOG")"
for _ in 1 2 3; do cat "$FLOPPY/Lablix.INI" >/dev/null; done
[ "$(slowdisk_count R "$INI_START" "$INI_LEN")" -eq 3 ] || fail "three reads of Lablix.INI: $(cat "$SLOW_LOG")"
[ "$(slowdisk_count RW "$README_START" "$README_LEN")" -eq 0 ] || fail "README.TXT was read: $(cat "$SLOW_LOG")"
# fusefat writes the FATs back on every close, and nothing else when it only reads.
read -r FATS_START FATS_LEN <<<"$FAT_TABLES"
[ "$(slowdisk_count W 0 "$FATS_START")" -eq 0 ] &&
    [ "$(slowdisk_count W $((FATS_START + FATS_LEN)) 1474560)" -eq 0 ] || fail "reading wrote: $(cat "$SLOW_LOG")"
[ $(($(slowdisk_stat reads) + $(slowdisk_stat writes))) -eq "$(wc -l <"$SLOW_LOG")" ] || fail "the stats and the log disagree"
# A write that works is logged as one.
printf '[Lablix]\r\na:\\README.TXT=On the diskette\r\n' |
    dd of="$FLOPPY/Lablix.INI" conv=notrunc,fsync status=none || fail "a plain write failed"
[ "$(slowdisk_count W "$INI_START" "$INI_LEN" ok)" -ge 1 ] || fail "the write is not logged: $(cat "$SLOW_LOG")"

echo "== unmount"
unmount_slow_fat
grep -qF -e " $FLOPPY " -e " $SLOW_MNT " /proc/self/mounts && fail "a mount stayed: $(grep fuse /proc/self/mounts)"
mtype -i "$IMAGE" ::Lablix.INI | cmp -s - "$WORK/Lablix.INI" || fail "the image lost its store"
echo "e2e slowdisk: passed"
