#pragma once
// The outlines of a stock mesh in parallel planes: each plane's closed
// section contours (3D double polylines whose last point repeats the
// first), nested into a containment forest (outer boundaries, their holes,
// the islands in the holes), and as float polylines.
//
// Inside tests work in the plane's frame (p . u, p . v) with a tolerance t:
// a point within t of a contour's boundary is undecided (2), and a contour
// lies inside another when its first point off the other's boundary is
// inside it; a contour on the other's boundary all along (a copy of it)
// is not inside.
#include <meshtools/qnvOpenMeshTypes.h>

#include <cadcam/qn3dPolyLine.h>
#include <cadcam/qnTPoint.h>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
using qnvSectionPolyLine = cadcam::qn3dPolyLine<double>;

struct ContourForestNode
{
    // Not owned.
    const qnvSectionPolyLine* contour = nullptr;
    std::vector<ContourForestNode> children;
};

struct SectionContour
{
    cadcam::qn3dPolyLine<float> contour;
    // Inside this one.
    std::vector<SectionContour> children;
};

using qnvPlaneSections = std::vector<std::vector<SectionContour>>;

// 0 outside, 1 inside, 2 on the boundary.
std::int32_t ClassifyPointInContour(double x, double y, const qnvSectionPolyLine& contour,
                                    const cadcam::qnTPoint3d<double>& u, const cadcam::qnTPoint3d<double>& v,
                                    double tolerance);
bool IsContourInside(const qnvSectionPolyLine& inner, const qnvSectionPolyLine& outer,
                     const cadcam::qnTPoint3d<double>& u, const cadcam::qnTPoint3d<double>& v, double tolerance);
// Every contour exactly once, under the innermost contour that contains it.
std::vector<ContourForestNode> BuildContourForest(const std::vector<qnvSectionPolyLine>& contours,
                                                  const cadcam::qnTPoint3d<double>& u,
                                                  const cadcam::qnTPoint3d<double>& v, double tolerance);
// The points as floats, consecutive ones within 1e-6 of each other once.
void AppendContourToPolyline(const qnvSectionPolyLine& contour, cadcam::qn3dPolyLine<float>& polyline);

// One entry per offset, in their order: plane k is n . p = offsets[k]; an
// entry is empty when its plane misses the mesh. The tolerance is the
// slicer's maximum gap. A normal of squared length at most 1e-12 puts every
// plane through the origin (SectionPlanes); the zero normal has no plane and
// gives empty entries.
// The planes the sections cut, as normal . p = offset: the given ones, but
// a normal of squared length in (0, 1e-12] becomes its unit vector with
// every offset 0, the same planes through the origin, which the slicer's and
// the cell filters' fixed tolerances can resolve.
void SectionPlanes(const cadcam::qnTPoint3d<float>& n, const std::vector<float>& offsets,
                   cadcam::qnTPoint3d<double>& normal, std::vector<double>& planeOffsets);

misc::qnAutoPointer<qnvPlaneSections> SliceMeshByPlanes(const qnvOpenMesh& mesh, const cadcam::qnTPoint3d<float>& n,
                                                         const std::vector<float>& offsets, float tolerance);
} // namespace Ardeval
