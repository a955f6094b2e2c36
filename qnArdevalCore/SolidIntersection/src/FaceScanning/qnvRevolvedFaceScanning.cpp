/*
 * Scans one straight segment of a revolved profile into an intermediate dexel field, one end of
 * the nails at a time. ScanEnd picks the mirrored or the real position, and ScanRevolvedFace
 * builds the face's projected outline and treats the face as a cylinder, plane or cone. The
 * outline's y-monotone pieces come back as row spans, two visitors choose the curve types of the
 * left and right edge, and ScanYSpan calls the per-nail functor for each covered column. There
 * Height, the setter and Normal run in that order, because Height leaves values in the surface
 * object that Normal reads for the same nail.
 */
#include "SolidIntersection/FaceScanning/qnvRevolvedFaceScanning.h"

#include "SolidIntersection/FaceScanning/internal/qnvRevolvedFaceSpans.h"
#include "SolidIntersection/FaceScanning/qnvFaceKinds.h"
#include "SolidIntersection/FaceScanning/qnvPolygonScanning.h"
#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/FaceScanning/qnvUnitCircleSegment.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"
#include "SolidIntersection/Sweepers/qnvCone.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
// Upper ends come from the z-mirrored geometry, lower ends from the real one.
using UpperSetter = SI::qnvIntermediateDexelField::NailSetter<0, 1>;
using LowerSetter = SI::qnvIntermediateDexelField::NailSetter<1, 0>;
using SI::FaceScanning::qnvConeSurface;
using SI::FaceScanning::qnvCylinderSurface;
using SI::FaceScanning::qnvPlaneSurface;

// The largest finite float: it passes the isfinite test in Offer and, being above 1e30, skips the
// band test too, so it is offered to the setter like a height.
constexpr float kNoConeHit = 3.4028235e38f;

// The height of the face's lower side on the scanned geometry (with
// otherRoot, the quadric's other crossing of the nail), and the normal at
// the last height (the setter turns it back when the geometry is mirrored).
float Height(const qnvPlaneSurface& s, float x, float y, bool)
{
    // Solves normal . (x, y, z) = offset for z. A plane meets a nail once, so the root flag is
    // ignored and a second Offer would see the same height.
    return (s.offset - s.normal[0] * x - s.normal[1] * y) * s.inverseNormalZ;
}
void Normal(const qnvPlaneSurface& s, float (&n)[3])
{
    n[0] = s.normal[0];
    n[1] = s.normal[1];
    n[2] = s.normal[2];
}

// Splits the nail's offset from the centre into a part along the axis and a part across it, then
// steps half a chord from the axis. With radius 5, a cross offset of 3 and a level axis (axisZ 0,
// axisLengthXY 1) the half-chord is 4: the height is 4 below the centre, or 4 above it for the
// other root.
float Height(qnvCylinderSurface& s, float x, float y, bool otherRoot)
{
    const float dx = x - s.center[0], dy = y - s.center[1];
    const float along = dx * s.axisDirXY[0] + dy * s.axisDirXY[1];
    s.crossOffsetXY[0] = dx - along * s.axisDirXY[0];
    s.crossOffsetXY[1] = dy - along * s.axisDirXY[1];
    // On the silhouette, rounding can push the squared offset just past the squared radius. The
    // clamp keeps the square root below real, giving a half-chord of 0 instead of NaN.
    const float perp2 = std::min(
        s.crossOffsetXY[0] * s.crossOffsetXY[0] + s.crossOffsetXY[1] * s.crossOffsetXY[1], s.radiusSquared);
    const float u = s.radius * std::sqrt(1.0f - perp2 / s.radiusSquared);
    // The normal of the other crossing is that of the opposite half-chord.
    s.halfChord = otherRoot ? -u : u;
    // v near 0 is an ordinary crossing at the centre's height.
    const float v = s.axisZ * along - s.halfChord;
    // When axisLengthXY is 0 the quotient is infinite or NaN, which Offer drops before it reaches
    // the setter.
    return v / s.axisLengthXY + s.center[2];
}
void Normal(const qnvCylinderSurface& s, float (&n)[3])
{
    // Reads halfChord and crossOffsetXY as the last Height call left them, so it is valid for that
    // nail alone. The sign of halfChord carries the choice of root into the normal. The vector is
    // not normalised here; its length grows with the radius.
    const float ex = s.normalDirXY[0], ey = s.normalDirXY[1];
    const float u = s.halfChord;
    const float q = ex * s.crossOffsetXY[1] - ey * s.crossOffsetXY[0];
    n[0] = -s.axisZ * u * ex + q * ey;
    n[1] = -s.axisZ * u * ey - q * ex;
    n[2] = u * s.axisLengthXY;
}

