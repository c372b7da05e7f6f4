# Every dependency comes from a Debian package that scripts/setup installs;
# for Windows from Debian's sources (scripts/windows-deps) or from vcpkg
# (vcpkg.json) in a native build.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(pugixml REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
if(MSVC)
  # vcpkg's libraries on Windows come without pkg-config: PCRE2 by its header
  # and library, under the name the pkg-config search gives it elsewhere.
  find_path(PCRE2_INCLUDE_DIR pcre2.h REQUIRED)
  find_library(PCRE2_LIBRARY NAMES pcre2-8-static pcre2-8 REQUIRED)
  add_library(PkgConfig::PCRE2 INTERFACE IMPORTED)
  target_include_directories(PkgConfig::PCRE2 INTERFACE ${PCRE2_INCLUDE_DIR})
  target_link_libraries(PkgConfig::PCRE2 INTERFACE ${PCRE2_LIBRARY})
  if(VCPKG_TARGET_TRIPLET MATCHES "-static")
    target_compile_definitions(PkgConfig::PCRE2 INTERFACE PCRE2_STATIC)
  endif()
else()
  pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
endif()
# The Windows build has the service and its libraries, and the configuration
# program where Qt for Windows is there (scripts/windows-deps builds it from
# Debian's source; a native build takes vcpkg's). The David directory store (GMime) and the Indexserver
# stand-in (cpp-httplib) are Linux programs.
if(WIN32)
  find_package(Qt6 QUIET COMPONENTS Widgets Concurrent)
else()
  find_package(Qt6 REQUIRED COMPONENTS Widgets Concurrent)
  pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  # SHA-256 of the platform layer (Windows has CNG) and the stand-in's hashes.
  find_package(OpenSSL REQUIRED)
endif()

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  if(NOT WIN32)
    find_package(Qt6 REQUIRED COMPONENTS Test)
  elseif(Qt6_FOUND)
    # The configuration program's GUI tests under Wine.
    find_package(Qt6 REQUIRED COMPONENTS Test)
  endif()
endif()
if(QV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
