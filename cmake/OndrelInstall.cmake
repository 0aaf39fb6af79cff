# Installs the shared library, the public header and a package config, so that another
# project can find_package(ondrel) and link ondrel::ondrel-engine.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS ondrel-engine EXPORT ondrelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/ondrel/IOndrelEngine.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel)
install(EXPORT ondrelTargets NAMESPACE ondrel::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ondrel)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ondrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ondrelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ondrel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ondrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ondrelConfig.cmake ${PROJECT_BINARY_DIR}/ondrelConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ondrel)
