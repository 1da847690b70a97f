# Cross build for 32-bit Windows. Its programs build here but cannot run: no
# 32-bit Wine on these machines.
set(kestrum_mingw_arch i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
