#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs the whole test suite.
# Exits non-zero on any failure. Usage: scripts/test.sh [BUILD_DIR] [extra CMake arguments...]
# RADAR_JOBS sets the build and test parallelism (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true
jobs=${RADAR_JOBS:-$(nproc)}

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600
