# MinGW-w64 (posix threads) from Debian, for configuring the Windows build on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# The packages found are Linux's (Qt, libobs): see linux-packages.cmake.
set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
