# Cross-compiles for 64-bit ARM Linux with Debian's cross compiler and runs the results
# under qemu's user-mode emulator:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DONDREL_BUILD_BENCHMARKS=OFF
#   cmake --build build-aarch64 -j2 && ctest --test-dir build-aarch64
# The engine and its tests need only the cross compiler. The renderer and the LV2 plugin
# link Debian's arm64 multiarch libraries (libsndfile1-dev:arm64, liblilv-dev:arm64, with
# the arm64 C library in /usr/lib/aarch64-linux-gnu), found through the cross pkg-config.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ONDREL_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ONDREL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ONDREL_CROSS_TRIPLE}-g++)
set(PKG_CONFIG_EXECUTABLE ${ONDREL_CROSS_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for the target's libraries")

# Headers and libraries of the target only: the cross toolchain's own folder and Debian's
# multiarch folders (lv2/core/lv2.h is the same file for every architecture).
set(CMAKE_FIND_ROOT_PATH /usr/${ONDREL_CROSS_TRIPLE} /)
set(CMAKE_LIBRARY_ARCHITECTURE ${ONDREL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run under qemu-aarch64. With Debian's arm64 C library installed
# (it comes with the multiarch packages) the programs use it, loader and libraries of one
# build, from the usual paths; otherwise the cross toolchain's copy, which serves the
# engine and its tests.
if(EXISTS /usr/lib/${ONDREL_CROSS_TRIPLE}/ld-linux-aarch64.so.1)
  set(ONDREL_QEMU_PREFIX_DEFAULT /)
else()
  set(ONDREL_QEMU_PREFIX_DEFAULT /usr/${ONDREL_CROSS_TRIPLE})
endif()
set(ONDREL_QEMU_LD_PREFIX ${ONDREL_QEMU_PREFIX_DEFAULT} CACHE PATH "Root under which qemu finds the target's loader")
find_program(ONDREL_QEMU_AARCH64 qemu-aarch64)
if(ONDREL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ONDREL_QEMU_AARCH64} -L ${ONDREL_QEMU_LD_PREFIX})
endif()
