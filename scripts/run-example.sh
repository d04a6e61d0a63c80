#!/usr/bin/env bash
# From a fresh Debian 12 machine: installs what is needed, builds the three programs and the
# example plug-in (nothing else: the tests' plug-ins and the example's variants are built by
# scripts/test.sh, or by scripts/build.sh brelvana_fixtures), and probes the example into
# example-demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh brelvana-probe brelvana-catalogue brelvana-compare brelvana_example_VST3

out="${1:-example-demo}"
# Without a display the tool starts a headless one of its own.
build/brelvana-probe build/fixtures/BrelvanaExample.vst3 "$out"

# The one-file web page that plays the demo (needs only node, which the page builder runs on).
if ! command -v node >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs >/dev/null
fi
node viewer/make-demo-html.mjs "$out"
echo "Open $out/demo.html in a browser to play the demo."
