/*
 * Rasterizes mesh triangles with corner normals onto a workpiece grid and hands the samples to a
 * nail bounds context as hits. The workpiece type and nail axis are template arguments; they
 * decide which grid spacing and height offset the rasterizer base is built with. A triangle is
 * first turned into a frame whose third coordinate runs along the nail, and samples are passed on
 * in that frame. A direction has to be set before the first triangle is scanned.
 */
#include <qnArdevalCore/meshcut/qnvBoundsTriangleScanner.h>

#include <qnArdevalCore/meshcut/qnvMeshToolSweep.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <type_traits>

namespace Ardeval
{
namespace
{
// Left undefined on purpose for other types: an axis tag without a specialization below fails to
// compile.
template <class TAxis> struct AxisIndex;
template <> struct AxisIndex<X>
{
    static constexpr int value = 0;
};
template <> struct AxisIndex<Y>
{
    static constexpr int value = 1;
};
template <> struct AxisIndex<Z>
{
    static constexpr int value = 2;
};

template <class TWorkpiece> TWorkpiece& WorkpieceOf(NailBoundsContext& context)
{
    // Casting the pointer gives null on a mismatch, which is reported as an exception below.
    auto* workpiece = dynamic_cast<TWorkpiece*>(&context.GetWorkpiece());
    if (workpiece == nullptr)
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::BoundsTriangleScanner",
                                                          misc::qnstring(L"workpiece of wrong type")));
    return *workpiece;
}

float AxisComponent(const cadcam::qnTPoint3d<float>& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}
} // namespace

template <class TWorkpiece, class TAxis>
BoundsTriangleScanner<TWorkpiece, TAxis>::BoundsTriangleScanner(NailBoundsContext& context)
    : BoundsTriangleScanner(context, GridOf(context))
{
}

template <class TWorkpiece, class TAxis>
BoundsTriangleScanner<TWorkpiece, TAxis>::BoundsTriangleScanner(NailBoundsContext& context, const Grid& grid)
    : qnTriangleToHeightFieldSmoothedRasterizer(grid.columns, grid.rows, context.GetRowDivision(), grid.heightOffset),
      m_context(&context)
{
}

template <class TWorkpiece, class TAxis>
typename BoundsTriangleScanner<TWorkpiece, TAxis>::Grid
BoundsTriangleScanner<TWorkpiece, TAxis>::GridOf(NailBoundsContext& context)
{
    // The plain field has a single height field, so TAxis plays no part in this branch; the other
    // one picks the surface by axis index.
    if constexpr (std::is_same<TWorkpiece, qnvFieldWorkpiece>::value)
    {
        const qnvHeightField2d& field = WorkpieceOf<qnvFieldWorkpiece>(context).GetHeightField();
        return {field.GetScalingX(), field.GetScalingY(), field.GetBaseHeight()};
    }
    else
    {
        const qnvListSurface& surface =
            WorkpieceOf<qnvExtFieldWorkpiece>(context).GetSurface(AxisIndex<TAxis>::value);
        return {surface.GetScalingU(), surface.GetScalingV(), surface.GetBaseOffset()};
    }
}

// Rotates the coordinates cyclically, which keeps the handedness: nail X gives (y, z, x), nail Y
// gives (z, x, y) and nail Z leaves the point as it is. Normals go through the same rotation.
template <class TWorkpiece, class TAxis>
typename BoundsTriangleScanner<TWorkpiece, TAxis>::Point
BoundsTriangleScanner<TWorkpiece, TAxis>::ToSurfaceFrame(const Point& world)
{
    constexpr int nail = AxisIndex<TAxis>::value;
    return Point(AxisComponent(world, (nail + 1) % 3), AxisComponent(world, (nail + 2) % 3),
                 AxisComponent(world, nail));
}

template <class TWorkpiece, class TAxis>
void BoundsTriangleScanner<TWorkpiece, TAxis>::ScanTriangle(const Point (&vertices)[3],
                                                            const Point (&normals)[3])
{
    // AddPointAt reads m_direction without a test of its own, so a missing direction has to stop
    // here.
    if (m_direction == nullptr)
        misc::ThrowNullPointerAccess();
    const Point v[3] = {ToSurfaceFrame(vertices[0]), ToSurfaceFrame(vertices[1]),
                        ToSurfaceFrame(vertices[2])};
    const Point n[3] = {ToSurfaceFrame(normals[0]), ToSurfaceFrame(normals[1]), ToSurfaceFrame(normals[2])};
    RasterizeTriangle(v, n);
}

template <class TWorkpiece, class TAxis>
void BoundsTriangleScanner<TWorkpiece, TAxis>::AddPointAt(std::int32_t i, std::int32_t j, float height,
                                                          const float (&sample)[3])
{
    float normal[3] = {sample[0], sample[1], sample[2]};
    // A normal that points against the direction along the nail loses that component and is not
    // rescaled: (0.6, 0, -0.8) with a direction z of 1 becomes (0.6, 0, 0). With a direction z of
    // 0 nothing changes.
    if ((normal[2] < 0.0f && m_direction[2] > 0.0f) || (normal[2] > 0.0f && m_direction[2] < 0.0f))
        normal[2] = 0.0f;
    m_context->AddHit(i, j, height, normal);
}

// The member templates are defined in this source file, so a further pairing of workpiece and axis
// needs its own line here to link.
template class BoundsTriangleScanner<qnvExtFieldWorkpiece, X>;
template class BoundsTriangleScanner<qnvExtFieldWorkpiece, Y>;
template class BoundsTriangleScanner<qnvExtFieldWorkpiece, Z>;
template class BoundsTriangleScanner<qnvFieldWorkpiece, Z>;
} // namespace Ardeval
