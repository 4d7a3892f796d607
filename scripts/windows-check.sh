#!/usr/bin/env bash
# The Windows check: cross-builds the plug-in, the geo stand-in and the plug-in's
# test suites as 64-bit Windows binaries with MinGW-w64, and runs the tests under Wine.
#
# Usage: scripts/windows-check.sh [--prefix-only] [--no-tests] [WORK_DIR]
#   WORK_DIR (default build-windows) receives the project's Windows build (WORK_DIR/build)
#   and the logs of every step (WORK_DIR/logs).
#   RADAR_WINDOWS_CACHE (default WORK_DIR) holds what is built once and reused: the
#   cross-built Qt base, SQLite, PROJ and Clipper (CACHE/prefix), their Debian sources
#   (CACHE/src) and the Wine prefix the tests run in (CACHE/wine).
#   RADAR_JOBS sets the build parallelism (default: the number of cores).
#   --prefix-only stops once the cache is complete (CACHE/prefix/stamps/complete says so);
#   --no-tests stops after the build.
#
# Everything comes from Debian: the compilers and Wine with apt-get (as root, like
# scripts/install-deps.sh), the libraries' sources with apt-get source through a
# private apt configuration, so that the machine's own package sources stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
triplet=x86_64-w64-mingw32
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# ---- time keeping --------------------------------------------------------------------------
timings=()
script_start=$(date +%s)
# children_cpu: sets cpu to the CPU time (user + system, whole seconds) of this shell's
# finished children; `times` runs in this shell, as a subshell would count its own.
children_cpu() {
    times >"$log_dir/.times"
    cpu=$(awk 'END { n = 0; for (i = 1; i <= 2; i++) { split($i, t, "m"); n += t[1] * 60 + t[2] } printf "%d", n }' \
        "$log_dir/.times")
}
# step NAME COMMAND...: runs COMMAND with its output in logs/NAME.log, records its wall and CPU time.
step() {
    local name=$1
    shift
    local start cpu0 rc=0
    start=$(date +%s)
    children_cpu
    cpu0=$cpu
    echo "== $name (log: ${log_dir#"$root"/}/$name.log)"
    # In the background, so that errexit holds inside COMMAND (an if would suspend it).
    "$@" >"$log_dir/$name.log" 2>&1 &
    wait $! || rc=$?
    record "$name" "$start" "$cpu0"
    if [ $rc -ne 0 ]; then
        echo "error: $name failed; the end of its log:" >&2
        tail -n 40 "$log_dir/$name.log" >&2
        summary
        exit 1
    fi
}
# record NAME START CPU0: the wall and CPU time since START and CPU0.
record() {
    children_cpu
    timings+=("$(printf '%6ds %7ds  %s' $(($(date +%s) - $2)) $((cpu - $3)) "$1")")
}
# reused NAME: says that a cached piece is reused.
reused() {
    echo "== $1: reused from ${cache#"$root"/}"
    timings+=("$(printf '%6s  %7s   %s (cached)' - - "$1")")
}
summary() {
    echo
    echo "== where the time went ($jobs jobs, $(nproc) cores)"
    echo "  wall     CPU  step"
    printf '%s\n' "${timings[@]}"
    printf '%6ds          total\n' $(($(date +%s) - script_start))
}

# ---- packages ------------------------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev fonts-dejavu-core
    cmake ninja-build make pkg-config perl python3 tcl sqlite3 xz-utils qttools5-dev-tools)
install_packages() {
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "error: missing packages (${missing[*]}); run this script as root" >&2
        exit 1
    fi
    apt_install() {
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    }
    step packages apt_install
}

