/*
 * Removes a flat region from the two nail fields of a rotational field, or only probes whether it
 * would touch material. The region comes as a contour of lines and arcs or as a set of segments.
 * Each nail is a line at one fixed coordinate: its crossings with the region's boundary are sorted
 * along it and taken in pairs, and each pair is an interval to subtract or probe. A whole-field
 * cut runs this twice, on the region as given and on its mirror image in y. Both passes work on a
 * copy in the thread's workspace, which the second one mirrors in place.
 */
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>

#include <qnArdevalCore/stock/qnvGridIndex.h>

#include <cadcam/qnLineElementIntersection.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace Ardeval
{
namespace
{
using Record = qnvContourIntersection<double>;
using Records = std::vector<Record>;
using Crossing = qnvSegmentSet2d::Crossing;

// Nails within this of the region's box are visited.
constexpr double kNailMargin = 1e-5;

// The tolerances of the nail-line crossings, per coordinate type.
template <typename T> struct LineHitTolerances;
template <> struct LineHitTolerances<double>
{
    // Contour and element positions closer than this are one.
    static constexpr double kSamePosition = 1e-12;
    // Squared distances of a point from the nail line that put it on the
    // line, and below which a second measurement decides.
    static constexpr double kOnLine = 1e-24;
    // These are squares: 1e-24 stands for a distance of 1e-12 and 1e-22 for 1e-11. The two must be
    // changed together with HitDistanceSquared and DistanceFromLinePiece, which return squares
    // too.
    static constexpr double kNearLine = 1e-22;
    // Elements whose box misses the line by more than this cannot meet it.
    static double ElementMargin(double) { return 1e-9; }
};
// The float margin grows with the coordinate, as float spacing does: at c = 100 it is 1e-5 + 1e-4
// = 1.1e-4, where the double one stays at 1e-9.
template <> struct LineHitTolerances<float>
{
    static constexpr float kSamePosition = 1e-6f;
    static constexpr float kOnLine = 1e-12f;
    static constexpr float kNearLine = 1e-10f;
    // Float boxes of arcs are off by a few units in the last place.
    static float ElementMargin(float c) { return 1e-5f + 1e-6f * std::fabs(c); }
};
// The piece of the nail line, in line parameter, a doubtful hit is met again on.
constexpr double kRetryPiece = 0.01;
// More than a segment set's snapping moves a point.
constexpr double kSnappedReach = 1e-3;

// One segment copied by value, so that the mirrored pass can negate y here and leave the caller's
// set as it was. Index 0 is x and 1 is y in all three arrays, which lets the nail loop pick
// coordinates by its axis parameter.
struct FlatSegment
{
    double f[2];
    double r[2];
    double normal[2];
    std::int32_t tag;
};

// Scratch kept per thread, so that no cut allocates once it has grown.
struct Workspace
{
    // Mirrored in place by the second pass, so it holds the mirror image after a whole-field cut
    // and has to be assigned anew at the next one.
    qnvContourElements<double> contour;
    Records records;
    // Refilled for each nail; a nail without crossings must empty it, or the intervals of the nail
    // before would be cut again.
    std::vector<qnvNailHit> hits;
    std::vector<FlatSegment> segments;
    std::vector<Crossing> crossings;
    // Indices into segments, by rising lower end across the nails.
    std::vector<std::int32_t> sweepOrder;
    // Indices of the segments that the current nail line can cross.
    std::vector<std::int32_t> sweepActive;
};

// Each thread has its own instance, kept until the thread ends. A cut started on the same thread
// while another is running would overwrite the contour and hits the outer one still reads.
Workspace& GetWorkspace()
{
    thread_local Workspace workspace;
    return workspace;
}

qnvVertexData StampTemplate(const MoveStampInfo& stamp)
{
    return MakeTurningStampTemplate(stamp);
}

// Both fields use the same layout: component 0 is across the nail and component 2 along it,
// whichever of x and y these are. OrientTemplates relies on this when it reads component 2 as up
// or down.
void SetNormal(qnvVertexData& data, double across, double along)
{
    data.normal[0] = static_cast<float>(across);
    data.normal[1] = 0.0f;
    data.normal[2] = static_cast<float>(along);
}

// The new surface below a removal faces up the nail, the one above it down.
void OrientTemplates(qnvVertexData& lower, qnvVertexData& upper)
{
    // The whole vector is turned, not just its part along the nail, so the tilt of the surface is
    // kept: an upper normal (0.6, 0, 0.8) becomes (-0.6, 0, -0.8). A normal with no part along the
    // nail stays as it is.
    if (lower.normal[2] < 0.0f)
        for (float& n : lower.normal)
            n = -n;
    if (upper.normal[2] > 0.0f)
        for (float& n : upper.normal)
            n = -n;
}

template <typename T> T HitDistanceSquared(const cadcam::qnTPoint2d<T>& a, const cadcam::qnTPoint2d<T>& b)
{
    const T dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

template <typename T> T Coordinate(const cadcam::qnTPoint2d<T>& p, int axis)
{
    return axis == 0 ? p.x : p.y;
}

// Returns the number of hits, at most two. Their line parameters run from 0 to 1 over the piece
// from..to that is passed in, so those from a shorter piece cannot be compared with those from the
// whole line.
template <typename T>
int IntersectElement(const qnvContourElement<T>& e, int along, T c, T from, T to, cadcam::qnLineElementHit<T> (&hits)[2])
{
    return e.isArc ? cadcam::IntersectAxisLineWithArc(along, c, from, to, e.center, e.radius, e.startAngle,
                                                      e.sweepAngle, e.start, e.end, hits)
                   : cadcam::IntersectAxisLineWithSegment(along, c, from, to, e.start, e.end, hits);
}

// The squared distance of p from the piece [t0, t1] of the nail line, and the foot parameter.
template <typename T>
T DistanceFromLinePiece(const cadcam::qnTPoint2d<T>& p, int along, T c, T from, T to, T t0, T t1, T& foot)
{
    // The length must not be zero; CollectContourLineHits returns early in that case.
    const T length = to - from;
    // Clamping makes a point beyond the piece measure to its end. With from = 10, to = 20 and a
    // point at 22, the raw parameter 1.2 becomes 1, the foot lies at 20 and da is 2.
    foot = std::min(std::max((Coordinate(p, along) - from) / length, t0), t1);
    const T at = from + foot * length;
    const T da = Coordinate(p, along) - at, dc = Coordinate(p, 1 - along) - c;
    return da * da + dc * dc;
}

// Contour positions apart by less than the tolerance, the two ends of a
// closed contour being one.
template <typename T> bool SameContourPosition(T u, T v, bool closed)
{
    constexpr T same = LineHitTolerances<T>::kSamePosition;
    // On a closed contour, u = 0 and v = 1 give d = 1, which the second test accepts as the same
    // point.
    const T d = std::fabs(u - v);
    return d <= same || (closed && std::fabs(d - T(1)) <= same);
}

// ---------------------------------------------------------------- nail loops

template <int Along, bool CheckOnly>
bool CutContourNails(const qnvContourElements<double>& contour, const qnvVertexData& base, qnvTDexelField1d& field,
                     const qnvIntervalContext& tolerance, std::vector<bool>& changed, Workspace& work)
{
    // Along is the coordinate that runs up the nail: 1 for radial nails, which stand at a fixed x,
    // and 0 for axial nails, which lie at a fixed y. With CheckOnly the first interval that
    // ProbeInterval confirms ends the loop, and no nail or group is marked.
    constexpr int kAcross = 1 - Along;
    std::int32_t first, last;
    GetNailLineRange(field.scaling, Coordinate(contour.GetLower(), kAcross), Coordinate(contour.GetUpper(), kAcross),
                     first, last);
    if (first > last)
        return false;
    const double lower = Coordinate(contour.GetLower(), Along), upper = Coordinate(contour.GetUpper(), Along);
    // The line has to begin and end outside the region for its hits to pair up from the first one.
    // For a region 20 long this adds 2 at each end of a radial line and 0.2 of an axial one. A
    // region without extent along the nail gives equal ends and so no hits.
    const double widen = (Along == 1 ? 0.1 : 0.01) * (upper - lower);
    const double lineFrom = lower - widen, lineTo = upper + widen;
    // Written as a negation so that a zero or NaN area counts as counter-clockwise. It is read
    // from the contour at hand on every call because mirroring can reverse the sense.
    const bool counterClockwise = !(contour.GetSignedArea() < 0.0);
    // Nail heights are stored relative to this offset, so it is taken off each position before a
    // comparison or a cut.
    const float b = field.baseOffset;
    // Nails without material over the region's extent cannot change.
    const float heightFrom = float(lineFrom) - b, heightTo = float(lineTo) - b;
    // The vector only grows and marks already set are kept, so marks from both halves, and from
    // earlier cuts, add up until the caller clears them.
    if (changed.size() < static_cast<std::size_t>(field.GetCount()))
        changed.resize(static_cast<std::size_t>(field.GetCount()), false);
    // A local copy, since the nail index in its callback data changes with each nail.
    qnvIntervalContext context = tolerance;
    GroupTable& groups = *field.groupTable;
    bool result = false;
    for (std::int32_t i = first; i <= last; ++i)
    {
        qnvSurfaceElementList& nail = *field.nails[static_cast<std::size_t>(i)];
        // Relies on the elements being in rising height: the first is the lowest and the last the
        // highest.
        if (nail.empty() || nail.back().height < heightFrom || nail.front().height > heightTo)
            continue;
        const double c = double(field.scaling.origin + float(i) * field.scaling.spacing);
        IntersectContourWithNailLine(contour, Along, c, lineFrom, lineTo, counterClockwise, tolerance.snapTolerance,
                                     work.records, work.hits);
        const std::vector<qnvNailHit>& hits = work.hits;
        context.nailCallback.nailA = i;
        bool nailChanged = false;
        // Hits k and k + 1 are entry and exit. Five hits give the intervals 0-1 and 2-3, and the
        // fifth is left out. Testing k + 1 < size also copes with an empty list, where size - 1
        // would wrap round.
        for (std::size_t k = 0; k + 1 < hits.size(); k += 2)
        {
            const float from = float(hits[k].position - double(b)), to = float(hits[k + 1].position - double(b));
            qnvVertexData lowerData = base, upperData = base;
            // Material lies on the other side of the region's boundary.
            SetNormal(lowerData, -hits[k].normal[0], -hits[k].normal[1]);
            SetNormal(upperData, -hits[k + 1].normal[0], -hits[k + 1].normal[1]);
            // Probing stops at the first success, while subtracting has to go through every
            // interval of every nail.
            if (CheckOnly)
            {
                if (nail.ProbeInterval(from, to, lowerData.normal, upperData.normal, context))
                    return true;
            }
            else if (nail.SubtractInterval(from, to, lowerData, upperData, context))
                nailChanged = true;
        }
        if (nailChanged)
        {
            // Integer division finds the nail's group: with groups of 8, nail 19 marks group 2.
            groups.groups[static_cast<std::size_t>(i / groups.groupSize)].changed = 1;
            changed[static_cast<std::size_t>(i)] = true;
            result = true;
        }
    }
    return result;
}

// An end that is not a number is never at or below a line (as the crossing
// test sees it): it counts as above every line.
inline double EndAcross(double v)
{
    // A NaN would make the result of std::min and std::max depend on the order of their arguments
    // and would break the ordering std::sort needs. With infinity, a segment with one such end
    // reaches from its other end upwards without limit, and one with two such ends is never
    // reached by a finite line.
    return std::isnan(v) ? std::numeric_limits<double>::infinity() : v;
}

template <int Axis> double SegmentLow(const FlatSegment& s)
{
    return std::min(EndAcross(s.f[Axis]), EndAcross(s.r[Axis]));
}

template <int Axis> double SegmentHigh(const FlatSegment& s)
{
    return std::max(EndAcross(s.f[Axis]), EndAcross(s.r[Axis]));
}

// Axis: the coordinate the nail lines fix (0 x for radialNails, 1 y for axialNails).
template <int Axis, bool CheckOnly>
bool CutSegmentNails(const std::vector<FlatSegment>& segments, const double (&boxMin)[2], const double (&boxMax)[2],
                     const qnvVertexData& base, qnvTDexelField1d& field, const qnvIntervalContext& tolerance,
                     std::vector<bool>& changed, Workspace& work)
{
    constexpr int kAlong = 1 - Axis;
    std::int32_t first, last;
    // This range includes nails slightly outside the box; the exact test on c inside the loop
    // drops them again.
    GetNailLineRange(field.scaling, boxMin[Axis], boxMax[Axis], first, last);
    if (first > last)
        return false;
    const float b = field.baseOffset;
    // The box is that of the raw end points; the snapped ones may lie 5e-6 outside it.
    const float heightFrom = float(boxMin[kAlong] - kSnappedReach) - b;
    const float heightTo = float(boxMax[kAlong] + kSnappedReach) - b;
    if (changed.size() < static_cast<std::size_t>(field.GetCount()))
        changed.resize(static_cast<std::size_t>(field.GetCount()), false);
    qnvIntervalContext context = tolerance;
    GroupTable& groups = *field.groupTable;
    std::vector<Crossing>& crossings = work.crossings;
    // A line crosses a segment when it lies at or above the segment's lower
    // end and below its upper one. The lines come in rising order: a sweep
    // over the segments sorted by their lower ends keeps those in reach, so
    // a line meets a few segments instead of all of them.
    std::vector<std::int32_t>& order = work.sweepOrder;
    std::vector<std::int32_t>& active = work.sweepActive;
    order.resize(segments.size());
    for (std::size_t k = 0; k < segments.size(); ++k)
        order[k] = static_cast<std::int32_t>(k);
    std::sort(order.begin(), order.end(), [&segments](std::int32_t a, std::int32_t b) {
        return SegmentLow<Axis>(segments[std::size_t(a)]) < SegmentLow<Axis>(segments[std::size_t(b)]);
    });
    active.clear();
    std::size_t next = 0;
    // Minus infinity keeps the first line from counting as a step back.
    double previousLine = -std::numeric_limits<double>::infinity();
    bool result = false;
    for (std::int32_t i = first; i <= last; ++i)
    {
        qnvSurfaceElementList& nail = *field.nails[static_cast<std::size_t>(i)];
        if (nail.empty() || nail.back().height < heightFrom || nail.front().height > heightTo)
            continue;
        const double c = double(field.scaling.origin + float(i) * field.scaling.spacing);
        // Written as a negation so that a NaN in c or in the box skips the nail as well.
        if (!(c >= boxMin[Axis] && c <= boxMax[Axis]))
            continue;
        // The sweep holds only while c does not fall, since segments already dropped are not
        // looked at again. If it does fall, the sweep starts over from the first segment.
        if (c < previousLine)
        {
            active.clear();
            next = 0;
        }
        previousLine = c;
        // Both this step and the next compare with c alone, so nails skipped above do no harm: the
        // next one visited catches up on all segments passed in between.
        while (next < order.size() && SegmentLow<Axis>(segments[std::size_t(order[next])]) <= c)
            active.push_back(order[next++]);
        // With the test above, a segment from 2 to 5 is kept for lines from 2 up to but not
        // including 5. A neighbour from 5 to 9 takes over at 5, so a line through their shared end
        // meets just one of them. A segment parallel to the nail has equal ends and drops out at
        // once.
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&segments, c](std::int32_t k) {
                                        return SegmentHigh<Axis>(segments[std::size_t(k)]) <= c;
                                    }),
                     active.end());
        if (active.size() < 2)
            continue;
        // The set's own order, so that crossings at equal offsets pair as before.
        std::sort(active.begin(), active.end());
        // A point on the nail line, at 0 along it, so that the offset comes out as the coordinate
        // itself and the base offset can be taken off below.
        double q[2];
        q[Axis] = c;
        q[kAlong] = 0.0;
        // Each crossing is written in its place: a copy through the stack
        // stalls on the partly forwarded stores.
        crossings.resize(active.size());
        // Counts the slots in use. When a segment is not crossed the count stays, and the next
        // segment writes over the same slot.
        std::size_t crossed = 0;
        for (const std::int32_t k : active)
        {
            const FlatSegment& s = segments[std::size_t(k)];
            Crossing& out = crossings[crossed];
            if (qnvSegmentSet2d::CrossLineOffset(Axis, s.f, s.r, q, out.offset))
            {
                out.normal[0] = s.normal[0];
                out.normal[1] = s.normal[1];
                out.value = s.tag;
                ++crossed;
            }
        }
        // Cuts off the slots that were not filled; they may hold values from an earlier nail.
        crossings.resize(crossed);
        if (crossings.size() < 2)
            continue;
        // Pairing below reads neighbours as entry and exit, which holds only once the crossings
        // are in order along the nail.
        qnvSegmentSet2d::SortCrossings(crossings);
        context.nailCallback.nailA = i;
        bool nailChanged = false;
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
        {
            const Crossing& entry = crossings[k];
            const Crossing& exit = crossings[k + 1];
            // The offset is rounded to float first and the difference once more, so two crossings
            // that round to the same float give an interval of zero length.
            const float from = float(double(float(entry.offset)) - double(b));
            const float to = float(double(float(exit.offset)) - double(b));
            qnvVertexData lowerData = base, upperData = base;
            // Segment normals are held as x and y, so the axis decides which is which: for axial
            // nails the part across is normal[1] and the part along is normal[0].
            SetNormal(lowerData, entry.normal[Axis], entry.normal[kAlong]);
            SetNormal(upperData, exit.normal[Axis], exit.normal[kAlong]);
            OrientTemplates(lowerData, upperData);
            if (CheckOnly)
            {
                if (nail.ProbeInterval(from, to, lowerData.normal, upperData.normal, context))
                    return true;
            }
            else if (nail.SubtractInterval(from, to, lowerData, upperData, context))
                nailChanged = true;
        }
        if (nailChanged)
        {
            groups.groups[static_cast<std::size_t>(i / groups.groupSize)].changed = 1;
            changed[static_cast<std::size_t>(i)] = true;
            result = true;
        }
    }
    return result;
}

