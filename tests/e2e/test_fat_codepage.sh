#!/usr/bin/env bash
# A diskette labelled on Windows: a FAT12 image whose Lablix.INI holds Windows-1252 bytes with CR LF, a
# comment and another section, and a file with an accented name. The description shows in the program;
# new descriptions typed with real keys are saved in Windows-1252, the key's bytes kept; after unmounting,
# mtype reads exactly the bytes an older installation expects.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"
source "$here/fat.sh"

# fusefat cannot open 8.3 names beyond ASCII: the accented file gets a long name (mixed case).
printf '; descriptions written on Windows\r\n[Lablix]\r\na:\\R\311SUM\311.DOC=Lebenslauf \226 alt\r\n\r\n[Other]\r\nx=1\r\n' \
    >"$WORK/Lablix.INI"
printf 'cv' >"$WORK/cv"
printf 'notes' >"$WORK/notes"
make_fat "$WORK/Lablix.INI" Lablix.INI "$WORK/cv" "Résumé.doc" "$WORK/notes" NOTES.TXT
mount_fat
mkdir -p "$(dirname "$SETTINGS")"
printf '[Drives]\na=%s\n' "$FLOPPY" >"$SETTINGS"
APP_CWD="$FLOPPY"

# Copies the description box's text and waits for it on the desktop clipboard.
expect_box() {
    key alt+c
    key ctrl+a
    key ctrl+c
    wait_clipboard "$1"
}

start_x
map_keys "üß"
start_app
key alt+s # the file list: Lablix.INI, NOTES.TXT, Résumé.doc
key End
expect_box "Lebenslauf – alt"
type_text "Grüße"
key Return
key alt+s
key Up # NOTES.TXT, without a description
key alt+c
type_text "Grüße"
key Return
key alt+f
key x
wait_app_end

expected='; descriptions written on Windows\r\n[Lablix]\r\na:\\R\311SUM\311.DOC=Gr\374\337e\r\na:\\NOTES.TXT=Gr\374\337e\r\n\r\n[Other]\r\nx=1\r\n'
unmount_fat
mtype -i "$IMAGE" ::Lablix.INI >"$WORK/after.ini"
printf "$expected" | cmp -s - "$WORK/after.ini" ||
    fail "Lablix.INI on the image holds $(od -c "$WORK/after.ini"), expected $(printf "$expected" | od -c)"
mdir -i "$IMAGE" :: >"$WORK/dir.txt"
grep -q 'lablix-save' "$WORK/dir.txt" && fail "a temporary file is left on the image: $(cat "$WORK/dir.txt")"
echo "e2e FAT code page: passed"
