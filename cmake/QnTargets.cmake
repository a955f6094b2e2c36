# Common build rules: one static library per folder, sources under src/,
# public headers under inc/, unit tests under tests/ in a binary of their own.

# Our own targets build without a warning; dependencies are included as
# system headers and do not count. A newer compiler's new warning can be let
# through with -DQN_WARNINGS_AS_ERRORS=OFF until it is dealt with.
option(QN_WARNINGS_AS_ERRORS "Fail the build of our own targets on a compiler warning" ON)
set(QN_WARNINGS -Wall -Wextra)
if(QN_WARNINGS_AS_ERRORS)
  list(APPEND QN_WARNINGS -Werror)
endif()
# Floating-point traps raised inside our code must unwind as C++ exceptions.
add_compile_options(-fnon-call-exceptions)
# The four-lane kernels and their scalar twins must round alike: no fused
# multiply-add may be formed behind the source's back on any -march.
add_compile_options(-ffp-contract=off)

# Precompiled headers: half of a library source's compile time is parsing
# the standard headers (and, in the engine, its own widest headers) again.
# A compiler cache does better where it hits, and it cannot reuse what was
# built against another build folder's precompiled header, so they are on by
# default only where no cache is used (no ccache, or CCACHE_DISABLE set, as in
# a clean CI run).
if(CCACHE_PROGRAM AND NOT "$ENV{CCACHE_DISABLE}")
  set(qn_pch_default OFF)
else()
  set(qn_pch_default ON)
endif()
option(QN_PCH "Precompile the headers most sources parse" ${qn_pch_default})
# The standard headers that most library sources include.
set(QN_STD_PCH <algorithm> <atomic> <cmath> <functional> <limits> <list> <map> <memory> <mutex> <set>
    <sstream> <string> <thread> <tuple> <unordered_map> <vector>)
if(QN_PCH)
  # Compiles nothing but the shared precompiled header, with the libraries'
  # flags, for every library that has no header set of its own.
  add_library(qn_std_pch OBJECT "${CMAKE_CURRENT_LIST_DIR}/qn_std_pch.cpp")
  target_compile_options(qn_std_pch PRIVATE ${QN_WARNINGS})
  target_link_libraries(qn_std_pch PRIVATE OpenMP::OpenMP_CXX)
  target_precompile_headers(qn_std_pch PRIVATE ${QN_STD_PCH})
endif()

# Library sources compile in batches, one translation unit each (CMake's
# unity build): in batches of eight, six libraries took 29 % less processor
# time and a clean two-core build without a cache 14 %. A cache keys a batch
# on all its files, so one edit misses it whole: on by default where no cache
# is used, as QN_PCH, and in CI (CI set), whose build then finds a file-local
# name that clashes with a batch neighbour's. Off, each file compiles alone.
if(CCACHE_PROGRAM AND NOT "$ENV{CCACHE_DISABLE}" AND NOT "$ENV{CI}")
  set(qn_unity_libs_default OFF)
else()
  set(qn_unity_libs_default ON)
endif()
option(QN_UNITY_LIBS "Compile the library sources in batches" ${qn_unity_libs_default})
# Sixteen took a tenth less processor time than eight in four engine folders
# with the engine's precompiled header (engine, rendering, stock and the
# intersectors: 140 -> 126 s; engine 65 -> 55 s, stock alike).
set(QN_UNITY_LIB_BATCH 16 CACHE STRING "Library sources per batch")

# qn_batch_family(<var> <source>)
# The batches a file may share: none (empty) for a file that includes the
# system's GL headers, whose macros (GL_LINES, ...) would replace the names of
# our own GL layer in the files after it; "nowarn<hash>" for a file that turns
# a warning off, which holds up to its unit's end, where the templates it was
# meant for report: it shares batches only with files that turn the same
# warning off, ahead of their includes; else "plain".
function(qn_batch_family var src)
  file(STRINGS "${src}" gl_headers REGEX "^#include <GL/" LIMIT_COUNT 1)
  if(gl_headers)
    set(${var} "" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS "${src}" pragmas REGEX "^#pragma GCC diagnostic ignored")
  if(pragmas)
    string(MD5 hash "${pragmas}")
    string(SUBSTRING "${hash}" 0 6 hash)
    set(${var} "nowarn${hash}" PARENT_SCOPE)
  else()
    set(${var} "plain" PARENT_SCOPE)
  endif()
