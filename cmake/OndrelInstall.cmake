# Installs the shared library, the host library, the public headers, the command-line tools
# and a package config, so that another project can find_package(ondrel) and link
# ondrel::ondrel-engine and ondrel::host. The layout below the prefix (lib/ stands for
# CMAKE_INSTALL_LIBDIR):
#   include/ondrel/IOndrelEngine.h, include/ondrel/host/*.h
#   lib/libondrel-engine.so*, lib/libondrel-host.a, lib/cmake/ondrel/ (the package)
#   bin/ondrel-render, bin/ondrel-filter (when the tools are built)
#   lib/lv2/ondrel.lv2/ (when the LV2 SDK is installed: plugins/lv2)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS ondrel-engine ondrel-host EXPORT ondrelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/ondrel/IOndrelEngine.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel)
install(FILES ${PROJECT_SOURCE_DIR}/include/ondrel/host/DelayLine.h ${PROJECT_SOURCE_DIR}/include/ondrel/host/OndrelHost.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/host)
install(EXPORT ondrelTargets NAMESPACE ondrel::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ondrel)

# The command-line tools. ondrel-render loads the engine library from the prefix it sits in,
# wherever that is (ondrel-filter has the engine's objects linked in).
if(TARGET ondrel-render)
  if(APPLE)
    set_target_properties(ondrel-render PROPERTIES INSTALL_RPATH "@loader_path/../${CMAKE_INSTALL_LIBDIR}")
  elseif(NOT WIN32)
    set_target_properties(ondrel-render PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(TARGETS ondrel-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET ondrel-filter)
  install(TARGETS ondrel-filter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ondrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ondrelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ondrel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ondrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ondrelConfig.cmake ${PROJECT_BINARY_DIR}/ondrelConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ondrel)