// Turns the run-time flag into a template argument, so the nail loop carries no test of it for
// each interval.
bool CutRadial(const qnvContourElements<double>& contour, const qnvVertexData& base, qnvTDexelField1d& nails,
               bool checkOnly, const qnvIntervalContext& tolerance, std::vector<bool>& changed, Workspace& work)
{
    return checkOnly ? CutContourNails<1, true>(contour, base, nails, tolerance, changed, work)
                     : CutContourNails<1, false>(contour, base, nails, tolerance, changed, work);
}

bool CutAxial(const qnvContourElements<double>& contour, const qnvVertexData& base, qnvTDexelField1d& nails,
              bool checkOnly, const qnvIntervalContext& tolerance, std::vector<bool>& changed, Workspace& work)
{
    return checkOnly ? CutContourNails<0, true>(contour, base, nails, tolerance, changed, work)
                     : CutContourNails<0, false>(contour, base, nails, tolerance, changed, work);
}

// Axis is the coordinate the nails fix, the opposite of the first parameter of CutContourNails:
// radial nails are 0 here and 1 there.
template <int Axis>
bool CutSegments(const std::vector<FlatSegment>& segments, const double (&boxMin)[2], const double (&boxMax)[2],
                 const qnvVertexData& base, qnvTDexelField1d& nails, bool checkOnly,
                 const qnvIntervalContext& tolerance, std::vector<bool>& changed, Workspace& work)
{
    return checkOnly ? CutSegmentNails<Axis, true>(segments, boxMin, boxMax, base, nails, tolerance, changed, work)
                     : CutSegmentNails<Axis, false>(segments, boxMin, boxMax, base, nails, tolerance, changed, work);
}
} // namespace

