#pragma once
// The brute-force model of a comparison of points with disjoint closed target
// meshes: the nearest point over every triangle of every mesh in double, the
// sign by the parity of a skew ray through the mesh that holds it, and the
// 26-connected regions of a set of cells with their extreme values.
#include "TargetMeshTestSupport.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace targetoracle
{
using Cell = std::array<int, 3>;

struct SignedDistance
{
    double distance = 0.0;
    bool inside = false;
    std::int32_t id = -1;
    double Signed() const { return inside ? -distance : distance; }
};

inline SignedDistance Measure(const std::map<std::int32_t, const targetmeshtest::MeshF*>& meshes,
                              const targetmeshtest::P3f& p)
{
    SignedDistance best;
    best.distance = 1e300;
    for (const auto& m : meshes)
    {
        const double d = targetmeshtest::DistanceByExhaustiveSearch(*m.second, p);
        if (d < best.distance)
        {
            best.distance = d;
            best.id = m.first;
        }
    }
    if (best.id >= 0)
        best.inside = targetmeshtest::InsideByParity(*meshes.at(best.id), p);
    return best;
}

struct Region
{
    double extreme = 0.0;
    Cell at{};
    // No other cell of the region comes within `tie` of the extreme.
    bool unique = true;
    std::set<Cell> cells;
};

// The 26-connected components of the cells, each with its extreme value
// (smallest when lowest, else largest).
inline std::vector<Region> Regions(const std::map<Cell, double>& cells, bool lowest, double tie)
{
    std::vector<Region> regions;
    std::set<Cell> left;
    for (const auto& c : cells)
        left.insert(c.first);
    while (!left.empty())
    {
        Region region;
        std::deque<Cell> queue{*left.begin()};
        left.erase(left.begin());
        while (!queue.empty())
        {
            const Cell c = queue.front();
            queue.pop_front();
            region.cells.insert(c);
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz)
                    {
                        const auto n = left.find({c[0] + dx, c[1] + dy, c[2] + dz});
                        if (n == left.end())
                            continue;
                        queue.push_back(*n);
                        left.erase(n);
                    }
        }
        bool first = true;
        for (const Cell& c : region.cells)
        {
            const double v = cells.at(c);
            if (first || (lowest ? v < region.extreme : v > region.extreme))
            {
                region.extreme = v;
                region.at = c;
                first = false;
            }
        }
        for (const Cell& c : region.cells)
            if (c != region.at && std::fabs(cells.at(c) - region.extreme) <= tie)
                region.unique = false;
        regions.push_back(region);
    }
    return regions;
}
} // namespace targetoracle
