#pragma once
// A group of debug primitives: lines and arcs in tool coordinates, recorded
// in the order they were added. Whoever shows the group reads them back.
#include <cadcam/qnTPoint.h>

#include <vector>

namespace Ardeval
{
class qnvDebugDrawGroup
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    struct Line
    {
        Point from;
        Point to;
    };
    struct Arc
    {
        Point center;
        Point normal;
        float radius;
        Point from;
        Point to;
    };

    void AddLine(const Point& from, const Point& to) { lines.push_back({from, to}); }
    void AddArc(const Point& center, const Point& normal, float radius, const Point& from, const Point& to)
    {
        arcs.push_back({center, normal, radius, from, to});
    }

    std::vector<Line> lines;
    std::vector<Arc> arcs;
};
} // namespace Ardeval