endfunction()

# qn_add_to_batch(<source> <key> <size>)
# Puts the source into the first batch of <key> with room (a macro: the
# counts live in the calling function).
macro(qn_add_to_batch src key size)
  if(NOT DEFINED count_${key})
    set(count_${key} 0)
  endif()
  math(EXPR qn_batch "${count_${key}} / ${size}")
  math(EXPR count_${key} "${count_${key}} + 1")
  set_source_files_properties("${src}" PROPERTIES UNITY_GROUP "${key}_${qn_batch}")
endmacro()

# qn_batch_library_sources(<target> <sources>...)
# Batches a library's sources folder by folder, so a new file moves only its
# own folder's batches, and family by family (qn_batch_family).
function(qn_batch_library_sources target)
  foreach(src IN LISTS ARGN)
    qn_batch_family(family "${src}")
    if(NOT family)
      continue()
    endif()
    get_filename_component(dir "${src}" DIRECTORY)
    file(RELATIVE_PATH key "${CMAKE_CURRENT_SOURCE_DIR}" "${dir}")
    string(MAKE_C_IDENTIFIER "${target}_${key}" key)
    if(NOT family STREQUAL "plain")
      string(APPEND key "_${family}")
    endif()
    qn_add_to_batch("${src}" "${key}" ${QN_UNITY_LIB_BATCH})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # In a batch every source is an included file, for which g++ flags a class
  # with a member of an anonymous namespace's type; that warning is meant for
  # headers.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# qn_library(<name> [DEPENDS <targets>...] [PARTS <folders>...] [PCH <headers>...])