float Height(qnvConeSurface& s, float x, float y, bool otherRoot)
{
    const float z0 = s.referenceHeight;
    // The surface refused a cylinder on construction: the centre system exists.
    const Point p = s.cone.centerSystem.ToCenterSystem(Point(x, y, z0));
    const float* d = s.fieldDirection;
    const float k2 = s.slopeSquared;
    // Putting the nail p + d * t into x² + y² = k2 * z² gives a * t² + b * t + c = 0, with a kept
    // ready as quadraticCoefficient. As t is added to z0 unscaled, it counts in units of height.
    const float b = 2.0f * (p.x * d[0] + p.y * d[1] - k2 * d[2] * p.z);
    const float c = p.x * p.x + p.y * p.y - k2 * p.z * p.z;
    float t;
    if (!s.isLinear)
    {
        const float a = s.quadraticCoefficient;
        // A nail that just misses the cone has a slightly negative discriminant. Clamping it to 0
        // yields the tangent height instead of NaN.
        const float w = std::sqrt(std::max(b * b - 4.0f * a * c, 0.0f));
        // The flags combine as an exclusive or, so otherRoot picks whichever root useMinusRoot
        // does not. With a = 1, b = -6, c = 8 the minus root is t = 2 and the plus root t = 4. The
        // linear case has a single root and ignores otherRoot.
        t = s.useMinusRoot != otherRoot ? (-b - w) / (2.0f * a) : (-b + w) / (2.0f * a);
    }
    else if (std::fabs(b) <= 1e-6f)
    {
        // With b near 0 the linear equation has no usable root. A zeroed hit sends a following
        // Normal into its branch for points on the axis instead of reusing the previous nail's
        // hit.
        s.lastHit[0] = s.lastHit[1] = s.lastHit[2] = 0.0f;
        return kNoConeHit;
    }
    else
        t = -c / b;
    s.lastHit[0] = p.x + d[0] * t;
    s.lastHit[1] = p.y + d[1] * t;
    s.lastHit[2] = p.z + d[2] * t;
    return z0 + t;
}
void Normal(const qnvConeSurface& s, float (&n)[3])
{
    const float sigma = s.normalSign;
    const float hx = s.lastHit[0], hy = s.lastHit[1];
    const float e = std::sqrt(hx * hx + hy * hy);
    // On the axis the sideways direction is undefined and the general formula would give a zero
    // vector, so the axis itself serves as the normal.
    if (std::fabs(e) <= 1e-6f)
    {
        const Point a = s.cone.axis.unit.GetVector();
        n[0] = sigma * a.x;
        n[1] = sigma * a.y;
        n[2] = sigma * a.z;
        return;
    }
    const auto& cs = s.cone.centerSystem;
    const float k = s.cone.slope;
    // Turns the centre-system vector (-hx, -hy, e * k) back through the tilt and then the azimuth.
    // On the cone e equals k times the distance along the axis, which is why lastHit[2] is not
    // needed.
    const float m = e * k * cs.sinTilt - hy * cs.cosTilt;
    n[0] = sigma * (cs.sinAzimuth * m - cs.cosAzimuth * hx);
    n[1] = sigma * (cs.cosAzimuth * m + cs.sinAzimuth * hx);
    n[2] = sigma * (e * k * cs.cosTilt + hy * cs.sinTilt);
}

// The face's stretch along the axis of the scanned geometry, widened by a
// tolerance; everything passes the default.
struct AxialRange
{
    float point[3] = {0.0f, 0.0f, 0.0f};
    float axis[3] = {0.0f, 0.0f, 0.0f};
    float first = -3e38f;
    float last = 3e38f;

    bool Contains(float x, float y, float z) const
    {
        // Distance of the point along the axis, measured from the anchor point. The default axis
        // is zero, so s is 0 and falls inside the huge default limits.
        const float s = (x - point[0]) * axis[0] + (y - point[1]) * axis[1] + (z - point[2]) * axis[2];
        return s >= first && s <= last;
    }
};

