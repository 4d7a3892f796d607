# Debian packages through CPack (cpack -G DEB in the build directory, or
# scripts/package.sh), one per install component:
#   radarmap-plugin   the plug-in module and its catalogues
#   radarmap-tools    maphost and radarsim
#   lib<geo>-dev      the geo library stand-in with its header and CMake package
# Run-time dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME radarmap)
set(CPACK_PACKAGE_VENDOR "RadarMap")
set(CPACK_PACKAGE_CONTACT "RadarMap developers <radarmap@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Traffic radar sensors on a Qt map")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://radarmap.example.org")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin programs geo)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The geo library is found in the staging tree, and its package is the one that provides it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

set(radar_geo_package lib${RADAR_GEO_NAME}-dev)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME radarmap-plugin)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME radarmap-tools)
set(CPACK_DEBIAN_GEO_PACKAGE_NAME ${radar_geo_package})
set(CPACK_DEBIAN_GEO_PACKAGE_SECTION libdevel)

set(CPACK_COMPONENT_PLUGIN_DESCRIPTION "Traffic radar plug-in for Qt map applications
 Shows roadside traffic radar sensors on a host's Qt graphics view map: view
 sectors, tracked vehicles with speed lines and captions, detector flashes, and
 lanes and zones from sensor configuration files. German and French catalogues.")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "Stand-in map host and simulated radar service
 maphost is a map application that loads the radar plug-in; radarsim is a
 simulated radar data service with sensors, lanes, zones and moving vehicles,
 serving JSON-RPC over WebSocket.")
set(CPACK_COMPONENT_GEO_DESCRIPTION "Geo projection library stand-in (development files)
 Converts between map coordinates and a metric Transverse Mercator plane and
 strokes polylines into outlines. The shared library, its headers and a CMake
 package.")

include(CPack)
