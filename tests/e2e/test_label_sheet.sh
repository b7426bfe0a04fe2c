#!/usr/bin/env bash
# Options > Label Sheet with real keys: a built-in sheet of nine 2.75-inch labels on US Letter, label 4;
# print to a PDF file through the real print dialog and find every word inside label 4. Print again: the
# dialog has moved on to label 5, and the words are there. Exit keeps label 6 for the next run.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"
command -v pdftotext >/dev/null || { echo "e2e label sheet: skipped, pdftotext (poppler-utils) is not installed"; exit 0; }

make_print_disk
export LC_ALL=C.UTF-8

# The sheet's figures in points from the paper's corner: first label at (0.125, 0.5) inches, labels
# 2.75 inches square, 2.75 across and 3 down from one to the next, three to a row.
label_box() {
    local n=$1 col row
    col=$(( (n - 1) % 3 )); row=$(( (n - 1) / 3 ))
    awk -v c="$col" -v r="$row" 'BEGIN { printf "%.2f %.2f %.2f %.2f\n",
        72 * (0.125 + 2.75 * c), 72 * (0.5 + 3 * r), 72 * (0.125 + 2.75 * c + 2.75), 72 * (0.5 + 3 * r + 2.75) }'
}

focus_main() {
    xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus --sync "$WID"
    xdotool mousemove --window "$WID" 200 150
    sleep 0.3
}

# Opens Options > Label Sheet and points at it; sets SHEET.
open_sheet_dialog() {
    key alt+o
    key l
    SHEET=$(wait_window '^Label Sheet$')
    [ -n "$SHEET" ] || fail "Options > Label Sheet opened no dialog"
    sleep 0.3
    xdotool mousemove --window "$SHEET" 30 30
    sleep 0.2
}

# Every word of the PDF inside label n of the sheet (a quarter point's slack for rounding), and the
# label's own lines there.
check_words_in_label() {
    local pdf=$1 n=$2 box words outside
    box=$(label_box "$n")
    words=$(pdftotext -bbox "$pdf" - | grep '<word ')
    [ -n "$words" ] || fail "no words in $pdf"
    echo "$words" | grep -q '>Utilities<' || fail "no title in $pdf: $words"
    echo "$words" | grep -q '>README.TXT<' || fail "no README.TXT in $pdf: $words"
    # A face with an fi ligature (the URW faces) draws "first" with it; the bounding-box text keeps it whole.
    echo "$words" | grep -Eq '>(first|ﬁrst)<' || fail "no description in $pdf: $words"
    outside=$(echo "$words" | awk -v box="$box" '
        BEGIN { split(box, b, " ") }
        {
            match($0, /xMin="[^"]*"/); x0 = substr($0, RSTART + 6, RLENGTH - 7) + 0
            match($0, /yMin="[^"]*"/); y0 = substr($0, RSTART + 6, RLENGTH - 7) + 0
            match($0, /xMax="[^"]*"/); x1 = substr($0, RSTART + 6, RLENGTH - 7) + 0
            match($0, /yMax="[^"]*"/); y1 = substr($0, RSTART + 6, RLENGTH - 7) + 0
            if (x0 < b[1] - 0.25 || y0 < b[2] - 0.25 || x1 > b[3] + 0.25 || y1 > b[4] + 0.25) print
        }')
    [ -z "$outside" ] || fail "words of $pdf outside label $n ($box):
$outside"
    pdfinfo "$pdf" | grep -Eq '^Page size: +612 x 792 pts' || fail "$pdf is not on US Letter: $(pdfinfo "$pdf")"
    [ "$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')" = 1 ] || fail "$pdf has more than one page"
}

APP_CWD="$DISK"
start_x
start_app

open_sheet_dialog
key Down                   # the stock list: from plain paper to the first built-in sheet
key alt+l                  # Start at label
key ctrl+a
type_text "4"
key Return                 # OK
wait_window_gone '^Label Sheet$' || fail "the Label Sheet dialog did not close on Enter"
focus_main
[ -z "$(setting LabelStock)" ] || fail "settings written before Exit"

key ctrl+Tab               # to the Print page
key alt+t
type_text "Utilities"
print_to_pdf
mv "$PDF" "$WORK/first.pdf"
check_words_in_label "$WORK/first.pdf" 4
focus_main

# The dialog now shows label 5: OK keeps what it shows.
open_sheet_dialog
key Return
wait_window_gone '^Label Sheet$' || fail "the Label Sheet dialog did not close the second time"
focus_main
print_to_pdf
check_words_in_label "$PDF" 5
focus_main

key alt+f
key x
wait_app_end
[ "$(setting LabelStock)" = "letter-2.75in-9" ] || fail "stock not kept at Exit: $(cat "$SETTINGS")"
[ "$(setting LabelStartAt)" = "6" ] || fail "the next label not kept at Exit: $(cat "$SETTINGS")"
echo "e2e label sheet: passed"