// The surface is held by non-const pointer although the call operator is const, because Height
// stores per-nail state in it. Two scans running at the same time must therefore not share one
// surface.
template <class Setter, class Surface> struct PerNailIntersectorFunctor
{
    void operator()(float x, float y, std::int32_t column, std::int32_t row) const
    {
        // Seen slantwise, a face's outline covers nails whose lower-side
        // crossing of the quadric lies past the face's ends (or that pass
        // through both end circles): that height belongs to the quadric, not
        // to the face. Such a nail takes the other crossing when that one is
        // on the face, else nothing; the neighbouring faces of a closed
        // profile hold its true ends.
        if (!Offer(x, y, column, row, false))
            Offer(x, y, column, row, true);
    }

    // False when the crossing lies off the face.
    bool Offer(float x, float y, std::int32_t column, std::int32_t row, bool otherRoot) const
    {
        const float h = Height(*surface, x, y, otherRoot);
        // NaN and infinite heights never reach a nail; the finite sentinels do.
        if (!std::isfinite(h))
            return true;
        // Heights of 1e30 and beyond are sentinels with no place along the axis, so they bypass
        // the band test rather than trigger a try at the other root.
        if (std::fabs(h) < 1e30f && !band.Contains(x, y, h))
            return false;
        // The normal is worked out only if the setter hands back a slot. A null slot still counts
        // as handled: the crossing was on the face, so the other root must not be tried.
        if (float* slot = setter->SetHeight(column, row, h))
        {
            float n[3];
            Normal(*surface, n);
            Setter::WriteNormal(slot, n[0], n[1], n[2]);
        }
        return true;
    }

    const Setter* setter;
    Surface* surface;
    AxialRange band;
};

// Everything one span needs, with rows as the half-open range [first, end). The pointers are
// borrowed, so the pieces, grid and functor must outlive the scan of the span.
template <class Functor> struct YSpanScanParameters
{
    std::int32_t first;
    std::int32_t end;
    const qnvYMonotoneSegment* left;
    const qnvYMonotoneSegment* right;
    const qnvScanGrid* grid;
    const Functor* functor;
};

// x of a piece at y for each curve kind; a circle piece uses its branch.
struct LineX
{
    float operator()(const qnvYMonotoneSegment& piece, float y) const
    {
        // The cast is unchecked. It holds because the visitors below pair LineX with a qnvLine3d
        // and CircleX with a qnvCircle3d.
        return static_cast<const qnvLine3d*>(piece.curve)->GetXAtY(y);
    }
};
struct CircleX
{
    float operator()(const qnvYMonotoneSegment& piece, float y) const
    {
        float xl, xr;
        static_cast<const qnvCircle3d*>(piece.curve)->GetXAtY(y, xl, xr);
        return piece.leftBranch ? xl : xr;
    }
};

// ceil((x - origin) / spacing) clamped to [-1, count + 1] before the
// conversion: the +-3e38 of a horizontal edge does not fit an int.
std::int32_t CeilColumn(float x, const ArdevalUtil::qnFieldCoordinateScaling& axis)
{
    // With origin 0 and spacing 0.5, x = 1.2 gives 2.4 and so column 3, the first one at or right
    // of x.
    const double c = std::ceil((double(x) - double(axis.origin)) / double(axis.spacing));
    // Written as a negated test so that NaN also ends here instead of reaching the integer
    // conversion.
    if (!(c > -1.0))
        return -1;
    return c < double(axis.count) + 1.0 ? std::int32_t(c) : axis.count + 1;
}

// Fills the columns between two edges, row by row. Both ends are rounded up and the right one is
// excluded, so a column exactly on an edge shared by two pieces belongs to the right-hand piece
// alone. With origin 0 and spacing 0.5, edges at 1.2 and 2.5 give columns 3 and 4; column 5, at
// 2.5, is left to the neighbour.
template <class LeftX, class RightX, class Functor> void ScanYSpan(const YSpanScanParameters<Functor>& p)
{
    const qnvScanGrid& grid = *p.grid;
    const auto& columns = grid.xScaling;
    const std::int32_t rowCount = grid.yScaling.divisionScaling.count;
    const std::int32_t end = std::min(p.end, rowCount);
    // Spans may reach past the grid, so the rows are clamped here and the columns below. An
    // inverted or empty range simply runs no iteration.
    for (std::int32_t i = std::max(p.first, 0); i < end; ++i)
    {
        const float y = grid.yScaling.GetRowCoordinate(i);
        const float xl = LeftX()(*p.left, y);
        const float xr = RightX()(*p.right, y);
        const std::int32_t j0 = std::max(CeilColumn(xl, columns), 0);
        const std::int32_t j1 = std::min(columns.count, CeilColumn(xr, columns));
        for (std::int32_t j = j0; j < j1; ++j)
            (*p.functor)(float(j) * columns.spacing + columns.origin, y, j, i);
    }
}

