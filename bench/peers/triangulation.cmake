# The OpenVDB peers (libopenvdb-dev) on the narrow-band level set of the
# pocket stock (PocketLevelSet.h), each binary with the bench it is measured
# against:
# - the surface extraction (bench/ExtFieldSurfaceBench.cpp) against
#   volumeToMesh and a plain height-field mesher;
# - the nail-point linking (bench/NailLinkerBench.cpp) against
#   extractActiveVoxelSegmentMasks, the connected components of the band.
# The library directly: the package's own find module asks for Boost
# components the peer does not use.
find_library(QN_PEER_OPENVDB openvdb REQUIRED)
find_path(QN_PEER_OPENVDB_INCLUDE openvdb/openvdb.h REQUIRED)
find_package(TBB REQUIRED)
get_property(qn_peer_all_libraries GLOBAL PROPERTY QN_ALL_LIBRARIES)
function(qn_openvdb_peer name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${QN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${qn_peer_all_libraries} ${QN_PEER_OPENVDB} TBB::tbb
                        benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} SYSTEM PRIVATE ${QN_PEER_OPENVDB_INCLUDE})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/bench"
                             "${CMAKE_SOURCE_DIR}/libraries/sweepdist/tests"
                             "${CMAKE_SOURCE_DIR}/libraries/testsupport/inc"
                             "${CMAKE_SOURCE_DIR}/qnArdevalCore/tests")
endfunction()
qn_openvdb_peer(ExtFieldSurfacePeersBench ${CMAKE_CURRENT_SOURCE_DIR}/ExtFieldSurfacePeersBench.cpp
                ${CMAKE_SOURCE_DIR}/bench/ExtFieldSurfaceBench.cpp)
qn_openvdb_peer(NailLinkerPeersBench ${CMAKE_CURRENT_SOURCE_DIR}/NailLinkerPeersBench.cpp
                ${CMAKE_SOURCE_DIR}/bench/NailLinkerBench.cpp)
