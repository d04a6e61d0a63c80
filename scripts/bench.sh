#!/usr/bin/env bash
# Benchmarks, side by side in one run (not tests):
#   1. the run against its fixed waits, on the example plug-in, Debian's ZamComp and ZamEQ2, an editor
#      that shows three of its 27 parameters, and the framework's generic editor (late by nature);
#   2. the image kernels against OpenCV and pixelmatch, on a real and a synthetic pair;
#   3. the peak memory of a run with 32 images per setting, and of its X server apart;
#   4. the catalogue against single runs, and brelvana-compare on the two;
#   5. one plug-in split across instances (brelvana-catalogue --split N) against its single run.
# BRELVANA_BENCH_ONLY=split runs the last table alone; BRELVANA_BENCH_ONLY=overhead the first.
# Installs its own peers (OpenCV, pixelmatch, GNU time); the tool's setup never does.
#   scripts/bench.sh [plug-in.vst3 ...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
bench_packages=(libopencv-dev time)
command -v node >/dev/null 2>&1 || bench_packages+=(nodejs npm)
scripts/apt-ensure.sh "${bench_packages[@]}"
[ -d bench/node/node_modules/pixelmatch ] || (cd bench/node && npm ci --no-audit --no-fund >/dev/null)

scripts/build.sh brelvana-probe brelvana-probe-timed brelvana-bench brelvana_fixtures
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
gcc -shared -fPIC -O2 -o "$work/count_captures.so" bench/count_captures.c -ldl

plugins=("$@")
[ "${#plugins[@]}" -gt 0 ] || plugins=(build/fixtures/BrelvanaExample.vst3 /usr/lib/vst3/ZamComp.vst3 /usr/lib/vst3/ZamEQ2.vst3
                                      build/fixtures/fixture-pages.vst3 build/fixtures/fixture-generic.vst3)

run_overhead() {
    echo "== The run against its fixed waits (900 + 400 + 30 x 200 + per probed parameter: frames x 140 + 200 ms)"
    printf '%-22s %8s %9s %10s %10s %7s\n' plugin probed captures "waits s" "wall s" ratio
    for plugin in "${plugins[@]}"; do
        local name out start end captures probed waits wall
        name="$(basename "$plugin" .vst3)"
        out="$work/run-$name"
        start=$(date +%s.%N)
        LD_PRELOAD="$work/count_captures.so" build/brelvana-probe-timed "$plugin" "$out" > "$out.stdout" 2> "$out.stderr" || true
        end=$(date +%s.%N)
        captures=$(grep -o 'brelvana-bench: captures [0-9]*' "$out.stderr" | tail -1 | awk '{print $3}')
        # Every probed parameter lands in one of the summary's three counts.
        probed=$(grep '^RESULTAT' "$out.stdout" | sed -E 's/RESULTAT ([0-9]+) [^,]*, ([0-9]+) [^,]*, ([0-9]+) .*/\1 \2 \3/' | awk '{print $1+$2+$3}')
        if [ -z "$probed" ] || [ -z "$captures" ]; then
            echo "$name: the run did not complete"; continue
        fi
        # The fixed waits the run went through, from its phase clock: a late editor's extra looks
        # and photographs are counted apart (the "late" column of the next table).
        waits=$(awk '$1 == "brelvana-bench:" && $2 == "phase" && $4 == "waits" { sum += $5 } END { printf "%.3f", sum / 1000 }' "$out.stderr")
        wall=$(echo "$end - $start" | bc -l)
        printf '%-22s %8d %9d %10.2f %10.2f %7.3f\n' "$name" "$probed" "$captures" "$waits" "$wall" "$(echo "$wall / $waits" | bc -l)"
        echo "$name $wall" >> "$work/walls"
    done
    phase_table
}

