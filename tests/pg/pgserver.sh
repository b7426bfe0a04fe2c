#!/usr/bin/env bash
# A PostgreSQL 15 server of the tests' and benchmarks' own, in a data folder they name, on a Unix socket in
# that folder and a free loopback port.
#
#   pgserver.sh start DIR [WATCH_PID [PORT]]
#       makes the cluster when DIR holds none (superuser "lablix", password "lablix-test" for loopback TCP,
#       the socket trusted), starts it (on PORT, else on a free port) and prints "PORT SOCKET_FOLDER"; with
#       WATCH_PID the server is stopped as soon as that process has ended, however it ended
#   pgserver.sh stop DIR               stops it (fast: open connections are ended)
#
# Exits 77 when the server's programs are not installed. Run as root, the cluster belongs to "nobody"
# (PostgreSQL refuses to run as root): DIR must then lie where that user can reach it, or not exist yet
# below a folder it can reach.
set -euo pipefail
bin=${LABLIX_PG_BIN:-/usr/lib/postgresql/15/bin}
superuser=lablix
password=lablix-test

usage() {
    echo "usage: $0 start DIR [WATCH_PID [PORT]] | stop DIR" >&2
    exit 2
}
[ $# -ge 2 ] || usage
command=$1
dir=$2
for program in initdb pg_ctl postgres pg_isready; do
    if [ ! -x "$bin/$program" ]; then
        echo "pgserver.sh: $bin/$program is missing (Debian: postgresql-15)" >&2
        exit 77
    fi
done

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

case "$command" in
start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody: "$dir"
    fi
    chmod 700 "$dir"
    if [ ! -f "$dir/data/PG_VERSION" ]; then
        rm -rf "$dir/data"
        pwfile=$(as_owner mktemp "$dir/pw.XXXXXX")
        echo "$password" >"$pwfile"
        as_owner "$bin/initdb" -D "$dir/data" -U "$superuser" --pwfile="$pwfile" --auth-local=trust \
            --auth-host=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
            cat "$dir/initdb.log" >&2
            exit 1
        }
        rm -f "$pwfile"
    fi
    # One left running by a run that ended without stopping it is stopped first.
    if as_owner "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    for _ in 1 2 3; do
        port=${4:-$(free_port)}
        if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start \
            -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c full_page_writes=off" \
            >/dev/null 2>&1; then
            if [ -n "${3:-}" ]; then
                watched=$3
                # Stopped once the process that asked for it has ended, even when it crashed.
                (
                    while kill -0 "$watched" 2>/dev/null && [ -f "$dir/data/postmaster.pid" ]; do
                        sleep 0.5
                    done
                    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
                ) </dev/null >/dev/null 2>&1 &
                disown
            fi
            echo "$port $dir"
            exit 0
        fi
    done
    echo "pgserver.sh: the server did not start; its log:" >&2
    cat "$dir/server.log" >&2 || true
    exit 1
    ;;
stop)
    dir=$(cd "$dir" && pwd)
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    fi
    ;;
*)
    usage
    ;;
esac
