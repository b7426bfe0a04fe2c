#!/usr/bin/env bash
# Builds the Debian package from a configured and built build folder (default: build) and checks it:
# its control data, lintian (errors fail), and the desktop entry, AppStream metadata (with the strict check)
# and screenshot as installed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)

rm -f "$build"/kvt-lablix_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
deb=$(ls "$build"/kvt-lablix_*.deb)
echo "package: $deb"
dpkg-deb --info "$deb"
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || { echo "no Qt dependency in $deb" >&2; exit 1; }
# Warnings and notes are shown; errors fail. (Run as root, lintian also says it would rather not be.)
rc=0
report=$(lintian --fail-on error --info "$deb" 2>&1) || rc=$?
echo "$report" | grep -v 'running with root privileges' || true
[ "$rc" = 0 ] || { echo "lintian found errors in $deb" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$deb" "$stage"
desktop-file-validate "$stage/usr/share/applications/kvt-lablix.desktop"
metainfo="$stage/usr/share/metainfo/kvt-lablix.metainfo.xml"
appstream-util validate-relax --nonet "$metainfo"
# An address under a name kept for examples and tests (example, invalid, test, localhost) reaches no one.
if grep -nEi '(https?://|@)([a-z0-9-]+\.)*(example|invalid|test|localhost|example\.(com|org|net))([:/"<>]|$)' "$metainfo"; then
    echo "the AppStream metadata carries a placeholder address" >&2
    exit 1
fi
# The strict check as well. It asks for a homepage, which the program does not have; rather than carry a
# made-up one, that finding alone is let pass, and any other fails.
homepage='^• tag-missing +: <url> is not present$'
strict=$(appstream-util validate --nonet "$metainfo" 2>/dev/null) || {
    if grep '^•' <<<"$strict" | grep -qvE "$homepage" || ! grep -qE "$homepage" <<<"$strict"; then
        echo "$strict" >&2
        echo "the AppStream metadata fails the strict check" >&2
        exit 1
    fi
    echo "$metainfo: strict check passed but for the homepage the program does not have"
}
file "$stage/usr/share/kvt-lablix/screenshots/main-window.png" | grep -q 'PNG image data' ||
    { echo "the screenshot is not in the package" >&2; exit 1; }
for size in 48 64 128 256; do
    file "$stage/usr/share/icons/hicolor/${size}x$size/apps/kvt-lablix.png" | grep -q "PNG image data, $size x $size," ||
        { echo "icon ${size}x$size missing or of another size" >&2; exit 1; }
done
[ -f "$stage/usr/share/icons/hicolor/scalable/apps/kvt-lablix.svg" ] || { echo "no scalable icon" >&2; exit 1; }
# The installed program answers through its link, without a display.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/usr/bin/lablix" --version)" = "KVT Lablix 3.0" ] ||
    { echo "the packaged program does not start" >&2; exit 1; }
[ -f "$stage/usr/libexec/kvt-lablix/LABLIX.HLP" ] || { echo "no help file beside the program" >&2; exit 1; }
echo "package checks: passed"
