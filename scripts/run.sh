#!/usr/bin/env bash
# Sets up what is missing, builds, and starts KVT Lablix.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" cmake g++ make qt6-base-dev libgl-dev fonts-dejavu-core xdg-utils \
    libblkid-dev libtsk-dev libarchive-dev libssl-dev libqt6sql6-sqlite libqt6sql6-psql
bash "$here/scripts/build.sh" "$here/build" -DLABLIX_TESTS=OFF -DLABLIX_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set); to run it on a virtual one: sudo apt-get install xvfb && xvfb-run -a \"$here/build/lablix\""
    exit 1
fi
exec "$here/build/lablix"
