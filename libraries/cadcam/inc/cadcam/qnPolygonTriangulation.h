#pragma once
// Ear-clipping triangulation of a polygon with holes (Wild Magic), fed with
// closed 2D polylines and answering with triangles of their points.
#include "cadcam/qn2dPolyLine.h"
#include "cadcam/qnTPoint.h"

#include <array>
#include <vector>

namespace cadcam
{
using qnTriangle2d = std::array<qnTPoint2d<double>, 3>;

// The first polyline is the outer boundary, the others its holes; all closed.
// Empty input, or any polyline with fewer than 3 points, zero area or a box
// at most 1e-12 thin, gives no triangle. A failure inside the triangulation
// throws qnWMException 7053; an open polyline throws qncadcamException 2192.
std::vector<qnTriangle2d> TriangulatePolygonWithHoles(const std::vector<qn2dPolyLine<double>>& polyLines);
} // namespace cadcam
