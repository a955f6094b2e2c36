# The 2D kernels: offsetters against Clipper and GEOS, the arc fitter alone.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QN_PEER_CLIPPER REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(QN_PEER_GEOS REQUIRED IMPORTED_TARGET geos)
qn_peer_bench(OffsetPeersBench "${CMAKE_CURRENT_LIST_DIR}/OffsetPeersBench.cpp"
              LIBRARIES PkgConfig::QN_PEER_CLIPPER PkgConfig::QN_PEER_GEOS)
qn_peer_bench(ArcFitterPeersBench "${CMAKE_CURRENT_LIST_DIR}/ArcFitterPeersBench.cpp")
