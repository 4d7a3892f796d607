# Debian packages through CPack (cpack -G DEB in the build directory, or
# scripts/package.sh), one per install component:
#   radarmap-plugin<suffix>  plugin     the plug-in module and its catalogues
#   radarmap-tools<suffix>   programs   maphost, radarsim and radarcheck
#   lib<geo>1                geolib     the geo library stand-in's shared library
#   lib<geo>-dev             geo        its headers, development link and CMake package
# <suffix> is RADAR_FLAVOUR_SUFFIX and <geo> names the Qt major version, so that the
# Qt 5 and Qt 6 flavours install side by side.
# Run-time dependencies on system libraries come from dpkg-shlibdeps; those on the
# geo library, which no installed package provides yet, are written here.
set(CPACK_PACKAGE_NAME radarmap${RADAR_FLAVOUR_SUFFIX})
set(CPACK_PACKAGE_VENDOR "The Radar Map Plug-in Developers")
set(CPACK_PACKAGE_CONTACT "The Radar Map Plug-in Developers <radarmap@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it before every package's
# description, as the one synopsis of all four. Each component's first line is its own.
set(CPACK_PACKAGE_HOMEPAGE_URL "https://radarmap.example.org")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin programs geolib geo)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(radar_geo_runtime_package lib${RADAR_GEO_NAME}1)
set(radar_geo_dev_package lib${RADAR_GEO_NAME}-dev)
set(radar_geo_depends "${radar_geo_runtime_package} (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME radarmap-plugin${RADAR_FLAVOUR_SUFFIX})
set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS "${radar_geo_depends}")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME radarmap-tools${RADAR_FLAVOUR_SUFFIX})
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${radar_geo_depends}")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS ${CPACK_DEBIAN_PLUGIN_PACKAGE_NAME})
set(CPACK_DEBIAN_GEOLIB_PACKAGE_NAME ${radar_geo_runtime_package})
set(CPACK_DEBIAN_GEOLIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_GEO_PACKAGE_NAME ${radar_geo_dev_package})
set(CPACK_DEBIAN_GEO_PACKAGE_SECTION libdevel)
# The headers include Qt's.
if(RADAR_QT_MAJOR STREQUAL "5")
    set(CPACK_DEBIAN_GEO_PACKAGE_DEPENDS "${radar_geo_depends}, qtbase5-dev")
else()
    set(CPACK_DEBIAN_GEO_PACKAGE_DEPENDS "${radar_geo_depends}, qt6-base-dev")
endif()

# The library package's shlibs and symbols files and an ldconfig trigger. The symbols
# file is dpkg-gensymbols' reading of the built library against the template
# cmake/debian/symbols.in (C++ names, the version each symbol came with); the test
# geo_symbols fails when the library exports more or less than the template lists.
set(debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/shlibs.in ${debian_dir}/geolib/shlibs @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/symbols.in ${debian_dir}/geolib/symbols.template @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/triggers ${debian_dir}/geolib/triggers COPYONLY)
set(CPACK_DEBIAN_GEOLIB_PACKAGE_CONTROL_EXTRA ${debian_dir}/geolib/shlibs ${debian_dir}/geolib/triggers)
find_program(RADAR_DPKG_GENSYMBOLS dpkg-gensymbols)
if(RADAR_DPKG_GENSYMBOLS AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT RADAR_HOST_GEO_LIBRARY)
    set(radar_gensymbols ${RADAR_DPKG_GENSYMBOLS} -p${radar_geo_runtime_package} -v${PROJECT_VERSION}
        -e$<TARGET_FILE:qt5qkolvar> -I${debian_dir}/geolib/symbols.template)
    add_custom_command(OUTPUT ${debian_dir}/geolib/symbols
        COMMAND ${radar_gensymbols} -c0 -q -O${debian_dir}/geolib/symbols
        DEPENDS qt5qkolvar ${debian_dir}/geolib/symbols.template
        COMMENT "Symbols file of ${radar_geo_runtime_package}")
    add_custom_target(geo_symbols_file ALL DEPENDS ${debian_dir}/geolib/symbols)
    list(APPEND CPACK_DEBIAN_GEOLIB_PACKAGE_CONTROL_EXTRA ${debian_dir}/geolib/symbols)
    # Of the library as it is packaged: sanitizer and fuzzer instrumentation exports
    # type information of its own.
    if(RADAR_BUILD_TESTS AND NOT RADAR_SANITIZE AND NOT RADAR_BUILD_FUZZERS)
        add_test(NAME geo_symbols
            COMMAND ${radar_gensymbols} -c4 -O${debian_dir}/geolib/symbols.check
            WORKING_DIRECTORY ${debian_dir}/geolib)
    endif()
