// The nail-neighbour triangulation bench with OpenVDB's volumeToMesh on the
// same process's stocks, registered before the ratios (see the bench's head).
#define QN_VOLUME_TO_MESH_PEER 1
#include "NailNeighbourTriangulatorBench.cpp"
