#!/usr/bin/env bash
# Runs a command on the current X display, or on a fresh headless one when there is none. The tool
# needs no such wrapper; the in-process tests do (their desktop is smaller than the large fixture
# editor, on purpose), and so do the scripts that run everything under one desktop.
set -euo pipefail

if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi

exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
