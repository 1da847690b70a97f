# Cross build for 32-bit Windows; its tests run under 32-bit Wine in qemu-i386.
set(kestrum_mingw_arch i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine x86)
