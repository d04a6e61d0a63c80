#!/usr/bin/env bash
# From a fresh Debian 12 machine: installs what is needed, builds everything and runs every test.
# Each step's time is printed as it ends, and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
timings=()
started=$SECONDS

# Runs one step; a failing step fails the whole, after the others have run.
step() {
    local name="$1" begin=$SECONDS result=0
    shift
    "$@" || result=$?
    timings+=("$(printf '%-28s %5d s%s' "$name" $((SECONDS - begin)) "$([ $result -eq 0 ] || echo "  (failed: $result)")")")
    echo "== step $name: $((SECONDS - begin)) s, exit $result"
    [ $result -eq 0 ] || status=1
}

# The web player in a real browser, on real runs of the example plug-in and of the fixture whose
# parts take in other controls, as well as on its own made-up documents; and the comparison's
# report of the example against a variant of it whose Voices display is drawn 2 px lower. Without
# a display the tool starts a headless one of its own.
player_tests() {
    local demo_dir="build/example-demo" demo_dir_2x="build/example-demo-2x" panels_dir="build/panels-demo"
    local variant_dir="build/example-variant-demo" report_dir="build/example-compare"
    rm -rf "$demo_dir" "$demo_dir_2x" "$panels_dir" "$variant_dir" "$report_dir"
    # The runs go side by side, each on a display of its own: they spend their time waiting.
    local runs=() run failed=0
    build/brelvana-probe build/fixtures/BrelvanaExample.vst3 "$demo_dir" 6 >/dev/null & runs+=($!)
    build/brelvana-probe build/fixtures/BrelvanaExample.vst3 "$demo_dir_2x" 6 2 >/dev/null & runs+=($!)
    build/brelvana-probe build/fixtures/fixture-panels.vst3 "$panels_dir" 4 >/dev/null & runs+=($!)
    build/brelvana-probe build/fixtures/example-voicesLower.vst3 "$variant_dir" 6 >/dev/null & runs+=($!)
    for run in "${runs[@]}"; do
        wait "$run" || failed=1
    done
    if [ "$failed" -ne 0 ]; then
        echo "the fixture runs failed: no real output for the web player's tests"
        return 1
    fi
    # Exit code 1: the two differ, as they should.
    local compared=0
    build/brelvana-compare "$demo_dir" "$variant_dir" "$report_dir" >/dev/null || compared=$?
    if [ "$compared" -ne 1 ]; then
        echo "brelvana-compare gave $compared for the example against its variant, not 1"
        return 1
    fi
    BRELVANA_DEMO_DIR="$PWD/$demo_dir" BRELVANA_DEMO_DIR_2X="$PWD/$demo_dir_2x" \
        BRELVANA_PANELS_DEMO_DIR="$PWD/$panels_dir" BRELVANA_COMPARE_REPORT_DIR="$PWD/$report_dir" viewer/run-tests.sh
}

# JUCE 8, the version the tool is written for, when the user names its source: a JUCE 8.0.4 tree
# or tarball in BRELVANA_JUCE8. Without it the JUCE 7 build above carries every test.
juce8_tests() {
    if [ -z "${BRELVANA_JUCE8:-}" ]; then
        echo "SKIPPED: the JUCE 8 build and tests (set BRELVANA_JUCE8 to a JUCE 8.0.4 source tree or .tar.xz)"
        return 0
    fi
    scripts/test-juce8.sh "$BRELVANA_JUCE8"
}

step install scripts/install-deps.sh
step build scripts/build.sh
# --no-tests=error: a build without tests, or a filter that matches none, fails the step.
step linux-tests scripts/with-display.sh ctest --test-dir build --output-on-failure --no-tests=error -j4
step web-player player_tests
# The Debian package, unpacked and run as a user would run it (tests/packaging/check-deb.sh).
step package-deb scripts/package.sh deb
# The same tests against a build with AddressSanitizer and UndefinedBehaviorSanitizer.
step sanitizers scripts/test-sanitizers.sh
# The host built against JUCE 8.
step juce8 juce8_tests
# The Windows build, cross-compiled with mingw-w64, and its tests under wine; then its zip, unpacked
# and run as a user would run it (tests/packaging/check-zip.sh).
step windows scripts/windows/test.sh
# The pure code under coverage-guided fuzzing, a minute per target.
step fuzzing scripts/fuzz.sh 60

echo "== step times"
printf '%s\n' "${timings[@]}"
echo "total $((SECONDS - started)) s"
exit $status
