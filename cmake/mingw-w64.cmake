# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# RADAR_WINDOWS_PREFIX names the folder holding the cross-built Qt, PROJ, SQLite
# and Clipper (scripts/windows-check.sh makes it); CMake and pkg-config look for
# libraries there alone, and programs run through Wine (cmake/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RADAR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RADAR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RADAR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${RADAR_MINGW}-windres)

# Try-compile projects see the same cache variables.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RADAR_WINDOWS_PREFIX)
if(NOT RADAR_WINDOWS_PREFIX AND DEFINED ENV{RADAR_WINDOWS_PREFIX})
    set(RADAR_WINDOWS_PREFIX "$ENV{RADAR_WINDOWS_PREFIX}")
endif()
set(RADAR_WINDOWS_PREFIX "${RADAR_WINDOWS_PREFIX}" CACHE PATH
    "Folder of the cross-built Windows libraries (Qt, PROJ, SQLite, Clipper)")

set(CMAKE_FIND_ROOT_PATH /usr/${RADAR_MINGW} ${RADAR_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(RADAR_WINDOWS_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${RADAR_WINDOWS_PREFIX}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${RADAR_WINDOWS_PREFIX})
