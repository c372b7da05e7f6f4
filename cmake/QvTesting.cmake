include(GoogleTest)

# The Windows test programs run under Wine in a prefix of the build's own, so
# that registry values and services the tests create stay there.
# Listing a program's cases takes seconds natively; under Wine the first
# program also makes the prefix, which can take a minute on a busy machine.
#
# They run with Wine's heap checking (warn+heap), the Windows build's stand-in
# for AddressSanitizer, which MinGW lacks: freed memory is filled with
# 0xfeeefeee and held back from reuse for a while, new memory with 0x55. A
# read of freed or uninitialised memory then goes wrong the same way in every
# build, not only where the heap happens to be laid out for it. What the heap
# itself finds (a block freed twice, a pointer it never handed out) it writes
# as "warn:heap:" or "err:heap:"; such a line fails the test
# (QV_WINE_TEST_PROPERTIES, for every test run by Wine).
set(QV_DISCOVERY_TIMEOUT 5)
set(QV_WINE_TEST_PROPERTIES)
if(WIN32 AND CMAKE_CROSSCOMPILING AND QV_WINE)
  set(QV_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${QV_WINE_PREFIX} WINEDEBUG=-all,err+heap,warn+heap ${QV_WINE})
  set(QV_DISCOVERY_TIMEOUT 120)
  set(QV_WINE_TEST_PROPERTIES FAIL_REGULAR_EXPRESSION "(err|warn):heap:")
endif()

# qv_add_gtest(<name> LABEL <label> SOURCES <files...> LIBS <targets...> [SERIAL])
# Builds one GoogleTest program and registers its cases with CTest.
function(qv_add_gtest name)
  cmake_parse_arguments(ARG "SERIAL" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  # SERIAL: the cases change what the whole machine shares and run alone.
  set(serial)
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${QV_DISCOVERY_TIMEOUT}
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 120 ${serial} ${QV_WINE_TEST_PROPERTIES})
endfunction()

# qv_add_standin_variant(<name> <prefix> <stand-in arguments...>)
# Registers the cases of the test program <name> once more, as
# <prefix>.<case>, with every Indexserver stand-in they start taking the
# given start arguments (tests/support/StandinProcess reads QV_STANDIN_ARGS).
function(qv_add_standin_variant name prefix)
  list(JOIN ARGN " " args)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${prefix}."
    PROPERTIES LABELS integration TIMEOUT 120 ENVIRONMENT "QV_STANDIN_ARGS=${args}")
endfunction()
