# Diskette images for the end-to-end tests: a FAT12 image made with mkfs.fat, filled with mcopy and
# mounted with fusefat. Source it after lib.sh. Exits 77 (skipped) where FUSE is not available.
if [ ! -c /dev/fuse ] || ! command -v fusefat >/dev/null || ! command -v mkfs.fat >/dev/null ||
    ! command -v mcopy >/dev/null; then
    echo "SKIP: needs /dev/fuse, fusefat, mkfs.fat and mcopy" >&2
    exit 77
fi
IMAGE="$WORK/disk.img"
FLOPPY="$WORK/floppy"
FAT_MOUNTED=""

# Unmounts the image when it is still mounted.
unmount_fat() {
    if [ -n "$FAT_MOUNTED" ]; then
        if command -v fusermount3 >/dev/null; then fusermount3 -u "$FLOPPY"; else fusermount -u "$FLOPPY"; fi
        FAT_MOUNTED=""
    fi
}
trap 'unmount_fat 2>/dev/null || true; cleanup' EXIT

# A 1.44 MB FAT12 image; arguments are pairs of a local file and its name on the image.
make_fat() {
    mkfs.fat -C -F 12 "$IMAGE" 1440 >/dev/null
    while [ $# -ge 2 ]; do
        MTOOLS_NO_VFAT=0 mcopy -i "$IMAGE" "$1" "::$2"
        shift 2
    done
}

mount_fat() {
    mkdir -p "$FLOPPY"
    fusefat -o rw+ "$IMAGE" "$FLOPPY" >"$WORK/fusefat.log" 2>&1 || fail "fusefat: $(cat "$WORK/fusefat.log")"
    FAT_MOUNTED=1
    for _ in $(seq 50); do
        grep -q " $FLOPPY " /proc/self/mounts && return 0
        sleep 0.1
    done
    fail "the image was not mounted"
}
