#!/usr/bin/env bash
# Runs the probe on one plug-in and draws what it found, for a person to check against the editor:
#   bench/ground-truth.sh <plugin.vst3> <output folder> [frames]
# Leaves in the output folder the probe's files (base.png, demo.json), its standard output and
# error (probe-stdout.txt, probe-stderr.txt) and ground-truth.png: the base image with every
# recorded part outlined and named, beside the summary's lists and the parameters left out of
# them. BRELVANA_PROBE names another probe binary (default: build/brelvana-probe).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"

if [ "$#" -lt 2 ] || [ "$#" -gt 3 ]; then
    echo "usage: bench/ground-truth.sh <plugin.vst3> <output folder> [frames]" >&2
    exit 2
fi

plugin="$1"
out="$2"
probe="${BRELVANA_PROBE:-$repo/build/brelvana-probe}"

if [ ! -x "$probe" ]; then
    echo "ground-truth: no probe at $probe (build it with scripts/build.sh brelvana-probe, or set BRELVANA_PROBE)" >&2
    exit 1
fi

if [ ! -x /usr/bin/chromium ] && [ -z "${CHROMIUM_PATH:-}" ]; then
    "$repo/scripts/apt-ensure.sh" chromium
fi
command -v node >/dev/null 2>&1 || "$repo/scripts/apt-ensure.sh" nodejs npm
[ -d "$repo/viewer/node_modules/playwright-core" ] || (cd "$repo/viewer" && npm ci --no-audit --no-fund >/dev/null)

mkdir -p "$out"
# Files of an earlier run in the same folder must not pass for this run's.
rm -f "$out/base.png" "$out/demo.json" "$out/ground-truth.png" "$out/ground-truth.html"

status=0
"$probe" "$plugin" "$out" ${3:+"$3"} \
    > "$out/probe-stdout.txt" 2> "$out/probe-stderr.txt" || status=$?

if [ "$status" -ne 0 ]; then
    echo "ground-truth: the probe ended with status $status:" >&2
    tail -n 3 "$out/probe-stdout.txt" >&2
    exit "$status"
fi

node "$here/ground-truth.mjs" "$out"
