#pragma once
// The conversions between the library's container meshes and the engine's
// OpenMesh meshes. Imports weld corners whose float points are equal and let
// OpenMesh's importer stand a face it refuses apart on vertices of its own;
// the way back collects the faces that are not flagged deleted, so a
// decimated mesh needs no garbage collection first.
#include <meshtools/qnvOpenMeshTypes.h>
#include <mesh/qnContainerMesh.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Ardeval
{
// The weld maps' total order of float points, by x, then y, then z: numbers
// as by less-than (so +0 equals -0), every NaN after all numbers, NaNs among
// themselves by their bits. A plain less-than would meet NaN with an
// inconsistent order.
struct qnvPointTotalLess
{
    static bool FloatLess(float a, float b)
    {
        const bool aNaN = std::isnan(a);
        const bool bNaN = std::isnan(b);
        if (!aNaN && !bNaN)
            return a < b;
        if (aNaN != bNaN)
            return bNaN;
        std::uint32_t ua = 0, ub = 0;
        std::memcpy(&ua, &a, sizeof ua);
        std::memcpy(&ub, &b, sizeof ub);
        return ua < ub;
    }
    bool operator()(const OpenMesh::Vec3f& a, const OpenMesh::Vec3f& b) const
    {
        for (int i = 0; i < 3; ++i)
        {
            if (FloatLess(a[i], b[i]))
                return true;
            if (FloatLess(b[i], a[i]))
                return false;
        }
        return false;
    }
};

class qnTriangleCollector
{
public:
    // Adds the source's triangles to the target (which is not cleared).
    // Corners are rounded to float and welded when bit-equal (+0 and -0 alike,
    // NaNs only with NaNs of the same bits); a triangle on fewer than three
    // vertices is dropped. Index errors are misc::qnIdxRangeException, a
    // missing array "Accessing QN_NULL pointer"; vertices added before an
    // error stay.
    static void ImportToOpenMesh(qnvOpenMesh& target, const cadcam::qnContainerMeshD& source);
    static void ImportToOpenMesh(qnvOpenMesh& target, const cadcam::qnContainerMeshF& source);

    // Replaces the target's content by the faces not flagged deleted, corners
    // in half-edge order from the face's half-edge, joined within 1e-6. When
    // no face is collected, or the collector refuses an infinite point (3514),
    // the target keeps its content.
    static void ToOpenMesh(const qnvOpenMesh& source, cadcam::qnContainerMeshF& target);
    static void ToOpenMesh(const qnvDecimationOpenMesh& source, cadcam::qnContainerMeshF& target);
};
} // namespace Ardeval
