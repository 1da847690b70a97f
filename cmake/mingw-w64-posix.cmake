# The posix-thread compilers of the architecture that the including toolchain set.
set(CMAKE_C_COMPILER ${kestrum_mingw_arch}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${kestrum_mingw_arch}-w64-mingw32-g++-posix)
