# What the mingw-w64 toolchains share: Debian's cross compilers for one
# architecture, win32 threads. The including file sets kestrum_mingw_arch.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${kestrum_mingw_arch})
set(CMAKE_C_COMPILER ${kestrum_mingw_arch}-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER ${kestrum_mingw_arch}-w64-mingw32-g++)
set(CMAKE_RC_COMPILER ${kestrum_mingw_arch}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${kestrum_mingw_arch}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
