#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test: once in a normal build with warnings as
# errors, once with AddressSanitizer and UndefinedBehaviorSanitizer. The Debian package is built and
# checked from the normal build while the sanitizer build compiles.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" cmake g++ make qt6-base-dev libgl-dev fonts-dejavu-core \
    xvfb xauth xdotool xclip x11-utils poppler-utils imagemagick python3-xlib \
    dpkg-dev file lintian desktop-file-utils appstream-util \
    dbus-daemon python3-gi gir1.2-udisks-2.0 dosfstools mtools fusefat libfuse3-dev pkg-config \
    fonts-urw-base35 fonts-droid-fallback fonts-dejavu-extra weston qt6-wayland python3-pyatspi \
    libxcb-damage0-dev libblkid-dev libtsk-dev libarchive-dev libssl-dev libqt6sql6-sqlite libqt6sql6-psql \
    postgresql-15 sqlite3 gddrescue sleuthkit libarchive-tools zip p7zip-full gcab jlha-utils
jobs=$(nproc)

echo "== layering"
bash "$here/scripts/layering.sh"

echo "== build and test"
bash "$here/scripts/build.sh" "$here/build-test" -DLABLIX_WERROR=ON
(cd "$here/build-test" && ctest --output-on-failure -j"$jobs")

echo "== Debian package (checked in the background)"
package_log="$here/build-test/package-check.log"
bash "$here/scripts/package.sh" "$here/build-test" >"$package_log" 2>&1 &
package_pid=$!

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
bash "$here/scripts/build.sh" "$here/build-asan" -DLABLIX_WERROR=ON -DLABLIX_SANITIZE=ON -DLABLIX_BENCH=OFF
# Leak checking is off: the font and display libraries Qt loads keep caches for the process's life.
(cd "$here/build-asan" && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j"$jobs")

echo "== Debian package"
package_rc=0
wait "$package_pid" || package_rc=$?
cat "$package_log"
exit "$package_rc"
