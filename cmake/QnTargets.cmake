# Common build rules: one static library per folder, sources under src/,
# public headers under inc/, unit tests under tests/ in a binary of their own.

set(QN_WARNINGS -Wall -Wextra)
# Floating-point traps raised inside our code must unwind as C++ exceptions.
add_compile_options(-fnon-call-exceptions)
# The four-lane kernels and their scalar twins must round alike: no fused
# multiply-add may be formed behind the source's back on any -march.
add_compile_options(-ffp-contract=off)

# qn_library(<name> [DEPENDS <targets>...] [PARTS <folders>...])
# PARTS are further folders of the same library, each with its own inc/ and
# src/ (the engine's solid intersection).
function(qn_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PARTS" ${ARGN})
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
set(QN_UNITY_TEST_BATCH 8 CACHE STRING "Test sources per batch")

# qn_test_build_rules(<target>)
# The batches of a test binary.
function(qn_test_build_rules target)
  if(QN_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QN_UNITY_TEST_BATCH})
    # In a batch every test file is an included file, for which g++ flags a
    # test class derived from a fixture of the file's anonymous namespace; that
    # warning is meant for headers.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # Once the folder has added all its sources (a deferred call reads its
    # arguments when it runs, hence the target's name written into it now).
    cmake_language(EVAL CODE "cmake_language(DEFER CALL qn_batch_only_test_files [[${target}]])")
  endif()
endfunction()

# Only files with test cases go into batches. Each keeps its file-local names
# in a namespace named after the file, so batch neighbours cannot clash or
# change each other's overloads. The oracles and support files beside them
# define what shared headers declare and are small: they compile alone.
function(qn_batch_only_test_files target)
  get_target_property(sources ${target} SOURCES)
  foreach(src IN LISTS sources)
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    endif()
    file(STRINGS "${src}" cases REGEX "^(TYPED_)?TEST(_F|_P)?\\(" LIMIT_COUNT 1)
    if(NOT cases)
      set_source_files_properties("${src}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# qn_library_tests(<library> [DEPENDS <targets>...] [DIR <folder>] [NAME <exe>])
# Builds <library>_tests (or NAME) from <DIR>/tests/*.cpp and registers it as
# one CTest entry.
function(qn_library_tests lib)
  cmake_parse_arguments(ARG "" "DIR;NAME" "DEPENDS" ${ARGN})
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
  qn_test_build_rules(${exe})
  set(work "${CMAKE_BINARY_DIR}/unittest-work/${exe}")
  file(MAKE_DIRECTORY "${work}")
  add_test(NAME ${exe} COMMAND ${exe} WORKING_DIRECTORY "${work}")
  set_tests_properties(${exe} PROPERTIES LABELS "unit"
    ENVIRONMENT "QN_PARAM_STORE_DIR=${work}/paramstore;TMPDIR=${work}")
endfunction()
