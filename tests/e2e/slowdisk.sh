# A slow or failing diskette for the end-to-end tests. The slowdisk program (tests/slowdisk/) serves
# $IMAGE in a FUSE mount of its own with a floppy drive's delays and chosen faults, and fusefat mounts the
# image from there on $FLOPPY, so the program under test meets a real FAT mount that is slow or breaks.
# Source it after lib.sh and fat.sh, with the slowdisk program's path in $SLOWDISK. Exits 77 (skipped)
# where slowdisk was not built.
#
#   make_fat ...; mount_slow_fat delay=20   the layer with its options (-o of slowdisk), fusefat on top
#   slowdisk_control "hang 16896 512 3 ok"  a command for the layer (see tests/slowdisk/slowdisk.c)
#   fat_file_ranges Lablix.INI              "START LEN" of each run of the file's clusters
#   slowdisk_count R 16896 512              reads in the log that touched that range
#   slowdisk_wait_hanging                   until an access hangs
#   unmount_slow_fat                        both mounts go (the EXIT trap does it too)
#
# fusefat's manners stay: it reports no free space, shows mtools' dates a month off, cannot open 8.3 names
# beyond ASCII, reads a directory 32 bytes at a time (a delay per access adds up fast), writes both FATs
# back on every close, even after reading, and hands an EIO of the image on as EPERM.
SLOWDISK=$(readlink -f "${SLOWDISK:-}" 2>/dev/null || true)
if [ -z "$SLOWDISK" ] || [ ! -x "$SLOWDISK" ]; then
    echo "SKIP: needs the slowdisk program (\$SLOWDISK)" >&2
    exit 77
fi
SLOW_MNT="$WORK/slowdisk"
SLOW_IMAGE="$SLOW_MNT/disk.img"
SLOW_CONTROL="$SLOW_MNT/control"
SLOW_STATS="$SLOW_MNT/stats"
SLOW_LOG="$SLOW_MNT/log"
SLOW_PID=""
SLOW_FAT_PID=""

# Waits up to five seconds for a mount on the path to come (up) or go (down).
wait_mount() {
    for _ in $(seq 50); do
        if grep -q " $2 " /proc/self/mounts; then [ "$1" = up ] && return 0; else [ "$1" = down ] && return 0; fi
        sleep 0.1
    done
    return 1
}

