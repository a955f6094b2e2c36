#pragma once
// The turning stock's triangle road: the world triangle permuted into the
// turning system of `axis`, the query switched to that frame, the radial-nail
// test, then the axis test unless the first touched and the query is
// satisfied. The tests come from the caller so that a test can record what
// the road hands them; the checker passes the real ones.
#include <qnArdevalCore/chunks/qnvCollisionChunkScopes.h>
#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/collision/qnvRotationalTriangleTests.h>
#include <qnArdevalCore/collision/qnvTriangleCollisionChecker.h>
#include <qnArdevalCore/turning/qnvTurningPrismSubtraction.h>

namespace Ardeval
{
// Tests: `bool Nail(turned, context, query)` and
// `bool Axis(turned, context, extra, query)`.
template <typename Tests>
bool RotationalTriangleRoad(const qnvTriangleCollisionChecker::Triangle& triangle, qnvRotationalField& field,
                            const qnvTriangleCollisionChecker::RotationalContext& context, qnvPolygonScanLists& extra,
                            int axis, qnvCollisionQuery& query, Tests& tests)
{
    const int k = ((axis % 3) + 3) % 3;
    const int permutation[3] = {k, (k + 1) % 3, (k + 2) % 3};
    qnvTurningTriangle turned;
    for (int v = 0; v < 3; ++v)
    {
        const auto& p = triangle.p[v];
        turned.p[v] = cadcam::qnTPoint3d<float>(p[std::size_t(permutation[0])], p[std::size_t(permutation[1])],
                                                p[std::size_t(permutation[2])]);
    }
    const DirectionFrameScope<> frame(query, qnvNailSystem(permutation, cadcam::qnTPoint3d<float>(0.0f, 0.0f, 0.0f)));
    qnvRotationalTriangleContext rotational;
    rotational.field = &field;
    rotational.safetyDistance = context.safetyDistance;
    rotational.tolerance = context.tolerance;
    bool hit = tests.Nail(turned, rotational, query);
    if (!hit || query.NeedsFurtherNailpoints())
        hit = tests.Axis(turned, rotational, extra, query) || hit;
    return hit;
}

// The library's own two tests.
struct RotationalFieldTriangleTests
{
    bool Nail(const qnvTurningTriangle& turned, const qnvRotationalTriangleContext& context,
              qnvCollisionQuery& query) const
    {
        return RotationalFieldNailTriangleTest(turned, context, query);
    }
    bool Axis(const qnvTurningTriangle& turned, const qnvRotationalTriangleContext& context,
              qnvPolygonScanLists& extra, qnvCollisionQuery& query) const
    {
        return RotationalFieldAxisTriangleTest(turned, context, extra, query);
    }
};
} // namespace Ardeval