void GetNailLineRange(const ArdevalUtil::qnFieldCoordinateScaling& scaling, double lo, double hi, std::int32_t& first,
                      std::int32_t& last)
{
    const double o = scaling.origin, s = scaling.spacing;
    // One more than this floor is the first nail above the widened lower limit. With origin 0,
    // spacing 0.5 and limits 1.2 to 2.6, the quotients 2.39998 and 5.20002 give below = 2 and
    // above = 5, so nails 3 to 5 at 1.5, 2 and 2.5.
    const std::int64_t below = gridindex::FloorIndex((lo - kNailMargin - o) / s, INT32_MIN);
    const std::int64_t above = gridindex::FloorIndex((hi + kNailMargin - o) / s, INT32_MAX);
    first = static_cast<std::int32_t>(std::max<std::int64_t>(below, -1) + 1);
    // A region wholly before the first nail or past the last one leaves first above last, which
    // callers take as an empty range.
    last = static_cast<std::int32_t>(std::min<std::int64_t>(above, std::int64_t(scaling.count) - 1));
}

template <typename T>
void CollectContourLineHits(const qnvContourElements<T>& contour, int along, T c, T lineFrom, T lineTo,
                            std::vector<qnvContourIntersection<T>>& records)
{
    using Tol = LineHitTolerances<T>;
    using P = cadcam::qnTPoint2d<T>;
    constexpr T same = Tol::kSamePosition;
    const T retry = T(kRetryPiece);
    // Comes before the early return, so that callers never see the hits of another line.
    records.clear();
    const T total = contour.GetLength();
    // The negated test also turns away a NaN length. Equal line ends would later be divided by as
    // a length.
    if (!(total > T(0)) || lineFrom == lineTo)
        return;
    const int across = 1 - along;
    const T perTotal = T(1) / total;
    const bool closed = contour.IsClosed();
    const T margin = Tol::ElementMargin(c);
    // Set once position 0 of the contour is recorded, so that the closing hit at position 1 of a
    // closed contour is not recorded as a second one.
    bool haveStartHit = false;
    T before = T(0);
    const std::size_t count = contour.size();
    for (std::size_t k = 0; k < count; ++k)
    {
        const qnvContourElement<T>& e = contour[k];
        const T length = e.length;
        const T start = before;
        // Advanced before any skip, since elements the line misses still count towards the contour
        // position of later ones.
        before += length;
        if (c < Coordinate(e.lower, across) - margin || c > Coordinate(e.upper, across) + margin)
            continue;
        cadcam::qnLineElementHit<T> hits[2];
        const int n = IntersectElement(e, along, c, lineFrom, lineTo, hits);
        // Tells the separate test of the start point, after the loop, that the intersection has
        // already found it.
        bool hitAtStart = false;
        for (int h = 0; h < n; ++h)
        {
            const T t = hits[h].lineParameter, m = hits[h].elementParameter;
            P point = hits[h].point;
            // The position is a share of the whole length. With elements 2 and 6 long, a hit
            // halfway along the second lies at (2 + 0.5 * 6) / 8 = 0.625.
            const T u = (start + m * length) * perTotal;
            // Either an absolute distance or a share of the element is enough. On an element 1000
            // long, m = 1e-12 is still 1e-9 away and passes only by its share; on one shorter than
            // the tolerance, every hit is at the start and at the end, and the start is preferred.
            const bool atStart = std::fabs(m * length) <= same || std::fabs(m) <= same;
            const bool atEnd = std::fabs(m * length - length) <= same || std::fabs(m - T(1)) <= same;
            if ((atStart || atEnd) && HitDistanceSquared(point, atStart ? e.start : e.end) > Tol::kOnLine)
            {
                // Met again on a short piece of the line, for a point closer to the element's end.
                const T t0 = std::max(t - retry, T(0)), t1 = std::min(t + retry, T(1));
                const T length01 = lineTo - lineFrom;
                cadcam::qnLineElementHit<T> again[2];
                // The new point is taken only if it is the single one; with none or two the first
                // point stays. The line parameter t is kept in either case.
                if (IntersectElement(e, along, c, lineFrom + t0 * length01, lineFrom + t1 * length01, again) == 1)
                    point = again[0].point;
            }
            // Set before the duplicate tests, so that a start dropped as a duplicate is not added
            // again below.
            hitAtStart = hitAtStart || atStart;
            // At a corner the element before has usually recorded its end at this same position.
            // Comparing with the last record is enough because elements are visited in contour
            // order.
            if (atStart && !records.empty() && std::fabs(u - records.back().contourParameter) <= same)
                continue;
            if (closed && std::fabs(u - T(1)) <= same && haveStartHit)
                continue;
            haveStartHit = haveStartHit || u <= same;
            qnvContourIntersection<T>& record = records.emplace_back();
            record.lineParameter = t;
            record.point = point;
            record.element = static_cast<std::int32_t>(k);
            record.elementParameter = m;
            record.contourParameter = u;
        }
        // A start farther across the line than the second measurement's reach cannot lie on it.
        const T startAcross = Coordinate(e.start, across) - c;
        // A rounded intersection can miss a corner that lies on the line, which would upset the
        // pairing, so the start is measured on its own. The very first point of an open contour is
        // left to the intersection.
        if (!hitAtStart && (closed || k > 0) && startAcross * startAcross <= Tol::kNearLine)
        {
            T foot;
            T d2 = DistanceFromLinePiece(e.start, along, c, lineFrom, lineTo, T(0), T(1), foot);
            if (d2 > Tol::kOnLine && d2 <= Tol::kNearLine)
                d2 = DistanceFromLinePiece(e.start, along, c, lineFrom, lineTo, std::max(foot - retry, T(0)),
                                           std::min(foot + retry, T(1)), foot);
            if (d2 <= Tol::kOnLine)
            {
                // This record may repeat the end hit of the element before; the removal of equal
                // positions after the sort takes care of that.
                const T u = start * perTotal;
                haveStartHit = haveStartHit || u <= same;
                qnvContourIntersection<T>& record = records.emplace_back();
                record.lineParameter = foot;
                // The corner itself is stored, not its foot on the line.
                record.point = e.start;
                record.element = static_cast<std::int32_t>(k);
                record.elementParameter = T(0);
                record.contourParameter = u;
            }
        }
    }
    using R = qnvContourIntersection<T>;
    // Ties on the line are ordered by contour position, because std::unique compares neighbours
    // only. Hits at one point of the line but at different places on the contour, as where it
    // touches itself, are both kept.
    std::sort(records.begin(), records.end(), [](const R& a, const R& b) {
        return a.lineParameter < b.lineParameter ||
               (a.lineParameter == b.lineParameter && a.contourParameter < b.contourParameter);
    });
    records.erase(std::unique(records.begin(), records.end(),
                              [closed](const R& a, const R& b) {
                                  return SameContourPosition(a.contourParameter, b.contourParameter, closed);
                              }),
                  records.end());
}

