# GoogleTest for the tests: the installed package where there is one; otherwise (a cross
# build, whose target has no installed package) built here from Debian's googletest
# sources, with the same target names the package provides.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  set(ONDREL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for builds without the package")
  if(NOT EXISTS ${ONDREL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest not found: install it, or set ONDREL_GOOGLETEST_SOURCE_DIR to its sources")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${ONDREL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${library}) # recent GoogleTest versions define them
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
endif()
include(GoogleTest)
