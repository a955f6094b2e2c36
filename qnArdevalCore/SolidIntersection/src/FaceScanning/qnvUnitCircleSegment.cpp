/*
 * Represents an arc of the unit circle by two directions plus the flags full, empty and half, and
 * offers complement, intersection, splitting and rotation on it. Arcs run clockwise from start to
 * end, so (0, 1) to (1, 0) is a quarter. New arcs mostly come from ArcBetween, and some then pass
 * through Normalize, which limits them to half a circle. Operations with several output pieces
 * fill the first one first, so an empty first piece means that there is no piece at all.
 */
#include "SolidIntersection/FaceScanning/qnvUnitCircleSegment.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/tooltrace/qnvSectorHelpers.h>

#include <cmath>
#include <utility>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
namespace
{
constexpr float kSame = 1e-5f;

// Directions closer than kSame give an empty arc here, not a whole circle. Arcs above 180 degrees
// pass unchanged and half stays false until Normalize runs.
qnvUnitCircleSegment ArcBetween(const qnvUnitCircleSegment::Vector2d& s,
                                const qnvUnitCircleSegment::Vector2d& e)
{
    qnvUnitCircleSegment piece;
    piece.start = s;
    piece.end = e;
    piece.full = false;
    piece.empty = qnvUnitCircleSegment::SameDirection(s, e);
    piece.half = false;
    return piece;
}
} // namespace

bool qnvUnitCircleSegment::SameDirection(const Vector2d& a, const Vector2d& b)
{
    return std::fabs(a.x - b.x) <= kSame && std::fabs(a.y - b.y) <= kSame;
}

qnvUnitCircleSegment qnvUnitCircleSegment::FullOrEmpty(bool isFull)
{
    qnvUnitCircleSegment arc;
    arc.full = isFull;
    arc.empty = !isFull;
    return arc;
}

qnvUnitCircleSegment qnvUnitCircleSegment::FromDirections(const Vector2d& startDirection,
                                                          const Vector2d& endDirection)
{
    qnvUnitCircleSegment arc = ArcBetween(startDirection, endDirection);
    arc.Normalize();
    return arc;
}

// Two equal directions can mean nothing or the whole circle, and fullIfEqual decides which. Unlike
// FromDirections this does not normalize, so an arc of 270 degrees survives.
qnvUnitCircleSegment qnvUnitCircleSegment::FromDirectionsOrFull(const Vector2d& startDirection,
                                                                const Vector2d& endDirection,
                                                                bool fullIfEqual)
{
    qnvUnitCircleSegment arc = ArcBetween(startDirection, endDirection);
    if (arc.empty && fullIfEqual)
    {
        arc.full = true;
        arc.empty = false;
    }
    return arc;
}

void qnvUnitCircleSegment::CopyNormalized(const qnvUnitCircleSegment& other)
{
    start = other.start;
    end = other.end;
    full = other.full;
    empty = other.empty;
    Normalize();
}

void qnvUnitCircleSegment::Swap(qnvUnitCircleSegment& other)
{
    std::swap(*this, other);
}

void qnvUnitCircleSegment::Normalize()
{
    half = false;
    // The directions of a whole circle carry no meaning: it stays whole.
    if (empty || full)
        return;
    // For unit directions this is the sine of the clockwise angle from start to end. From (0, 1)
    // to (1, 0) it is 1 * 1 - 0 * 0 = 1; with the ends exchanged it is -1, which stands for 270
    // degrees.
    const float a = start.y * end.x - start.x * end.y;
    if (a < -kSame)
        QNV_DEBUG_LINE(L"Warning: HalfCircle-Segment was initialized with segment greater than 180\u00b0!");
    // Catches the exact half circle as well as longer arcs. A longer arc is cut to the half that
    // begins at start, and end is set to the exact opposite so that no rounding remains.
    if (a <= kSame)
    {
        half = true;
        end = -start;
    }
}

// The complement of a quarter is three quarters, so the result is not normalized: that would cut
// it to a half.
void qnvUnitCircleSegment::GetComplement(qnvUnitCircleSegment& out) const
{
    if (full)
        out = FullOrEmpty(false);
    else if (empty)
        out = FullOrEmpty(true);
    else
        out = ArcBetween(end, start);
}

void qnvUnitCircleSegment::Intersect(const qnvUnitCircleSegment& other, qnvUnitCircleSegment& out) const
{
    if (empty || other.empty)
    {
        out = qnvUnitCircleSegment();
        return;
    }
    // IntersectSectors changes its arguments into the result, hence the copies. They also let out
    // be one of the two inputs. The second piece, left in b0 and b1, is ignored here; IntersectTwo
    // returns it.
    Vector2d a0 = start, a1 = end, b0 = other.start, b1 = other.end;
    IntersectSectors(a0, a1, b0, b1, kSame);
    out = ArcBetween(a0, a1);
    out.Normalize();
}

