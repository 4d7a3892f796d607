#!/usr/bin/env bash
# Builds the Qt 5 and the Qt 6 packages, installs all of them together into this system
# with apt-get, checks that each flavour's installed maphost loads its own installed
# plug-in and shows the sensors of the installed radarsim, and removes the packages again
# (also when a check fails). It installs into the real system, so it needs root, and it
# refuses to start when any of the packages is installed already.
# Usage: scripts/packages-side-by-side.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    echo "error: run as root: the packages are installed into this system" >&2
    exit 1
fi

scripts/package.sh build-package
scripts/package.sh build-package-qt6 -DRADAR_QT_MAJOR=6
debs=("$PWD"/build-package/*.deb "$PWD"/build-package-qt6/*.deb)
packages=()
for deb in "${debs[@]}"; do
    packages+=("$(dpkg-deb --field "$deb" Package)")
done
for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        echo "error: $p is installed already; remove it first" >&2
        exit 1
    fi
done

work=$(mktemp -d)
remove() {
    echo "== removing ${packages[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" >/dev/null
    rm -rf "$work"
}
trap remove EXIT

echo "== installing both flavours at once"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${debs[@]}" >/dev/null
dpkg-query -W -f='${Package} ${Version} ${Status}\n' "${packages[@]}"

# check SUFFIX QT_MAJOR: the flavour's programs and plug-in link that Qt, and its maphost,
# started by name from PATH, loads the plug-in and shows the sensors of its radarsim.
check() {
    local suffix=$1 qt=$2 dir="$work/qt$2"
    echo "== Qt $qt flavour: maphost$suffix with radarmap-plugin$suffix"
    mkdir -p "$dir"
    local module
    module=$(dpkg -L "radarmap-plugin$suffix" | grep '/libradarplugin\.so$')
    echo "plug-in module: $module"
    modules+=("$module")
    for file in "$(command -v "maphost$suffix")" "$module"; do
        if ! ldd "$file" | grep -q "libQt${qt}Core"; then
            echo "error: $file does not link Qt $qt" >&2
            return 1
        fi
    done
    "radarsim$suffix" --port 0 --out "$dir" >"$dir/radarsim.out" 2>"$dir/radarsim.err" &
    local sim=$!
    local url=""
    for _ in $(seq 100); do
        url=$(head -n 1 "$dir/radarsim.out")
        [ -n "$url" ] && break
        sleep 0.1
    done
    local status=0
    XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=offscreen "maphost$suffix" --url "$url" \
        --network "$dir/network.json" --headless 3 --screenshot "$dir/map.png" 2>"$dir/maphost.err" || status=$?
    kill -TERM "$sim"
    wait "$sim" || true
    if [ "$status" -ne 0 ] || [ ! -s "$dir/map.png" ]; then
        echo "error: maphost$suffix exited $status (1: no plug-in, 3: no sensor)" >&2
        cat "$dir/maphost.err" >&2
        return 1
    fi
    echo "maphost$suffix: exit 0, plug-in loaded, sensors shown ($(stat -c %s "$dir/map.png") bytes of screenshot)"
}
modules=()
check "" 5
check "-qt6" 6

remove
trap - EXIT
for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        echo "error: $p is still installed" >&2
        exit 1
    fi
done
for module in "${modules[@]}"; do
    if [ -e "$module" ]; then
        echo "error: $module is still there" >&2
        exit 1
    fi
done
echo "== both flavours installed side by side, loaded their plug-ins and were removed"
