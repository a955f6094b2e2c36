# The mesh rasterisers against OpenVDB's meshToVolume (libopenvdb-dev) of the
# same mesh at the same voxel size and a plain z-buffer scan, in one binary
# with the passes of bench/MeshRasterBench.cpp; and the mesh import's
# yardsticks in one binary with bench/MeshImportBench.cpp.
# The library directly: the package's own find module asks for Boost
# components the peer does not use.
find_library(QN_PEER_OPENVDB openvdb REQUIRED)
find_path(QN_PEER_OPENVDB_INCLUDE openvdb/openvdb.h REQUIRED)
find_package(TBB REQUIRED)
# The distance-field conversion instantiates Imath's half conversions.
find_library(QN_PEER_IMATH Imath REQUIRED)
get_property(qn_peer_all_libraries GLOBAL PROPERTY QN_ALL_LIBRARIES)
add_executable(RasterPeersBench ${CMAKE_CURRENT_SOURCE_DIR}/RasterPeersBench.cpp
                                ${CMAKE_SOURCE_DIR}/bench/MeshRasterBench.cpp
                                ${CMAKE_SOURCE_DIR}/bench/MeshImportBench.cpp)
target_compile_options(RasterPeersBench PRIVATE ${QN_WARNINGS})
target_link_libraries(RasterPeersBench PRIVATE ${qn_peer_all_libraries} ${QN_PEER_OPENVDB} ${QN_PEER_IMATH} TBB::tbb
                      benchmark::benchmark benchmark::benchmark_main)
target_include_directories(RasterPeersBench SYSTEM PRIVATE ${QN_PEER_OPENVDB_INCLUDE})
target_include_directories(RasterPeersBench PRIVATE "${CMAKE_SOURCE_DIR}/bench"
                           "${CMAKE_SOURCE_DIR}/libraries/testsupport/inc"
                           "${CMAKE_SOURCE_DIR}/qnArdevalCore/tests")
