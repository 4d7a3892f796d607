# Where everything installs, and the run-time search paths that keep an installed
# tree working wherever it is unpacked: each binary finds the geo library
# relative to its own directory ($ORIGIN), never through the build tree.
include(GNUInstallDirs)

# The Qt 5 and Qt 6 flavours install side by side: the Qt 6 one's plug-in directory,
# program names and package names carry this suffix (the geo library's name has its
# Qt major version already).
if(RADAR_QT_MAJOR STREQUAL "5")
    set(RADAR_FLAVOUR_SUFFIX "")
else()
    set(RADAR_FLAVOUR_SUFFIX "-qt${RADAR_QT_MAJOR}")
endif()

set(RADAR_PLUGIN_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/radarmap${RADAR_FLAVOUR_SUFFIX}/plugins" CACHE STRING
    "Directory, relative to the install prefix, that receives the plug-in module and its .qm catalogues")

# radar_full_install_dir(out dir): dir, relative to the install prefix or absolute, as an absolute path.
function(radar_full_install_dir out dir)
    if(IS_ABSOLUTE "${dir}")
        set(${out} "${dir}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

radar_full_install_dir(RADAR_PLUGIN_INSTALL_FULL_DIR "${RADAR_PLUGIN_INSTALL_DIR}")
# Where maphost looks for the installed plug-in, relative to its own directory.
file(RELATIVE_PATH RADAR_PLUGIN_DIR_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}" "${RADAR_PLUGIN_INSTALL_FULL_DIR}")

# radar_install_runpath(target installed_dir): the installed target looks for the
# project's shared libraries in the library directory, relative to installed_dir.
function(radar_install_runpath target installed_dir)
    radar_full_install_dir(full "${installed_dir}")
    file(RELATIVE_PATH to_libdir "${full}" "${CMAKE_INSTALL_FULL_LIBDIR}")
    string(REGEX REPLACE "/$" "" to_libdir "${to_libdir}")
    if(to_libdir STREQUAL "")
        set(runpath "$ORIGIN")
    else()
        set(runpath "$ORIGIN/${to_libdir}")
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${runpath}")
endfunction()

# radar_install_program(target): a program of the tools package, named with the
# flavour's suffix, finding the geo library relative to the installed binary.
function(radar_install_program target)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target}${RADAR_FLAVOUR_SUFFIX})
    radar_install_runpath(${target} ${CMAKE_INSTALL_BINDIR})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endfunction()
