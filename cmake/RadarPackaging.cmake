# Debian packages through CPack (cpack -G DEB in the build directory, or
# scripts/package.sh), one per install component:
#   radarmap-plugin    plugin     the plug-in module and its catalogues
#   radarmap-tools     programs   maphost, radarsim and radarcheck
#   lib<geo>1          geolib     the geo library stand-in's shared library
#   lib<geo>-dev       geo        its headers, development link and CMake package
# Run-time dependencies on system libraries come from dpkg-shlibdeps; those on the
# geo library, which no installed package provides yet, are written here.
set(CPACK_PACKAGE_NAME radarmap)
set(CPACK_PACKAGE_VENDOR "RadarMap")
set(CPACK_PACKAGE_CONTACT "RadarMap developers <radarmap@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Traffic radar sensors on a Qt map")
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

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME radarmap-plugin)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS "${radar_geo_depends}")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME radarmap-tools)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${radar_geo_depends}")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS radarmap-plugin)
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

# The library package's own shlibs file and an ldconfig trigger, in place of the
# ldconfig calls in maintainer scripts that CPack would write.
set(debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/shlibs.in ${debian_dir}/geolib/shlibs @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/triggers ${debian_dir}/geolib/triggers COPYONLY)
set(CPACK_DEBIAN_GEOLIB_PACKAGE_CONTROL_EXTRA ${debian_dir}/geolib/shlibs ${debian_dir}/geolib/triggers)

set(CPACK_COMPONENT_PLUGIN_DESCRIPTION "Traffic radar plug-in for Qt map applications
 Shows roadside traffic radar sensors on a host's Qt graphics view map: view
 sectors, tracked vehicles with speed lines and captions, detector flashes, and
 lanes and zones from sensor configuration files. German and French catalogues.")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "Stand-in map host, simulated radar service and checker
 maphost is a map application that loads the radar plug-in; radarsim is a
 simulated radar data service with sensors, lanes, zones and moving vehicles,
 serving JSON-RPC over WebSocket; radarcheck checks that a radar data service
 holds the conversation the plug-in holds with it.")
set(CPACK_COMPONENT_GEOLIB_DESCRIPTION "Geo projection library stand-in
 Converts between map coordinates and a metric Transverse Mercator plane and
 strokes polylines into outlines.")
set(CPACK_COMPONENT_GEO_DESCRIPTION "Geo projection library stand-in (development files)
 Converts between map coordinates and a metric Transverse Mercator plane and
 strokes polylines into outlines. Headers, development link and CMake package.")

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
foreach(page maphost.1 radarsim.1 radarcheck.1)
    radar_gzip(${CMAKE_SOURCE_DIR}/docs/man/${page} ${debian_dir}/${page}.gz)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page})
    install(FILES ${debian_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endforeach()

include(CPack)
