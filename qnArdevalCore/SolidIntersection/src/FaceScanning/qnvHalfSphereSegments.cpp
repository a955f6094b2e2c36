/*
 * Builds the outline of a half sphere's lower side, or of the part common to two or three half
 * spheres, as row segments. Each direction contributes a half circle on the side away from it and
 * a cap, the half ellipse of its cut disc, which turns into a line when the disc stands on edge.
 * The SetStatic and SetSwept methods place these pieces and trim them against each other, and
 * CollectSegments hands out what is left. An empty row range marks an unused outline or cap, while
 * capIsLine selects the line instead, so dropping a cap means clearing both.
 */
#include "SolidIntersection/FaceScanning/qnvHalfSphereSegments.h"

#include "FaceScanningGeometry.h"
#include "SolidIntersection/FaceScanning/qnvSharedSetup.h"
#include "SolidIntersection/FaceScanning/qnvSweptArcSegments.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Vector2d = qnvSegment::Vector2d;

// The direction of the half of the cap's disc that lies below the centre.
Vector2d CapDirection(const qnvUnitVectorDirections& w)
{
    return (w.pointsUp || w.zIsZero) ? w.xyDirection : -w.xyDirection;
}

// A cap of a direction pointing down keeps the face outside its half disc.
bool CapInverted(const qnvUnitVectorDirections& w)
{
    return !(w.pointsUp || w.zIsZero);
}

} // namespace

qnvHalfSphereSegments::qnvHalfSphereSegments(const qnvSweepGrid* grid, float sphereRadius)
    : outline(grid), cap{qnvEllipseSegment(grid), qnvEllipseSegment(grid), qnvEllipseSegment(grid)},
      capLine{qnvLineSegment(grid), qnvLineSegment(grid), qnvLineSegment(grid)}, radius(sphereRadius)
{
}

void qnvHalfSphereSegments::Reset()
{
    outline.SetRowRange(0, 0);
    for (int i = 0; i < 3; ++i)
    {
        cap[i].SetRowRange(0, 0);
        capIsLine[i] = false;
    }
}

void qnvHalfSphereSegments::UpdateEmpty()
{
    // The caps may bound the face on their own once the outline is trimmed away.
    isEmpty = outline.HasEmptyRange();
    for (int i = 0; i < 3; ++i)
        isEmpty = isEmpty && !capIsLine[i] && cap[i].HasEmptyRange();
}

// Here d is the cap's minor axis and m its half length along d; p and q are the ends of the disc's
// level diameter.
void qnvHalfSphereSegments::SetCap(int i, const Vector2d& c, float m, const Vector2d& d,
                                   const qnvUnitVectorDirections& w)
{
    const Vector2d p = Vector2d(-d.y, d.x) * radius;
    const Vector2d q = Vector2d(d.y, -d.x) * radius;
    const bool inv = CapInverted(w);
    if (std::fabs(m) <= kZeroTolerance)
    {
        capIsLine[i] = true;
        SetLineFromArcEnds(capLine[i], c, d, p, q, inv);
        // The ellipse is filled even for a line, because TrimCap, DropParallelCap and CrossCaps
        // read its centre, axis, ends and inversion. Its range is emptied last, since SetFlatArc
        // computes one.
        cap[i].SetFlatArc(c, radius, d, p, q);
        cap[i].SetInverted(inv);
        cap[i].SetRowRange(0, 0);
    }
    else
    {
        capIsLine[i] = false;
        cap[i].SetArc(c, radius, m, d, p, q);
        cap[i].SetInverted(inv);
    }
}

// The half circle bulges away from the direction, hence the negated minor axis.
void qnvHalfSphereSegments::SetHalfCircle(const Vector2d& c, const qnvUnitVectorDirections& w)
{
    const Vector2d xy = w.xyDirection;
    outline.SetArc(c, radius, radius, -xy, Vector2d(xy.y, -xy.x) * radius, Vector2d(-xy.y, xy.x) * radius);
}

// Keeps the part of the half circle on the side n points to; n must be a unit vector, since a new
// end is n turned by 90 degrees times the radius. With radius 1, minor axis (0, 1) and n = (0.6,
// 0.8), the start moves from (-1, 0) to (-0.8, 0.6) and the end (1, 0) stays.
void qnvHalfSphereSegments::TrimOutline(const Vector2d& n)
{
    if (outline.HasEmptyRange())
        return;
    const Vector2d a = outline.minorAxis;
    // Positions along m grow from the arc's start to its end, so comparing dot products with m
    // orders points on the arc.
    const Vector2d m(a.y, -a.x);
    Vector2d s = outline.arcStart;
    Vector2d e = outline.arcEnd;
    if (n.Dot(m) >= 0.0f)
    {
        if (s.Dot(n) <= 0.0f)
            s = Vector2d(-n.y, n.x) * radius;
    }
    else if (e.Dot(n) <= 0.0f)
        e = Vector2d(n.y, -n.x) * radius;
    // If the ends have met or passed each other, nothing of the half circle is left.
    if (e.Dot(m) > s.Dot(m))
        outline.SetArc(outline.center, radius, radius, a, s, e);
    else
        outline.SetRowRange(0, 0);
}

