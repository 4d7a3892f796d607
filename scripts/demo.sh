#!/usr/bin/env bash
# The demo command: installs what is missing, builds, starts the simulated radar data
# service (radarsim) and the map application (maphost) with the radar plug-in, the
# simulator's network file and its TS data files.
# With a display, the map window stays open until you close it. Without one (no DISPLAY
# or WAYLAND_DISPLAY), maphost runs offscreen for a few seconds, writes a screenshot and
# says where.
# Usage: scripts/demo.sh [BUILD_DIR]
#   DEMO_SECONDS     length of the offscreen run (default 8)
#   DEMO_SCREENSHOT  where the offscreen run writes its PNG (default BUILD_DIR/demo-screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
seconds=${DEMO_SECONDS:-8}
screenshot=${DEMO_SCREENSHOT:-$build/demo-screenshot.png}

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)" --target maphost radarsim radarplugin

work=$(mktemp -d)
sim=
cleanup() {
    if [ -n "$sim" ] && kill -0 "$sim" 2>/dev/null; then
        kill -TERM "$sim" 2>/dev/null || true
        wait "$sim" 2>/dev/null || true
        # What radarsim sent to maphost.
        tail -n +2 "$work/radarsim.out" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Any free loopback port; the first line radarsim prints is its URL.
"$build/bin/radarsim" --port 0 --out "$work" >"$work/radarsim.out" 2>"$work/radarsim.err" &
sim=$!
url=
for _ in $(seq 200); do
    url=$(head -n 1 "$work/radarsim.out" 2>/dev/null || true)
    [ -n "$url" ] && break
    if ! kill -0 "$sim" 2>/dev/null; then
        cat "$work/radarsim.err" >&2
        echo "demo: radarsim did not start" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$url" ]; then
    echo "demo: radarsim printed no URL" >&2
    exit 1
fi
echo "radarsim serves $url"

args=(--url "$url" --network "$work/network.json")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: maphost runs offscreen for $seconds s"
    mkdir -p "$(dirname "$screenshot")"
    status=0
    "$build/bin/maphost" "${args[@]}" --headless "$seconds" --screenshot "$screenshot" || status=$?
    if [ "$status" -eq 0 ]; then
        echo "The map as maphost showed it: $(realpath "$screenshot")"
    fi
    exit "$status"
fi
"$build/bin/maphost" "${args[@]}"