endif()

# Descriptions: the synopsis, then paragraphs; CPack indents the lines and writes
# empty ones as " .". Lines indented here stay as they are (Debian shows them verbatim).
set(radar_flavour "This package is built with Qt ${RADAR_QT_MAJOR}.")
set(radar_geo_about "Converts between map coordinates in degrees and a metric Transverse Mercator
plane whose central meridian the host sets, and strokes polylines into band
outlines. It stands in for the geo library of the map applications that host
the radar map plug-in, with the same API.")
set(CPACK_COMPONENT_PLUGIN_DESCRIPTION "Qt ${RADAR_QT_MAJOR} map plug-in showing traffic radar sensors and vehicles
A plug-in module for map applications whose map is a Qt graphics view. Loaded
into such a host, it shows roadside traffic radar sensors as translucent view
sectors, the vehicles they track as boxes turned to their heading with speed
lines and optional captions, flashes of the host's detectors for per-vehicle
records, and the lanes and zones of sensor configuration (TS data) files. A
sector can be moved, turned and resized with the mouse; the change goes to the
radar data service.

Live data arrives as JSON-RPC notifications through the host's client objects.
German and French catalogues are included.

${radar_flavour}")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "map host, simulated radar service and checker for the radar plug-in (Qt ${RADAR_QT_MAJOR})
Programs around the radar map plug-in, for integrators and developers of radar
data services:
  - maphost${RADAR_FLAVOUR_SUFFIX}: a map application that loads the plug-in as a real host does;
  - radarsim${RADAR_FLAVOUR_SUFFIX}: a simulated radar data service (JSON-RPC over WebSocket)
    with sensors, lanes, zones and moving vehicles, which also relays,
    records and replays a real service;
  - radarcheck${RADAR_FLAVOUR_SUFFIX}: checks a radar data service against the conversation
    the plug-in holds with it.

${radar_flavour}")
set(CPACK_COMPONENT_GEOLIB_DESCRIPTION "geo projection library for the radar map plug-in (Qt ${RADAR_QT_MAJOR})
${radar_geo_about}

This package contains the shared library.")
set(CPACK_COMPONENT_GEO_DESCRIPTION "geo projection library for the radar map plug-in (Qt ${RADAR_QT_MAJOR}) - development files
${radar_geo_about}

This package contains the headers, the development link and the CMake package
(find_package(${RADAR_GEO_NAME})).")

# Each package's copyright and changelog, and the programs' manual pages, compressed
# as Debian wants them (gzip -9n: no name, no time stamp).
find_program(RADAR_GZIP gzip REQUIRED)
function(radar_gzip source target)
    execute_process(COMMAND ${RADAR_GZIP} -9nc ${source} OUTPUT_FILE ${target} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "gzip ${source} failed")
    endif()
endfunction()

string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component plugin programs geolib geo)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${debian_dir}/${component}/changelog @ONLY)
    radar_gzip(${debian_dir}/${component}/changelog ${debian_dir}/${component}/changelog.gz)
    install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${debian_dir}/${component}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
# Each page under its program's installed name.
foreach(program maphost radarsim radarcheck)
    set(page ${CMAKE_SOURCE_DIR}/docs/man/${program}.1)
    set(packed ${debian_dir}/${program}${RADAR_FLAVOUR_SUFFIX}.1.gz)
    radar_gzip(${page} ${packed})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endforeach()

include(CPack)
