# The hidden-triangle search (FindHiddenTriangles) beside Embree 3's BVH
# (libembree-dev) on the same icosphere: the BVH build and the same upward
# occlusion rays per face, on the same thread counts, in one binary.
find_package(embree 3 REQUIRED)
get_property(qn_peer_all_libraries GLOBAL PROPERTY QN_ALL_LIBRARIES)
add_executable(PullDownMeshPeersBench ${CMAKE_CURRENT_SOURCE_DIR}/PullDownMeshPeersBench.cpp)
target_compile_options(PullDownMeshPeersBench PRIVATE ${QN_WARNINGS})
target_link_libraries(PullDownMeshPeersBench PRIVATE ${qn_peer_all_libraries} embree OpenMP::OpenMP_CXX
                      benchmark::benchmark benchmark::benchmark_main)
target_include_directories(PullDownMeshPeersBench PRIVATE "${CMAKE_SOURCE_DIR}/bench"
                           "${CMAKE_SOURCE_DIR}/libraries/testsupport/inc"
                           "${CMAKE_SOURCE_DIR}/qnArdevalCore/tests")
