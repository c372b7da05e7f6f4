# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (POSIX threads, so
# that std::thread and std::mutex are there).
#   cmake -S . -B build/windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
# The third-party libraries come from the prefix that scripts/windows-deps
# fills (QV_WINDOWS_DEPS).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_qv_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_qv_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_qv_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_qv_triplet}-windres)

# Where scripts/windows-deps installs the libraries; the environment
# variable of the same name wins over the default, as in the script.
if(DEFINED ENV{QV_WINDOWS_DEPS})
  set(_qv_deps_default "$ENV{QV_WINDOWS_DEPS}")
else()
  set(_qv_deps_default "$ENV{HOME}/.cache/qv_Inbridge/windows-deps")
endif()
set(QV_WINDOWS_DEPS "${_qv_deps_default}" CACHE PATH
  "Prefix with the Windows builds of the third-party libraries")
# CMake's compiler checks read this file again in a project of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_WINDOWS_DEPS)

# Programs run on this machine; libraries, headers and CMake packages must be
# the Windows ones.
set(CMAKE_FIND_ROOT_PATH /usr/${_qv_triplet} "${QV_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only the .pc files of the prefix, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${QV_WINDOWS_DEPS}/lib/pkgconfig:${QV_WINDOWS_DEPS}/share/pkgconfig")

# libgcc, libstdc++ and winpthread go into each .exe, so that it runs (also
# under Wine) without MinGW's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# With Wine installed, ctest runs the Windows test programs through it
# (Debian's package wine64 alone puts its loader in /usr/lib/wine).
find_program(QV_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(QV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QV_WINE}")
endif()
