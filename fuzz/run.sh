#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a while on its committed corpus, all
# at once; exits non-zero when any target finds a crash, a leak or a broken invariant.
# Usage: fuzz/run.sh [BUILD_DIR] [SECONDS]   (defaults: build-fuzz, 30)
# New inputs go to a scratch directory, never into the committed corpora.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
seconds=${2:-30}
jobs=${RADAR_JOBS:-$(nproc)}
targets=(fuzz_notifications fuzz_tsdata fuzz_hostsession fuzz_hostclient fuzz_jsonreader)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DRADAR_BUILD_FUZZERS=ON -DRADAR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Long enough for a batch of 500 vehicles (about 75 KB as one line).
max_len() {
    case $1 in
        fuzz_tsdata) echo 65536 ;;
        *) echo 262144 ;;
    esac
}

pids=()
for target in "${targets[@]}"; do
    mkdir -p "$scratch/$target"
    dict=()
    [[ -f fuzz/$target.dict ]] && dict=(-dict="fuzz/$target.dict")
    # An input that runs longer than this is reported as a hang.
    "$build/bin/$target" "${dict[@]}" -max_len="$(max_len "$target")" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$scratch/$target-" \
        "$scratch/$target" "fuzz/corpus/$target" >"$scratch/$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "$target: $(grep -E '^stat::number_of_executed_units' "$scratch/$target.log" | awk '{print $2}') runs, no finding"
    else
        status=1
        echo "$target: FINDING"
        grep -Ev '^ +[0-9]+ +[0-9]+ ' "$scratch/$target.log" | tail -n 60
        for artifact in "$scratch/$target"-*; do
            [[ -f $artifact ]] && { echo "--- $artifact (base64)"; base64 "$artifact" | head -c 20000; echo; }
        done
    fi
done
exit $status
