#!/usr/bin/env bash
# A folder mapped as a: through the drive map; pick a file with real keys, type its description and press
# Enter; the diskette's Lablix.INI then holds exactly the expected bytes. Started again, the program shows
# the description: the clipboard gets it from the box, and text added to it is saved after it.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"

DISK="$WORK/disk"
mkdir -p "$DISK/sub" "$(dirname "$SETTINGS")"
printf 'x' >"$DISK/GAMES.DOC"
printf 'x' >"$DISK/README.TXT"
printf '[Drives]\na=%s\n' "$DISK" >"$SETTINGS"
# Started in the diskette's folder, the program shows a: at start.
APP_CWD="$DISK"

start_x
start_app
key alt+s          # the file list: GAMES.DOC, the first file, is selected
key Down           # README.TXT, the next one
key alt+c          # the description box
type_text "Install disk 1"
key Return
wait_bytes "$DISK/Lablix.INI" '[Lablix]\r\na:\\README.TXT=Install disk 1\r\n'
[ ! -e "$DISK/sub/Lablix.INI" ] || fail "a store file appeared in a subfolder"
[ ! -e "$XDG_DATA_HOME/KVT Lablix/KVT Lablix/Lablix.INI" ] || fail "a diskette's description went to the fixed store"
key alt+f
key x
wait_app_end

start_app
key alt+s
key End            # README.TXT, now after Lablix.INI, which is a file of the folder too
key alt+c
key ctrl+a
key ctrl+c
wait_clipboard "Install disk 1" # the box shows the description again
# What is typed after the shown text is saved with it: the box held the description read back.
key End
type_text " of 3"
key Return
wait_bytes "$DISK/Lablix.INI" '[Lablix]\r\na:\\README.TXT=Install disk 1 of 3\r\n'
key alt+f
key x
wait_app_end
echo "e2e descriptions: passed"
