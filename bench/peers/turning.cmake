# The turning intersector's contour road against a plain 2-D polygon sweep
# with Clipper (MinkowskiSum of the insert with each move, Difference from
# the half profile) on the same turning job; the binary reports the ratio of
# our time to the peer's and checks the nails against the peer's profile.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::QN_PEER_CLIPPER)
  pkg_check_modules(QN_PEER_CLIPPER REQUIRED IMPORTED_TARGET polyclipping)
endif()
get_property(qn_turning_peer_libraries GLOBAL PROPERTY QN_ALL_LIBRARIES)

add_executable(TurningPeersBench ${CMAKE_CURRENT_SOURCE_DIR}/TurningPeersBench.cpp)
target_compile_options(TurningPeersBench PRIVATE ${QN_WARNINGS})
target_link_libraries(TurningPeersBench PRIVATE ${qn_turning_peer_libraries} PkgConfig::QN_PEER_CLIPPER
                                                benchmark::benchmark benchmark::benchmark_main)
target_include_directories(TurningPeersBench PRIVATE "${CMAKE_SOURCE_DIR}/bench"
                           "${CMAKE_SOURCE_DIR}/libraries/testsupport/inc" "${CMAKE_SOURCE_DIR}/qnArdevalCore/tests")
