#!/usr/bin/env bash
# Coverage-guided fuzzing of the tool's pure code (fuzz/): builds the libFuzzer targets with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/libfuzzer, then runs each one
# for the given number of seconds (default 60, the CI step; e.g. 3600 for a long run), as many at
# once as there are cores.
#
#   scripts/fuzz.sh [seconds-per-target]   fuzz; exits 1 when a target finds a fault
#   scripts/fuzz.sh coverage               line coverage that the working corpus reaches
#   scripts/fuzz.sh simulation [count]     the probe's timing rules against count simulated
#                                          editors (default 100000) from seed 3001, past the
#                                          3000 of the ordinary tests; needs build/ (scripts/build.sh)
#
# Each target works on its own corpus under build-fuzz/corpus/<target>, seeded from the committed
# fuzz/corpus/<target>: what a run adds stays in build-fuzz, the committed seeds are never
# touched. Inputs that fail are written to build-fuzz/findings/. Replay one with
# build-fuzz/libfuzzer/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

mode="fuzz"
seconds=60

case "${1:-}" in
    "") ;;
    coverage) mode="coverage" ;;
    simulation)
        # Each seed prints itself when it fails; a seed takes about 6 ms of one core. The seeds are
        # split into one run a core, side by side; each prints its own summary.
        count="${2:-100000}"
        case "$count" in *[!0-9]*|""|0) echo "usage: scripts/fuzz.sh simulation [count]" >&2; exit 2 ;; esac
        [ -x build/tests/unit_tests ] || scripts/build.sh unit_tests >/dev/null
        shards=$(nproc)
        [ "$shards" -le "$count" ] || shards=$count
        logs="$(mktemp -d)"
        trap 'rm -rf "$logs"' EXIT
        first=3001
        runs=()
        for ((shard = 0; shard < shards; ++shard)); do
            size=$(( count / shards + (shard < count % shards ? 1 : 0) ))
            BRELVANA_SIMULATED_FIRST_SEED=$first BRELVANA_SIMULATED_EDITORS=$size nice -n 19 \
                build/tests/unit_tests --gtest_filter='SimulatedEditors.EverySeedKeepsTheInvariants' \
                > "$logs/$shard" 2>&1 &
            runs+=($!)
            first=$((first + size))
        done
        failed=0
        for ((shard = 0; shard < shards; ++shard)); do
            wait "${runs[$shard]}" || { failed=1; cat "$logs/$shard"; }
        done
        grep -h 'simulated editors from seed' "$logs"/*
        exit "$failed" ;;
    *[!0-9]*|0) echo "usage: scripts/fuzz.sh [seconds-per-target | coverage | simulation [count]]" >&2; exit 2 ;;
    *) seconds="$1" ;;
esac

targets=(fuzz_regions fuzz_masks fuzz_sprites fuzz_json fuzz_command_line fuzz_demo_input)

# ---- Debian packages: clang 14 with libFuzzer and the sanitizer runtimes, llvm-14 for coverage.
packages=(cmake ninja-build pkg-config ccache g++ juce-modules-source clang-14 libclang-rt-14-dev llvm-14)
scripts/apt-ensure.sh "${packages[@]}"

# ---- Build: the machine is shared, so the compiler runs niced and two jobs at most.
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD"
# Builds with debug information would otherwise be cached per folder, and every clone would miss.
export CCACHE_NOHASHDIR=1

build() # <folder> [cmake options...]
{
    local folder="$1"
    shift
    # Line tables are all that a finding's stack needs, and they compile faster than full debug
    # information.
    nice -n 10 cmake -S fuzz -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "$@" >/dev/null
    nice -n 10 cmake --build "$folder" -j2 >/dev/null
}

seed_corpus() # <target>: the committed seeds join the working corpus
{
    mkdir -p "build-fuzz/corpus/$1"
    cp -n "fuzz/corpus/$1/"* "build-fuzz/corpus/$1/"
}

# ---- Coverage: every input of each working corpus once, then a line report per source file.
if [ "$mode" = "coverage" ]; then
    build build-fuzz/coverage -DBRELVANA_FUZZ_COVERAGE=ON
    profiles=build-fuzz/coverage/profiles
    rm -rf "$profiles"
    mkdir -p "$profiles"
    objects=()

    for t in "${targets[@]}"; do
        seed_corpus "$t"
        LLVM_PROFILE_FILE="$profiles/$t.profraw" nice -n 19 "build-fuzz/coverage/$t" -runs=0 \
            "build-fuzz/corpus/$t" >"$profiles/$t.log" 2>&1
        objects+=(-object "build-fuzz/coverage/$t")
    done

    # The tool's files only: the framework and the fuzz targets themselves are left out.
    llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
    llvm-cov-14 report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" \
        -ignore-filename-regex='^/usr/|/fuzz/' 2>/dev/null
    exit 0
fi

# ---- Fuzzing at the lowest priority, one target per core at a time: each still gets its seconds
# of a whole core, and the step takes less time than one after another.
build build-fuzz/libfuzzer
mkdir -p build-fuzz/findings build-fuzz/logs

# Larger inputs for the region finder, whose masks are read bit by bit.
declare -A extra_options=([fuzz_regions]="-max_len=8192")

fuzz_target() # <target>: its exit status goes to build-fuzz/logs/<target>.status
{
    local t="$1" status=0
    # shellcheck disable=SC2086
    nice -n 19 "build-fuzz/libfuzzer/$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$t-" ${extra_options[$t]:-} "build-fuzz/corpus/$t" \
        >"build-fuzz/logs/$t.log" 2>&1 </dev/null || status=$?
    echo "$status" >"build-fuzz/logs/$t.status"
}

cores=$(nproc 2>/dev/null || echo 1)

for t in "${targets[@]}"; do
    seed_corpus "$t"
    rm -f "build-fuzz/logs/$t.status"

    while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do
        wait -n || true
    done

    fuzz_target "$t" &
done

wait

failed=0

for t in "${targets[@]}"; do
    log="build-fuzz/logs/$t.log"
    status=$(cat "build-fuzz/logs/$t.status" 2>/dev/null || echo "no status")
    runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    coverage=$(grep -a -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)
    corpus=$(find "build-fuzz/corpus/$t" -type f | wc -l)

    if [ "$status" = "0" ]; then
        echo "$t: ${runs:-?} runs in ${seconds} s, ${coverage:-cov: ?}, corpus ${corpus} inputs, no finding"
    else
        failed=1
        echo "$t: FINDING after ${runs:-?} runs, ${coverage:-cov: ?} (exit $status); input in build-fuzz/findings/, log $log"
        grep -a -A2 -m1 -E 'FUZZ CHECK FAILED|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" | sed 's/^/    /' || true
    fi
done

exit "$failed"
