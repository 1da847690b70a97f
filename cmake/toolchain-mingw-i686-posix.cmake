# The i686 toolchain with posix threads, for the GoogleTest suites only (see
# the x86_64 one).
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-i686.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-posix.cmake)
