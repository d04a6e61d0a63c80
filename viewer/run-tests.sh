#!/usr/bin/env bash
# Runs the web player's browser tests: installs Debian's Chromium and the npm
# dev dependencies when missing, then `node --test viewer/test/`.
# Set BRELVANA_DEMO_DIR (BRELVANA_DEMO_DIR_2X, BRELVANA_PANELS_DEMO_DIR) to brelvana-probe
# output folders to also check real output (see README.md).
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
export DEBIAN_FRONTEND=noninteractive

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null 2>&1; then sudo -n "$@"; else "$@"; fi
}

# apt may be busy with another install for a moment: retry a few times.
apt_install() {
  local attempt
  for attempt in 1 2 3 4 5 6; do
    if as_root apt-get install -y "$@" </dev/null; then return 0; fi
    if [ "$attempt" -eq 2 ]; then as_root apt-get update </dev/null || true; fi
    echo "run-tests: apt-get install $* failed (attempt $attempt), retrying in 20 s" >&2
    sleep 20
  done
  return 1
}

if [ ! -x /usr/bin/chromium ] && [ -z "${CHROMIUM_PATH:-}" ]; then
  echo "run-tests: installing chromium" >&2
  apt_install chromium || { echo "run-tests: could not install chromium" >&2; exit 1; }
fi

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "run-tests: installing nodejs and npm" >&2
  apt_install nodejs npm || { echo "run-tests: could not install node" >&2; exit 1; }
fi

if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/typescript" ]; then
  echo "run-tests: npm ci in $here" >&2
  (cd "$here" && npm ci --no-audit --no-fund </dev/null) || { echo "run-tests: npm ci failed" >&2; exit 1; }
fi

cd "$repo"
node --test viewer/test/
exit $?
