#!/usr/bin/env bash
# Configures and builds into build/ (Release). Extra arguments go to the build tool, e.g. a target.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -- "$@"
