# Windows (cross) build: GoogleTest for the test programs, and the Wine side of ctest.
add_compile_options(-Wall)
set(VENEER_WINE_DIR ${CMAKE_SOURCE_DIR}/tests/wine)
# Every Windows program that ctest runs goes through this script: it supplies the prefix,
# the display and the DLL overrides, and judges GoogleTest programs by their XML report.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VENEER_WINE_DIR}/wine-run --build ${CMAKE_BINARY_DIR})

set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

include(GoogleTest)

# veneer_add_wine_gtest(<target> [RESOURCE_LOCK <name>] [TIMEOUT <s>] [DESKTOP <WxH>])
# Registers each test case of a GoogleTest program as its own ctest test, run under Wine.
# Programs that open windows, create devices or change display modes take
# RESOURCE_LOCK display; DESKTOP runs the program inside a Wine virtual desktop of that size
# (which is what offers several display modes).
function(veneer_add_wine_gtest target)
  cmake_parse_arguments(arg "" "RESOURCE_LOCK;TIMEOUT;DESKTOP" "" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  set(props TIMEOUT ${arg_TIMEOUT} LABELS windows)
  if(arg_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${arg_RESOURCE_LOCK})
  endif()
  # One variable only (a list would be split by test discovery): a program in a virtual
  # desktop uses the screen too, so VENEER_DESKTOP also takes the screen lock.
  if(arg_DESKTOP)
    # Label "desktop": scripts/test runs these after all others, since the virtual desktop
    # stays up for the rest of the session and covers the screen that other tests read.
    set(props TIMEOUT ${arg_TIMEOUT} LABELS desktop)
    if(arg_RESOURCE_LOCK)
      list(APPEND props RESOURCE_LOCK ${arg_RESOURCE_LOCK})
    endif()
    list(APPEND props ENVIRONMENT VENEER_DESKTOP=${arg_DESKTOP})
  elseif(arg_RESOURCE_LOCK STREQUAL "display")
    list(APPEND props ENVIRONMENT VENEER_EXCLUSIVE_DISPLAY=1)
  endif()
  # Test names carry the program's name, so that ctest -R <program> selects its tests.
  gtest_discover_tests(${target}
    TEST_PREFIX "${target}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${props})
endfunction()

# What ships is the Release build (-O3), with its debug information kept beside it: every DLL
# is linked with it, then split into <name>.debug, which the stripped DLL names in its
# .gnu_debuglink section for a debugger to find.
string(APPEND CMAKE_C_FLAGS_RELEASE " -g")
string(APPEND CMAKE_CXX_FLAGS_RELEASE " -g")
foreach(lang C CXX)
  list(APPEND CMAKE_${lang}_CREATE_SHARED_LIBRARY
    "${CMAKE_OBJCOPY} --only-keep-debug <TARGET> <TARGET>.debug"
    "${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=<TARGET>.debug <TARGET>")
endforeach()
