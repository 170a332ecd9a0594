# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads) against the Qt,
# zlib and GoogleTest that scripts/windows-toolchain puts in its cache folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(DEFINED ENV{QUILLBOX_WINDOWS_TOOLCHAIN})
  set(_quillbox_toolchain "$ENV{QUILLBOX_WINDOWS_TOOLCHAIN}")
else()
  set(_quillbox_toolchain "$ENV{HOME}/.cache/quillbox/mingw64-qt6.4.2")
endif()
set(QUILLBOX_WINDOWS_TOOLCHAIN "${_quillbox_toolchain}" CACHE PATH "Folder holding qt/ and deps/ for MinGW-w64")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${QUILLBOX_WINDOWS_TOOLCHAIN}/qt ${QUILLBOX_WINDOWS_TOOLCHAIN}/deps)
set(CMAKE_PREFIX_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The Windows Qt is the host Qt's version and uses Debian's moc, rcc and uic.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
