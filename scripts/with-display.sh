#!/usr/bin/env bash
# Runs a command on the current X display, or on a fresh headless one when there is none.
set -euo pipefail

if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi

exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
