#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: unpacked into a folder whose name has spaces and
# non-ASCII letters, it holds the three programs, which need no DLL beside them, the licences, the
# notices and the how-to; under wine, its probe and its catalogue probe the example plug-in, and
# its comparison finds the two runs the same.
#   tests/packaging/check-zip.sh <brelvana-probe-<version>-windows-x64.zip>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
package="$(realpath "$1")"
fail() { echo "check-zip: $*" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

folder="$tmp/Démos à l'essai ü 音"
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$package")
top="$(find "$folder" -mindepth 1 -maxdepth 1 -type d | head -n1)"
[ -n "$top" ] || fail "the zip holds no folder"
version="$(basename "$package" | sed -E 's/^brelvana-probe-(.*)-windows-x64\.zip$/\1/')"
[ "$(basename "$top")" = "brelvana-probe-$version-windows-x64" ] || fail "unexpected folder $(basename "$top")"

for file in brelvana-probe.exe brelvana-catalogue.exe brelvana-compare.exe README.md LICENSE LICENSE-player \
            THIRD-PARTY-NOTICES HOW-TO-RUN.txt; do
    [ -s "$top/$file" ] || fail "no $file in the zip"
done

# Static programs: they import only Windows' own DLLs.
for exe in "$top"/*.exe; do
    imports="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^.*DLL Name: //p' | tr 'A-Z' 'a-z')"
    foreign="$(echo "$imports" | grep -E '^(lib|zlib|png|jpeg)' || true)"
    [ -z "$foreign" ] || fail "$(basename "$exe") needs $(echo "$foreign" | tr '\n' ' ')beside it"
done

example="$root/build-win/fixtures/BrelvanaExample.vst3"
[ -d "$example" ] || fail "no example plug-in at $example (scripts/windows/build.sh builds it)"

export WINEPREFIX="${WINEPREFIX:-$root/build-win/wineprefix}"
# The folder's name reaches the programs whole.
export LC_ALL=C.UTF-8
export CHECK_TOP="$top" CHECK_EXAMPLE="$example" CHECK_WORK="$tmp/work" CHECK_WINE_RUN="$root/scripts/windows/wine-run.sh"
mkdir -p "$tmp/work"
# The programs and the plug-in named as a Windows user would (drive Z: is the Unix root).
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
    set -u
    win() { echo "Z:${1//\//\\}"; }
    cd "$CHECK_WORK"
    wineserver -k 2>/dev/null || true
    status=0
    "$CHECK_WINE_RUN" "$(win "$CHECK_TOP/brelvana-probe.exe")" "$(win "$CHECK_EXAMPLE")" "$(win "$CHECK_WORK/probed")" 4 \
        >probe.log 2>&1 || status=1
    "$CHECK_WINE_RUN" "$(win "$CHECK_TOP/brelvana-catalogue.exe")" "$(win "$CHECK_EXAMPLE")" "$(win "$CHECK_WORK/catalogue")" \
        --frames 4 >catalogue.log 2>&1 || status=2
    "$CHECK_WINE_RUN" "$(win "$CHECK_TOP/brelvana-compare.exe")" "$(win "$CHECK_WORK/probed")" \
        "$(win "$CHECK_WORK/catalogue/BrelvanaExample")" "$(win "$CHECK_WORK/report")" >compare.log 2>&1 || status=3
    wineserver -k 2>/dev/null || true
    exit $status
' || { status=$?; cat "$tmp/work/"*.log >&2; fail "a program failed under wine (step $status: 1 probe, 2 catalogue, 3 compare)"; }

[ -s "$tmp/work/probed/demo.json" ] || fail "the probe wrote no demo.json"
grep -q 'id="brelvana-demo-data">' "$tmp/work/catalogue/BrelvanaExample/demo.html" || fail "the catalogue made no demo page"
grep -q "content=\"brelvana-compare $version\"" "$tmp/work/report/report.html" || fail "the report does not name version $version"
echo "check-zip: passed"
