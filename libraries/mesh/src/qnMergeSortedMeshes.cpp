/*
 * Merges the points of several sorted meshes into the destination in one pass and renumbers their
 * triangles to match. Each input has a cursor; every step takes the smallest point under the
 * cursors, stores it once and advances each input whose current point equals it within the
 * precision. The input's map records where its points went, and its triangles are appended once
 * the map is complete. Every input's points must already be in the order of IsLessTolerant,
 * because only the points under the cursors are compared.
 */
#include "mesh/qnMergeSortedMeshes.h"

#include "mesh/qnContainerMeshImpl.h"

#include <cmath>
#include <cstdint>

namespace cadcam
{
namespace
{
using Mesh = qnContainerMeshD;
using Point = Mesh::point_type;
using Triangle = Mesh::triangle_type;

// The arrays are borrowed and must outlive the merge. Entries of map below cursor hold final point
// indices; the rest are not set yet.
struct Input
{
    const std::vector<Point>* points = nullptr;
    const std::vector<Triangle>* triangles = nullptr;
    std::size_t cursor = 0;
    std::vector<std::uint32_t> map;
};

// Call only when the cursor has reached the end, since a triangle may use any point of its input.
// Everything in a triangle but its indices is carried over unchanged.
void AppendTriangles(const Input& input, std::vector<Triangle>& target)
{
    for (const Triangle& t : *input.triangles)
    {
        Triangle r = t;
        r.indices[0] = input.map[t.indices[0]];
        r.indices[1] = input.map[t.indices[1]];
        r.indices[2] = input.map[t.indices[2]];
        target.push_back(r);
    }
}
} // namespace

void MergeSortedMeshes(qnContainerMeshD& destination, const std::vector<const qnContainerMeshD*>& sources)
{
    if (sources.empty())
        return;
    // Every source is checked before any work, so a mismatch leaves the destination as it was.
    for (const Mesh* source : sources)
    {
        if (source->GetUnits() != destination.GetUnits())
            detail::ThrowUnitsMismatch();
        if (std::fabs(source->GetPrecision() - destination.GetPrecision()) > 1e-12)
            detail::ThrowPrecisionMismatch();
    }

    // The destination's own arrays are read as the first input while the
    // result is built aside; they are overwritten only at the end.
    const std::vector<Point> ownPoints = destination.GetPoints();
    const std::vector<Triangle> ownTriangles = destination.GetTriangles();
    std::vector<Input> inputs;
    inputs.reserve(sources.size() + 1);
    std::size_t totalPoints = 0;
    std::size_t totalTriangles = 0;
    std::vector<Triangle> triangles;
    if (!ownPoints.empty())
    {
        Input own;
        own.points = &ownPoints;
        own.triangles = &ownTriangles;
        inputs.push_back(own);
    }
    else
    {
        triangles = ownTriangles;
    }
    for (const Mesh* source : sources)
    {
        // An input without points must stay out: the merge loop reads the point under the cursor
        // before it tests for the end.
        if (source->GetNumberOfPoints() == 0)
            continue;
        Input in;
        in.points = &source->GetPoints();
        in.triangles = &source->GetTriangles();
        inputs.push_back(in);
    }
    for (Input& in : inputs)
    {
        in.map.resize(in.points->size());
        totalPoints += in.points->size();
        totalTriangles += in.triangles->size();
    }

    std::vector<Point> points;
    points.reserve(totalPoints);
    triangles.reserve(triangles.size() + totalTriangles);
    const double p = destination.GetPrecision();

    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        active.push_back(i);
    std::vector<std::size_t> equal;
    equal.reserve(inputs.size());
    while (active.size() >= 2)
    {
        equal.clear();
        const Point* smallest = nullptr;
        for (const std::size_t i : active)
        {
            const Point& current = (*inputs[i].points)[inputs[i].cursor];
            // With 3, 1 and 1 under the cursors, the 3 is taken first, the first 1 replaces it and
            // clears the list, and the second 1 joins. Inputs 1 and 2 then advance together while
            // input 0 keeps its 3. On a tie the first input supplies the coordinates, so the
            // destination's own points win.
            if (smallest == nullptr || Mesh::IsLessTolerant(current, *smallest, p))
            {
                smallest = &current;
                equal.clear();
                equal.push_back(i);
            }
            else if (!Mesh::IsLessTolerant(*smallest, current, p))
            {
                equal.push_back(i);
            }
        }
        const Point chosen = *smallest;
        // Read before the push below, so it is the index the chosen point will get. An input
        // advances by one point a step, so near-equal points within one input are not welded
        // together.
        const std::uint32_t index = static_cast<std::uint32_t>(points.size());
        for (const std::size_t i : equal)
        {
            Input& in = inputs[i];
            in.map[in.cursor++] = index;
            if (in.cursor == in.points->size())
            {
                AppendTriangles(in, triangles);
                // Erasing is possible here because the outer loop walks equal, not active; the
                // order of the remaining inputs is kept, which the tie rule relies on.
                for (std::size_t k = 0; k < active.size(); ++k)
                {
                    if (active[k] == i)
                    {
                        active.erase(active.begin() + static_cast<std::ptrdiff_t>(k));
                        break;
                    }
                }
            }
        }
        points.push_back(chosen);
    }
    // One input is left, so its remaining points follow without comparison. If the last two ended
    // in the same step, nothing remains to be done.
    if (!active.empty())
    {
        Input& in = inputs[active.front()];
        for (; in.cursor < in.points->size(); ++in.cursor)
        {
            in.map[in.cursor] = static_cast<std::uint32_t>(points.size());
            points.push_back((*in.points)[in.cursor]);
        }
        AppendTriangles(in, triangles);
    }

    // Written through the arrays the destination holds, then handed back
    // through SetData so that a cached box goes stale.
    Mesh::PointVectorPtr pointArray = destination.GetPointArray();
    Mesh::TriangleVectorPtr triangleArray = destination.GetTriangleArray();
    // The copy sheds the room that was reserved for points since welded away.
    std::vector<Point> exact(points.begin(), points.end());
    pointArray->swap(exact);
    triangleArray->swap(triangles);
    destination.SetData(pointArray, triangleArray);
}
} // namespace cadcam