[[noreturn]] void ThrowUnknownType(const wchar_t* visitor)
{
    throw misc::qnException(0, std::wstring(visitor) + L": Unknown qnvCurve3d type!");
}

template <class Functor> struct ChoseIntersectionCombinationByRightSegment
{
    // Second half of the dispatch: LeftX is already fixed as a template argument and the right
    // curve's Accept selects the other type. The virtual calls thus happen once per span, and the
    // loop over the nails is compiled separately for each of the four pairings.
    template <class LeftX> struct Dispatcher : qnvCurve3dVisitor
    {
        explicit Dispatcher(const YSpanScanParameters<Functor>& p_) : p(p_) {}
        void Visit(const qnvCircle3d&) override { ScanYSpan<LeftX, CircleX>(p); }
        void Visit(const qnvLine3d&) override { ScanYSpan<LeftX, LineX>(p); }
        void Visit(const qnvCurve3d&) override
        {
            ThrowUnknownType(L"Ardeval::`anonymous-namespace'::ChoseIntersectionCombinationByRightSegment::"
                             L"Dispatcher::Visit");
        }
        const YSpanScanParameters<Functor>& p;
    };

    template <class LeftX> static void Run(const YSpanScanParameters<Functor>& p)
    {
        Dispatcher<LeftX> dispatcher(p);
        p.right->curve->Accept(dispatcher);
    }
};

// First half of the dispatch: the left curve's kind becomes the LeftX argument of the right-hand
// step. A new curve kind needs an overload in both dispatchers and its own x functor; otherwise
// the base overload throws.
template <class Functor> struct ChoseIntersectionCombination
{
    struct Dispatcher : qnvCurve3dVisitor
    {
        explicit Dispatcher(const YSpanScanParameters<Functor>& p_) : p(p_) {}
        void Visit(const qnvCircle3d&) override
        {
            ChoseIntersectionCombinationByRightSegment<Functor>::template Run<CircleX>(p);
        }
        void Visit(const qnvLine3d&) override
        {
            ChoseIntersectionCombinationByRightSegment<Functor>::template Run<LineX>(p);
        }
        void Visit(const qnvCurve3d&) override
        {
            ThrowUnknownType(
                L"Ardeval::`anonymous-namespace'::ChoseIntersectionCombination::Dispatcher::Visit");
        }
        const YSpanScanParameters<Functor>& p;
    };

    static void Run(const YSpanScanParameters<Functor>& p)
    {
        Dispatcher dispatcher(p);
        p.left->curve->Accept(dispatcher);
    }
};

// Adapter between the polygon scan, which reports row ranges with their two edges, and the
// dispatch on curve kinds.
template <class Functor> struct SpanWork
{
    template <class Edge>
    void operator()(std::int32_t first, std::int32_t end, const Edge& left, const Edge& right)
    {
        const YSpanScanParameters<Functor> p{first, end, left.segment, right.segment, grid, functor};
        ChoseIntersectionCombination<Functor>::Run(p);
    }
    const qnvScanGrid* grid;
    const Functor* functor;
};

template <class Setter, class Surface>
void ScanSurface(const qnvYMonotoneSegments& pieces, const qnvScanGrid& grid, const Setter& setter,
                 Surface& surface, const AxialRange& band)
{
    // The functor and the span work sit on this stack frame and refer to each other by pointer, so
    // the scan must be done with them when it returns.
    const PerNailIntersectorFunctor<Setter, Surface> functor{&setter, &surface, band};
    SpanWork<PerNailIntersectorFunctor<Setter, Surface>> work{&grid, &functor};
    qnvPolygonScanning::ScanYMonotoneSegments(pieces, grid, work);
}

qnvUnitVectorDirections AxisTowards(const qnvUnitVectorDirections& axis, bool forward)
{
    return forward ? axis : axis.Negated();
}