// Finds, relative to the centre, the point where the rims of two caps cross below the centre.
// False means there is no such point, and t is then unset.
bool qnvHalfSphereSegments::FindCapIntersection(const Vector2d& d0, float m0, const Vector2d& d1, float m1,
                                                const qnvUnitVectorDirections& w0,
                                                const qnvUnitVectorDirections& w1, Vector2d& t) const
{
    const bool flat0 = std::fabs(m0) <= kZTolerance;
    const bool flat1 = std::fabs(m1) <= kZTolerance;
    // Two discs on edge appear as lines through the centre and meet there.
    if (flat0 && flat1)
    {
        t = Vector2d(0.0f, 0.0f);
        return true;
    }
    if (!flat0 && !flat1)
    {
        // The discs share the line along the cross product of their normals, and its lower end is
        // the crossing sought. Directions (0.6, 0, 0.8) and (0, 0.6, 0.8) give (-0.48, -0.48,
        // 0.36), which is reversed to point down. Parallel normals have no single line.
        Point v = w0.GetVector().Cross(w1.GetVector());
        if (IsNullVector(v.x, v.y, v.z))
            return false;
        v = ScaledTo(v, radius);
        if (!(v.z < 0.0f))
            v = -v;
        t = XY(v);
        return true;
    }
    // One cap edge-on: where its line meets the other cap's half ellipse.
    const Vector2d& da = flat0 ? d0 : d1;
    const Vector2d& db = flat0 ? d1 : d0;
    const float mb = flat0 ? m1 : m0;
    Vector2d plus, minus;
    EllipsePointsAlong(plus, minus, radius, mb, db, Vector2d(da.y, -da.x));
    // The line hits the whole ellipse twice, but only the half on the side of db belongs to the
    // cap.
    if (plus.Dot(db) >= 0.0f)
    {
        t = plus;
        return true;
    }
    if (minus.Dot(db) >= 0.0f)
    {
        t = minus;
        return true;
    }
    return false;
}

// Cuts cap i at t and keeps the part on the side of n. The result does not report success: true
// means that an inverted ellipse was cut at a point farther from the centre in y than the ends of
// its level diameter, which CrossCaps uses to decide on restoring it.
bool qnvHalfSphereSegments::TrimCap(int i, const qnvUnitVectorDirections& w, const Vector2d& t,
                                    const Vector2d& n)
{
    qnvEllipseSegment& e = cap[i];
    if (!capIsLine[i] && e.HasEmptyRange())
        return false;
    const Vector2d a = e.minorAxis;
    const Vector2d m(a.y, -a.x);
    Vector2d s = e.arcStart;
    Vector2d en = e.arcEnd;
    if (n.Dot(m) >= 0.0f)
    {
        if (t.Dot(m) >= s.Dot(m))
            s = t;
    }
    else if (en.Dot(m) >= t.Dot(m))
        en = t;
    // A cap trimmed to nothing is dropped, also when it was a line.
    if (!(en.Dot(m) > s.Dot(m)))
    {
        e.SetRowRange(0, 0);
        capIsLine[i] = false;
        return false;
    }
    const bool result = !capIsLine[i] && e.inverted && std::fabs(t.y) > std::fabs(a.x * e.major);
    const Vector2d c = e.center;
    if (std::fabs(e.minor) <= kZeroTolerance)
        e.SetFlatArc(c, radius, a, s, en);
    else
        e.SetArc(c, radius, e.minor, a, s, en);
    const bool inv = CapInverted(w);
    // SetArc leaves the inversion alone; it is set again from the direction, and the line is
    // rebuilt to match the trimmed ends.
    e.SetInverted(inv);
    if (capIsLine[i])
        SetLineFromArcEnds(capLine[i], c, a, s, en, inv);
    return result;
}

