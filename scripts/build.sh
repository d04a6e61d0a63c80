#!/usr/bin/env bash
# Configures and builds into build/ (Release). Extra arguments go to the build tool, e.g. a target.
set -euo pipefail
cd "$(dirname "$0")/.."

# The precompiled framework headers are cached too: ccache reads a precompiled header made a moment
# before the file that includes it.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$PWD"
# Builds with debug information would otherwise be cached per folder, and every clone would miss.
export CCACHE_NOHASHDIR=1

# Each of the tool's libraries compiles as one file (BRELVANA_UNITY_BUILD in CMakeLists.txt).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELVANA_UNITY_BUILD=ON >/dev/null
cmake --build build -- "$@"
