# Compiles through ccache when QV_CCACHE is on (the presets and the project's
# scripts turn it on) and ccache is installed. The cache is ccache's own, in
# the user's cache folder (~/.cache/ccache), so another clone on the same
# machine compiles from it: paths below the source folder are hashed relative
# to it and the build folder is left out of the hash.
# A launcher given by the caller (CMAKE_CXX_COMPILER_LAUNCHER) wins.
option(QV_CCACHE "Compile through ccache where it is installed" OFF)

if(QV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_HOST_WIN32)
  find_program(QV_CCACHE_PROGRAM ccache)
  find_program(QV_ENV_PROGRAM env)
  if(QV_CCACHE_PROGRAM AND QV_ENV_PROGRAM)
    set(_qv_launcher
      ${QV_ENV_PROGRAM} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      ${QV_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_qv_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_qv_launcher})
  elseif(NOT QV_CCACHE_PROGRAM)
    message(STATUS "ccache is not installed: compiling without a cache")
  endif()
endif()
