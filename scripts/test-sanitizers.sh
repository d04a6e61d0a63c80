#!/usr/bin/env bash
# Builds the tool and its tests with AddressSanitizer and UndefinedBehaviorSanitizer, compiled by
# clang 14, into build-asan/, and runs the tests there against the fixture plug-ins of the normal
# build. A leak, an invalid access or undefined behaviour changes the tool's exit code or aborts
# it, so the tests fail.
set -euo pipefail
cd "$(dirname "$0")/.."

# The precompiled framework headers are cached too: ccache reads a precompiled header made a moment
# before the file that includes it.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$PWD"
# Builds with debug information would otherwise be cached per folder, and every clone would miss.
export CCACHE_NOHASHDIR=1

# Compiled with clang 14 (the normal build uses GCC), so CI compiles the project with both.
scripts/apt-ensure.sh clang-14 libclang-rt-14-dev

# A folder configured with another compiler is configured afresh: CMake keeps the first one.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-14$' build-asan/CMakeCache.txt; then
    rm -rf build-asan
fi

# The instrumented host loads the fixture plug-ins of the normal build, as it would load anybody's:
# what is checked is the tool, and the plug-ins repaint at their normal speed.
scripts/build.sh brelvana_fixtures
# Line tables are all that a report's stack needs, and they compile a fifth faster than full
# debug information.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELVANA_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DBRELVANA_FIXTURES_FROM="$PWD/build/fixtures" >/dev/null
cmake --build build-asan

# Reports go to files as well as failing the run that made them: a test that is tried twice below
# could otherwise pass on its second attempt with a report from its first one.
reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:exitcode=86:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"

# Left out: the third-party plug-ins (third_party_tests, every test named after a ZAM plug-in,
# catalogue_tests, whose catalogue probes two of them, and split_tests, which splits ZamGEQ31;
# their pure parts run in catalogue_unit_tests and split_unit_tests).
# Debian's ZAM plug-ins are built without run-time type information, so UBSan's vptr check stops
# the run at the host's first call into their factory ("possibly invalid vptr"), a report about
# their objects rather than about this program. Those tests run in the normal build. So does
# compare_tests, which probes ZamComp too, and seven example runs at once whose results must be
# exact; the comparison's own code runs here in compare_unit_tests.
# The simulated editors' timing rules are the same code as in the normal build, where the 3000
# seeds and the check that every rule earns its place run; here 500 seeds run, for what the
# sanitizers catch, at a tenth of the CPU time of the two. late_repaint_tests, which must have the
# machine to itself for two minutes, runs in the normal build: the code of its checks runs here in
# those seeds, and its host and captures in every other end-to-end test.
# The programs left out whole (the four above and late_repaint_tests) are not built here
# (tests/CMakeLists.txt).
status=0
BRELVANA_SIMULATED_EDITORS=500 scripts/with-display.sh ctest --test-dir build-asan --output-on-failure --no-tests=error -j3 \
    -E "third_party_tests|Zam|catalogue_tests|split_tests|compare_tests|example_run_tests|Scale\\.TheExample|EveryCheckEarnsItsPlace|late_repaint_tests" || status=1

# The example's full runs (at 1x, and at 2x with four times the pixels) on their own, with nothing
# else of ours on the CPU, and a second attempt: their expectations hold only if the example editor
# repaints within the 140 ms that each frame is given, and the instrumented host is slow enough
# that a busy machine can make it miss. Any sanitizer report from either attempt still fails the
# step.
scripts/with-display.sh ctest --test-dir build-asan --output-on-failure --no-tests=error -R "example_run_tests|Scale\\.TheExample" \
    --repeat until-pass:2 || status=1

if [ -n "$(ls -A "$reports")" ]; then
    echo "sanitizer reports:" >&2
    cat "$reports"/* >&2
    status=1
fi

exit "$status"
