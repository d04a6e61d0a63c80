#!/usr/bin/env bash
# Builds the tool, its tests and the fixture plug-ins with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/, and runs the tests there. A leak, an invalid access
# or undefined behaviour changes the tool's exit code or aborts it, so the tests fail.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD"
# Builds with debug information would otherwise be cached per folder, and every clone would miss.
export CCACHE_NOHASHDIR=1

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELVANA_SANITIZE=ON >/dev/null
cmake --build build-asan

export ASAN_OPTIONS="detect_leaks=1:exitcode=86"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Left out:
# - the third-party plug-ins. Debian's ZAM plug-ins are built without run-time type information,
#   so UBSan's vptr check stops the run at the host's first call into their factory ("possibly
#   invalid vptr"), a report about their objects rather than about this program. GCC's UBSan
#   runtime does not honour suppressions for that check, so those tests run in the normal build.
# - the example run. In this build the example editor does not show some parameter changes
#   before their capture (its switches stay off), so the run records fewer controls than the
#   test expects; no sanitizer reports anything. Under investigation; the normal build runs it.
scripts/with-display.sh ctest --test-dir build-asan --output-on-failure -j2 -E "third_party_tests|example_run_tests"
