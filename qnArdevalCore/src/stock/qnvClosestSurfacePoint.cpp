/*
 * Finds the stock surface element nearest to a point, with its position, vertex data and grid
 * indices. A visitor picks the search by workpiece type: three nail directions, a rotational field
 * while the turning spindle is on, or a height field. The first two run the same grid search in
 * changed coordinates and turn the hits back. Their passes share one record whose best squared
 * distance carries over, so a later pass replaces a hit only by a nearer one. The height field is
 * looked up directly at the nail nearest in x and y.
 */
#include <qnArdevalCore/stock/qnvClosestSurfacePoint.h>

#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

// [first, last) of the nails within r of a along one grid axis. The float
// bounds are clamped to [0, count] before they become integers, so a point
// far outside the grid gives an empty range instead of an out-of-range
// conversion.
void ClosestIndexRange(const ArdevalUtil::qnFieldCoordinateScaling& s, float a, float r, int& first, int& last)
{
    const float count = float(s.count);
    // With origin 0, spacing 1, a = 4.5 and r = 1.2 on a long enough axis, lo is floor(3.3) = 3
    // and hi is floor(5.7) + 1 = 6. Nail 3 is 1.5 away, so the range can hold a nail too many; the
    // caller's distance test drops it.
    float lo = std::floor((std::max(s.origin, a - r) - s.origin) / s.spacing);
    float hi = std::floor((std::min(s.origin + s.length, a + r) - s.origin) / s.spacing) + 1.0f;
    lo = std::min(std::max(lo, 0.0f), count);
    hi = std::min(std::max(hi, 0.0f), count);
    // NaN compares false everywhere: no range.
    if (!(lo < hi))
    {
        first = last = 0;
        return;
    }
    first = int(lo);
    last = int(hi);
}

// Turns a hit found in the axis order of one nail direction back into x, y, z order, moving
// indices, normal and position together. fromY takes a (z, x, y) hit, otherwise a (y, z, x) one.
// The -1 in k moves to the nail's own axis: (4, 7, -1) becomes (7, -1, 4) from Y and (-1, 4, 7)
// from X.
void CycleSearchAxes(qnvSurfacePointSearch& s, bool fromY)
{
    float* n = s.data.normal;
    Point& p = s.position;
    std::int32_t i = s.i, j = s.j, k = s.k;
    if (fromY)
    {
        // (u, v, w) := (v, w, u)
        s.i = j;
        s.j = k;
        s.k = i;
        const float n0 = n[0];
        n[0] = n[1];
        n[1] = n[2];
        n[2] = n0;
        p = Point(p.y, p.z, p.x);
    }
    else
    {
        // (u, v, w) := (w, u, v)
        s.i = k;
        s.j = i;
        s.k = j;
        const float n2 = n[2];
        n[2] = n[1];
        n[1] = n[0];
        n[0] = n2;
        p = Point(p.z, p.x, p.y);
    }
}

class ClosestSurfacePointVisitor final : public qnvWorkpieceVisitor
{
public:
    ClosestSurfacePointVisitor(const Point& point, float radius) : m_point(point), m_radius(radius) {}

    void Visit(qnvExtFieldWorkpiece& stock) override
    {
        if (stock.GetTurningSpindleState().IsOn())
        {
            qnvUpdatedRenderable_RotationalFieldInstance& instance = stock.GetRotationalFieldInstance();
            qnvRotationalField& field = instance.GetUpdatedField();
            found = FindClosestSurfacePoint(field, instance.GetTurningAxis(), m_point, m_radius, search);
            return;
        }
        found = FindClosestSurfacePoint(stock, m_point, m_radius, search);
    }
    void Visit(qnvFieldWorkpiece& stock) override
    {
        found = FindClosestSurfacePoint(stock, m_point, std::max(m_radius, 0.0f), search);
    }

    qnvSurfacePointSearch search;
    bool found = false;

private:
    Point m_point;
    float m_radius;
};


