# Every dependency comes from a Debian package that scripts/setup installs.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(pugixml REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
# The Windows build (scripts/windows-deps) has the service and its libraries
# only: Qt for Windows cannot be built here, and the David directory store
# (GMime) and the Indexserver stand-in (cpp-httplib) are Linux programs.
if(NOT WIN32)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Concurrent)
  pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  if(NOT WIN32)
    find_package(Qt6 REQUIRED COMPONENTS Test)
  endif()
endif()
if(QV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