template <typename T>
void IntersectContourWithNailLine(const qnvContourElements<T>& contour, int along, T c, T lineFrom, T lineTo,
                                  bool counterClockwise, double tolerance,
                                  std::vector<qnvContourIntersection<T>>& records, std::vector<qnvNailHit>& hits)
{
    using P = cadcam::qnTPoint2d<T>;
    using Iterator = typename std::vector<qnvContourIntersection<T>>::const_iterator;
    CollectContourLineHits(contour, along, c, lineFrom, lineTo, records);
    if (records.empty())
    {
        // The vector is reused from nail to nail, so it is emptied here or the caller would cut
        // the previous nail's intervals.
        hits.clear();
        return;
    }
    const P lineStart = along == 0 ? P(lineFrom, c) : P(c, lineFrom);
    const P lineEnd = along == 0 ? P(lineTo, c) : P(c, lineTo);
    // Needs the records in their final order along the line, so it is built after they are
    // collected and sorted.
    const qnvContourCrossingClassifier<T> classifier(contour, lineStart, lineEnd, records);
    const auto classify = [&classifier](Iterator current, P& tangent, Iterator& stretchEnd, P& stretchTangent) {
        return classifier.Classify(current, tangent, stretchEnd, stretchTangent);
    };
    const auto tangentAt = [&contour](const qnvContourIntersection<T>& record) {
        // A hit found within tolerance may have a parameter just outside 0 to 1, so it is brought
        // back onto the element before the tangent is taken.
        const T t = std::min(std::max(record.elementParameter, T(0)), T(1));
        return contour[static_cast<std::size_t>(record.element)].TangentAt(t);
    };
    WalkClassifiedHits(records, classify, tangentAt, along, counterClockwise, tolerance, hits);
}

