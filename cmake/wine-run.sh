#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# PREFIX is the folder of the cross-built libraries; their DLLs, MinGW-w64's runtime
# and the program's own folder are on its search path. The Wine prefix is
# $WINEPREFIX, by default PREFIX/../wine, which scripts/windows-check.sh prepares.
set -euo pipefail
prefix=$1
shift
mingw_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEPREFIX=${WINEPREFIX:-$(dirname "$prefix")/wine}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Wine's search path holds Windows paths; Z: is the file system's root.
winepath=
for dir in "$(dirname "$1")" "$prefix/bin" "$mingw_runtime" /usr/x86_64-w64-mingw32/lib; do
    winepath+="Z:${dir//\//\\};"
done
export WINEPATH=$winepath
# Without a console, Qt's messages and QtTest's report would go to the debugger's channel.
export QT_FORCE_STDERR_LOGGING=1
# Wine hands Windows programs no QT_ variable of the Unix environment, but hands on
# WINEQT_NAME as QT_NAME.
while IFS= read -r name; do
    export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_')
exec /usr/lib/wine/wine64 "$@"
