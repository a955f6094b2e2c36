#pragma once
// Joins a ring of silhouettes (3D polylines of equal point counts; the last
// silhouette is joined back to the first) into one surface mesh with the
// given units and precision 1e-12, two triangles per segment and neighbour.
// A silhouette end off the axis is closed by a fan to the axis point at the
// height of the first silhouette's end when its cap bit is set (1 start, 2
// end); where every silhouette ends in one axis point no triangle collapses
// onto it. Triangles whose corners meet within 1e-12 or whose area vanishes
// are dropped. The winding, and with it each normal (right-hand rule), is
// turned when the first silhouette runs downward along the axis, and once
// more when `reverse` is set.
#include <cadcam/qn3dPolyLine.h>
#include <measures/qnMeasurable.h>
#include <mesh/qnContainerMesh.h>

#include <misc/qnAutoPointer.h>

#include <list>
#include <vector>

namespace cadcam
{
template <typename T> class qnTriangleCollector;

class qnMeshFactory
{
public:
    using Point = qnTPoint3d<double>;
    using Silhouette = std::vector<Point>;
    using SilhouetteList = std::list<misc::qnAutoPointer<qn3dPolyLine<double>>>;
    using MeshPointer = misc::qnAutoPointer<qnContainerMeshD>;

    // Axis 0 is x, 1 y, 2 z.
    static MeshPointer CreateSilhouetteMesh(measures::qnUnitsFactory::Units units,
                                            const SilhouetteList& silhouettes, bool reverse, int caps,
                                            int axis);
    static MeshPointer CreateSilhouetteMesh(measures::qnUnitsFactory::Units units,
                                            const std::vector<Silhouette>& silhouettes, bool reverse,
                                            int caps, int axis);
    // misc::qnException for fewer than two silhouettes, an empty first one,
    // or one whose point count differs from the first's.
    static void ValidateSilhouttes(const std::vector<Silhouette>& silhouettes);
    // (p, q, r) as given when `keepOrder`, else as (p, r, q).
    static void AddOrientedTriangle(qnTriangleCollector<double>& collector, bool keepOrder, const Point& p,
                                    const Point& q, const Point& r);
};
} // namespace cadcam