// In a profile point x is the position along the axis and y the radius. The setter decides which
// nail end is written, and the position must already be mirrored to match it.
template <class Setter>
void ScanRevolvedFace(const qnvSolidPosition& position, const qnvProfilePoint& p0, const qnvProfilePoint& p1,
                      bool planar, const Setter& setter, const qnvScanGrid& grid, int debugId,
                      qnvDebugDrawGroup* debugGroup, bool wholeProjection)
{
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    if (dx == 0.0f && dy == 0.0f)
        return;
    qnvFaceOutline outline;
    BuildFaceOutline(position, p0, p1, outline);
    qnvYMonotoneSegments pieces;
    outline.AppendYMonotoneSegments(pieces);
    DebugDrawSegments(pieces, debugId, debugGroup);
    // The outline covers the nails whose scanned side lies on the face; the
    // outline through the end circles' other arcs covers those whose other
    // side does. A closed profile needs every crossing, so its scan takes
    // both.
    qnvFaceOutline otherOutline;
    qnvYMonotoneSegments otherPieces;
    if (wholeProjection && !planar)
    {
        BuildFaceOutline(position, p0, p1, true, otherOutline);
        otherOutline.AppendYMonotoneSegments(otherPieces);
    }
    const auto scan = [&](auto& surface, const AxialRange& range)
    {
        ScanSurface(pieces, grid, setter, surface, range);
        if (!otherPieces.empty())
            ScanSurface(otherPieces, grid, setter, surface, range);
    };

    const qnvUnitVectorDirections& axis = position.orientation;
    const Point a = axis.GetVector();
    const Point& P = position.position;
    const float largest = std::max({std::fabs(dx), std::fabs(p0.y), std::fabs(p1.y)});
    AxialRange band;
    // The tolerance scales with the largest coordinate involved, since float error does too. For a
    // segment from (0, 10) to (20, 10) on a solid 100 away from the origin it is 0.01, and the
    // band runs from -0.01 to 20.01.
    const float tolerance = 1e-4f * std::max({largest, std::fabs(p0.x), std::fabs(p1.x), std::fabs(P.x),
                                              std::fabs(P.y), std::fabs(P.z)});
    band.point[0] = P.x;
    band.point[1] = P.y;
    band.point[2] = P.z;
    band.axis[0] = a.x;
    band.axis[1] = a.y;
    band.axis[2] = a.z;
    band.first = std::min(p0.x, p1.x) - tolerance;
    band.last = std::max(p0.x, p1.x) + tolerance;
    // The single-side scan keeps every height of its outline.
    if (!wholeProjection)
        band = AxialRange();
    // A nearly constant radius must be caught before the cone branch, because the cone surface
    // does not accept a cylinder. With dx = 20 and radii near 10 the limit is 0.0002, so a radius
    // change of 0.0001 still scans as a cylinder of radius p0.y. The comparison with dx keeps a
    // very narrow flat ring out of this branch.
    if (std::fabs(dy) <= std::fabs(dx) + 1e-6f && (dy == 0.0f || std::fabs(dy) <= 1e-5f * largest))
    {
        const cadcam::qnTPoint2d<float> xy = axis.GetXYDirection();
        const float c[3] = {P.x, P.y, P.z};
        const float dirXY[2] = {xy.x, xy.y};
        const float zAndLength[2] = {a.z, std::sqrt(a.x * a.x + a.y * a.y)};
        qnvCylinderSurface surface(c, p0.y, dirXY, zAndLength);
        scan(surface, band);
    }
    else if (planar)
    {
        // The order of the profile points tells which way a ring faces. Radii 2 then 5 are scanned
        // when the axis points up; 5 then 2 are scanned when it does not.
        if ((p1.y > p0.y) != axis.pointsUp)
            return;
        const Point centre = P + a * p0.x;
        const float n[3] = {a.x, a.y, a.z};
        const float p[3] = {centre.x, centre.y, centre.z};
        qnvPlaneSurface surface(n, p);
        scan(surface, band);
    }
    else
    {
        // The cone takes a positive height, so the axis is turned to run from p0 to p1. For p0.x =
        // 5 and p1.x = 2 the height is 3 along the negated axis, starting at p0.
        SI::Solid::qnvCone cone(p0.y, p1.y, std::fabs(dx));
        cone.SetPosition(P + a * p0.x, AxisTowards(axis, p0.x <= p1.x));
        qnvConeSurface surface(cone);
        scan(surface, band);
    }
}
} // namespace

