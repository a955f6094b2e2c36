# The nail-neighbour triangulation bench (bench/NailNeighbourTriangulatorBench.cpp,
# compiled again with its OpenVDB case) beside volumeToMesh on one thread of
# the same stocks. The OpenVDB set-up is triangulation.cmake's, read after
# this file: the call waits for it.
cmake_language(DEFER CALL qn_openvdb_peer NailNeighbourPeersBench
               ${CMAKE_CURRENT_SOURCE_DIR}/NailNeighbourPeersBench.cpp)
