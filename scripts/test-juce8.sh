#!/usr/bin/env bash
# Builds the tool and its tests against a JUCE 8 source tree (or a tarball of one) on Linux, with
# Debian's JUCE package kept out of CMake's sight, and runs the test suite there.
#   scripts/test-juce8.sh [<JUCE tree | JUCE .tar.xz>] [--with-fixtures]
# Without a path, the one in BRELVANA_JUCE8.
#
# By default the JUCE 8 host loads the fixture plug-ins of the normal build (made with Debian's
# JUCE 7), as it would load anybody's: what JUCE 8 changes for the tool is its hosting, windows,
# images and JSON. --with-fixtures builds the fixture plug-ins against JUCE 8 too.
#
# A tarball is unpacked once per machine into ~/.cache/brelvana-probe/juce8 (or
# $BRELVANA_JUCE8_CACHE), keyed by its checksum; the build folder is build-juce8/.
set -euo pipefail
cd "$(dirname "$0")/.."

source="${BRELVANA_JUCE8:-}"
with_fixtures=0
for argument in "$@"; do
    case "$argument" in
        --with-fixtures) with_fixtures=1 ;;
        *) source="$argument" ;;
    esac
done

if [ -z "$source" ] || [ ! -e "$source" ]; then
    echo "usage: scripts/test-juce8.sh [<JUCE tree | JUCE .tar.xz>] [--with-fixtures] (or BRELVANA_JUCE8=<JUCE tree | .tar.xz>)" >&2
    exit 2
fi

scripts/install-deps.sh

if [ -f "$source" ]; then
    cache="${BRELVANA_JUCE8_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brelvana-probe/juce8}"
    key="$(sha256sum "$source" | cut -c1-16)"
    tree_root="$cache/$key"
    if [ ! -f "$tree_root/.unpacked" ]; then
        rm -rf "$tree_root"
        mkdir -p "$tree_root"
        tar -xf "$source" -C "$tree_root"
        touch "$tree_root/.unpacked"
    fi
    tree="$(dirname "$(find "$tree_root" -maxdepth 2 -name CMakeLists.txt -path '*/CMakeLists.txt' | head -n1)")"
else
    tree="$(cd "$source" && pwd)"
fi

[ -f "$tree/CMakeLists.txt" ] && [ -d "$tree/modules" ] || { echo "no JUCE tree in $source" >&2; exit 1; }
grep -qE "define JUCE_MAJOR_VERSION +8\b" "$tree/modules/juce_core/system/juce_StandardHeader.h" \
    || { echo "the tree in $tree is not JUCE 8" >&2; exit 1; }

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

# Loading the normal build's fixtures, the host side needs the framework's modules only: its
# build tool (juceaide, compiled at configure time and never cached) is left out.
fixtures=(-DJUCE_MODULES_ONLY=OFF)
if [ "$with_fixtures" -eq 0 ]; then
    scripts/build.sh brelvana_fixtures
    fixtures=(-DBRELVANA_FIXTURES_FROM="$PWD/build/fixtures" -DJUCE_MODULES_ONLY=ON)
fi

# CMAKE_DISABLE_FIND_PACKAGE_JUCE hides Debian's package, so the build takes the named tree.
cmake -S . -B build-juce8 -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_DISABLE_FIND_PACKAGE_JUCE=ON -DBRELVANA_JUCE_SOURCE="$tree" "${fixtures[@]}" >/dev/null
cmake --build build-juce8

# Left out: late_repaint_tests, a minute of runs alone that checks the probe's own waiting, the
# same code on either framework (the example runs here still go through it).
scripts/with-display.sh ctest --test-dir build-juce8 --output-on-failure --no-tests=error -j4 -E late_repaint_tests