# ---- Debian sources through a private apt configuration ------------------------------------
apt_update_done=0
# The machine's suites as deb-src lines, in a source list of the cache's own.
write_apt_config() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local codename keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    {
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main"
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main"
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main"
    } >"$apt_dir/sources.list"
}
# fetch_source PACKAGE: Debian's source package, unpacked with Debian's patches under
# CACHE/src once; sets source_dir to it.
fetch_source() {
    local pkg=$1
    source_dir=$(find "$cache/src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | sort | tail -n 1)
    [ -n "$source_dir" ] && return 0
    if [ $apt_update_done -eq 0 ]; then
        write_apt_config
        step apt-update apt-get "${apt_private[@]}" update
        apt_update_done=1
    fi
    fetch() { cd "$cache/src" && apt-get "${apt_private[@]}" source "$pkg"; }
    step "source-$pkg" fetch
    source_dir=$(find "$cache/src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | sort | tail -n 1)
    [ -n "$source_dir" ] || { echo "error: apt-get source $pkg unpacked nothing" >&2; exit 1; }
}

# ---- the libraries -------------------------------------------------------------------------
# Qt base: Core, Gui, Widgets, Xml, Network and Test with the offscreen and minimal platforms.
# Debian's source lacks wintab.h, which only tablet events need.
build_qtbase() {
    local b=$builds/qtbase
    rm -rf "$b" && mkdir -p "$b" && cd "$b"
    # MAKEFLAGS: configure builds qmake with make, in parallel only when told.
    MAKEFLAGS=-j$jobs nice "$source_dir/configure" -prefix "$prefix" -opensource -confirm-license \
        -release -shared -xplatform win32-g++ -device-option CROSS_COMPILE=$triplet- \
        -nomake examples -nomake tests -no-opengl -no-dbus -no-icu \
        -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-freetype -qt-harfbuzz \
        -no-sql-sqlite -no-sql-odbc -no-feature-tabletevent
    nice make -j"$jobs"
    make install
    cd "$root"
    rm -rf "$b"
}

# SQLite, for PROJ: the amalgamation made on the build machine, compiled into one DLL.
build_sqlite() {
    local b=$builds/sqlite3
    rm -rf "$b" && mkdir -p "$b" && cd "$b"
    "$source_dir/configure" --disable-tcl --disable-readline
    make sqlite3.c
    nice $triplet-gcc-posix -O2 -shared -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_RTREE \
        sqlite3.c -o libsqlite3-0.dll -Wl,--out-implib,libsqlite3.dll.a
    mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"
    cp libsqlite3-0.dll "$prefix/bin/"
    cp libsqlite3.dll.a "$prefix/lib/"
    cp sqlite3.h sqlite3ext.h "$prefix/include/"
    # PROJ's pkg-config file requires sqlite3's.
    mkdir -p "$prefix/lib/pkgconfig"
    printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
        'Name: SQLite' 'Description: SQL database engine' \
        "Version: $(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' sqlite3.h)" \
        'Libs: -L${libdir} -lsqlite3' 'Cflags: -I${includedir}' >"$prefix/lib/pkgconfig/sqlite3.pc"
    cd "$root"
    rm -rf "$b"
}

# PROJ: the library and its database (made by the build machine's sqlite3); no network, no TIFF grids.
build_proj() {
    local b=$builds/proj
    rm -rf "$b"
    cmake -S "$source_dir" -B "$b" "${cross_cmake[@]}" \
        -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.dll.a" \
        -DEXE_SQLITE3=/usr/bin/sqlite3 -DENABLE_TIFF=OFF -DENABLE_CURL=OFF \
        -DBUILD_TESTING=OFF -DBUILD_APPS=OFF -DBUILD_SHARED_LIBS=ON
    nice cmake --build "$b" --parallel "$jobs"
    cmake --install "$b"
    rm -rf "$b"
}

# Clipper.
build_polyclipping() {
    local b=$builds/polyclipping
    rm -rf "$b"
    cmake -S "$source_dir/cpp" -B "$b" "${cross_cmake[@]}" -DBUILD_SHARED_LIBS=ON
    nice cmake --build "$b" --parallel "$jobs"
    cmake --install "$b"
    rm -rf "$b"
}

# cached NAME PACKAGE FUNCTION: builds a library into the prefix, unless it is there.
cached() {
    local name=$1 pkg=$2 fn=$3
    if [ -e "$prefix/stamps/$name" ]; then
        reused "$name"
        return
    fi
    fetch_source "$pkg"
    step "$name" "$fn"
    basename "$source_dir" >"$prefix/stamps/$name"
    # The unpacked tree is not needed again; Debian's files stay for a rebuild.
    rm -rf "$source_dir"
}

# ---- the project ---------------------------------------------------------------------------
# The plug-in, the geo stand-in and their tests; the programs need Qt WebSockets and stay out.
configure_project() {
    # A build made against another cache would keep that cache's Qt in its CMake cache.
    if ! grep -qsx "RADAR_WINDOWS_PREFIX:PATH=$prefix" "$build/CMakeCache.txt"; then
        rm -rf "$build"
    fi
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DRADAR_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DRADAR_BUILD_PROGRAMS=OFF -DRADAR_BUILD_BENCHMARKS=OFF
}

# ---- Wine ----------------------------------------------------------------------------------
# A 64-bit prefix without Mono and Gecko (their installers would wait for a click), whose
# graphics driver is Wine's null driver: windows exist, nothing is shown, no display is needed.
prepare_wine() {
    rm -rf "$WINEPREFIX"
    timeout 300 $wine wineboot --init
    $wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    $wineserver -w
    touch "$WINEPREFIX/radar-ready"
}

run_tests() {
    local rc=0
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600 || rc=$?
    $wineserver -k 2>/dev/null || true
    return $rc
}

main() {
    local prefix_only=0 with_tests=1 arg
    work=
    for arg in "$@"; do
        case $arg in
            --prefix-only) prefix_only=1 ;;
            --no-tests) with_tests=0 ;;
            -*) echo "error: unknown option $arg" >&2; exit 2 ;;
            *) work=$arg ;;
        esac
    done
    work=$(realpath -m "${work:-build-windows}")
    cache=$(realpath -m "${RADAR_WINDOWS_CACHE:-$work}")
    prefix=$cache/prefix
    builds=$cache/build
    build=$work/build
    log_dir=$work/logs
    apt_dir=$cache/apt
    apt_private=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
        -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
    cross_cmake=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DRADAR_WINDOWS_PREFIX="$prefix"
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")
    jobs=${RADAR_JOBS:-$(nproc)}
    mkdir -p "$work" "$log_dir" "$cache/src" "$prefix/stamps"
    echo "Windows check: cache ${cache}, build ${build}"

    install_packages
    cached qtbase qtbase-opensource-src build_qtbase
    cached sqlite3 sqlite3 build_sqlite
    cached proj proj build_proj
    cached polyclipping libpolyclipping build_polyclipping
    touch "$prefix/stamps/complete"
    # Qt's offscreen platform on Windows takes its fonts from the folder lib/fonts of the Qt
    # prefix: Debian's DejaVu Sans alone, so that every text is drawn in one face.
    mkdir -p "$prefix/lib/fonts"
    ln -sf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
        "$prefix/lib/fonts/"
    if [ $prefix_only -eq 1 ]; then
        summary
        return 0
    fi

    step configure configure_project
    sed -n 's/^-- \(Built, not run here.*\)/   \1/p' "$log_dir/configure.log"
    step build nice cmake --build "$build" --parallel "$jobs"
    echo "   built: $(cd "$build" && find . -name 'radarplugin*.dll' -o -name '*qkolvar*.dll' | sort | tr '\n' ' ')"
    if [ $with_tests -eq 0 ]; then
        summary
        return 0
    fi

    export WINEPREFIX=$cache/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [ -e "$WINEPREFIX/radar-ready" ]; then
        reused wine-prefix
    else
        step wine-prefix prepare_wine
    fi

    # The tests' outcome is the script's; the summary comes first either way.
    local start cpu0 rc=0
    start=$(date +%s)
    children_cpu
    cpu0=$cpu
    echo "== tests under Wine (log: ${log_dir#"$root"/}/tests.log)"
    run_tests >"$log_dir/tests.log" 2>&1 || rc=$?
    record tests "$start" "$cpu0"
    grep -E "tests passed|tests failed|^\s+[0-9]+ - |\*\*\*|Failed|Timeout" "$log_dir/tests.log" | grep -v "^ *Start" || true
    summary
    return $rc
}

# The whole script is read before it runs, so that editing it cannot disturb a run.
main "$@"
exit
