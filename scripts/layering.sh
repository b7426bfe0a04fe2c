#!/usr/bin/env bash
# Checks that includes run one way: ui/shell/ down to the pages and windows, those down to ui/widgets/ and
# the logic, the logic (descriptions/, printing/, catalogue/, imaging/, platform/) down to platform/, never
# back up; catalogue/ and imaging/ build on descriptions/ and printing/, not the other way. Prints each
# include that breaks a rule and exits 1 when there is one. The build refuses widget headers it cannot
# find in the logic library; this also catches the ones it could find by a module path (<QtWidgets/...>).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
logic=(descriptions printing platform catalogue imaging)
status=0

# Prints the includes in the folders given that match the pattern, with the rule they break.
check() {
    local rule=$1 pattern=$2
    shift 2
    local found
    found=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*$pattern" "$@" || true)
    if [ -n "$found" ]; then
        echo "$found"
        echo "error: $rule" >&2
        status=1
    fi
}

check "only ui/shell/ includes from ui/shell/" '"ui/shell/' ui/files ui/print ui/catalogue ui/imaging ui/widgets ui/desktop \
    "${logic[@]}"
check "the logic folders include nothing from ui/" '"ui/' "${logic[@]}"
check "platform/ includes nothing from the other logic folders" '"(descriptions|printing|catalogue|imaging)/' platform
check "descriptions/ and printing/ include nothing from catalogue/ or imaging/" '"(catalogue|imaging)/' descriptions printing
check "the Files page and the Print page include nothing of each other" '"ui/print/' ui/files
check "the Files page and the Print page include nothing of each other" '"ui/files/' ui/print
check "shared widgets and desktop seams include no page" '"ui/(files|print|catalogue|imaging)/' ui/widgets ui/desktop

# Every header of the widget modules, by name: <QWidget> as well as <QtWidgets/QWidget>.
qt_headers=$(ls -d /usr/include/*/qt6 /usr/include/qt6 2>/dev/null | head -n1 || true)
widget_names=$( (ls "$qt_headers/QtWidgets" "$qt_headers/QtPrintSupport" 2>/dev/null || true) |
    grep -E '^Q[A-Za-z0-9]+$' | sort -u | paste -sd'|' -)
widget_pattern="<(QtWidgets|QtPrintSupport)(/[^>]*)?>"
[ -n "$widget_names" ] && widget_pattern="<((QtWidgets|QtPrintSupport)(/[^>]*)?|$widget_names)>"
check "the logic folders include no widget or printer header" "$widget_pattern" "${logic[@]}"

exit "$status"