// Parallel caps have no crossing to trim at, so their extents along v are compared and the one
// that does not bound the common part is dropped. For two upward directions with equal xy
// direction and minors 3 and 4, the first cap has h = -4 and c = -3 and stays, the second has h =
// -3 and c = -4 and goes.
void qnvHalfSphereSegments::DropParallelCap(int i, const Vector2d& d, const Vector2d& n, float m)
{
    qnvEllipseSegment& e = cap[i];
    if (!capIsLine[i] && e.HasEmptyRange())
        return;
    const Vector2d a = e.minorAxis;
    const Vector2d v = e.inverted ? a : -a;
    const float h = v.Dot(d) * m;
    const float c = v.Dot(a) * e.minor;
    const bool antiparallel = std::fabs(v.Cross(n)) <= kZeroTolerance && v.Dot(n) < 0.0f;
    const bool keep = antiparallel ? h > c : h <= c;
    if (!keep)
    {
        e.SetRowRange(0, 0);
        capIsLine[i] = false;
    }
}

// Trims two caps against each other. It returns false only if they are not parallel and no
// crossing was found; both caps are then unchanged.
bool qnvHalfSphereSegments::CrossCaps(int i, int j, const Vector2d& c, const qnvUnitVectorDirections& wi,
                                      const qnvUnitVectorDirections& wj)
{
    const Vector2d di = CapDirection(wi);
    const Vector2d dj = CapDirection(wj);
    const float mi = std::fabs(wi.z) * radius;
    const float mj = std::fabs(wj.z) * radius;
    if (std::fabs(di.Cross(dj)) <= kZeroTolerance)
    {
        // The second call works from the directions, not from cap i, so it does not matter whether
        // the first call dropped that cap.
        DropParallelCap(i, dj, -wj.xyDirection, mj);
        DropParallelCap(j, di, -wi.xyDirection, mi);
        return true;
    }
    Vector2d t;
    if (!FindCapIntersection(di, mi, dj, mj, wi, wj, t))
        return false;
    const bool a = TrimCap(i, wi, t, -wj.xyDirection);
    const bool b = TrimCap(j, wj, t, -wi.xyDirection);
    // When both trims report such a cut, both caps go back to whole halves and the outline to the
    // half circle of wi. SetHalf keeps the inversion.
    if (a && b && !qnvEngineDebug::GetInstance()->m_DontRepairEllipseScanning.value)
    {
        cap[i].SetHalf(cap[i].center, radius, cap[i].minor, cap[i].minorAxis);
        cap[j].SetHalf(cap[j].center, radius, cap[j].minor, cap[j].minorAxis);
        SetHalfCircle(c, wi);
    }
    return true;
}

void qnvHalfSphereSegments::SetStatic(const Point& center, const qnvUnitVectorDirections& o)
{
    Reset();
    const Vector2d c = XY(center);
    if (!o.isVertical)
    {
        SetHalfCircle(c, o);
        // A vertical direction needs no cap: pointing up, the whole lower side shows as a full
        // circle; pointing down, nothing is set.
        SetCap(0, c, std::fabs(o.z) * radius, CapDirection(o), o);
    }
    else if (o.pointsUp)
        outline.SetFull(c, radius, radius, Vector2d(0.0f, 1.0f));
    UpdateEmpty();
}

void qnvHalfSphereSegments::SetSwept(const Point& center, const qnvUnitVectorDirections& o,
                                     const qnvUnitVectorDirections& u)
{
    Reset();
    if (o.isVertical)
    {
        // An upward vertical direction does not restrict the lower side, so the other one decides
        // alone. A downward one leaves the face empty.
        if (o.pointsUp)
            SetStatic(center, u);
        UpdateEmpty();
        return;
    }
    if (u.isVertical)
    {
        if (u.pointsUp)
            SetStatic(center, o);
        UpdateEmpty();
        return;
    }
    const Vector2d c = XY(center);
    SetCap(0, c, std::fabs(o.z) * radius, CapDirection(o), o);
    SetCap(1, c, std::fabs(u.z) * radius, CapDirection(u), u);
    // The half circle has to be in place before it is trimmed, and before CrossCaps, which may
    // replace it.
    SetHalfCircle(c, o);
    TrimOutline(-u.xyDirection);
    CrossCaps(0, 1, c, o, u);
    UpdateEmpty();
}

void qnvHalfSphereSegments::SetSwept(const Point& center, const qnvUnitVectorDirections& o,
                                     const qnvUnitVectorDirections& u1, const qnvUnitVectorDirections& u2)
{
    Reset();
    if (o.isVertical || u1.isVertical || u2.isVertical)
    {
        if (o.isVertical)
        {
            // As with two directions, an upward vertical one drops out and the remaining two
            // decide; a downward one empties the face.
            if (o.pointsUp)
                SetSwept(center, u1, u2);
        }
        else if (u1.isVertical)
        {
            if (u1.pointsUp)
                SetSwept(center, o, u2);
        }
        else if (u2.pointsUp)
            SetSwept(center, o, u1);
        UpdateEmpty();
        return;
    }
    const Vector2d c = XY(center);
    // This call resets all pieces, so the third cap can only be set after it.
    SetSwept(center, o, u1);
    TrimOutline(-u2.xyDirection);
    SetCap(2, c, std::fabs(u2.z) * radius, CapDirection(u2), u2);
    if (!CrossCaps(0, 2, c, o, u2))
    {
        // Without a crossing the face falls back to the full circle. The CrossCaps call that
        // follows then finds cleared caps and cannot trim anything.
        Reset();
        outline.SetFull(c, radius, radius, Vector2d(0.0f, 1.0f));
    }
    if (!CrossCaps(1, 2, c, u1, u2))
    {
        Reset();
        outline.SetFull(c, radius, radius, Vector2d(0.0f, 1.0f));
    }
    UpdateEmpty();
}

