#!/usr/bin/env bash
# Builds the Windows binaries (scripts/windows/build.sh) and runs their tests with CTest, every
# Windows program under wine (scripts/windows/wine-run.sh), on a headless Xvfb desktop of its own.
# The exit code is CTest's; after passing tests, the zip is made and checked (scripts/package.sh zip).
#
#   scripts/windows/test.sh           # against JUCE 8.0.4 (build-win-juce8/), with the fixture plug-ins
#                                     # of the JUCE 7 build, when the user names its sources (below);
#                                     # otherwise against Debian's JUCE 7 (build-win/)
#   scripts/windows/test.sh --juce7   # against Debian's JUCE 7, whatever is named
#
# JUCE 8 is the JUCE 8.0.4 source tree or tarball named by BRELVANA_JUCE8, and mingw-w64 14's newer
# headers the folder or tarball named by BRELVANA_MINGW_HEADERS; both are needed.
set -euo pipefail
cd "$(dirname "$0")/../.."

juce8="${BRELVANA_JUCE8:-}"
headers="${BRELVANA_MINGW_HEADERS:-}"

if [ "${1:-}" = "--juce7" ]; then
    scripts/windows/build.sh
    build_dir=build-win
elif [ -n "$juce8" ] && [ -n "$headers" ]; then
    for named in "$juce8" "$headers"; do
        [ -e "$named" ] || { echo "$named not found" >&2; exit 1; }
    done
    scripts/windows/build.sh --juce8 "$juce8" --mingw-headers "$headers"
    build_dir=build-win-juce8
else
    echo "SKIPPED: the Windows build against JUCE 8 (set BRELVANA_JUCE8 to a JUCE 8.0.4 source tree or .tar.xz and BRELVANA_MINGW_HEADERS to mingw-w64 14's headers); testing the JUCE 7 build"
    scripts/windows/build.sh
    build_dir=build-win
fi

export WINEPREFIX="$PWD/build-win/wineprefix"
export BRELVANA_WIN_BUILD="$build_dir"

# One wine server for the whole run, started and stopped on this run's own display, so that no
# wine desktop process outlives the display it was started on.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
    wineserver -k 2>/dev/null || true
    scripts/windows/wine-run.sh cmd.exe /c exit 0 >/dev/null || true
    status=0
    # The simulated editors: 500 seeds, as in the sanitizer build (scripts/test-sanitizers.sh).
    BRELVANA_SIMULATED_EDITORS=500 ctest --test-dir "$BRELVANA_WIN_BUILD" --output-on-failure --no-tests=error -j2 \
        -E EveryCheckEarnsItsPlace || status=$?
    wineserver -k 2>/dev/null || true
    exit $status
'

# The zip of the JUCE 7 build, unpacked into a folder of its own and run under wine.
scripts/package.sh zip