# Where each run's time went, from the phase clock of brelvana-probe-timed (the same code as the
# tool): seconds per stage, the probing stage split by kind of work. "outside" is the process's
# start before the clock and its exit after it; the columns add up to the wall time.
phase_table() {
    echo
    echo "== Where the time goes (s): load = framework start, listing, loading; editor = creating and opening it, the first reset, the scale"
    printf '%-16s %6s %7s %7s | %7s %7s %7s %7s %7s %7s %7s | %7s %7s %7s %7s\n' plugin load editor calib \
        waits overrun late capture analys. encode plug-in write teardown outside wall
    while read -r name wall; do
        awk -v name="$name" -v wall="$wall" '
            $1 == "brelvana-bench:" && $2 == "phase" { t[$3 " " $4] += $5 / 1000; if ($3 != "probing") stage[$3] += $5 / 1000; sum += $5 / 1000 }
            END {
                printf "%-16s %6.2f %7.2f %7.2f | %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f | %7.2f %7.2f %7.2f %7.2f\n", name,
                    stage["load"], stage["editor"], stage["calibration"],
                    t["probing waits"], t["probing overrun"], t["probing late-repaints"], t["probing capture"], t["probing own"],
                    t["probing encoding"], t["probing plugin-calls"],
                    stage["writing"], stage["teardown"], wall - sum, wall
            }' "$work/run-$name.stderr"
    done < "$work/walls"
}

kernels() {
    echo
    echo "== Kernels (median ms; same run, same machine)"
    build/brelvana-bench build/fixtures/BrelvanaExample.vst3 "$work" 2>/dev/null
    node bench/node/pixelmatch-bench.mjs "$work" 1920 1080
}

# The probe runs on a server started here: one that starts its own would hand GNU time the larger
# of its own peak and its server's (time reports its waited-for children too). The server gets the
# screen the probe gives its own, and its peak is reported apart.
memory() {
    echo
    echo "== Peak memory, example plug-in, 32 images per setting"
    local ready="$work/mem.display" server rss server_kib status=0
    Xvfb -displayfd 3 -nolisten tcp -screen 0 3840x2160x24 3> "$ready" > /dev/null 2>&1 &
    server=$!
    for _ in $(seq 200); do
        grep -q . "$ready" 2> /dev/null && break
        sleep 0.1
    done
    if ! grep -q . "$ready"; then
        echo "Xvfb did not start"
        kill "$server" 2> /dev/null || true
        return 1
    fi
    DISPLAY=":$(head -1 "$ready")" /usr/bin/time -f '%M' build/brelvana-probe build/fixtures/BrelvanaExample.vst3 \
        "$work/mem" 32 > /dev/null 2> "$work/mem.time" || status=$?
    server_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$server/status")
    kill "$server"
    wait "$server" || true
    if [ "$status" -ne 0 ]; then
        echo "the probe failed (exit $status):"
        cat "$work/mem.time"
        return 1
    fi
    rss=$(tail -1 "$work/mem.time")
    echo "the probe: peak resident size $((rss / 1024)) MiB; 32 editor images of 600 x 400 RGB: $((32 * 600 * 400 * 3 / 1024 / 1024)) MiB"
    echo "its X server (Xvfb, 3840 x 2160 x 24, the screen of the probe's own): peak resident size $((server_kib / 1024)) MiB"
}

