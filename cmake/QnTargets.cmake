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
  set(work "${CMAKE_BINARY_DIR}/unittest-work/${exe}")
  file(MAKE_DIRECTORY "${work}")
  add_test(NAME ${exe} COMMAND ${exe} WORKING_DIRECTORY "${work}")
  set_tests_properties(${exe} PROPERTIES LABELS "unit"
    ENVIRONMENT "QN_PARAM_STORE_DIR=${work}/paramstore;TMPDIR=${work}")
endfunction()
