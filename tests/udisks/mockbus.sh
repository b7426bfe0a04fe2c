# A private bus named as the system bus, with the UDisks2 stand-in on it.
# Sourced: start_mock_bus FOLDER sets DBUS_SYSTEM_BUS_ADDRESS, MOCK_MEDIA and MOCK_PIDS; stop_mock_bus ends them.
# Run as a program (bash mockbus.sh FOLDER): starts both, writes FOLDER/address, and stops both on TERM.
MOCKBUS_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
MOCK_PIDS=""

mock_call() {
    # mock_call METHOD [dbus-send arguments]: one call of the stand-in's test interface; prints the reply.
    local method=$1
    shift
    dbus-send --system --print-reply=literal --dest=org.freedesktop.UDisks2 /org/lablix/test/Mock \
        "org.lablix.test.Mock.$method" "$@"
}

start_mock_bus() {
    local folder=$1
    mkdir -p "$folder"
    rm -f "$folder/address" "$folder/ready"
    exec 4>"$folder/address.tmp"
    dbus-daemon --config-file="$MOCKBUS_HERE/bus.conf" --nofork --nopidfile --print-address=4 \
        >"$folder/bus.log" 2>&1 &
    MOCK_PIDS="$!"
    exec 4>&-
    for _ in $(seq 100); do
        [ -s "$folder/address.tmp" ] && break
        sleep 0.05
    done
    [ -s "$folder/address.tmp" ] || { echo "the private bus did not start" >&2; return 1; }
    DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$folder/address.tmp")
    export DBUS_SYSTEM_BUS_ADDRESS
    MOCK_MEDIA="$folder/media"
    /usr/bin/python3 "$MOCKBUS_HERE/mock_udisks2.py" --media "$MOCK_MEDIA" --ready "$folder/ready" \
        >"$folder/mock.log" 2>&1 &
    MOCK_PIDS="$! $MOCK_PIDS"
    for _ in $(seq 200); do
        [ -e "$folder/ready" ] && break
        sleep 0.05
    done
    [ -e "$folder/ready" ] || { echo "the UDisks2 stand-in did not start: $(cat "$folder/mock.log")" >&2; return 1; }
    mv "$folder/address.tmp" "$folder/address"
}

stop_mock_bus() {
    local pid
    for pid in $MOCK_PIDS; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    MOCK_PIDS=""
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    trap 'stop_mock_bus; exit 0' TERM INT
    start_mock_bus "${1:?folder for the bus and the media}"
    while true; do sleep 1 & wait $!; done
fi
