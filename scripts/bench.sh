#!/usr/bin/env bash
# Builds a Release build into build-bench (or the folder given with --build DIR) and runs every benchmark
# that bench/CMakeLists.txt lists with --check, under Xvfb when there is no display; prints a summary and
# exits non-zero when any benchmark missed its target or failed. --pin runs each one on two cores
# (taskset -c 0,1), and the X server with them: the Xvfb started here, and any Xvfb a benchmark starts
# itself (a child keeps its parent's cores). Not part of CI: the figures depend on the machine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
pin=()
while [ $# -gt 0 ]; do
    case "$1" in
    --pin) pin=(taskset -c 0,1) ;;
    --build)
        build=$2
        shift
        ;;
    *)
        echo "usage: $0 [--pin] [--build DIR]" >&2
        exit 2
        ;;
    esac
    shift
done

bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DLABLIX_TESTS=OFF -DLABLIX_BENCH=ON

# The programs, in the order the list gives them.
mapfile -t benches < <(sed -n '/set(LABLIX_BENCHES/,/)/p' "$here/bench/CMakeLists.txt" |
    grep -o 'bench_[A-Za-z0-9_]*')
if [ ${#benches[@]} -eq 0 ]; then
    echo "bench.sh: no benchmarks listed in bench/CMakeLists.txt" >&2
    exit 1
fi

xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # A display number of our own: the first one without a lock file.
    display=90
    while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
        display=$((display + 1))
    done
    # On the benchmarks' cores when pinned: the server draws their windows, so it is part of what they time.
    "${pin[@]}" Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$display"
elif [ ${#pin[@]} -gt 0 ]; then
    echo "bench.sh: the display server of DISPLAY or WAYLAND_DISPLAY is not started here and stays unpinned;" \
        "unset both to run on a pinned Xvfb" >&2
fi

failed=()
summary=()
for name in "${benches[@]}"; do
    program="$build/bench/$name"
    echo "== $name"
    if [ ! -x "$program" ]; then
        echo "(not built)"
        failed+=("$name")
        summary+=("$name: not built")
        continue
    fi
    status=0
    "${pin[@]}" "$program" --check || status=$?
    if [ "$status" -eq 0 ]; then
        summary+=("$name: PASS")
    else
        failed+=("$name")
        summary+=("$name: FAIL (exit $status)")
    fi
done

echo
echo "== summary${pin:+ (pinned: ${pin[*]})}"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "missed or failed: ${failed[*]}"
    exit 1
fi
echo "every benchmark met its targets"