void qnvUnitCircleSegment::IntersectTwo(const qnvUnitCircleSegment& other, qnvUnitCircleSegment& out1,
                                        qnvUnitCircleSegment& out2) const
{
    if (empty || other.empty)
    {
        out1 = qnvUnitCircleSegment();
        out2 = qnvUnitCircleSegment();
    }
    else if (full)
    {
        out1 = other;
        out2 = qnvUnitCircleSegment();
    }
    else if (other.full)
    {
        out1 = *this;
        out2 = qnvUnitCircleSegment();
    }
    else
    {
        Vector2d a0 = start, a1 = end, b0 = other.start, b1 = other.end;
        IntersectSectors(a0, a1, b0, b1, kSame);
        out1 = ArcBetween(a0, a1);
        out2 = ArcBetween(b0, b1);
        // The sector intersection tells ends apart more finely than the
        // coincidence test: a first piece too short to count must not hide
        // the second.
        if (out1.empty && !out2.empty)
            out1.Swap(out2);
    }
}

void qnvUnitCircleSegment::IntersectThree(const qnvUnitCircleSegment& a, const qnvUnitCircleSegment& b,
                                          qnvUnitCircleSegment& out1, qnvUnitCircleSegment& out2,
                                          qnvUnitCircleSegment& out3) const
{
    // Intersects a with b first, which leaves up to two pieces, then each piece with this arc. The
    // second round starts at the first free output, so the results stay without gaps.
    qnvUnitCircleSegment t1, t2;
    a.IntersectTwo(b, t1, t2);
    if (t1.empty)
    {
        out1 = out2 = out3 = qnvUnitCircleSegment();
        return;
    }
    if (t2.empty)
    {
        IntersectTwo(t1, out1, out2);
        out3 = qnvUnitCircleSegment();
        return;
    }
    IntersectTwo(t1, out1, out2);
    if (out1.empty)
    {
        IntersectTwo(t2, out1, out2);
        out3 = qnvUnitCircleSegment();
    }
    else if (out2.empty)
        IntersectTwo(t2, out2, out3);
    else
    {
        qnvUnitCircleSegment extra;
        IntersectTwo(t2, out3, extra);
        if (!extra.empty)
            QNV_DEBUG_LINE(L"Warning: There is an unexpected forth circle-interval while intersecting!");
    }
}

void qnvUnitCircleSegment::SplitAtDirection(Vector2d d, qnvUnitCircleSegment& out1,
                                            qnvUnitCircleSegment& out2, qnvUnitCircleSegment& out3) const
{
    out1 = out2 = out3 = qnvUnitCircleSegment();
    if (empty)
        return;
    // The exact comparison leaves a direction of length 1 untouched, so its bits are not altered
    // by another rounding.
    if (d.x * d.x + d.y * d.y != 1.0f)
        d.Normalize();
    const Vector2d m = -d;
    const auto inside = [](const Vector2d& v, const Vector2d& s, const Vector2d& e)
    { return IsBetweenVectors(v, s, e, kSame, kSame); };
    if (inside(d, start, end))
    {
        if (inside(m, start, d))
        {
            out1 = FromDirections(start, m);
            out2 = FromDirections(m, d);
            out3 = FromDirections(d, end);
        }
        else if (inside(m, d, end))
        {
            out1 = FromDirections(start, d);
            out2 = FromDirections(d, m);
            out3 = FromDirections(m, end);
        }
        else
        {
            out1 = FromDirections(start, d);
            out2 = FromDirections(d, end);
        }
    }
    else if (inside(m, start, end))
    {
        out1 = FromDirections(start, m);
        out2 = FromDirections(m, end);
    }
    else
        out1.CopyNormalized(*this);
    // Closes gaps left by pieces too short to count. If the first piece is empty, the last one
    // moves to the front, so the pieces are then not in order along the arc.
    if (!out1.empty && out2.empty && !out3.empty)
        out2.Swap(out3);
    if (out1.empty)
    {
        if (!out3.empty)
            out1.Swap(out3);
        else if (!out2.empty)
            out1.Swap(out2);
    }
}

// Applies the rotation that takes (0, 1) to u: u = (0, 1) changes nothing, u = (1, 0) is a
// clockwise quarter turn. u must have unit length, or the directions lose theirs. The flags stay
// valid because angles do not change.
void qnvUnitCircleSegment::Rotate(const Vector2d& u)
{
    const auto turn = [&u](const Vector2d& v)
    { return Vector2d(v.x * u.y + v.y * u.x, v.y * u.y - v.x * u.x); };
    start = turn(start);
    end = turn(end);
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
