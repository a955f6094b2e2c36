# The gap fixer bench (bench/GapFixerBench.cpp) beside OpenVDB's round trip
# on the same holed sphere: meshToLevelSet at a voxel size of the plane
# distance, then volumeToMesh. The OpenVDB set-up is triangulation.cmake's,
# read after this file: the call waits for it.
cmake_language(DEFER CALL qn_openvdb_peer GapFixerPeersBench ${CMAKE_CURRENT_SOURCE_DIR}/GapFixerPeersBench.cpp
               ${CMAKE_SOURCE_DIR}/bench/GapFixerBench.cpp)
