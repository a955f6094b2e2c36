/*
 * Cuts a polygon with holes into triangles using the ear clipping triangulator of Wild Magic. The
 * first polyline is the outer boundary and the others are holes; their points go into one shared
 * position array, with an index list per boundary. The library answers with index triples into
 * that same array, which are turned back into coordinates. An empty list or one degenerate
 * polyline gives an empty result, while a failure in the library is thrown as qnWMException.
 */
#include "cadcam/qnPolygonTriangulation.h"

#include "cadcam/qnWMException.h"

#include <Wm5TriangulateEC.h>

#include <cstdint>
#include <memory>

namespace cadcam
{
namespace
{
bool IsDegenerate(const qn2dPolyLine<double>& polyLine)
{
    // The size test comes first, so the area and box are read only for polylines of three or more
    // points.
    if (polyLine.size() < 3 || polyLine.GetSignedArea() == 0.0)
        return true;
    const qn2dBoundingBox<double>& box = polyLine.GetBoundingBox();
    return box.max.x - box.min.x <= 1e-12 || box.max.y - box.min.y <= 1e-12;
}

void AppendPoints(const qn2dPolyLine<double>& polyLine, bool reversed, bool withClosingPoint,
                  std::vector<Wm5::Vector2d>& positions, std::vector<int>& indices)
{
    // Without the closing point the last point of the walk is dropped. The polylines must be
    // closed, so that it merely repeats the first.
    const std::size_t count = withClosingPoint ? polyLine.size() : polyLine.size() - 1;
    const std::vector<qnTPoint2d<double>>& points = polyLine.GetPoints();
    indices.reserve(count);
    for (std::size_t k = 0; k < count; ++k)
    {
        // Reversing a closed polyline keeps its first point first.
        const qnTPoint2d<double>& p = reversed ? points[points.size() - 1 - k] : points[k];
        // Taken before the append, so it is the index the point is about to get.
        indices.push_back(static_cast<int>(positions.size()));
        positions.emplace_back(p.x, p.y);
    }
}
} // namespace

std::vector<qnTriangle2d> TriangulatePolygonWithHoles(const std::vector<qn2dPolyLine<double>>& polyLines)
{
    std::vector<qnTriangle2d> result;
    if (polyLines.empty())
        return result;
    for (const qn2dPolyLine<double>& polyLine : polyLines)
        if (IsDegenerate(polyLine))
            return result;

    std::size_t total = 0;
    for (const qn2dPolyLine<double>& polyLine : polyLines)
        total += polyLine.size();
    std::vector<Wm5::Vector2d> positions;
    positions.reserve(total);

    // Outer counter-clockwise with its closing point, holes clockwise without it.
    std::vector<int> outer;
    AppendPoints(polyLines[0], polyLines[0].GetSignedArea() < 0.0, true, positions, outer);
    std::vector<std::vector<int>> holes(polyLines.size() - 1);
    for (std::size_t h = 1; h < polyLines.size(); ++h)
        AppendPoints(polyLines[h], polyLines[h].GetSignedArea() >= 0.0, false, positions, holes[h - 1]);

    std::vector<int> triangles;
    try
    {
        Wm5::TriangulateEC<double>::IndicesArray inners;
        inners.reserve(holes.size());
        // The library gets pointers to these vectors, so holes must keep its size and outlive the
        // call.
        for (std::vector<int>& hole : holes)
            inners.push_back(&hole);
        Wm5::TriangulateEC<double> triangulation(positions, Wm5::Query::QT_REAL, 0.0, outer, inners, triangles);
    }
    catch (...)
    {
        throw qnWMException(kContourTriangulationError);
    }

    result.reserve(triangles.size() / 3);
    // Steps over whole triples; the t + 2 bound keeps an incomplete one from being read.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        qnTriangle2d triangle;
        for (std::size_t c = 0; c < 3; ++c)
        {
            const Wm5::Vector2d& p = positions[static_cast<std::size_t>(triangles[t + c])];
            triangle[c] = qnTPoint2d<double>(p.X(), p.Y());
        }
        result.push_back(triangle);
    }
    return result;
}
} // namespace cadcam
