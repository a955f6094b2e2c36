/*
 * Lets a test cut a block of nails with an extruded polygon and read back what is left.
 * PolygonParameters ties a solid to the surface of a PolygonStock, an intersector is built from
 * the result, and Cut runs one linear move between two frames. Nail and Removed then turn the
 * surface elements of a nail into intervals. The parameters hold plain addresses, so solid and
 * stock must outlive their use.
 */
#pragma once
// A list surface of full nails along z, extruded polygon solids and tool
// frames for the polygon sweeper and intersector tests.
#include "SolidIntersection/FaceScanning/qnvPolygonIntersector.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/ExtrudedSolidBuilders.h>

#include <cmath>
#include <utility>
#include <vector>

namespace sitest
{
using Intervals = std::vector<std::pair<double, double>>;
using Frame = MATH::Frame<float>;
using Quat = MATH::Quaternion<float>;
using P3 = cadcam::qnTPoint3d<float>;
using P2d = cadcam::qnTPoint2d<double>;

// n x n nails along z, spacing 0.25 from -5, each full from 0 to 10.
struct PolygonStock
{
    static constexpr int kNails = 40;
    static constexpr float kSpacing = 0.25f;
    static constexpr float kOrigin = -5.0f;

    PolygonStock() : surface(Ardeval::qnvCoordinateSelector(2u))
    {
        const ArdevalUtil::qnFieldCoordinateScaling axis(kNails, kSpacing, kSpacing * float(kNails - 1),
                                                         kOrigin);
        surface.Initialize(axis, axis, 0.0f, 20.0f);
        surface.SetAllToDefault(0.0f, 10.0f);
    }
    // Works for both axes: index 0 gives -5 and index 39 gives 4.75. Spacing and origin are exact
    // in binary, so no rounding creeps in.
    static double Coordinate(int k) { return double(kOrigin) + double(k) * double(kSpacing); }
    Intervals Nail(int i, int j) const
    {
        const Ardeval::qnvSurfaceElementList& nail = *surface.GetNail(i, j);
        Intervals out;
        // Elements come in pairs, the start and the end of a full stretch. Heights 0, 3, 7, 10
        // become the intervals 0 to 3 and 7 to 10; an empty nail gives an empty list.
        for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
            out.emplace_back(nail[k].height, nail[k + 1].height);
        return out;
    }
    // The one removed interval of a nail cut from inside; false when the nail
    // is whole. Any other shape gives NaN ends.
    bool Removed(int i, int j, double& low, double& high) const
    {
        const Intervals n = Nail(i, j);
        // Leaves `low` and `high` untouched, so callers may read them only after a true result.
        if (n.size() == 1 && n[0].first == 0.0 && n[0].second == 10.0)
            return false;
        // For the intervals 0 to 3 and 7 to 10 the ends become 3 and 7. A nail shortened at one
        // end keeps NaN, which fails every later comparison instead of passing as a cut.
        low = high = std::nan("");
        if (n.size() == 2 && n[0].first == 0.0 && n[1].second == 10.0)
        {
            low = n[0].second;
            high = n[1].first;
        }
        return true;
    }
    Ardeval::qnvListSurface surface;
};

inline cadcam::qn2dContour<double> ClosedContour(const std::vector<P2d>& points)
{
    return geometry_test::PolygonContour<double>(points);
}

inline cadcam::qnExtrudedSolidDefinition<double> ExtrudedSolid(const std::vector<std::vector<P2d>>& polygons)
{
    return geometry_test::ExtrudedPolygonSolid(polygons);
}

// Corners run counterclockwise from the phase angle, and the first one is not repeated at the end.
inline std::vector<P2d> Hexagon(double cx, double cy, double r, double phaseDegrees)
{
    std::vector<P2d> points;
    for (int k = 0; k < 6; ++k)
    {
        const double a = (phaseDegrees + 60.0 * k) * 3.14159265358979323846 / 180.0;
        points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return points;
}

// The plane normal (local y) along world +X; local x along -Y, local z up.
inline Quat FacingX()
{
    return Quat::FromAxisAngle(-90.0f, 0.0f, 0.0f, 1.0f);
}

inline Ardeval::qnvPolygonIntersectorParameters
PolygonParameters(const cadcam::qnSolidDefinition<double>& solid, PolygonStock& stock)
{
    Ardeval::qnvPolygonIntersectorParameters p;
    p.solid = &solid;
    p.surface = &stock.surface;
    return p;
}

struct ResultBytes
{
    bool b[6];
    bool operator==(const ResultBytes& o) const
    {
        for (int k = 0; k < 6; ++k)
            if (b[k] != o.b[k])
                return false;
        return true;
    }
};

// Gathers the flags in a fixed order so that two results can be compared in one step.
inline ResultBytes Bytes(const Ardeval::qnvSolidIntersectResult& r)
{
    return ResultBytes{
        {r.nailsChanged, r.reservedPending, r.bufferPending, r.airMove, r.runOpen, r.orientationStepped}};
}

enum class Flush
{
    none,
    afterMove,
    immediately
};

// The flush mode sets at most one of two request switches: afterMove selects the shared buffer,
// immediately asks for direct application, and none leaves both off.
inline Ardeval::qnvSolidIntersectResult Cut(Ardeval::qnvPolygonIntersector& intersector, const Frame& start,
                                            const Frame& end, Flush flush = Flush::none, bool cut = true,
                                            std::int32_t move = 1)
{
    Ardeval::qnvIntersectionRequest request;
    request.options.useSharedBuffer = flush == Flush::afterMove;
    request.applyImmediately = flush == Flush::immediately;
    request.cut = cut;
    Ardeval::MoveStampInfo stamp;
    stamp.move = move;
    const Ardeval::qnvGeneralLinearToolTrace trace(start, end);
    return intersector.IntersectMove(trace, stamp, request);
}
} // namespace sitest
