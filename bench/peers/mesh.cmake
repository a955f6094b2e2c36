# The mesh kernels against assimp (ASCII STL), CGAL (AABB tree build) and
# admesh (binary STL with shared vertices), each pair in one binary.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QN_PEER_ASSIMP REQUIRED IMPORTED_TARGET assimp)
pkg_check_modules(QN_PEER_ADMESH REQUIRED IMPORTED_TARGET libadmesh)
find_package(CGAL REQUIRED)

foreach(name MeshAsciiSTLBench MeshTreeBuildBench MeshVertexMergeBench)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE mesh benchmark::benchmark benchmark::benchmark_main)
endforeach()
target_link_libraries(MeshAsciiSTLBench PRIVATE PkgConfig::QN_PEER_ASSIMP)
target_link_libraries(MeshTreeBuildBench PRIVATE CGAL::CGAL)
target_link_libraries(MeshVertexMergeBench PRIVATE PkgConfig::QN_PEER_ADMESH)