# PARTS are further folders of the same library, each with its own inc/ and
# src/ (the engine's solid intersection). PCH: the library's own headers that
# most of its sources include, precompiled with the standard ones; without it
# the library shares the standard set.
function(qn_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PARTS;PCH" ${ARGN})
  set(roots "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(part IN LISTS ARG_PARTS)
    list(APPEND roots "${CMAKE_CURRENT_SOURCE_DIR}/${part}")
  endforeach()
  set(sources "")
  set(incs "")
  set(privs "")
  foreach(root IN LISTS roots)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${root}/src/*.cpp" "${root}/src/*.c")
    list(APPEND sources ${found})
    list(APPEND incs "${root}/inc")
    list(APPEND privs "${root}/src")
  endforeach()
  # The benchmarks link every library.
  set_property(GLOBAL APPEND PROPERTY QN_ALL_LIBRARIES ${name})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${incs} PRIVATE ${privs})
    target_compile_options(${name} PRIVATE ${QN_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} OpenMP::OpenMP_CXX Threads::Threads)
    if(QN_UNITY_LIBS)
      list(SORT sources)
      qn_batch_library_sources(${name} ${sources})
    endif()
    if(QN_PCH AND ARG_PCH)
      target_precompile_headers(${name} PRIVATE ${QN_STD_PCH} ${ARG_PCH})
    elseif(QN_PCH)
      target_precompile_headers(${name} REUSE_FROM qn_std_pch)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/inc")
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} OpenMP::OpenMP_CXX Threads::Threads)
  endif()
endfunction()

# Test binaries compile their sources in batches, one translation unit each
# (CMake's unity build): a good part of a test file's compile time goes to the
# headers it parses and to the templates and inline functions of googletest,
# the standard library and the engine that it instantiates, and a batch does
# that once for all its files. Off, each file compiles alone, which shows a
# file that leans on an include of its batch neighbour.
option(QN_UNITY_TESTS "Compile the unit-test sources in batches" ON)
# Sixteen files a batch take a fifth less processor time than eight (the
# engine's tests: 422 s against 533 s); a machine with few cores gains that
# whole, a machine with many loses a little to the longer last batches.
# Thirty-two gain little more: two engine batches of sixteen took 48.5 s of
# processor time, the same files in one batch 46.9 s.
set(QN_UNITY_TEST_BATCH 16 CACHE STRING "Test sources per batch")
# Test binaries have no precompiled header: in a batch the parsing is a small
# part of the work, and loading a header set as large as googletest's costs
# about what it saves (a sixteen-file engine batch: 46.2 s with googletest and
# the standard headers precompiled, 43.8 s without).
# The unit-test sources are optimised less than the libraries, whose objects
# keep their flags: most of a test batch's compile time is the optimiser's,
# spent on test bodies that run once, and -O1 takes a third less of it while
# the tests run about as fast (their time is spent in the libraries). Empty:
# the tests are optimised as the libraries. -Og compiles 5 to 20 % faster than
# -O1 (cadcam, moves and engine batches), but the engine's tests then run 15 %
# longer and g++ reports maybe-uninitialized inside libstdc++'s deque on a
# test's brace-initialised queue.
# Unoptimised (-O0) a batch takes another 25 to 50 % less processor time
# (engine 28 -> 21 s and 35 -> 25 s, cadcam 21 -> 11 s, moves 25 -> 18 s), but
# tests that spend their time in their own code (oracles, the engine's inline
# templates) run three to four times as long (engine, collision, tool
# approximation, mesh tools): only binaries whose tests run in a few seconds
# either way take it (OPTIMIZE -O0 of qn_library_tests). -O0 also does no
# maybe-uninitialized analysis, which the -O1 binaries keep, and the misc
# tests check the build-settings comparison of units built alike.
set(QN_TEST_OPTIMIZE -O1 CACHE STRING "Optimisation flag of the unit-test sources")

# qn_test_build_rules(<target> [<flag>])
# The optimisation (<flag> in place of QN_TEST_OPTIMIZE) and the batches of a
# unit-test binary.
function(qn_test_build_rules target)
  set(flag "${QN_TEST_OPTIMIZE}")
  if(QN_TEST_OPTIMIZE AND ARGC GREATER 1)
    set(flag "${ARGV1}")
  endif()
  if(flag)
    # Comes after the build type's -O2; a debug build stays unoptimised.
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${flag}>)
  endif()
  qn_test_batches(${target})
endfunction()

# qn_test_batches(<target>)
# The batches of a binary of test cases, whose order does not matter.
function(qn_test_batches target)
  if(NOT QN_UNITY_TESTS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # In a batch every test file is an included file, for which g++ flags a
  # test class derived from a fixture of the file's anonymous namespace; that
  # warning is meant for headers.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # Once the folder has added all its sources (a deferred call reads its
  # arguments when it runs, hence the target's name written into it now).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL qn_batch_test_files [[${target}]])")
endfunction()

# qn_test_batch_family(<var> <source>)
# A source's batch family (qn_batch_family) if it may go into a test batch,
# else empty. Only files with test cases go into batches: each keeps its
# file-local names in a namespace named after the file, so batch neighbours
# cannot clash or change each other's overloads. The oracles and support files
# beside them define what shared headers declare and are small: they compile
# alone, and so does a file its folder keeps out (SKIP_UNITY_BUILD_INCLUSION).
function(qn_test_batch_family var src)
  set(${var} "" PARENT_SCOPE)
  get_source_file_property(skip "${src}" SKIP_UNITY_BUILD_INCLUSION)
  if(skip OR NOT src MATCHES "\\.cpp$")
    return()
  endif()
  file(STRINGS "${src}" cases REGEX "^(TYPED_)?TEST(_F|_P)?\\(" LIMIT_COUNT 1)
  if(cases)
    qn_batch_family(family "${src}")
    set(${var} "${family}" PARENT_SCOPE)
  endif()
endfunction()

# The files that turn OpenMesh's warning off batch among themselves instead
# of compiling alone.
function(qn_batch_test_files target)
  get_target_property(sources ${target} SOURCES)
  foreach(src IN LISTS sources)
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    endif()
    qn_test_batch_family(family "${src}")
    if(NOT family)
      continue()
    endif()
    qn_add_to_batch("${src}" "${target}_${family}" ${QN_UNITY_TEST_BATCH})
  endforeach()
endfunction()

# qn_ordered_test_batches(<var> <name> <sources>...)
# Sets <var> to the sources in batches that keep their order: the test
# program's cases register in the order of its units, and CMake's own batches
# link in an order of their own. A batch holds files of one family that follow
# each other; each batch is a unit written into the build folder that includes
# them. Off (QN_UNITY_TESTS), the sources as they are.
function(qn_ordered_test_batches var name)
  if(NOT QN_UNITY_TESTS)
    set(${var} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result "")
  set(run "")
  set(index 0)
  set(count 0)
  set(text "")
  # A last item without a family ends the last batch.
  foreach(src IN LISTS ARGN ITEMS "<end>")
    set(family "")
    if(NOT src STREQUAL "<end>")
      qn_test_batch_family(family "${src}")
    endif()
    # The batch so far ends where the family changes or the batch is full.
    if(NOT text STREQUAL "" AND (NOT family STREQUAL run OR count EQUAL QN_UNITY_TEST_BATCH))
      set(unit "${CMAKE_CURRENT_BINARY_DIR}/Batches/${name}_${index}.cpp")
      file(CONFIGURE OUTPUT "${unit}" CONTENT "${text}" @ONLY)
      list(APPEND result "${unit}")
      math(EXPR index "${index} + 1")
      set(text "")
      set(count 0)
    endif()
    set(run "${family}")
    if(family)
      string(APPEND text "#include \"${src}\"\n")
      math(EXPR count "${count} + 1")
    elseif(NOT src STREQUAL "<end>")
      list(APPEND result "${src}")
    endif()
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# qn_library_tests(<library> [DEPENDS <targets>...] [DIR <folder>] [NAME <exe>]
#                  [SHARDS <n>] [OPTIMIZE <flag>])
# Builds <library>_tests (or NAME) from <DIR>/tests/*.cpp and registers it as
# one CTest entry, or as <n> entries that each run every n-th test (googletest's
# sharding): a binary whose run is much longer than the others would otherwise
# hold a small CI machine's last minutes on one core. Each shard has a working
# folder of its own, since tests write files into theirs. OPTIMIZE: the
# binary's optimisation in place of QN_TEST_OPTIMIZE (qn_test_build_rules).
function(qn_library_tests lib)
  cmake_parse_arguments(ARG "" "DIR;NAME;SHARDS;OPTIMIZE" "DEPENDS" ${ARGN})
  set(root "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_DIR)
    set(root "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${root}/tests/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(exe ${lib}_tests)
  if(ARG_NAME)
    set(exe ${ARG_NAME})
  endif()
  add_executable(${exe} ${sources})
  target_include_directories(${exe} PRIVATE "${root}/tests")
  target_compile_options(${exe} PRIVATE ${QN_WARNINGS})
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPENDS} qn_test_support GTest::gtest GTest::gmock
                        GTest::gtest_main)
  qn_test_build_rules(${exe} ${ARG_OPTIMIZE})
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    set(work "${CMAKE_BINARY_DIR}/unittest-work/${exe}")
    file(MAKE_DIRECTORY "${work}")
    add_test(NAME ${exe} COMMAND ${exe} WORKING_DIRECTORY "${work}")
    set_tests_properties(${exe} PROPERTIES LABELS "unit"
      ENVIRONMENT "QN_PARAM_STORE_DIR=${work}/paramstore;TMPDIR=${work}")
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(name "${exe}_shard${number}of${ARG_SHARDS}")
    # A sibling of the unsharded folder, so relative paths keep their depth.
    set(work "${CMAKE_BINARY_DIR}/unittest-work/${name}")
    file(MAKE_DIRECTORY "${work}")
    add_test(NAME ${name} COMMAND ${exe} WORKING_DIRECTORY "${work}")
    # The long shards start first when CTest has no timings yet (a clean CI run).
    set_tests_properties(${name} PROPERTIES LABELS "unit" COST 1000
      ENVIRONMENT "QN_PARAM_STORE_DIR=${work}/paramstore;TMPDIR=${work};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