void qnvFaceOutline::AppendYMonotoneSegments(qnvYMonotoneSegments& out) const
{
    // The four parts are appended in loop order, each beginning where the one before it ends.
    arc1.AppendYMonotoneSegments(out);
    line1.AppendYMonotoneSegments(out);
    arc2.AppendYMonotoneSegments(out);
    line2.AppendYMonotoneSegments(out);
}

void BuildFaceOutline(const qnvSolidPosition& position, const qnvProfilePoint& p0, const qnvProfilePoint& p1,
                      qnvFaceOutline& outline)
{
    BuildFaceOutline(position, p0, p1, false, outline);
}

// Builds the closed outline of the projected face: along the small circle, over to the large one,
// back along it and home. With otherArcs set, the remaining part of each end circle is used
// instead.
void BuildFaceOutline(const qnvSolidPosition& position, const qnvProfilePoint& p0, const qnvProfilePoint& p1,
                      bool otherArcs, qnvFaceOutline& outline)
{
    // Reset first, so that the early return below leaves a default outline and not the contents of
    // an earlier call.
    outline = qnvFaceOutline();
    // Sorts the ends by radius, as the cone is built from small to large, and points d from a to
    // b. With p0 = (0, 5) and p1 = (4, 2), a is p1 and d is the negated axis. Equal radii keep p0
    // as a.
    const qnvProfilePoint& a = p1.y < p0.y ? p1 : p0;
    const qnvProfilePoint& b = p1.y < p0.y ? p0 : p1;
    const Point axis = position.orientation.GetVector();
    const qnvUnitVectorDirections d = AxisTowards(position.orientation, a.x <= b.x);
    const Point ca = position.position + axis * a.x;
    const Point cb = position.position + axis * b.x;

    SI::Solid::qnvCone cone(a.y, b.y, std::fabs(p1.x - p0.x));
    cone.SetPosition(ca, d);
    // Needs SetPosition to have run, as it reads the cone's axis.
    const qnvSweepDirections along(
        qnvVectorDirections(qnvUnitVectorDirections(Point(0.0f, 0.0f, -1.0f)), 1.0f), cone.axis.unit);
    SI::FaceScanning::qnvUnitCircleSegment arc = SI::FaceScanning::qnvUnitCircleSegment::FullOrEmpty(false);
    if (p0.x == p1.x)
    {
        // A flat ring is seen whole from either side; whether it faces the
        // nails is the plane rule's decision. The ring's visible arc flips
        // between its upright and tilted poses, which would leave one of
        // them unscanned.
        arc = SI::FaceScanning::qnvUnitCircleSegment::FullOrEmpty(true);
    }
    else
        cone.GetVisibleArc(along, arc);
    // A full circle has no other arc, so that request ends with the default outline.
    if (arc.empty || (otherArcs && arc.full))
        return;

    // Swapping the ends selects the complementary arc between the same two points.
    const auto& t1 = otherArcs ? arc.end : arc.start;
    const auto& t2 = otherArcs ? arc.start : arc.end;
    const Point a1 = cone.GetSmallCirclePoint(t1);
    const Point b1 = cone.GetLargeCirclePoint(t1);
    // For a full arc both parameters coincide, so the two connecting lines cover the same seam in
    // opposite directions.
    const Point a2 = arc.full ? a1 : cone.GetSmallCirclePoint(t2);
    const Point b2 = arc.full ? b1 : cone.GetLargeCirclePoint(t2);

    const auto local = [](const qnvCircle3d& circle, const Point& p)
    {
        const Point l = circle.worldToLocal.Apply(p);
        return cadcam::qnTPoint2d<float>(l.x, l.y);
    };
    outline.arc1.circle = qnvCircle3d(qnvSolidPosition(ca, d), cone.smallRadius);
    outline.arc1.start = local(outline.arc1.circle, a1);
    outline.arc1.end = local(outline.arc1.circle, a2);
    outline.arc1.full = arc.full;
    // Runs from b2 to b1, against the sense of arc1, so that the four parts form one loop.
    outline.arc2.circle = qnvCircle3d(qnvSolidPosition(cb, d), cone.largeRadius);
    outline.arc2.start = local(outline.arc2.circle, b2);
    outline.arc2.end = local(outline.arc2.circle, b1);
    outline.arc2.full = arc.full;

    // The lines take their ends from the finished arcs rather than from a1 to b2, so neighbouring
    // parts meet in the points the arcs themselves report. The arcs must therefore be filled in
    // first.
    outline.line1 = qnvLineSegment3d(outline.arc1.GetEndPoint(), outline.arc2.GetStartPoint());
    outline.line2 = qnvLineSegment3d(outline.arc2.GetEndPoint(), outline.arc1.GetStartPoint());
}

