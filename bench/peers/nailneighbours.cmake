# The nail-point linking against OpenVDB's connected components of the
# narrow band (extractActiveVoxelSegmentMasks, libopenvdb-dev) on the level
# set of the same pocket, in one binary with bench/NailLinkerBench.cpp.
find_library(QN_PEER_OPENVDB openvdb REQUIRED)
find_path(QN_PEER_OPENVDB_INCLUDE openvdb/openvdb.h REQUIRED)
find_package(TBB REQUIRED)
get_property(qn_nail_peer_libraries GLOBAL PROPERTY QN_ALL_LIBRARIES)
add_executable(NailLinkerPeersBench ${CMAKE_CURRENT_SOURCE_DIR}/NailLinkerPeersBench.cpp
                                    ${CMAKE_SOURCE_DIR}/bench/NailLinkerBench.cpp)
target_compile_options(NailLinkerPeersBench PRIVATE ${QN_WARNINGS})
target_link_libraries(NailLinkerPeersBench PRIVATE ${qn_nail_peer_libraries} ${QN_PEER_OPENVDB} TBB::tbb
                      benchmark::benchmark benchmark::benchmark_main)
target_include_directories(NailLinkerPeersBench SYSTEM PRIVATE ${QN_PEER_OPENVDB_INCLUDE})
target_include_directories(NailLinkerPeersBench PRIVATE "${CMAKE_SOURCE_DIR}/bench"
                           "${CMAKE_SOURCE_DIR}/libraries/sweepdist/tests"
                           "${CMAKE_SOURCE_DIR}/libraries/testsupport/inc"
                           "${CMAKE_SOURCE_DIR}/qnArdevalCore/tests")
