#pragma once
// Nesting of closed polygons (outer boundaries, holes, islands in holes) into
// parents, levels and groups of one outer polygon with its holes, optionally
// validating that they neither self-intersect, cross nor overlap; and small
// contour operations: orienting, building from a polyline, copying members.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dPolyLine.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace cadcam
{
using qnPolygonList = std::vector<qn2dPolyLine<double>>;
// parent[i] == i marks a top-level polygon.
using qnPolygonParents = std::vector<std::uint64_t>;
// Parent steps to the top-level ancestor.
using qnPolygonLevels = std::vector<std::uint64_t>;

// Each parent is the smallest-area polygon containing the polygon.
qnPolygonParents GetPolygonParents(const qnPolygonList& polygons, bool validate);
qnPolygonLevels GetPolygonLevels(const qnPolygonList& polygons);

// With a modulus of 2 every even-depth polygon starts a group and the odd-depth
// polygons directly inside it are its holes; with 0 a group is a whole
// top-level tree. Members keep their input order; the outer one has level 0.
std::vector<qnPolygonList> GroupPolygonsByLevel(const qnPolygonList& polygons, std::uint64_t levelModulus,
                                                std::vector<qnPolygonLevels>& levels, bool validate);

// An empty level list means the levels of the group itself (without modulus).
qnPolygonList GetOuterPolygons(const qnPolygonList& group, const qnPolygonLevels& levels);
qnPolygonList GetInnerPolygons(const qnPolygonList& group, const qnPolygonLevels& levels);

// Reverses a closed contour when needed; an open one throws "Can't orient open contour.".
void OrientContour(qn2dContour<double>& contour, bool clockwise);

// One line per segment; fewer than two points give an empty contour.
qn2dContour<double> MakeContourFromPolyLine(const qn2dPolyLine<double>& polyLine);

// Deep copies of the members, in order.
std::vector<boost::shared_ptr<qn2dGeometry<double>>>
CopyContourGeometries(const qn2dContour<double>& contour);
std::vector<boost::shared_ptr<qn2dGeometry<double>>>
CopyContourGeometries(const std::vector<qn2dContour<double>>& contours);
} // namespace cadcam
