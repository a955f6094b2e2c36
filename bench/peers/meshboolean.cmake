# The mesh booleans against OpenVDB (libopenvdb-dev): meshToLevelSet of the
# same sphere at a voxel size of 0.2 mm with csgUnion or csgDifference against
# the stock box's level set, in one binary with bench/MeshBooleanBench.cpp.
# The library directly: the package's own find module asks for Boost
# components the peer does not use.
find_library(QN_PEER_OPENVDB openvdb REQUIRED)
find_path(QN_PEER_OPENVDB_INCLUDE openvdb/openvdb.h REQUIRED)
find_package(TBB REQUIRED)
# The level-set conversion instantiates Imath's half conversions.
find_library(QN_PEER_IMATH Imath REQUIRED)
get_property(qn_peer_all_libraries GLOBAL PROPERTY QN_ALL_LIBRARIES)
add_executable(MeshBooleanPeersBench ${CMAKE_CURRENT_SOURCE_DIR}/MeshBooleanPeersBench.cpp
                                     ${CMAKE_SOURCE_DIR}/bench/MeshBooleanBench.cpp)
target_compile_options(MeshBooleanPeersBench PRIVATE ${QN_WARNINGS})
target_link_libraries(MeshBooleanPeersBench PRIVATE ${qn_peer_all_libraries} ${QN_PEER_OPENVDB} ${QN_PEER_IMATH} TBB::tbb
                      benchmark::benchmark benchmark::benchmark_main)
target_include_directories(MeshBooleanPeersBench SYSTEM PRIVATE ${QN_PEER_OPENVDB_INCLUDE})
target_include_directories(MeshBooleanPeersBench PRIVATE "${CMAKE_SOURCE_DIR}/bench"
                           "${CMAKE_SOURCE_DIR}/libraries/sweepdist/tests"
                           "${CMAKE_SOURCE_DIR}/libraries/testsupport/inc"
                           "${CMAKE_SOURCE_DIR}/qnArdevalCore/tests")
set_source_files_properties(${CMAKE_SOURCE_DIR}/bench/MeshBooleanBench.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