// The template bodies are in this source file, so float and double are the types other sources can
// link to; a further type needs its own lines here.
template void CollectContourLineHits<float>(const qnvContourElements<float>&, int, float, float, float,
                                            std::vector<qnvContourIntersection<float>>&);
template void CollectContourLineHits<double>(const qnvContourElements<double>&, int, double, double, double,
                                             std::vector<qnvContourIntersection<double>>&);
template void IntersectContourWithNailLine<float>(const qnvContourElements<float>&, int, float, float, float, bool,
                                                  double, std::vector<qnvContourIntersection<float>>&,
                                                  std::vector<qnvNailHit>&);
template void IntersectContourWithNailLine<double>(const qnvContourElements<double>&, int, double, double, double,
                                                   bool, double, std::vector<qnvContourIntersection<double>>&,
                                                   std::vector<qnvNailHit>&);

// Cuts the contour as given, once: unlike CutRotationalFieldWithContour, it neither adds the
// mirror image nor skips regions below radius 0.
bool CutRadialNailsWithContour(const qnvContourElements<double>& contour, const MoveStampInfo& stamp,
                               qnvTDexelField1d& radialNails, bool checkOnly, const qnvIntervalContext& tolerance,
                               std::vector<bool>& changedNails)
{
    return CutRadial(contour, StampTemplate(stamp), radialNails, checkOnly, tolerance, changedNails, GetWorkspace());
}