# The catalogue against the same plug-ins probed one after another: Debian's ZAM plug-ins at 12
# images per setting, each single run and the catalogue on headless displays of their own. A run
# counts as identical when its controls, their frames and their regions equal those of its
# single run.
catalogue_table() {
    echo
    echo "== The catalogue against single runs (Debian's ZAM plug-ins, 12 images per setting)"
    scripts/apt-ensure.sh zam-plugins
    scripts/build.sh brelvana-catalogue > /dev/null
    local zams=(/usr/lib/vst3/Za*.vst3) singles="$work/catalogue-singles" catalogue="$work/catalogue" sum=0
    # For a quick check of the script, BRELVANA_BENCH_CATALOGUE names fewer plug-ins (paths, space-separated).
    [ -z "${BRELVANA_BENCH_CATALOGUE:-}" ] || read -r -a zams <<< "$BRELVANA_BENCH_CATALOGUE"
    local plugin name start end wall
    : > "$work/catalogue-walls"
    for plugin in "${zams[@]}"; do
        name="$(basename "$plugin" .vst3)"
        start=$(date +%s.%N)
        env -u DISPLAY build/brelvana-probe "$plugin" "$singles/$name" 12 > /dev/null 2>&1 || true
        end=$(date +%s.%N)
        wall=$(echo "$end - $start" | bc -l)
        sum=$(echo "$sum + $wall" | bc -l)
        echo "$name $wall" >> "$work/catalogue-walls"
    done
    start=$(date +%s.%N)
    build/brelvana-catalogue "${zams[@]}" "$catalogue" --frames 12 > "$work/catalogue.log" 2>&1 || true
    end=$(date +%s.%N)
    wall=$(echo "$end - $start" | bc -l)
    node --input-type=module - "$singles" "$catalogue" "$work/catalogue-walls" <<'JS'
import { readFileSync, existsSync } from 'node:fs';
const [singles, catalogue, walls] = process.argv.slice(2);
const runs = JSON.parse(readFileSync(`${catalogue}/catalogue.json`, 'utf8')).runs;
// Every control's name, frames and regions in pixels.
const controls = (folder) => {
  if (!existsSync(`${folder}/demo.json`)) return null;
  const d = JSON.parse(readFileSync(`${folder}/demo.json`, 'utf8'));
  return JSON.stringify(d.controls.map((c) => [c.name, c.frames, c.parts.map((p) =>
    [p.x * d.width, p.y * d.height, p.w * d.width, p.h * d.height].map(Math.round))]));
};
console.log(`${'plugin'.padEnd(16)} ${'single s'.padStart(9)} ${'in cat. s'.padStart(9)}  identical`);
let same = 0;
for (const line of readFileSync(walls, 'utf8').trim().split('\n')) {
  const [name, wall] = line.split(' ');
  const run = runs.find((r) => r.name === name);
  const single = controls(`${singles}/${name}`);
  const equal = single !== null && run && single === controls(`${catalogue}/${run.folder}`);
  same += equal ? 1 : 0;
  const inCatalogue = run ? (run.milliseconds / 1000).toFixed(2) : '-';
  console.log(`${name.padEnd(16)} ${Number(wall).toFixed(2).padStart(9)} ${inCatalogue.padStart(9)}  ${equal ? 'yes' : 'NO'}`);
}
console.log(`identical: ${same} of ${runs.length}`);
JS
    printf 'single runs, one after another: %.1f s; the catalogue (%s): %.1f s; ratio %.3f (target <= 0.2)\n' \
        "$sum" "$(grep -o '"jobs": [0-9]*' "$catalogue/catalogue.json" | sed 's/"jobs": /jobs /')" "$wall" "$(echo "$wall / $sum" | bc -l)"
    compare_row "$singles" "$catalogue"
}

# brelvana-compare on the two sets above: the single runs, listed as a catalogue of their own, and
# the catalogue; two runs of each plug-in.
compare_row() {
    local singles="$1" catalogue="$2" start end status=0
    scripts/build.sh brelvana-compare > /dev/null
    node --input-type=module - "$singles" "$catalogue" <<'JS'
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
const [singles, catalogue] = process.argv.slice(2);
const runs = JSON.parse(readFileSync(`${catalogue}/catalogue.json`, 'utf8')).runs
  .map((r) => ({ name: r.name, folder: r.folder, status: existsSync(`${singles}/${r.folder}/demo.json`) ? 'completed' : 'failed' }));
writeFileSync(`${singles}/catalogue.json`, JSON.stringify({ format: 'brelvana-catalogue-v1', runs }));
JS
    start=$(date +%s.%N)
    build/brelvana-compare "$singles" "$catalogue" "$work/compare-report" > "$work/compare.log" || status=$?
    end=$(date +%s.%N)
    printf 'brelvana-compare, the single runs against the catalogue (%d plug-ins): %.2f s, exit %d; %s\n' \
        "$(grep -c ': ' "$work/compare.log" | awk '{print $1 - 1}')" "$(echo "$end - $start" | bc -l)" "$status" \
        "$(grep -v '^report: ' "$work/compare.log" | sed 's/^[^:]*: //' | sort | uniq -c | awk '{$1 = $1; print}' | paste -sd ',' | sed 's/,/, /g')"
}

# Peak memory of the split's instances, sampled from /proc while the catalogue runs: per instance
# (a worker process with the X server it started) the largest peak, and the largest sum of all at
# one moment. Writes "per-instance-MB total-MB" into the file named.
sample_split_memory() {
    local catalogue_pid="$1" out="$2" per=0 total=0 pid kb sum
    while kill -0 "$catalogue_pid" 2>/dev/null; do
        sum=0
        for pid in $(pgrep -P "$catalogue_pid" 2>/dev/null); do
            kb=$(awk '/^VmRSS/ {s += $2} END {print s + 0}' "/proc/$pid/status" $(pgrep -P "$pid" | sed 's|.*|/proc/&/status|') 2>/dev/null || echo 0)
            [ "$kb" -gt "$per" ] && per=$kb
            sum=$((sum + kb))
        done
        [ "$sum" -gt "$total" ] && total=$sum
        sleep 0.2
    done
    echo "$((per / 1024)) $((total / 1024))" > "$out"
}

