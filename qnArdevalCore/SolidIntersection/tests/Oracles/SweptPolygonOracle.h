#pragma once
// Where a vertical nail line (x, y) meets the prism a flat polygon sweeps
// when it is carried, at a fixed orientation, along a straight travel, by
// brute force in double: dense points along the line, each tested for lying
// in the swept prism (its trace along the travel back onto the polygon plane
// inside the polygon). Independent of the scanning code.
#include "Oracles/SweptFaceOracle.h"

#include <vector>

namespace sioracle
{
struct Vec2
{
    double x, y;
};

struct PlacedPolygon
{
    // The polygon's (x, y) is the point origin + x * xAxis + y * zAxis; the
    // plane normal is yAxis. The three axes are unit and orthogonal.
    std::vector<Vec2> points;
    Vec3 origin;
    Vec3 xAxis;
    Vec3 yAxis;
    Vec3 zAxis;
};

struct NailCover
{
    bool covered = false;
    double lowest = 0.0;
    double highest = 0.0;
};

// Whether p lies inside the polygon (any orientation, crossing rule) when
// margin is 0; a positive margin also accepts points within it of the
// boundary, a negative one refuses points within -margin of it.
bool InsidePolygon(const std::vector<Vec2>& polygon, const Vec2& p, double margin);

// Over `samples` points of the line between z0 and z1; the travel must leave
// the polygon plane. The margin grows (or shrinks) the prism as above, also
// at its two caps.
NailCover SweptPrismCover(const PlacedPolygon& polygon, const Vec3& travel, double x, double y, double z0,
                          double z1, int samples, double margin);
} // namespace sioracle
