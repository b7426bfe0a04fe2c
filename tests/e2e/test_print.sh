#!/usr/bin/env bash
# A diskette folder mapped as a:, two files and a store file describing one of them; on the Print page type a
# title and press Print, choose printing to a PDF file in the real print dialog, and read the label back.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"
command -v pdftotext >/dev/null || { echo "e2e print: skipped, pdftotext (poppler-utils) is not installed"; exit 0; }

make_print_disk
# Numbers and dates in the plain locale, whatever the machine's: "14 May 1996 10:05:12".
export LC_ALL=C.UTF-8

APP_CWD="$DISK"
start_x
start_app
key ctrl+Tab               # to the Print page
key alt+t                  # the title box
type_text "Utilities"
print_to_pdf
[ -z "$(find "$DISK" -name '*.pdf')" ] || fail "a PDF was written onto the diskette"
# The job is named after the label, and the PDF carries that name as its title.
TITLE=$(pdfinfo "$PDF" | sed -n 's/^Title: *//p')
[ "$TITLE" = "KVT Lablix label – Utilities" ] || fail "PDF title: '$TITLE'"

# Ligatures spelt out; then blanks run together.
LAYOUT=$(pdftotext -layout "$PDF" - | sed 's/ﬁ/fi/g; s/ﬂ/fl/g')
TEXT=$(echo "$LAYOUT" | sed 's/[[:space:]]\+/ /g; s/^ //; s/ $//' | grep -v '^$' || true)
echo "$TEXT" | grep -Eq '^Utilities [0-9][0-9,]* bytes free$' || fail "no title line in: $TEXT"
echo "$TEXT" | grep -Eq '^README\.TXT 15 [^ ].*1996 10:05:12$' || fail "no README.TXT line in: $TEXT"
echo "$TEXT" | grep -Eq '^SETUP\.EXE 45,312 [^ ].*1996 10:05:12$' || fail "no SETUP.EXE line in: $TEXT"
echo "$TEXT" | grep -qx 'Run first' || fail "no description line in: $TEXT"
echo "$TEXT" | grep -qi 'lablix\.ini' && fail "the store file was printed: $TEXT"
[ "$(echo "$TEXT" | wc -l)" = 4 ] || fail "more on the label than expected: $TEXT"
# The description indented below its file, the file lines at the left.
echo "$LAYOUT" | grep -Eq '^ +Run first *$' || fail "description not indented: $LAYOUT"
echo "$LAYOUT" | grep -Eq '^SETUP\.EXE' || fail "file line indented: $LAYOUT"
# In order: the description follows its file.
[ "$(echo "$TEXT" | sed -n 4p)" = 'Run first' ] || fail "lines out of order: $TEXT"

# The window is still there and answers: File > Exit ends it. Without a window manager nothing gives the
# focus back to it when the dialog closes.
xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus --sync "$WID"
xdotool mousemove --window "$WID" 200 150
sleep 0.3
[ "$(setting DiskLabelTitle)" = "" ] || fail "settings written before Exit"
key alt+f
key x
wait_app_end
[ "$(setting DiskLabelTitle)" = "Utilities" ] || fail "title not kept at Exit: $(cat "$SETTINGS")"
echo "e2e print: passed"