# Waits up to five seconds for a process of ours to end, then ends it.
wait_gone() {
    [ -n "$1" ] || return 0
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || { wait "$1" 2>/dev/null || true; return 0; }
        sleep 0.1
    done
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Starts the layer over $IMAGE on $SLOW_MNT; the arguments are slowdisk's -o options, e.g. delay=20,spinup=300.
mount_slowdisk() {
    mkdir -p "$SLOW_MNT"
    local opts=()
    [ $# -gt 0 ] && opts=(-o "$(IFS=,; echo "$*")")
    "$SLOWDISK" -f "${opts[@]}" "$IMAGE" "$SLOW_MNT" >"$WORK/slowdisk.log" 2>&1 &
    SLOW_PID=$!
    wait_mount up "$SLOW_MNT" || fail "slowdisk did not mount: $(cat "$WORK/slowdisk.log")"
}

# The layer, then fusefat read-write on the image inside it, on $FLOPPY (unmount_fat unmounts that one).
mount_slow_fat() {
    mount_slowdisk "$@"
    mkdir -p "$FLOPPY"
    fusefat -f -o rw+ "$SLOW_IMAGE" "$FLOPPY" >"$WORK/fusefat.log" 2>&1 &
    SLOW_FAT_PID=$!
    FAT_MOUNTED=1
    wait_mount up "$FLOPPY" || fail "fusefat did not mount the slow image: $(cat "$WORK/fusefat.log")"
}

# Unmounts a FUSE mount, lazily when something still holds it.
unmount_fuse() {
    grep -q " $1 " /proc/self/mounts || return 0
    for _ in $(seq 30); do
        fusermount -u "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fusermount -u -z "$1"
}

# Both mounts go, fusefat first: the faults are cleared so that fusefat's last writes get through.
unmount_slow_fat() {
    [ -n "$SLOW_PID" ] || return 0
    printf 'clear\n' >"$SLOW_CONTROL" 2>/dev/null || true
    if [ -n "$FAT_MOUNTED" ]; then
        unmount_fuse "$FLOPPY"
        FAT_MOUNTED=""
    fi
    wait_gone "$SLOW_FAT_PID"
    SLOW_FAT_PID=""
    unmount_fuse "$SLOW_MNT"
    wait_gone "$SLOW_PID"
    SLOW_PID=""
}

# At exit the program under test goes first, so that nothing holds the diskette when it is unmounted.
slowdisk_exit() {
    if [ -n "$APP_PID" ]; then
        kill "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
        APP_PID=""
    fi
    unmount_slow_fat 2>/dev/null || true
    unmount_fat 2>/dev/null || true
}
trap 'slowdisk_exit; cleanup' EXIT

# Hands the layer one or more command lines; fails the test when it refuses one.
slowdisk_control() {
    printf '%s\n' "$@" >"$SLOW_CONTROL" || fail "slowdisk refused: $*"
}

# One counter of the layer's stats file (reads, read_bytes, writes, written_bytes, failed, hung, spinups,
# busy, hanging, rules, log_dropped).
slowdisk_stat() {
    awk -v key="$1" '$1 == key {print $2; found = 1} END {if (!found) print 0}' "$SLOW_STATS"
}

# How many accesses in the log of kind R, W or RW touched the byte range START LEN; with a fourth
# argument, only those with that result (ok, eio).
slowdisk_count() {
    awk -v op="$1" -v start="$2" -v len="$3" -v result="${4:-}" '
        (op == "RW" || $3 == op) && $4 < start + len && $4 + $5 > start && (result == "" || $6 == result) {n++}
        END {print n + 0}' "$SLOW_LOG"
}

# Waits up to five seconds until at least N accesses (1 if not given) hang in the layer.
slowdisk_wait_hanging() {
    for _ in $(seq 50); do
        [ "$(slowdisk_stat hanging)" -ge "${1:-1}" ] && return 0
        sleep 0.1
    done
    fail "no access hangs in slowdisk"
}

# Sets FAT_SECTOR (bytes), FAT_CLUSTER (bytes), FAT_TABLES (offset and length of the FATs), FAT_ROOT
# (offset and length of the root directory) and FAT_DATA (offset of cluster 2) from the image's boot
# sector; the image is $IMAGE unless given.
fat_geometry() {
    local b
    # Bytes 11 to 23: bytes per sector, sectors per cluster, reserved sectors, FATs, root entries,
    # (total sectors, media byte), sectors per FAT.
    read -r -a b < <(od -A n -t u1 -j 11 -N 13 "${1:-$IMAGE}")
    [ "${#b[@]}" -eq 13 ] || fail "no boot sector in ${1:-$IMAGE}"
    local sector=$((b[0] + 256 * b[1])) per_cluster=${b[2]} reserved=$((b[3] + 256 * b[4])) fats=${b[5]}
    local entries=$((b[6] + 256 * b[7])) fat_sectors=$((b[11] + 256 * b[12]))
    local root_sectors=$(((entries * 32 + sector - 1) / sector))
    FAT_SECTOR=$sector
    FAT_CLUSTER=$((sector * per_cluster))
    FAT_TABLES="$((reserved * sector)) $((fats * fat_sectors * sector))"
    FAT_ROOT="$(((reserved + fats * fat_sectors) * sector)) $((root_sectors * sector))"
    FAT_DATA=$(((reserved + fats * fat_sectors + root_sectors) * sector))
}

# Prints "START LEN" (bytes in the image) for each run of clusters of the file NAME on the image ($IMAGE
# unless given), from mshowfat's cluster list; whole clusters, as fusefat reads them.
fat_file_ranges() {
    local name=$1 img=${2:-$IMAGE} list run first last
    fat_geometry "$img"
    list=$(mshowfat -i "$img" "::$name") || fail "mshowfat found no $name"
    list=${list##*<}
    list=${list%>*}
    [ -n "$list" ] || fail "$name has no clusters"
    for run in $list; do
        first=${run%-*}
        last=${run#*-}
        echo "$((FAT_DATA + (first - 2) * FAT_CLUSTER)) $(((last - first + 1) * FAT_CLUSTER))"
    done
}
