#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with, when any is missing.
# With the argument "packaging", also what scripts/package.sh needs.
# apt-get needs root: run as root, or with sudo available.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qtbase5-dev qttools5-dev-tools qttranslations5-l10n libqt5websockets5-dev
    qt6-base-dev qt6-l10n-tools qt6-translations-l10n qt6-websockets-dev
    libproj-dev proj-data libpolyclipping-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev libfuzzer-14-dev clang-format
    fonts-dejavu-core groff-base
)
if [ "${1:-}" = packaging ]; then
    packages+=(dpkg-dev lintian)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "error: missing packages (${missing[*]}) and not root; run this script as root" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
