# The three-direction comparer's pass against CGAL's AABB tree (closest point
# and primitive, and with Side_of_triangle_mesh for the signed answer) over
# the same nail end points, in one binary with the cases of
# bench/TargetComparisonBench.cpp.
find_package(CGAL REQUIRED)
get_property(qn_peer_all_libraries GLOBAL PROPERTY QN_ALL_LIBRARIES)
add_executable(TargetComparisonPeersBench ${CMAKE_CURRENT_SOURCE_DIR}/TargetComparisonPeersBench.cpp
                                          ${CMAKE_SOURCE_DIR}/bench/TargetComparisonBench.cpp)
target_link_libraries(TargetComparisonPeersBench PRIVATE ${qn_peer_all_libraries} CGAL::CGAL
                      benchmark::benchmark benchmark::benchmark_main)
target_include_directories(TargetComparisonPeersBench PRIVATE "${CMAKE_SOURCE_DIR}/bench"
                           "${CMAKE_SOURCE_DIR}/libraries/testsupport/inc"
                           "${CMAKE_SOURCE_DIR}/qnArdevalCore/tests")
target_compile_options(TargetComparisonPeersBench PRIVATE ${QN_WARNINGS})
