/*
 * Turns closed 2D outlines into a flat triangle mesh lying at a given height in one of three axis
 * planes. CreatePlanarMesh triangulates one set of outlines, lifts each triangle into space
 * through ToPlane and gathers the result in a collector that fills the mesh.
 * CreatePlanarMeshFromPolyLines first splits arbitrary outlines into regions, then merges one such
 * mesh per region.
 */
#include "mesh/qnPlanarMesh.h"

#include "mesh/qnTriangleCollector.h"

#include <cadcam/qnPolygonNesting.h>
#include <cadcam/qnPolygonTriangulation.h>

namespace cadcam
{
namespace
{
// The point (2, 3) with h = 5 becomes (2, 3, 5), (2, 5, 3) or (5, 2, 3) for plane 0, 1 or 2. A
// counter-clockwise triangle therefore faces +z, -y or +x. Another plane number gives the same
// default point for every input.
qnTPoint3d<double> ToPlane(const qnTPoint2d<double>& p, double h, int plane)
{
    switch (plane)
    {
    case 0:
        return qnTPoint3d<double>(p.x, p.y, h);
    case 1:
        return qnTPoint3d<double>(p.x, h, p.y);
    case 2:
        return qnTPoint3d<double>(h, p.x, p.y);
    default:
        return qnTPoint3d<double>();
    }
}
} // namespace

misc::qnAutoPointer<qnTMesh<double>> CreatePlanarMesh(const std::vector<qn2dPolyLine<double>>& polyLines,
                                                      double height, measures::qnUnitsFactory::Units units,
                                                      bool flip, int plane)
{
    const std::vector<qnTriangle2d> triangles = TriangulatePolygonWithHoles(polyLines);
    misc::qnAutoPointer<qnTMesh<double>> mesh(new qnTMesh<double>(units));
    // No triangles still gives a mesh object with its units, which the Merge below dereferences.
    if (triangles.empty())
        return mesh;

    qnTriangleCollector<double> collector(1e-12);
    collector.triangles->reserve(triangles.size() + 2);
    collector.points->reserve(3 * (triangles.size() + 2));
    for (const qnTriangle2d& t : triangles)
    {
        const qnTPoint3d<double> p1 = ToPlane(t[0], height, plane);
        const qnTPoint3d<double> p2 = ToPlane(t[1], height, plane);
        const qnTPoint3d<double> p3 = ToPlane(t[2], height, plane);
        // Swapping p2 and p3 reverses the winding, and the cross product follows the new order, so
        // normal and winding agree. The normal is not of unit length here.
        if (flip)
            collector.AddTriangle(p1, p3, p2, (p2 - p3).Cross(p1 - p3));
        else
            collector.AddTriangle(p1, p2, p3, (p3 - p2).Cross(p1 - p2));
    }
    mesh->SetFromCollector(collector);
    return mesh;
}

misc::qnAutoPointer<qnTMesh<double>>
CreatePlanarMeshFromPolyLines(const std::vector<qn2dPolyLine<double>>& polyLines, double height,
                              measures::qnUnitsFactory::Units units, bool flip, int plane)
{
    std::vector<qnPolygonLevels> levels;
    const std::vector<qnPolygonList> regions = GroupPolygonsByLevel(polyLines, 2, levels, false);
    misc::qnAutoPointer<qnTMesh<double>> result(new qnTMesh<double>(units));
    for (std::size_t r = 0; r < regions.size(); ++r)
    {
        // Outer outlines come first and the holes after them, in the single list that the
        // triangulation takes.
        qnPolygonList list = GetOuterPolygons(regions[r], levels[r]);
        const qnPolygonList inner = GetInnerPolygons(regions[r], levels[r]);
        list.insert(list.end(), inner.begin(), inner.end());
        result->Merge(*CreatePlanarMesh(list, height, units, flip, plane));
    }
    return result;
}
} // namespace cadcam
