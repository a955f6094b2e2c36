# The stock mesh bench (bench/StockMeshBench.cpp) beside OpenVDB's
# volumeToMesh on the same process's pocket stock. The OpenVDB set-up is
# triangulation.cmake's, read after this file: the call waits for it.
cmake_language(DEFER CALL qn_openvdb_peer StockMeshPeersBench ${CMAKE_CURRENT_SOURCE_DIR}/StockMeshPeersBench.cpp
               ${CMAKE_SOURCE_DIR}/bench/StockMeshBench.cpp)