bool CutAxialNailsWithContour(const qnvContourElements<double>& contour, const MoveStampInfo& stamp,
                              qnvTDexelField1d& axialNails, bool checkOnly, const qnvIntervalContext& tolerance,
                              std::vector<bool>& changedNails)
{
    return CutAxial(contour, StampTemplate(stamp), axialNails, checkOnly, tolerance, changedNails, GetWorkspace());
}

bool CutRotationalFieldWithContour(const cadcam::qn2dContour<double>& contour, const MoveStampInfo& stamp,
                                   qnvRotationalField& field, bool checkOnly, const qnvIntervalContext& tolerance,
                                   std::vector<bool>& changedOrthoNails, std::vector<bool>& changedParallelNails)
{
    const qnvVertexData base = StampTemplate(stamp);
    Workspace& work = GetWorkspace();
    // MirrorY works on this copy, so the caller's contour keeps its shape.
    work.contour.Assign(contour);
    bool result = false;
    for (int half = 0; half < 2; ++half)
    {
        // A contour with y from -1 to 3 is cut as it is and again as -3 to 1. One from 2 to 5
        // becomes -5 to -2 and is skipped by the test below.
        if (half == 1)
            work.contour.MirrorY();
        // No material lies below radius 0.
        if (work.contour.size() == 0 || work.contour.GetUpper().y < 0.0)
            continue;
        const bool radial =
            CutRadial(work.contour, base, *field.radialNails, checkOnly, tolerance, changedOrthoNails, work);
        if (checkOnly && radial)
            return true;
        const bool axial =
            CutAxial(work.contour, base, *field.axialNails, checkOnly, tolerance, changedParallelNails, work);
        if (checkOnly && axial)
            return true;
        // Both cuts have already run into their own variables, so a change in the radial field
        // cannot make this expression skip the axial one.
        result = result || radial || axial;
    }
    return result;
}

