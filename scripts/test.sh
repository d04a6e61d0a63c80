#!/usr/bin/env bash
# From a fresh Debian 12 machine: installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

status=0
scripts/with-display.sh ctest --test-dir build --output-on-failure -j4 || status=$?

# The web player in a real browser, on a real run of the example plug-in as well as on its own
# made-up documents.
demo_dir="build/example-demo"
rm -rf "$demo_dir"
if build/brelvana-probe build/fixtures/BrelvanaExample.vst3 "$demo_dir" 6 >/dev/null; then
    BRELVANA_DEMO_DIR="$PWD/$demo_dir" viewer/run-tests.sh || status=$?
else
    echo "the example run failed: no real output for the web player's tests"
    status=1
fi

# The same tests against a build with AddressSanitizer and UndefinedBehaviorSanitizer.
scripts/test-sanitizers.sh || status=$?

# The Windows build, cross-compiled with mingw-w64, and its tests under wine.
scripts/windows/test.sh || status=$?

# The pure code under coverage-guided fuzzing, a minute per target.
scripts/fuzz.sh 60 || status=$?

exit $status