# The controls of two demo folders, equal or not.
same_controls() {
    node -e 'const fs = require("fs"); const c = (d) => { try { return JSON.stringify(JSON.parse(fs.readFileSync(d + "/demo.json", "utf8")).controls); } catch { return null; } };
             const a = c(process.argv[1]); process.stdout.write(a !== null && a === c(process.argv[2]) ? "identical" : "DIFFERENT");' "$1" "$2"
}

# One plug-in split across N instances against its single run: ZamGEQ31 (31 bands) at 12 images
# per setting with 1, 2, 4 and 8 instances, then the example and ZamComp with 4. Wall times from
# the catalogue's start to its end, the gallery page included; the single run is brelvana-probe
# on a display of its own. The machine's load average is printed beside: the runs are waits, and
# other work on the machine stretches them.
split_table() {
    echo
    echo "== One plug-in split across instances (brelvana-catalogue --split N, 12 images per setting)"
    scripts/apt-ensure.sh zam-plugins
    scripts/build.sh brelvana-catalogue > /dev/null
    printf '%-16s %9s %8s %10s %8s %13s %11s %-10s %s\n' plugin instances "wall s" "single s" ratio "MB/instance" "MB in all" controls "load average"
    local plugin name counts count start end single wall out memory
    for plugin in /usr/lib/vst3/ZamGEQ31.vst3:2,4,8 build/fixtures/BrelvanaExample.vst3:4 /usr/lib/vst3/ZamComp.vst3:4; do
        counts="${plugin##*:}"
        plugin="${plugin%:*}"
        name="$(basename "$plugin" .vst3)"
        start=$(date +%s.%N)
        env -u DISPLAY build/brelvana-probe "$plugin" "$work/split-single-$name" 12 > /dev/null 2>&1 || true
        end=$(date +%s.%N)
        single=$(echo "$end - $start" | bc -l)
        printf '%-16s %9s %8.1f %10.1f %8s %13s %11s %-10s %s\n' "$name" 1 "$single" "$single" 1.000 - - - "$(cut -d' ' -f1-3 /proc/loadavg)"
        for count in ${counts//,/ }; do
            out="$work/split-$name-$count"
            start=$(date +%s.%N)
            build/brelvana-catalogue "$plugin" "$out" --frames 12 --split "$count" > "$out.log" 2>&1 &
            local catalogue_pid=$!
            sample_split_memory "$catalogue_pid" "$out.memory" &
            local sampler=$!
            wait "$catalogue_pid" || true
            wait "$sampler" || true
            end=$(date +%s.%N)
            wall=$(echo "$end - $start" | bc -l)
            read -r memory < "$out.memory"
            grep -q 'no split' "$out.log" && echo "  (fell back to one instance: $(grep 'no split' "$out.log"))"
            printf '%-16s %9s %8.1f %10.1f %8.3f %13s %11s %-10s %s\n' "$name" "$count" "$wall" "$single" "$(echo "$wall / $single" | bc -l)" \
                "${memory% *}" "${memory#* }" "$(same_controls "$work/split-single-$name" "$out/$name")" "$(cut -d' ' -f1-3 /proc/loadavg)"
        done
    done
    echo "goal: ZamGEQ31 at <= 0.35 of its single run with the best number of instances"
}

# Each table runs in a process of its own, so that the first failing command ends its table alone:
# the failure is named, and the other tables still run.
failed=()
table() {
    local status=0
    "$1" &
    wait $! || status=$?
    if [ "$status" -ne 0 ]; then
        echo "bench: $1 failed (exit $status)" >&2
        failed+=("$1")
    fi
}

# The tool and the kernel benchmark start a headless display of their own when there is none.
if [ "${BRELVANA_BENCH_ONLY:-}" = split ]; then
    table split_table
elif [ "${BRELVANA_BENCH_ONLY:-}" = overhead ]; then
    table run_overhead
else
    table run_overhead
    table kernels
    table memory
    table catalogue_table
    table split_table
fi

if [ "${#failed[@]}" -gt 0 ]; then
    echo "bench: failed: ${failed[*]}" >&2
    exit 1
fi
