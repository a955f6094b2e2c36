#pragma once
// Flat regions bounded by closed 2D polylines, triangulated into meshes that
// lie in an axis plane at a given height.
#include "mesh/qnTMesh.h"

#include <cadcam/qn2dPolyLine.h>

#include <misc/qnAutoPointer.h>

#include <vector>

namespace cadcam
{
// Plane selector: 0 puts (u, v) at (u, v, h), 1 at (u, h, v), 2 at (h, u, v),
// any other value at the origin. The flip flag reverses the corner order and
// with it the normals.
//
// One region: the outer polyline first, then its holes.
misc::qnAutoPointer<qnTMesh<double>> CreatePlanarMesh(const std::vector<qn2dPolyLine<double>>& polyLines,
                                                      double height, measures::qnUnitsFactory::Units units,
                                                      bool flip, int plane);
// Any number of closed polylines, grouped into outer polylines with the holes
// directly inside them; one merged mesh of all regions.
misc::qnAutoPointer<qnTMesh<double>>
CreatePlanarMeshFromPolyLines(const std::vector<qn2dPolyLine<double>>& polyLines, double height,
                              measures::qnUnitsFactory::Units units, bool flip, int plane);
} // namespace cadcam