bool CutRotationalFieldWithSegments(const qnvSegmentSet2d& segmentSet, const MoveStampInfo& stamp,
                                    qnvRotationalField& field, bool checkOnly, const qnvIntervalContext& tolerance,
                                    std::vector<bool>& changedOrthoNails, std::vector<bool>& changedParallelNails)
{
    const qnvVertexData base = StampTemplate(stamp);
    Workspace& work = GetWorkspace();
    work.segments.clear();
    for (const qnvSegmentSet2d::Segment& s : segmentSet.GetSegments())
    {
        FlatSegment& flat = work.segments.emplace_back();
        flat.f[0] = s.a->x;
        flat.f[1] = s.a->y;
        flat.r[0] = s.b->x;
        flat.r[1] = s.b->y;
        // Has to follow the copying of both ends, from which the normal is worked out.
        qnvSegmentSet2d::SegmentNormal(flat.f, flat.r, flat.normal);
        flat.tag = s.tag;
    }
    if (work.segments.empty())
        return false;
    // The first pass takes the set's own box; the mirrored pass works out a new one from the
    // points.
    double boxMin[2] = {segmentSet.GetBoxMin()[0], segmentSet.GetBoxMin()[1]};
    double boxMax[2] = {segmentSet.GetBoxMax()[0], segmentSet.GetBoxMax()[1]};
    bool result = false;
    for (int half = 0; half < 2; ++half)
    {
        if (half == 1)
        {
            // The mirror image, boxed by its snapped points as a mirrored set would be.
            boxMin[0] = boxMin[1] = std::numeric_limits<double>::max();
            // The lowest double is -max(), as min() is the smallest positive normal value.
            boxMax[0] = boxMax[1] = -std::numeric_limits<double>::max();
            for (FlatSegment& s : work.segments)
            {
                // Negating y reverses the segment's turning sense. A normal (0.6, 0.8) becomes
                // (-0.6, 0.8) below, opposite to its plain reflection (0.6, -0.8); OrientTemplates
                // later turns it by its sign along the nail.
                s.f[1] = -s.f[1];
                s.r[1] = -s.r[1];
                // The normal of the mirrored segment as SegmentNormal gives it
                // (a zero stays +0).
                s.normal[0] = 0.0 - s.normal[0];
                for (const double* p : {s.f, s.r})
                    for (int d = 0; d < 2; ++d)
                    {
                        // The box is the first argument on purpose: std::min and std::max then
                        // return it when the coordinate is NaN.
                        boxMin[d] = std::min(boxMin[d], p[d]);
                        boxMax[d] = std::max(boxMax[d], p[d]);
                    }
            }
        }
        if (boxMax[1] < 0.0)
            continue;
        const bool radial = CutSegments<0>(work.segments, boxMin, boxMax, base, *field.radialNails, checkOnly,
                                           tolerance, changedOrthoNails, work);
        if (checkOnly && radial)
            return true;
        const bool axial = CutSegments<1>(work.segments, boxMin, boxMax, base, *field.axialNails, checkOnly,
                                          tolerance, changedParallelNails, work);
        if (checkOnly && axial)
            return true;
        result = result || radial || axial;
    }
    return result;
}
qnvVertexData MakeTurningStampTemplate(const MoveStampInfo& stamp)
{
    // Tested before the arithmetic below, which multiplies the move index by 4.
    if (stamp.move > qnvVertexData::kMaxMoveIndex)
        detail::ThrowTooManyMoves();
    // The normal is not set here, as it differs at the two ends of each interval; SetNormal fills
    // it in on copies of this template.
    qnvVertexData data;
    // Unsigned, so that code 0 wraps round in a defined way instead of going negative.
    const std::uint32_t code = static_cast<std::uint32_t>(stamp.code - 1);
    // Move and code share one number: move 2 with code 3 gives (2 + 1) * 4 + 2 = 14. A negative
    // move leaves just the code less one, here 2, and adding 1 to the index keeps move 0 apart
    // from that case for codes 1 to 4.
    data.stamp = static_cast<std::int32_t>(
        stamp.move >= 0 ? (static_cast<std::uint32_t>(stamp.move) + 1u) * 4u + code : code);
    data.deviation = -1;
    data.chunkId = -1;
    data.flag0 = stamp.flagA ? 1 : 0;
    data.flag1 = 1;
    data.flag2 = 0;
    data.auxId = -1;
    return data;
}
} // namespace Ardeval