// The nails of a grid of two axes near p (grid axis 1, grid axis 2, along
// the nail), fetched by (i, j); ties keep the element met first.
template <typename FetchNail>
bool FindClosestIn(const ArdevalUtil::qnFieldCoordinateScaling& first,
                   const ArdevalUtil::qnFieldCoordinateScaling& second, float baseOffset, const FetchNail& fetchNail,
                   const Point& p, float radius, qnvSurfacePointSearch& search)
{
    // Capped near 8.7e18 so that r * r stays finite in float.
    const float r = std::min(radius, std::sqrt(3e38f) / 2.0f);
    int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    ClosestIndexRange(first, p.x, r, i0, i1);
    ClosestIndexRange(second, p.y, r, j0, j1);
    const float r2 = r * r;
    bool found = false;
    for (int i = i0; i < i1; ++i)
    {
        const float a = first.origin + float(i) * first.spacing;
        for (int j = j0; j < j1; ++j)
        {
            const float b = second.origin + float(j) * second.spacing;
            const float f = (b - p.y) * (b - p.y) + (a - p.x) * (a - p.x);
            // f is the squared distance across the grid and no element of the nail can be nearer,
            // so the nail is skipped before it is fetched. Offsets of 3 and 4 give f = 25; a
            // height off by 2 then gives g = 29.
            if (f > search.best || f > r2)
                continue;
            const qnvSurfaceElementList* nail = fetchNail(i, j);
            if (nail == nullptr)
                continue;
            for (const qnvSurfaceElement& element : *nail)
            {
                const float h = element.height + baseOffset;
                const float g = (h - p.z) * (h - p.z) + f;
                if (g < search.best && g <= r2)
                {
                    search.best = g;
                    search.i = i;
                    search.j = j;
                    search.k = -1;
                    search.data = element.vertexData;
                    search.position = Point(a, b, h);
                    found = true;
                }
            }
        }
    }
    return found;
}

// A grid axis of the one position 0, beside the line of a 1-D field.
const ArdevalUtil::qnFieldCoordinateScaling kSinglePosition(1, 1.0f, 0.0f, 0.0f);
} // namespace

bool FindClosestElement(const qnvDexelFieldView& view, const Point& p, float radius, qnvSurfacePointSearch& search)
{
    return FindClosestIn(
        view.first, view.second, view.baseOffset, [&](int i, int j) { return view.surface->GetNail(i, j); }, p,
        radius, search);
}

bool FindClosestSurfacePoint(qnvRotationalField& field, int axis, const Point& point, float radius,
                             qnvSurfacePointSearch& search)
{
    const Point q = qnvTurningTransformations::Transform_To_TurningAxisIsX_System(point, axis);
    // The search runs in the half plane through the turning axis and the point, where distances
    // equal those in space. With q = (10, 3, 4), rho is 5 and the angle factors are 0.6 and 0.8; a
    // hit at axial 10 and radius 6 becomes (10, 3.6, 4.8) before the axis is turned back, 1 away
    // from q.
    const float rho = std::sqrt(q.y * q.y + q.z * q.z);
    // The found (axial, radial) position at the point's angle; on the axis
    // the angle is that of +y.
    const bool onAxis = rho <= 1e-6f;
    const float cy = onAxis ? 1.0f : q.y / rho, cz = onAxis ? 0.0f : q.z / rho;
    const auto backInto3d = [&](float axial, float radial) {
        return qnvTurningTransformations::Transform_From_TurningAxisIsX_System(
            Point(axial, radial * cy, radial * cz), axis);
    };
    const qnvTDexelField1d& radialNails = *field.radialNails;
    const qnvTDexelField1d& axialNails = *field.axialNails;
    // The radius is raised to at least 15 times the coarser spacing, so a hit may lie farther away
    // than the caller's radius.
    float r = std::max(radius, 15.0f * std::max(radialNails.scaling.spacing, axialNails.scaling.spacing));
    bool found = false;
    // The radial nails, one per axial position: heights are radii.
    if (FindClosestIn(
            radialNails.scaling, kSinglePosition, radialNails.baseOffset,
            [&](int i, int) { return &radialNails.GetNail(i); }, Point(q.x, 0.0f, rho), r, search))
    {
        search.position = backInto3d(search.position.x, search.position.z);
        search.j = -1;
        found = true;
        r = std::sqrt(search.best);
    }
    // The axial nails, one per radius: heights are axial positions.
    if (FindClosestIn(
            kSinglePosition, axialNails.scaling, axialNails.baseOffset,
            [&](int, int j) { return &axialNails.GetNail(j); }, Point(0.0f, rho, q.x), r, search))
    {
        // Here the nail runs along the axis, so z of the hit is the axial position and y the
        // radius. i becomes -1 just as the radial pass sets j, which tells the two kinds of hit
        // apart.
        search.position = backInto3d(search.position.z, search.position.y);
        search.i = -1;
        found = true;
    }
    return found;
}

