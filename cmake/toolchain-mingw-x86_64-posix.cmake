# The x86_64 toolchain with posix threads, for the GoogleTest suites only:
# GoogleTest needs std::mutex, which the win32-thread compilers lack, while the
# program itself stays on win32 threads so that it imports nothing newer than XP.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-x86_64.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-posix.cmake)
