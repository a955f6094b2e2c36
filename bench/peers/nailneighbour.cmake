# The nail-neighbour triangulation bench (bench/NailNeighbourTriangulatorBench.cpp)
# beside OpenVDB's volumeToMesh on one thread of the same process's stocks.
# The OpenVDB set-up is triangulation.cmake's, read after this file: the call
# waits for it. The peer comes first so that its cases run before the ratios.
cmake_language(DEFER CALL qn_openvdb_peer NailNeighbourPeersBench
               ${CMAKE_CURRENT_SOURCE_DIR}/NailNeighbourPeersBench.cpp
               ${CMAKE_SOURCE_DIR}/bench/NailNeighbourTriangulatorBench.cpp)
