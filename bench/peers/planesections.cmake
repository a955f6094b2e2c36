# CGAL's Polygon_mesh_slicer (libcgal-dev, header-only) beside the plane
# sections of bench/PlanarTriangulationBench.cpp, whose file it links, on
# the same triangles of the pocket stock.
find_package(CGAL REQUIRED)
get_property(qn_peer_all_libraries GLOBAL PROPERTY QN_ALL_LIBRARIES)
add_executable(PlanarTriangulationPeersBench ${CMAKE_CURRENT_SOURCE_DIR}/PlaneSectionPeersBench.cpp
               ${CMAKE_SOURCE_DIR}/bench/PlanarTriangulationBench.cpp)
target_compile_options(PlanarTriangulationPeersBench PRIVATE ${QN_WARNINGS})
target_link_libraries(PlanarTriangulationPeersBench PRIVATE ${qn_peer_all_libraries} CGAL::CGAL
                      benchmark::benchmark benchmark::benchmark_main)
target_include_directories(PlanarTriangulationPeersBench PRIVATE "${CMAKE_SOURCE_DIR}/bench"
                           "${CMAKE_SOURCE_DIR}/libraries/sweepdist/tests"
                           "${CMAKE_SOURCE_DIR}/libraries/testsupport/inc"
                           "${CMAKE_SOURCE_DIR}/qnArdevalCore/tests")
