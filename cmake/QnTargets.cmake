# Common build rules: one static library per folder, sources under src/,
# public headers under inc/, unit tests under tests/ in a binary of their own.

set(QN_WARNINGS -Wall -Wextra)
# Floating-point traps raised inside our code must unwind as C++ exceptions.
add_compile_options(-fnon-call-exceptions)

# qn_library(<name> [DEPENDS <targets>...])
function(qn_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/inc"
                               PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_compile_options(${name} PRIVATE ${QN_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} OpenMP::OpenMP_CXX Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/inc")
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} OpenMP::OpenMP_CXX Threads::Threads)
  endif()
endfunction()

# qn_library_tests(<library> [DEPENDS <targets>...])
# Builds <library>_tests from tests/*.cpp and registers it as one CTest entry.
function(qn_library_tests lib)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(exe ${lib}_tests)
  add_executable(${exe} ${sources})
  target_include_directories(${exe} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_compile_options(${exe} PRIVATE ${QN_WARNINGS})
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(work "${CMAKE_BINARY_DIR}/unittest-work/${lib}")
  file(MAKE_DIRECTORY "${work}")
  add_test(NAME ${exe} COMMAND ${exe} WORKING_DIRECTORY "${work}")
  set_tests_properties(${exe} PROPERTIES LABELS "unit"
    ENVIRONMENT "QN_PARAM_STORE_DIR=${work}/paramstore;TMPDIR=${work}")
endfunction()
