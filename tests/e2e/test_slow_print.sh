#!/usr/bin/env bash
# Printing from a diskette that fails: another program has just changed the diskette's store, so the
# label reads it again, and its sectors hang for 3 s and then give an input/output error. The print dialog closes at once, the window keeps
# answering, no PDF file is written and a message box says the label was not printed; once the diskette
# reads again, the same print writes the label.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"
source "$here/fat.sh"
source "$here/slowdisk.sh"

printf '[Lablix]\r\na:\\SETUP.EXE=Run first\r\n' >"$WORK/Lablix.INI"
printf 'Read me first.\r\n' >"$WORK/readme"
head -c 4000 /dev/zero >"$WORK/setup"
make_fat "$WORK/Lablix.INI" Lablix.INI "$WORK/readme" README.TXT "$WORK/setup" SETUP.EXE
mount_slow_fat
mkdir -p "$(dirname "$SETTINGS")" "$HOME/Documents"
printf '[Drives]\na=%s\n' "$FLOPPY" >"$SETTINGS"
PDF="$HOME/Documents/label.pdf"
APP_CWD="$FLOPPY"

# The URW faces print "fi" as one ligature, which pdftotext keeps.

start_x
start_app
key ctrl+Tab # the Print page
key alt+t
type_text "Utilities"
key ctrl+a
key ctrl+c
wait_clipboard Utilities

# Another program describes a file; fusefat takes a directory's input/output errors for missing files, so the
# store's own sectors are the ones that fail.
printf '[Lablix]\r\na:\\SETUP.EXE=Run first\r\na:\\README.TXT=Read first\r\n' >"$FLOPPY/NEW.INI"
mv "$FLOPPY/NEW.INI" "$FLOPPY/Lablix.INI"
sleep 1.5 # past the kernel's attribute cache, so the change shows
read -r INI_START INI_LEN < <(fat_file_ranges Lablix.INI)
slowdisk_control "hang READ $INI_START $INI_LEN 3 eio"
print_through_dialog
wait_window_gone '^Print$' || fail "the print dialog stayed on screen"
slowdisk_wait_hanging
# The window answers while the label's files hang: it hands out the clipboard text it owns.
answer=$(timeout 2 xclip -o -selection clipboard 2>/dev/null) || fail "the window did not answer while printing"
[ "$answer" = Utilities ] || fail "the clipboard answered '$answer' while printing"
# The message box has the program's title too: two windows of that name once it shows.
for _ in $(seq 150); do
    [ "$(xdotool search --onlyvisible --name '^KVT Lablix$' 2>/dev/null | wc -l)" -ge 2 ] && break
    sleep 0.1
done
[ "$(xdotool search --onlyvisible --name '^KVT Lablix$' 2>/dev/null | wc -l)" -ge 2 ] ||
    fail "no message box said the label was not printed"
[ -e "$PDF" ] && fail "a PDF was written from a diskette that could not be read"
slowdisk_control clear
key Return # closes the message box
sleep 0.5

echo "== the same print once the diskette reads again"
print_through_dialog click
wait_window_gone '^Print$' || fail "the print dialog stayed on screen"
for _ in $(seq 100); do
    [ -s "$PDF" ] && break
    sleep 0.1
done
[ -s "$PDF" ] || fail "no PDF once the diskette read again"
sleep 0.5
text=$(pdftotext "$PDF" -)
echo "$text" | grep -q 'README.TXT' || fail "the label lacks README.TXT: $text"
echo "$text" | grep -Eq 'Run (fi|ﬁ)rst' || fail "the label lacks the description: $text"
echo "$text" | grep -Eq 'Read (fi|ﬁ)rst' || fail "the label lacks the description added meanwhile: $text"

# The close box ends it (without a window manager, keys after a message box may reach the window without Alt).
/usr/bin/python3 "$here/close_window.py" "$WID"
wait_app_end
echo "e2e slow print: passed"
