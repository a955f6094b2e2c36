#pragma once
// The neighbour graph of the convex hull of a point set, from qhull: for every
// triangle of the hull, in qhull's facet order and its 3-d vertex order, each
// vertex is appended to the list of the one before it. Points that are not
// selected or not hull vertices get empty lists. One qhull context per call,
// so calls may run on several threads at once; qhull's messages go to the
// debug sink. False when qhull reports an error (flat or collinear points).
#include "collision/shapes/Basics.h"

#include <cstdint>
#include <vector>

using DT_NeighbourGraph = std::vector<std::vector<std::uint32_t>>;

bool DT_HullGraph(const DT_Vec3* points, std::uint32_t count, const std::vector<unsigned char>* selected,
                  DT_NeighbourGraph& graph);

// Every selected point (all without flags) gets every other selected point,
// in increasing number.
DT_NeighbourGraph DT_CompleteGraph(std::uint32_t count, const std::vector<unsigned char>* selected);