void ScanSpanUnderPlane(std::int32_t first, std::int32_t end, const qnvYMonotoneSegment& left,
                        const qnvYMonotoneSegment& right, SI::qnvIntermediateDexelField& field,
                        const float (&normal)[3], const float (&point)[3])
{
    using Functor = PerNailIntersectorFunctor<UpperSetter, qnvPlaneSurface>;
    // Writes upper ends, so the plane has to be given in z-mirrored coordinates; nothing is
    // mirrored here.
    const UpperSetter setter(&field);
    qnvPlaneSurface surface(normal, point);
    // A plane's heights are all its own: the unbounded band.
    const Functor functor{&setter, &surface, AxialRange()};
    const YSpanScanParameters<Functor> p{first, end, &left, &right, &field.GetGeometry(), &functor};
    ChoseIntersectionCombination<Functor>::Run(p);
}

namespace
{
// Whether the entry scans the segment at all, and whether it is a flat ring.
bool ScansSegment(const qnvProfilePoint& p0, const qnvProfilePoint& p1, bool skip, bool& planar)
{
    // Profile segments count only when they advance along the axis or are flat rings: dx = 2 is
    // scanned, dx = -2 is not, and dx = 0 with dy = 3 is scanned as planar. planar is set even
    // when the result is false.
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    planar = (dx != 0.0f || dy != 0.0f) && std::fabs(dx) < std::fabs(dy) && dx == 0.0f;
    return (dx > 0.0f || planar) && !skip;
}

// The upper end comes from the mirrored position; the lower end is its
// mirror image, the real geometry's lower side.
void ScanEnd(bool upper, const qnvSolidPosition& position, const qnvProfilePoint& p0,
             const qnvProfilePoint& p1, bool skip, SI::qnvIntermediateDexelField& field, int debugId,
             qnvDebugDrawGroup* debugGroup, bool wholeProjection)
{
    bool planar = false;
    if (!ScansSegment(p0, p1, skip, planar))
        return;
    // Mirroring in z leaves x and y alone, so both ends use the same grid.
    if (upper)
        ScanRevolvedFace(position.MirroredZ(), p0, p1, planar, UpperSetter(&field), field.GetGeometry(),
                         debugId, debugGroup, wholeProjection);
    else
        ScanRevolvedFace(position, p0, p1, planar, LowerSetter(&field), field.GetGeometry(), debugId,
                         debugGroup, wholeProjection);
}
} // namespace

void ScanRevolvedProfileSegment(const qnvSolidPosition& position, const qnvProfilePoint& p0,
                                const qnvProfilePoint& p1, bool skip, SI::qnvIntermediateDexelField& field,
                                int debugId, qnvDebugDrawGroup* debugGroup)
{
    ScanEnd(true, position, p0, p1, skip, field, debugId, debugGroup, false);
}

void ScanRevolvedProfileSegmentLower(const qnvSolidPosition& position, const qnvProfilePoint& p0,
                                     const qnvProfilePoint& p1, bool skip,
                                     SI::qnvIntermediateDexelField& field, int debugId,
                                     qnvDebugDrawGroup* debugGroup)
{
    ScanEnd(false, position, p0, p1, skip, field, debugId, debugGroup, false);
}

// Scans one end per call: the upper for the first pass, the lower otherwise. Unlike the two
// functions above it turns on the axial band and the second outline, so nails crossing the surface
// beyond the face's ends are sorted out.
void ScanRevolvedProfileBand(const qnvSolidPosition& position, const qnvProfilePoint& p0,
                             const qnvProfilePoint& p1, bool firstPass, SI::qnvIntermediateDexelField& field,
                             int debugId, qnvDebugDrawGroup* debugGroup)
{
    ScanEnd(firstPass, position, p0, p1, false, field, debugId, debugGroup, true);
}
} // namespace Ardeval
