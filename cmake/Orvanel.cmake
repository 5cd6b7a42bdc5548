# Shared build rules. Every library folder calls orv_library() once, and
# orv_tests() / orv_bench() for its tests/ and bench/ folders.
#
# Headers are included by their path from the repository root, for example
#   #include "base/debug_text.h"
#   #include "orvanel/data/json/json.h"

add_library(orv_options INTERFACE)
target_include_directories(orv_options INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(orv_options INTERFACE fmt::fmt)
target_compile_options(orv_options INTERFACE -Wall -Wextra)
if(ORV_WERROR)
  target_compile_options(orv_options INTERFACE -Werror)
endif()
# GCC 12 at -O3 reports impossible sizes inside libstdc++'s own string and
# vector code (-Wrestrict, -Wstringop-overflow, -Warray-bounds) and uninitialised
# std::variant storage (-Wmaybe-uninitialized); these are
# known false positives of that compiler and say nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(orv_options INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Wno-restrict -Wno-stringop-overflow -Wno-array-bounds -Wno-maybe-uninitialized>)
endif()
if(ORV_SANITIZE)
  target_compile_options(orv_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(orv_options INTERFACE -fsanitize=address,undefined)
endif()

# orv_library(<name> [RECURSE] [EXCLUDE <subdir>...] [DEPS <target>...])
# Builds a static library from the folder's *.cpp files (not tests/, bench/,
# testing/ or tools/). RECURSE takes sources from sub-folders too.
function(orv_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "EXCLUDE;DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
  endif()
  list(FILTER sources EXCLUDE REGEX "(^|/)(tests|bench|testing|tools)/")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${ex}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC orv_options ${ARG_DEPS})
  else()
    # A library whose first sources have not landed yet.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE orv_options ${ARG_DEPS})
  endif()
endfunction()

# orv_tests(<library> [DEPS <target>...]): one test binary per library,
# <library>_tests, from tests/*.cpp, run by ctest.
function(orv_tests lib)
  if(NOT ORV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/node_modules/")
  if(NOT sources)
    return()
  endif()
  add_executable(${lib}_tests ${sources})
  target_link_libraries(${lib}_tests PRIVATE ${lib} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${lib}_tests PRIVATE
    ORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORV_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
  add_test(NAME ${lib} COMMAND ${lib}_tests --gtest_brief=1
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# orv_bench(<library> [DEPS <target>...]): <library>_bench from bench/*.cpp.
# Benchmarks are built in the release preset only and never run by ctest.
function(orv_bench lib)
  if(NOT ORV_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${lib}_bench ${sources})
  target_link_libraries(${lib}_bench PRIVATE ${lib} ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${lib}_bench PRIVATE ORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