bool FindClosestSurfacePoint(qnvExtFieldWorkpiece& stock, const Point& point, float radius,
                             qnvSurfacePointSearch& search)
{
    // Pending cuts must be applied first, or the nails would show an older surface.
    stock.FlushPendingCuts();
    qnvWorkpiece::Scaling sx, sy, sz;
    stock.GetFieldScaling(sx, sy, sz);
    float r = std::max(radius, 15.0f * std::max(sx.spacing, std::max(sy.spacing, sz.spacing)));
    bool found = false;
    if (FindClosestElement(qnvDexelFieldView::CreateForNailDir2(stock), point, r, search))
    {
        found = true;
        r = std::sqrt(search.best);
    }
    if (FindClosestElement(qnvDexelFieldView::CreateForNailDir1(stock), Point(point.z, point.x, point.y), r, search))
    {
        // Done only when this pass found something nearer: otherwise the record may still hold a
        // hit already in x, y, z order, and cycling that would scramble it.
        CycleSearchAxes(search, true);
        found = true;
        r = std::sqrt(search.best);
    }
    if (FindClosestElement(qnvDexelFieldView::CreateForNailDir0(stock), Point(point.y, point.z, point.x), r, search))
    {
        CycleSearchAxes(search, false);
        found = true;
    }
    return found;
}

bool FindClosestSurfacePoint(qnvFieldWorkpiece& stock, const Point& point, float radius,
                             qnvSurfacePointSearch& search)
{
    stock.FlushPendingCuts();
    const auto& s = stock.GetXYScalings();
    // The float index is tested before it becomes an integer: a point far
    // outside the grid would convert out of range.
    const float fi = std::floor((s[0].spacing / 2.0f + point.x - s[0].origin) / s[0].spacing);
    const float fj = std::floor((s[1].spacing / 2.0f + point.y - s[1].origin) / s[1].spacing);
    if (!(fi >= 0.0f && fi < float(s[0].count) && fj >= 0.0f && fj < float(s[1].count)))
        return false;
    const int i = int(fi), j = int(fj);
    Point p = point;
    p.x = s[0].GetCoordinate(i);
    p.y = s[1].GetCoordinate(j);
    const float offset = stock.GetFieldBox().min.z;
    const float top = stock.GetNail(i, j).height + offset;
    const float bottom = offset;
    const float t = stock.GetPrecision() * 0.1f + radius;
    // A point above the top, or less than t below it, snaps to the top; failing that, one near or
    // under the bottom snaps there with a normal pointing down. Further inside, z stays and the
    // data is left as it was. All three cases end in true, since only x and y outside the grid
    // fail.
    if (t > top - p.z)
    {
        p.z = top;
        search.data = stock.GetNail(i, j).vertexData;
    }
    else if (t > p.z - bottom)
    {
        p.z = bottom;
        search.data.normal[0] = 0.0f;
        search.data.normal[1] = 0.0f;
        search.data.normal[2] = -1.0f;
    }
    const auto sign = [](float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); };
    const int sx = sign(p.x - point.x), sy = sign(p.y - point.y);
    const int offered[4][2] = {{i + sx, j}, {i, j + sy}, {i - sx, j}, {i, j - sy}};
    for (const auto& n : offered)
    {
        if (n[0] < 0 || n[0] >= s[0].count || n[1] < 0 || n[1] >= s[1].count)
            continue;
        const qnvSurfaceElement& element = stock.GetNail(n[0], n[1]);
        // A neighbour whose top lies more than radius below p supplies the data, but only while
        // the stamp in hand is 3 or less. The first one taken has a stamp above 3 and ends the
        // replacing, so the order of the offers matters.
        if (search.data.stamp <= 3 && element.vertexData.stamp > 3 && radius < p.z - (element.height + offset))
            search.data = element.vertexData;
    }
    search.position = p;
    search.i = i;
    search.j = j;
    search.k = -1;
    return true;
}

bool FindClosestSurfacePoint(qnvWorkpiece& stock, const Point& point, float radius, qnvSurfacePointSearch& result)
{
    ClosestSurfacePointVisitor visitor(point, radius);
    stock.Accept(visitor);
    // The visitor searches with its own record, so values the caller left in result don't limit
    // the search, and they are overwritten even when nothing is found.
    result.data = visitor.search.data;
    result.position = visitor.search.position;
    result.i = visitor.search.i;
    result.j = visitor.search.j;
    result.k = visitor.search.k;
    result.best = visitor.search.best;
    return visitor.found;
}
} // namespace Ardeval
