#!/usr/bin/env bash
# The real program with a shared catalogue on a real PostgreSQL server (tests/pg/pgserver.sh): a FAT12
# diskette entered while the server is down is recorded locally and waits; once the server is back, the next
# recording (Refresh) sends it. A change recorded while the server is down again, with the program ended
# before the server comes back, goes at the next start.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh" "$1"
source "$here/fat.sh"
command -v sqlite3 >/dev/null || { echo "SKIP: needs sqlite3" >&2; exit 77; }
PSQL=/usr/lib/postgresql/15/bin/psql
[ -x "$PSQL" ] || { echo "SKIP: needs postgresql-15" >&2; exit 77; }

CATALOGUE="$XDG_DATA_HOME/KVT Lablix/catalogue.sqlite"
PG="$WORK/pg"
# The server runs as nobody when the test runs as root: it must pass through the test's folder.
chmod 711 "$WORK"
finish() {
    if [ -n "$APP_PID" ]; then
        kill "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
        APP_PID=""
    fi
    bash "$here/../pg/pgserver.sh" stop "$PG" 2>/dev/null || true
    unmount_fat 2>/dev/null || true
    cleanup
}
trap finish EXIT

read -r PORT SOCKET < <(bash "$here/../pg/pgserver.sh" start "$PG" $$) || fail "the server did not start"
server() { "$PSQL" -h "$SOCKET" -p "$PORT" -U lablix -d "$1" -At -c "$2" 2>&1; }
server postgres "CREATE DATABASE shared" >/dev/null || fail "no database"
shared() { server shared "$1" 2>/dev/null || true; }
local_query() { sqlite3 -separator '|' "$CATALOGUE" "$1" 2>/dev/null || true; }
wait_shared() {
    local got=""
    for _ in $(seq 150); do
        got=$(shared "$1")
        [ "$got" = "$2" ] && return 0
        sleep 0.1
    done
    fail "the shared catalogue gives '$got' for $1, expected '$2'"
}
wait_local() {
    local got=""
    for _ in $(seq 100); do
        got=$(local_query "$1")
        [ "$got" = "$2" ] && return 0
        sleep 0.1
    done
    fail "the local catalogue gives '$got' for $1, expected '$2'"
}

mkfs.fat -C -F 12 -i 0B0E1234 -n SHARED "$IMAGE" 1440 >/dev/null
printf 'one' >"$WORK/one"
mcopy -i "$IMAGE" "$WORK/one" ::ONE.TXT
mkdir -p "$FLOPPY"
fusefat "$IMAGE" "$FLOPPY" -o "rw+,fsname=$IMAGE" >"$WORK/fusefat.log" 2>&1 || fail "fusefat: $(cat "$WORK/fusefat.log")"
FAT_MOUNTED=1
for _ in $(seq 50); do grep -q " $FLOPPY " /proc/self/mounts && break; sleep 0.1; done
socket_encoded=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$SOCKET")
mkdir -p "$(dirname "$SETTINGS")"
printf '[Drives]\na=%s\n[Settings]\nCatalogueServer=postgresql://lablix@%s:%s/shared\n' "$FLOPPY" \
    "$socket_encoded" "$PORT" >"$SETTINGS"

enter_a() {
    key alt+v
    key Home
}

# The server is away when the program starts and the diskette is entered.
bash "$here/../pg/pgserver.sh" stop "$PG"
start_x
start_app
enter_a
wait_local "select serial from diskettes" "0B0E-1234"
wait_local "select count(*) from server_outbox" "1"
count=$(local_query "select file_count from diskettes")

# Back on the same port: the next recording sends what waited.
read -r PORT SOCKET < <(bash "$here/../pg/pgserver.sh" start "$PG" $$ "$PORT") || fail "the server did not start again"
key F5
wait_shared "select serial, volume_label, file_count from diskettes" "0B0E-1234|SHARED|$count"
wait_local "select count(*) from server_outbox" "0"

# Down again; a file added and the diskette seen again; the program ends before the server is back.
bash "$here/../pg/pgserver.sh" stop "$PG"
unmount_fat
mcopy -i "$IMAGE" "$WORK/one" ::TWO.TXT
fusefat "$IMAGE" "$FLOPPY" -o "rw+,fsname=$IMAGE" >"$WORK/fusefat.log" 2>&1 || fail "fusefat: $(cat "$WORK/fusefat.log")"
FAT_MOUNTED=1
for _ in $(seq 50); do grep -q " $FLOPPY " /proc/self/mounts && break; sleep 0.1; done
key F5
wait_local "select file_count from diskettes" "$((count + 1))"
wait_local "select count(*) from server_outbox" "1"
key alt+f
key x
wait_app_end

read -r PORT SOCKET < <(bash "$here/../pg/pgserver.sh" start "$PG" $$ "$PORT") || fail "the server did not start again"
start_app
wait_shared "select count(*), max(file_count) from diskettes" "1|$((count + 1))"
wait_local "select count(*) from server_outbox" "0"
key alt+f
key x
wait_app_end
echo "e2e shared catalogue: passed"
