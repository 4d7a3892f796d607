#!/usr/bin/env bash
# Makes every picture in docs/ from the programs, headless (the offscreen platform), so
# that a change of the plug-in or of maphost is one run away from the pictures:
#   docs/screenshot.png      maphost with the simulator's junction, network and TS data
#   docs/hostapp-panel.png   the same with sensor C3 disconnected, sensors panel listing it
#   docs/hostapp-de.png      maphost in German, without a network file: fitted to the sensors
#   docs/items.png           the plug-in's items drawn alone (render_items_picture)
#   docs/coordinates.png, docs/tsdata.png   the coordinate pictures (render_doc_pictures)
# Usage: scripts/docs-pictures.sh [BUILD_DIR]   (default build; configured and built as needed)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
jobs=${RADAR_JOBS:-$(nproc)}
docs=$PWD/docs

scripts/install-deps.sh
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$jobs" --target maphost radarsim radarplugin render_items_picture \
    render_doc_pictures

work=$(mktemp -d)
sim=""
cleanup() {
    [ -z "$sim" ] || kill -TERM "$sim" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
# The programs' settings stay out of the user's, so the pictures show the defaults.
export XDG_CONFIG_HOME=$work/config
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export LC_ALL=C.UTF-8

# start_simulator DIR [radarsim options...]: serves in the background, writes its files to DIR.
start_simulator() {
    local dir=$1
    shift
    mkdir -p "$dir"
    "$build/bin/radarsim" --port 0 --out "$dir" "$@" >"$dir/radarsim.out" 2>"$dir/radarsim.err" &
    sim=$!
    for _ in $(seq 100); do
        url=$(head -n 1 "$dir/radarsim.out")
        [ -n "$url" ] && return 0
        sleep 0.1
    done
    echo "error: radarsim did not start" >&2
    cat "$dir/radarsim.err" >&2
    return 1
}

stop_simulator() {
    kill -TERM "$sim"
    wait "$sim" || true
    sim=""
}

# shoot FILE [maphost options...]: a headless maphost run long enough for traffic to show.
shoot() {
    local file=$1
    shift
    "$build/bin/maphost" --url "$url" --headless 5 --screenshot "$file" "$@" >/dev/null
    echo "$file"
}

start_simulator "$work/junction"
shoot "$docs/screenshot.png" --network "$work/junction/network.json"
stop_simulator

start_simulator "$work/c3-away" --disconnect C3@1
shoot "$docs/hostapp-panel.png" --network "$work/c3-away/network.json"
stop_simulator

start_simulator "$work/german"
shoot "$docs/hostapp-de.png" --lang de
stop_simulator

"$build/bin/render_items_picture" "$docs/items.png"
"$build/bin/render_doc_pictures" "$docs"
