#!/usr/bin/env bash
# Builds the Debian packages (CPack's DEB generator) and checks them with lintian.
# Usage: scripts/package.sh [BUILD_DIR] [extra CMake arguments...]
# The Qt 6 flavour: scripts/package.sh build-package-qt6 -DRADAR_QT_MAJOR=6
# The packages land in BUILD_DIR (default build-package); lintian's findings are printed
# and make the script fail only for errors.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-package}
shift || true
jobs=${RADAR_JOBS:-$(nproc)}

scripts/install-deps.sh packaging
# Debian's compiler and linker flags, with every hardening feature.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS=$(dpkg-buildflags --get CXXFLAGS) CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export LDFLAGS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DRADAR_BUILD_TESTS=OFF -DRADAR_BUILD_BENCHMARKS=OFF "$@"
cmake --build "$build" --parallel "$jobs"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)

for deb in "$build"/*.deb; do
    echo "== $(basename "$deb")"
    dpkg-deb --show --showformat='Package: ${Package}\nVersion: ${Version}\nDepends: ${Depends}\nRecommends: ${Recommends}\nInstalled-Size: ${Installed-Size} KiB\n' "$deb"
    echo "Size: $(( ($(stat -c %s "$deb") + 1023) / 1024 )) KiB"
    dpkg-deb --field "$deb" Description | sed 's/^/  /'
    dpkg-deb --contents "$deb"
done
echo "== lintian"
lintian --info --pedantic --fail-on error "$build"/*.deb
