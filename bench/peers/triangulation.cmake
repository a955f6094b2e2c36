# The surface extraction against OpenVDB's volumeToMesh (libopenvdb-dev) on a
# narrow-band level set of the same stock and a plain height-field mesher,
# in one binary with the pass of bench/ExtFieldSurfaceBench.cpp.
# The library directly: the package's own find module asks for Boost
# components the peer does not use.
find_library(QN_PEER_OPENVDB openvdb REQUIRED)
find_path(QN_PEER_OPENVDB_INCLUDE openvdb/openvdb.h REQUIRED)
find_package(TBB REQUIRED)
get_property(qn_peer_all_libraries GLOBAL PROPERTY QN_ALL_LIBRARIES)
add_executable(ExtFieldSurfacePeersBench ${CMAKE_CURRENT_SOURCE_DIR}/ExtFieldSurfacePeersBench.cpp
                                         ${CMAKE_SOURCE_DIR}/bench/ExtFieldSurfaceBench.cpp)
target_compile_options(ExtFieldSurfacePeersBench PRIVATE ${QN_WARNINGS})
target_link_libraries(ExtFieldSurfacePeersBench PRIVATE ${qn_peer_all_libraries} ${QN_PEER_OPENVDB} TBB::tbb
                      benchmark::benchmark benchmark::benchmark_main)
target_include_directories(ExtFieldSurfacePeersBench SYSTEM PRIVATE ${QN_PEER_OPENVDB_INCLUDE})
target_include_directories(ExtFieldSurfacePeersBench PRIVATE "${CMAKE_SOURCE_DIR}/bench"
                           "${CMAKE_SOURCE_DIR}/libraries/sweepdist/tests"
                           "${CMAKE_SOURCE_DIR}/libraries/testsupport/inc"
                           "${CMAKE_SOURCE_DIR}/qnArdevalCore/tests")