// The debug switch belongs in the key because it changes what CrossCaps builds from the same
// directions.
void qnvHalfSphereSegments::AddBuildKey(qnvSIShareKey& key) const
{
    key.Add(radius);
    key.Add(qnvEngineDebug::GetInstance()->m_DontRepairEllipseScanning.value ? 1u : 0u);
}

// Only the grid pointers change; the row ranges stay as they were computed.
void qnvHalfSphereSegments::SetGrid(const qnvSweepGrid* grid)
{
    outline.scanner = grid;
    for (int i = 0; i < 3; ++i)
    {
        cap[i].scanner = grid;
        capLine[i].scanner = grid;
    }
}

// The order is outline, then each cap with its line, then one word with a bit per cap: lines at 0
// and 2 give 1 | 4 = 5. Load depends on this order.
void qnvHalfSphereSegments::Save(std::uint32_t* out) const
{
    out = outline.SaveShape(out);
    std::uint32_t lines = 0;
    for (int i = 0; i < 3; ++i)
    {
        out = cap[i].SaveShape(out);
        out = capLine[i].SaveShape(out);
        lines |= capIsLine[i] ? 1u << i : 0u;
    }
    *out = lines;
}

void qnvHalfSphereSegments::Load(const std::uint32_t* in, const FieldInterleaving& interleaving)
{
    in = outline.LoadShape(in);
    for (int i = 0; i < 3; ++i)
    {
        in = cap[i].LoadShape(in);
        in = capLine[i].LoadShape(in);
    }
    for (int i = 0; i < 3; ++i)
        capIsLine[i] = (*in & 1u << i) != 0;
    // isEmpty is not stored; MapRows works it out again once the row ranges are mapped.
    MapRows(interleaving);
}

void qnvHalfSphereSegments::MapRows(const FieldInterleaving& interleaving)
{
    outline.MapToDivision(interleaving);
    for (int i = 0; i < 3; ++i)
    {
        cap[i].MapToDivision(interleaving);
        capLine[i].MapToDivision(interleaving);
    }
    UpdateEmpty();
}

// Without a share the pieces are built directly and the result is false. Otherwise the key has to
// hold every input that build reads, or a result made for another face could be taken over.
bool qnvHalfSphereSegments::SetShared(qnvSIColumnShare* share, const Point& center,
                                      const qnvUnitVectorDirections& orientation,
                                      const qnvUnitVectorDirections* first,
                                      const qnvUnitVectorDirections* second)
{
    const auto build = [&]
    {
        if (first == nullptr)
            SetStatic(center, orientation);
        else if (second == nullptr)
            SetSwept(center, orientation, *first);
        else
            SetSwept(center, orientation, *first, *second);
    };
    if (share == nullptr || share->share == nullptr)
    {
        build();
        return false;
    }
    const qnvSweepGrid& grid = *outline.scanner;
    qnvSIShareKey& key = share->setupKey;
    key.Clear();
    // The leading number tells the one, two and three direction builds apart; second counts only
    // if first is given.
    key.Add(first == nullptr ? 1u : second == nullptr ? 2u : 3u);
    AddGridKey(key, grid);
    AddBuildKey(key);
    AddPointKey(key, center);
    AddDirectionsKey(key, orientation);
    if (first != nullptr)
        AddDirectionsKey(key, *first);
    if (second != nullptr)
        AddDirectionsKey(key, *second);
    return BuildShared(*share, grid, *this, build);
}

// The collection holds pointers to this object's own segments, so it is valid only while the
// object lives and until the pieces are set again.
qnvSegmentCollection& qnvHalfSphereSegments::CollectSegments()
{
    collection.Clear();
    if (!outline.HasEmptyRange())
        collection.Add(&outline);
    for (int i = 0; i < 3; ++i)
    {
        if (capIsLine[i])
            collection.Add(&capLine[i]);
        else if (!cap[i].HasEmptyRange())
            collection.Add(&cap[i]);
    }
    return collection;
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
