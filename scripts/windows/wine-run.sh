#!/usr/bin/env bash
# Runs a Windows program under 64-bit wine, in the project's own wine prefix (build-win/wineprefix,
# made on first use), with wine's own messages off. CTest runs every Windows test program through
# this script. Carriage returns are dropped from the program's standard output, so that what a
# Windows program prints reads as Unix lines; the exit code is the program's.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

export WINEPREFIX="${WINEPREFIX:-$root/build-win/wineprefix}"
export WINEDEBUG=-all
# No Mono or Gecko: without them wine would ask, in a dialog, to download them. No debugger: a
# program that crashes ends at once instead of waiting in winedbg.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"

# One process makes the prefix; any other waits for it.
mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$wine" wineboot.exe --init >/dev/null 2>&1 </dev/null
        wineserver -w
    fi
) 9>"$WINEPREFIX.lock"

# A wine server that outlives each program by a minute: the next program starts in about a
# second instead of several, which CTest's test discovery needs (it waits 5 s).
wineserver -p60 >/dev/null 2>&1 || true

"$wine" "$@" </dev/null | tr -d '\r'
exit "${PIPESTATUS[0]}"
