# The 2D kernels side by side with open peers on the same generated inputs:
# the offsetters against Clipper's ClipperOffset and GEOS buffer, the arc
# fitter alone (no open peer fits arcs this way). Each binary reports the
# ratio of our time to the peer's.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QN_PEER_CLIPPER REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(QN_PEER_GEOS REQUIRED IMPORTED_TARGET geos)

foreach(name OffsetPeersBench ArcFitterPeersBench)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_compile_options(${name} PRIVATE ${QN_WARNINGS})
  target_link_libraries(${name} PRIVATE cadcam benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/libraries/testsupport/inc")
endforeach()
target_link_libraries(OffsetPeersBench PRIVATE PkgConfig::QN_PEER_CLIPPER PkgConfig::QN_PEER_GEOS)
