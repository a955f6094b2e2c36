/*
 * Scans the volume swept by a round wire between two positions into a nail field and applies or
 * reports the result to the surface. IntersectMove turns both positions into segments, CountSteps
 * divides the move into steps and the wire into partitions, and CutSteps has the hull scanners
 * scan the planes, cylinders and half spheres around each swept piece. The same scanner code runs
 * twice: lower takes the segments as they are, upper takes them mirrored in z. Scanners carry
 * their segment, pending flag and plane corners from call to call, so BeginPartition has to come
 * before the partition scan.
 */
#include "SolidIntersection/FaceScanning/qnvWireIntersector.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cadcam/qn2dLineLineIntersection.h>
#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <qnArdevalMath/Quaternion.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Segment = qnvDirectedSegment;

// Below this an edge or a travel has no length.
constexpr float kZeroLength = 1e-6f;

bool IsZero(const qnvVectorDirections& v)
{
    // Written as a negated comparison so that a NaN length counts as zero too and the shape is
    // skipped.
    return !(v.length > kZeroLength);
}

// The unit direction record of a vector (the zero record for a zero vector).
qnvVectorDirections Along(const Point& v)
{
    return qnvVectorDirections(v);
}

// A non-negative double as a count, saturated instead of wrapped; NaN saturates.
std::int64_t TruncatedCount(double value)
{
    // Lies just below the largest 64-bit integer, about 9.22e18. Converting a larger double would
    // be undefined behaviour.
    constexpr double kLargest = 9.0e18;
    if (!(value < kLargest))
        return std::numeric_limits<std::int64_t>::max();
    return value < 0.0 ? 0 : static_cast<std::int64_t>(value);
}

double Length(const Point& p)
{
    const double x = p.x, y = p.y, z = p.z;
    return std::sqrt(x * x + y * y + z * z);
}

SI::qnvIntermediateFieldPool::FieldHandle TakeField(SI::qnvIntermediateFieldPool& pool,
                                                    const qnvSolidIntersectorStaticOptions& options)
{
    SI::qnvIntermediateFieldPool::FieldHandle handle =
        options.useSharedBuffer ? pool.GetSharedBuffer() : pool.ReserveBuffer();
    if (handle.IsNull())
        misc::ThrowNullPointerAccess();
    return handle;
}
} // namespace

// ---------------------------------------------------------------- triangle

qnvWireTriangle::qnvWireTriangle(const Point& a, const Point& b, const Point& c)
    : p0(a), p1(b), p2(c), e01(Along(b - a)), e02(Along(c - a)), e12(Along(c - b))
{
    ComputeNormal();
}

// The edge records are taken as given and must be b - a, c - a and c - b in this order, because
// the normal is computed from them and not from the points.
qnvWireTriangle::qnvWireTriangle(const Point& a, const Point& b, const Point& c,
                                 const qnvVectorDirections& first, const qnvVectorDirections& second,
                                 const qnvVectorDirections& third)
    : p0(a), p1(b), p2(c), e01(first), e02(second), e12(third)
{
    ComputeNormal();
}

// Reuses the direction record of the segment for the first edge. This fits only if b is the end of
// the segment, as in the calls below.
qnvWireTriangle::qnvWireTriangle(const Segment& segment, const Point& b, const Point& c)
    : p0(segment.start), p1(b), p2(c), e01(segment.directions), e02(Along(c - segment.start)),
      e12(Along(c - b))
{
    ComputeNormal();
}

void qnvWireTriangle::SetDegenerate()
{
    degenerate = true;
    normal = qnvUnitVectorDirections();
}

void qnvWireTriangle::ComputeNormal()
{
    if (IsZero(e01) || IsZero(e02) || IsZero(e12))
    {
        SetDegenerate();
        return;
    }
    // The cross product of the unit edges has the sine of the angle at p1 as its length, so the
    // test below rejects slivers with a sine up to 1e-6, whatever their size. For (0,0,0),
    // (1,0,0), (0,1,0) the normal points to +z.
    Point n = e01.unit.GetVector().Cross(e12.unit.GetVector());
    if (n.GetLength2() <= 1e-12f)
    {
        SetDegenerate();
        return;
    }
    n.Normalize();
    degenerate = false;
    normal = qnvUnitVectorDirections(n);
}

// ---------------------------------------------------------------- hull scanner

template <class Scanner>
qnvWireHullScanner<Scanner>::qnvWireHullScanner(const Scanner* scanner, const qnvSweepGrid* grid, float r)
    : radius(r), faceScanner(scanner), halfSphere(grid, r), sweptDisc(grid, r), triangle(grid)
{
}

template <class Scanner>
void qnvWireHullScanner<Scanner>::ScanCylinder(const Point& p, const qnvVectorDirections& v)
{
    if (IsZero(v))
        return;
    sweptDisc.SetStatic(p, v);
    if (sweptDisc.isEmpty)
        return;
    faceScanner.ScanDisc(sweptDisc.GetCollection(), p, qnvSweepDirections(v, v.unit), radius);
}

template <class Scanner>
void qnvWireHullScanner<Scanner>::ScanHalfSphere(const Point& p, const qnvVectorDirections& v, bool atEnd)
{
    // A wire without length has no direction, so its two ends get +z and -z and the half spheres
    // still face opposite ways. Otherwise atEnd has no effect, and the caller passes the negated
    // direction for the far end.
    const qnvUnitVectorDirections orientation =
        IsZero(v) ? qnvUnitVectorDirections(Point(0.0f, 0.0f, atEnd ? -1.0f : 1.0f)) : v.unit;
    halfSphere.SetStatic(p, orientation);
    if (halfSphere.isEmpty)
        return;
    faceScanner.ScanSphere(halfSphere.CollectSegments(), p, radius);
}

template <class Scanner> void qnvWireHullScanner<Scanner>::ScanTriangle(const qnvWireTriangle& t)
{
    if (t.degenerate)
        return;
    triangle.SetTriangle(t.p0, t.p1, t.p2, t.normal);
    if (triangle.isEmpty)
        return;
    faceScanner.ScanPlane(triangle.GetCollection(), qnvSolidPosition(t.p0, t.normal));
}

template <class Scanner> void qnvWireHullScanner<Scanner>::ScanOffsetTriangle(const qnvWireTriangle& t)
{
    if (t.degenerate)
        return;
    // Moves the face against its normal by one wire radius. Faces built with normals into the body
    // thus end up on the outer skin. The copied edges and normal stay right, since a shift does
    // not change them.
    const Point shift = t.normal.GetVector() * -radius;
    qnvWireTriangle moved(t);
    moved.p0 = t.p0 + shift;
    moved.p1 = t.p1 + shift;
    moved.p2 = t.p2 + shift;
    ScanTriangle(moved);
}

template <class Scanner>
void qnvWireHullScanner<Scanner>::BuildTetrahedronFaces(const Segment& s0, const Segment& s1,
                                                        qnvWireTriangle (&faces)[4])
{
    // The vertices are the ends of both segments, and each face leaves one out. After the two
    // negations all four normals agree: all point into the body or all point out of it.
    faces[0] = qnvWireTriangle(s0, s0.end, s1.start);
    faces[1] = qnvWireTriangle(s0, s0.end, s1.end);
    faces[2] = qnvWireTriangle(s1, s1.end, s0.end);
    faces[3] = qnvWireTriangle(s1, s1.end, s0.start);
    faces[1].NegateNormal();
    faces[2].NegateNormal();
    // Face 0 leaves out s1.end, so its normal has to point along s1 to face inwards. For s0 from
    // (0,0,0) to (1,0,0) and s1 from (0,0,1) to (0,1,1) it starts as (0,-1,0), the product is -1,
    // and all four are turned.
    if (faces[0].normal.GetVector().Dot(s1.directions.unit.GetVector()) < 0.0f)
        for (qnvWireTriangle& face : faces)
            face.NegateNormal();
}

template <class Scanner>
void qnvWireHullScanner<Scanner>::ScanTetrahedronFaces(const Segment& s0, const Segment& s1)
{
    qnvWireTriangle faces[4];
    BuildTetrahedronFaces(s0, s1, faces);
    for (const qnvWireTriangle& face : faces)
        ScanOffsetTriangle(face);
}

template <class Scanner>
void qnvWireHullScanner<Scanner>::ScanEdgeCylinders(const Segment& s0, const Segment& s1)
{
    const Point& A = s0.start;
    const Point& B = s0.end;
    // Covers the edge s0 in both directions and the four edges that join it to s1. The edge s1
    // itself is left to ScanPendingStamp, which the crossing cut calls right afterwards.
    ScanCylinder(A, Along(B - A));
    ScanCylinder(B, Along(A - B));
    ScanCylinder(A, Along(s1.start - A));
    ScanCylinder(A, Along(s1.end - A));
    ScanCylinder(B, Along(s1.start - B));
    ScanCylinder(B, Along(s1.end - B));
}

template <class Scanner> void qnvWireHullScanner<Scanner>::ScanPendingStamp()
{
    // Closes the scan at the segment reached last, with both half spheres and the cylinder from
    // both ends. Clearing the flag keeps the same segment from being scanned twice.
    if (!pending)
        return;
    ScanHalfSphere(segment.start, segment.directions, false);
    ScanHalfSphere(segment.end, segment.directions.Negated(), true);
    ScanCylinder(segment.start, segment.directions);
    ScanCylinder(segment.end, segment.directions.Negated());
    pending = false;
    planeCacheValid = false;
}

template <class Scanner> void qnvWireHullScanner<Scanner>::ScanStepEnds(const Segment& s0, const Segment& s1)
{
    // Takes the whole wire at both ends of a step, not a partition: the two wire cylinders, the
    // four end caps and the paths of the two wire ends. The partition scans leave out the caps and
    // the wire cylinders.
    ScanCylinder(s0.start, s0.directions);
    ScanCylinder(s1.start, s1.directions);
    ScanHalfSphere(s0.start, s0.directions, false);
    ScanHalfSphere(s0.end, s0.directions.Negated(), true);
    ScanHalfSphere(s1.start, s1.directions, false);
    ScanHalfSphere(s1.end, s1.directions.Negated(), true);
    ScanCylinder(s0.start, Along(s1.start - s0.start));
    ScanCylinder(s0.end, Along(s1.end - s0.end));
    planeCacheValid = false;
    pending = false;
}

template <class Scanner> void qnvWireHullScanner<Scanner>::ScanHullAndAdvance(const Segment& s1)
{
    const Segment s0 = segment;
    ScanTetrahedronFaces(s0, s1);
    ScanHalfSphere(s0.start, s0.directions, false);
    ScanHalfSphere(s0.end, s0.directions.Negated(), true);
    ScanEdgeCylinders(s0, s1);
    segment = s1;
    pending = true;
}

template <class Scanner> void qnvWireHullScanner<Scanner>::ScanPartition(const Segment& s1)
{
    const Segment s0 = segment;
    qnvWireTriangle faces[4];
    BuildTetrahedronFaces(s0, s1, faces);
    // A nail end keeps the normal of the first face that reached it.
    ScanOffsetTriangle(faces[0]);
    ScanOffsetTriangle(faces[2]);
    ScanOffsetTriangle(faces[1]);
    ScanOffsetTriangle(faces[3]);
    // The path of s0.start is not scanned here. Within the wire it is the path of the previous
    // partition's end; for the first partition ScanStepEnds supplies it.
    ScanCylinder(s0.end, Along(s1.end - s0.end));
    ScanCylinder(s0.end, Along(s1.start - s0.end));
    ScanCylinder(s0.start, Along(s1.end - s0.start));
    segment = s1;
    pending = true;
}

template <class Scanner>
void qnvWireHullScanner<Scanner>::ScanPlanarPartition(const Segment& s1, bool keepNormal)
{
    const Segment s0 = segment;
    // Falls back on the triangle at s1 when the one at s0 is degenerate, for example when s0.end
    // and s1.start coincide.
    const auto planeOf = [&]()
    {
        const qnvWireTriangle a(s0, s0.end, s1.start);
        if (!a.degenerate)
            return a.normal.GetVector();
        return qnvWireTriangle(s1, s1.end, s0.start).normal.GetVector();
    };
    // Only the first partition of a step computes the corners on the start side. Later ones take
    // over the end corners of their predecessor, so neighbouring strips share the same points even
    // if their normals differ slightly.
    if (!planeCacheValid)
    {
        const Point N = planeOf();
        planeCacheValid = true;
        planeNormal = N;
        normalTimesRadius = N * radius;
        lowerFrom = s0.start - normalTimesRadius;
        lowerTo = s1.start - normalTimesRadius;
        upperFrom = s0.start + normalTimesRadius;
        upperTo = s1.start + normalTimesRadius;
    }
    if (!keepNormal)
    {
        planeNormal = planeOf();
        normalTimesRadius = planeNormal * radius;
    }
    const Point L1 = s0.end - normalTimesRadius;
    const Point L3 = s1.end - normalTimesRadius;
    const Point U1 = s0.end + normalTimesRadius;
    const Point U3 = s1.end + normalTimesRadius;
    // Of the two sheets one radius away from the plane, the one lower in z is scanned, and both if
    // the plane is vertical. The upper sheet lists its corners in reverse, so the normals of the
    // triangles do not point down in either case.
    if (planeNormal.z >= 0.0f)
    {
        ScanTriangle(qnvWireTriangle(lowerFrom, L1, lowerTo));
        ScanTriangle(qnvWireTriangle(L1, L3, lowerTo));
    }
    if (planeNormal.z <= 0.0f)
    {
        ScanTriangle(qnvWireTriangle(upperFrom, upperTo, U3));
        ScanTriangle(qnvWireTriangle(U3, U1, upperFrom));
    }
    lowerFrom = L1;
    lowerTo = L3;
    upperFrom = U1;
    upperTo = U3;
    segment = s1;
    pending = true;
}

// The member templates are defined in this source file, so they have to be instantiated here for
// other translation units to link. A further scanner type needs its own line.
template class qnvWireHullScanner<qnvWireIntersector::LowScanner>;
template class qnvWireHullScanner<qnvWireIntersector::HighScanner>;

// ---------------------------------------------------------------- intersector

qnvWireIntersector::qnvWireIntersector(qnvListSurface& surface, SI::qnvIntermediateFieldPool& pool_,
                                       const qnvSolidIntersectorStaticOptions& options, float radius_,
                                       float wireLength_, bool infinite_, float maxStepLength_)
    : qnvSolidIntersectorBase(surface.GetScalingU(), surface.GetScalingV(), options), radius(radius_),
      wireLength(wireLength_), infinite(infinite_), maxStepLength(maxStepLength_), pool(&pool_),
      field(nullptr), lower(&lowScanner, &sweepGrid, radius_), upper(&highScanner, &sweepGrid, radius_)
{
    // A field of another surface or interleaving would be written out of its bounds.
    if (&pool_.GetSurface() != &surface || !(pool_.GetInterleaving() == options.interleaving))
        throw misc::qnException(
            0, L"The field pool of qnvWireIntersector belongs to another surface or interleaving!");
    // Taken only after the check above: the destructor does not run when the constructor throws,
    // so a field reserved earlier would not be handed back by it.
    fieldHandle = TakeField(pool_, options);
    field = fieldHandle.Get();
    lowSetter = Field::NailSetter<1, 0>(field);
    highSetter = Field::NailSetter<0, 1>(field);
    // lower and upper already hold the addresses of these members, so assigning in place keeps
    // their pointers valid. The scan ranges have to be set afterwards, because the assignment
    // replaces them.
    lowScanner = LowScanner(&lowSetter, &sweepGrid);
    highScanner = HighScanner(&highSetter, &sweepGrid);
    SetFullScanRange();
}

qnvWireIntersector::~qnvWireIntersector()
{
    // Destructors are noexcept by default, so an exception leaving this one would end the program.
    try
    {
        pool->UnreserveBuffer(fieldHandle);
    }
    catch (const misc::qnException&)
    {
        // The shared buffer and a pool already emptied take nothing back.
    }
}

void qnvWireIntersector::ResetChanged()
{
    field->Reset();
}

bool qnvWireIntersector::HasChanged() const
{
    return field->HasChanged();
}

void qnvWireIntersector::Apply(const qnvIntersectionRequest& request)
{
    // A request without a render update falls back on the member noRenderUpdate, so the field gets
    // a valid reference in both branches.
    const qnvExtFieldRenderUpdateProxy& proxy = request.renderUpdate ? *request.renderUpdate : noRenderUpdate;
    if (request.cut)
        field->ApplyToSurfaceAdditive(proxy, true, request.additive);
    else
        field->ReportToSurface(proxy, true);
}

void qnvWireIntersector::FlushBuffer()
{
    if (hasRequest)
        Apply(lastRequest);
}

void qnvWireIntersector::SetStamp(const MoveStampInfo& stamp)
{
    bool changed = false;
    // Has to come before SetMoveInfo, so that what Finish still completes does not carry the new
    // stamp. The changed flag it returns is dropped.
    Finish(changed);
    field->SetMoveInfo(stamp);
}

void qnvWireIntersector::SetFullScanRange()
{
    ranges[0] = RangeI(0, fieldGeometry.xScaling.count);
    ranges[1] = RangeI(0, fieldGeometry.yScaling.divisionScaling.count);
    lowScanner.xRange = highScanner.xRange = ranges[0];
    lowScanner.yRange = highScanner.yRange = ranges[1];
}

qnvWireIntersector::Segment qnvWireIntersector::WireSegment(const qnvSolidPosition& position, float low,
                                                            float high) const
{
    const Point& P = position.position;
    const Point d = position.orientation.GetVector();
    if (!infinite)
        return Segment(P, P + d * wireLength);
    // An endless wire is cut to its clip range plus two radii at each end: low = 10, high = 50 and
    // radius = 0.5 give 9 to 51. Here the position is only the origin of the parameter, not an end
    // of the wire.
    return Segment(P + d * (low - 2.0f * radius), P + d * (high + 2.0f * radius));
}

qnvWireIntersector::StepCounts qnvWireIntersector::CountSteps(const Segment& seg0, const Segment& seg1) const
{
    StepCounts counts;
    const double c = Length(seg0.start - seg1.start);
    const double e = Length(seg0.end - seg1.end);
    const double mean = (c + e) / 2.0;
    const double length0 = seg0.directions.length;
    const double length1 = seg1.directions.length;
    const float cosine = seg0.directions.unit.GetVector().Dot(seg1.directions.unit.GetVector());
    // A cosine this close to 1 means an angle below about 0.0014 radians, so the move is treated
    // as a pure shift. The step count then keeps its initial value and only the partitions are
    // worked out.
    if (std::fabs(cosine - 1.0f) <= 1e-6f)
    {
        const double smaller = std::min(c, e);
        if (smaller == 0.0)
            return counts;
        // Aims at partitions up to ten times as long as the smaller travel, limited to 1000. A
        // wire of length 100 that moves by 0.5 gives 100 / 5 = 20 and thus 21 partitions.
        const double quotient = std::max(length0, length1) / (10.0 * smaller);
        counts.partitions =
            quotient >= 1000.0 ? 1000 : std::max<std::int64_t>(1, TruncatedCount(quotient) + 1);
        return counts;
    }
    const double angle = MATH::SafeAcos(cosine);
    const double maxAngle = qnvEngineDebug::GetInstance()->m_WireMaxStepAngle.value;
    // Angle 0.55 with a largest angle of 0.1 asks for 5 steps. For a mean travel of 10 and
    // maxStepLength = 4 the travel allows trunc(2.5) + 1 = 3, so 3 steps of length 4 are used.
    // With maxStepLength = 1 it allows 11, so the 5 steps stay and are 2 long.
    counts.steps = std::max<std::int64_t>(1, TruncatedCount(angle / maxAngle));
    const std::int64_t travelSteps = TruncatedCount(mean / double(maxStepLength)) + 1;
    if (counts.steps > travelSteps)
    {
        counts.steps = travelSteps;
        counts.stepLength = maxStepLength;
    }
    else
        counts.stepLength = mean / double(counts.steps);
    // Makes a partition about as long as the travel of one step: a mean wire length of 50 and a
    // step length of 2 give 26 partitions.
    counts.partitions =
        std::max<std::int64_t>(1, TruncatedCount((length0 + length1) / 2.0 / counts.stepLength) + 1);
    return counts;
}

qnvWireIntersector::StepCounts qnvWireIntersector::ComputeStepCounts(const Segment& seg0,
                                                                     const Segment& seg1) const
{
    const StepCounts counts = CountSteps(seg0, seg1);
    // The limit is checked before the first step, so a move that is too fine throws with nothing
    // scanned. The text names the settings that led to the counts.
    if (ExceedsScanLimit(counts))
    {
        std::wostringstream text;
        text << L"Wire move needs " << counts.steps << L" steps of " << counts.partitions
             << L" partitions, more than " << kMaxScannedPartitions << L" in all: WireMaxStepAngle "
             << qnvEngineDebug::GetInstance()->m_WireMaxStepAngle.value << L", step length "
             << counts.stepLength << L" (largest " << maxStepLength << L")!";
        throw misc::qnException(0, text.str().c_str());
    }
    return counts;
}

bool qnvWireIntersector::IsPlanarMove(const Segment& seg0, const Segment& seg1)
{
    const qnvWireTriangle a(seg0.start, seg0.end, seg1.start);
    const qnvWireTriangle b(seg1.start, seg0.start, seg1.end);
    if (a.degenerate || b.degenerate)
        return false;
    const Point na = a.normal.GetVector(), nb = b.normal.GetVector();
    // Calculated in double because the limit below is only about two float steps away from 1. The
    // absolute value accepts normals that point opposite ways. A start point that hardly moves is
    // not treated as planar.
    const double dot = double(na.x) * nb.x + double(na.y) * nb.y + double(na.z) * nb.z;
    const Point w = seg0.start - seg1.start;
    const double travel2 = double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z;
    return std::fabs(dot) >= 0.9999999 && travel2 > 1e-7;
}

bool qnvWireIntersector::IsCrossingMove(const Segment& seg0, const Segment& seg1)
{
    // Wire directions less than or exactly 90 degrees apart count as not crossing. Otherwise the
    // test looks at the two segments projected onto xy, so z plays no part in the contact.
    if (!((seg1.end - seg1.start).Dot(seg0.end - seg0.start) < 0.0f))
        return false;
    using P2 = cadcam::qnTPoint2d<float>;
    const cadcam::qn2dLine<float> a(P2(seg0.start.x, seg0.start.y), P2(seg0.end.x, seg0.end.y));
    const cadcam::qn2dLine<float> b(P2(seg1.start.x, seg1.start.y), P2(seg1.end.x, seg1.end.y));
    const int contact = intersect::qn2dLineLineIntersection(a, b, 0.0f);
    return contact == 1 || contact == 3;
}

bool qnvWireIntersector::KeepsPlaneNormal(const Segment& seg0, const Segment& seg1)
{
    int axis = -1;
    // Looks for an axis, z first, along which neither wire end moves. If the plane of the move
    // also contains this axis, one normal serves all partitions. A wire parallel to z that shifts
    // along x has the plane normal y, so its z component is 0 and the result is true.
    for (int k = 2; k >= 0 && axis < 0; --k)
    {
        const auto at = [k](const Point& p) { return k == 0 ? p.x : k == 1 ? p.y : p.z; };
        if (at(seg0.start) == at(seg1.start) && at(seg0.end) == at(seg1.end))
            axis = k;
    }
    if (axis < 0)
        return false;
    qnvWireTriangle n(seg1, seg1.end, seg0.start);
    if (n.degenerate)
        n = qnvWireTriangle(seg0, seg0.end, seg1.start);
    const Point N = n.normal.GetVector();
    const double component = axis == 0 ? N.x : axis == 1 ? N.y : N.z;
    return std::fabs(component) < 1e-8;
}

void qnvWireIntersector::PartitionRange(std::int64_t partitions, std::int64_t& first, std::int64_t& end) const
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    // Negative settings mean no restriction. The maximum is inclusive and end is exclusive, hence
    // + 1: the settings 2 and 4 select partitions 2, 3 and 4.
    first = settings->m_WireMinPartition.value >= 0 ? settings->m_WireMinPartition.value : 0;
    end = settings->m_WireMaxPartition.value >= 0 ? std::int64_t(settings->m_WireMaxPartition.value) + 1
                                                  : partitions;
}

qnvWireIntersector::Segment qnvWireIntersector::BeginPartition(std::int64_t k, std::int64_t partitions,
                                                               const Segment& previous,
                                                               const Segment& current)
{
    const float L0 = previous.directions.length;
    const float L1 = current.directions.length;
    const float P = float(partitions);
    const float a = float(k), b = float(k + 1);
    // Each wire is divided by its own length, so partition k covers the same fraction of both: for
    // length 100 and 4 partitions, k = 1 is 25 to 50. The upper limit uses the same expression as
    // the lower limit of k + 1, so neighbours meet without a gap.
    const Segment sub0 = previous.GetSubSegment(a * L0 / P, b * L0 / P);
    lower.segment = sub0;
    upper.segment = sub0.MirroredZ();
    lower.pending = upper.pending = true;
    return current.GetSubSegment(a * L1 / P, b * L1 / P);
}

void qnvWireIntersector::CutStep(std::int64_t partitions, const Segment& previous, const Segment& current,
                                 const qnvIntersectionRequest& request, bool planar, bool keepNormal)
{
    if (partitions < 1)
        return;
    std::int64_t firstPart = 0, endPart = 0;
    PartitionRange(partitions, firstPart, endPart);
    // The cached corners belong to the last wire position, so each planar step has to start from
    // new ones.
    if (planar)
        lower.planeCacheValid = upper.planeCacheValid = false;
    for (std::int64_t k = firstPart; k < endPart; ++k)
    {
        const Segment sub1 = BeginPartition(k, partitions, previous, current);
        if (planar)
        {
            lower.ScanPlanarPartition(sub1, keepNormal);
            upper.ScanPlanarPartition(sub1.MirroredZ(), keepNormal);
        }
        else
        {
            lower.ScanPartition(sub1);
            upper.ScanPartition(sub1.MirroredZ());
        }
    }
    // Runs once after all partitions, for the whole wire, and clears the pending flags that the
    // partition scans left set. The request is applied only then, so a step reaches the surface as
    // one piece.
    lower.ScanStepEnds(previous, current);
    upper.ScanStepEnds(previous.MirroredZ(), current.MirroredZ());
    Apply(request);
}

void qnvWireIntersector::CutCrossingStep(std::int64_t partitions, const Segment& previous,
                                         const Segment& current, const qnvIntersectionRequest& request)
{
    if (partitions < 1)
        return;
    std::int64_t firstPart = 0, endPart = 0;
    PartitionRange(partitions, firstPart, endPart);
    for (std::int64_t k = firstPart; k < endPart; ++k)
    {
        const Segment sub1 = BeginPartition(k, partitions, previous, current);
        // Each partition is scanned as a closed body of its own, with the hull first and then the
        // stamp at the segment it reached, and is applied before the next begins. ScanStepEnds is
        // therefore not needed here.
        lower.ScanHullAndAdvance(sub1);
        upper.ScanHullAndAdvance(sub1.MirroredZ());
        lower.ScanPendingStamp();
        upper.ScanPendingStamp();
        Apply(request);
    }
}

void qnvWireIntersector::CutSteps(const StepCounts& counts, const Segment& seg0, const Segment& seg1,
                                  const qnvSolidPosition& start, const qnvSolidPosition& end,
                                  const qnvIntersectionRequest& request)
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const std::int64_t first = settings->m_WireMinStep.value >= 0 ? settings->m_WireMinStep.value : 0;
    const std::int64_t count =
        settings->m_WireMaxStep.value >= 0 ? std::int64_t(settings->m_WireMaxStep.value) + 1 : counts.steps;
    const bool planar = IsPlanarMove(seg0, seg1);
    const bool crossing = IsCrossingMove(seg0, seg1);
    const bool keepNormal = planar && KeepsPlaneNormal(seg0, seg1);

    const qnvWireClipRanges& c = clipRanges;
    // Guided steps need both guide ranges, since a pair of zeros means that there is none. Planar
    // moves and wires of fixed length use plain interpolation of the segment ends.
    const bool guided = !planar && infinite && !(c.startGuideLow == 0.0f && c.startGuideHigh == 0.0f) &&
                        !(c.endGuideLow == 0.0f && c.endGuideHigh == 0.0f);
    const Point d0 = start.orientation.GetVector();
    const Point d1 = end.orientation.GetVector();
    const Point A0 = start.position + d0 * c.startGuideLow, A1 = start.position + d0 * c.startGuideHigh;
    const Point B0 = end.position + d1 * c.endGuideLow, B1 = end.position + d1 * c.endGuideHigh;
    // The clip range counts from the wire position, but guided segments are built from g0, which
    // lies at the low guide parameter. Subtracting m converts between them, and w makes up for the
    // difference between start and end. Guide lows of 4 and 6 give m = 6 and w = 2, so a range of
    // 0 to 30 with radius 0.5 becomes -9 to 27.
    const float m = std::max(c.startGuideLow, c.endGuideLow);
    const float w = std::fabs(c.startGuideLow - c.endGuideLow);

    Segment previous = seg0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        // Divides by the computed number of steps, not by count, so a step limit from the settings
        // leaves out steps without moving the others. Four steps give 0.25, 0.5, 0.75 and 1.
        const float t = float(i + 1) / float(counts.steps);
        Segment segment;
        if (guided)
        {
            // Moves the two points where the wire meets the guide planes along straight lines and
            // puts the wire through them, so it follows the guides instead of blending its clipped
            // ends.
            const Point g0 = A0 + (B0 - A0) * t;
            const Point g1 = A1 + (B1 - A1) * t;
            Point u = g1 - g0;
            u.Normalize();
            segment = Segment(g0 + u * (c.startLow - m - w - 2.0f * radius),
                              g0 + u * (c.startHigh - m + w + 2.0f * radius));
        }
        else
            segment =
                Segment(seg0.start + (seg1.start - seg0.start) * t, seg0.end + (seg1.end - seg0.end) * t);
        if (i < first)
            continue;
        if (crossing)
            CutCrossingStep(counts.partitions, previous, segment, request);
        else
            CutStep(counts.partitions, previous, segment, request, planar, keepNormal);
        previous = segment;
    }
}

void qnvWireIntersector::IntersectMove(qnvSolidIntersectResult& result, const qnvSolidPosition& start,
                                       const qnvSolidPosition& end, const qnvIntersectionRequest& request,
                                       bool /*jump*/, const MoveStampInfo& stamp)
{
    field->SetMoveInfo(stamp);
    field->GetNailCallbackCaller() = request.caller;

    const Segment seg0 = WireSegment(start, clipRanges.startLow, clipRanges.startHigh);
    const Segment seg1 = WireSegment(end, clipRanges.endLow, clipRanges.endHigh);
    const qnSweepBBox::Box box =
        qnSweepBBox::ComputeInflatedBoxOfFourPoints(radius, seg0.start, seg0.end, seg1.start, seg1.end);
    changedBox[0] = box.GetMin().x;
    changedBox[1] = box.GetMin().y;
    changedBox[2] = box.GetMin().z;
    changedBox[3] = box.GetMax().x;
    changedBox[4] = box.GetMax().y;
    changedBox[5] = box.GetMax().z;

    // Clears the field before scanning, so that the changed flag read at the end does not come
    // from an earlier move. If the step count throws, result keeps its former content, while
    // changedBox already describes this move.
    field->Reset();
    const StepCounts counts = ComputeStepCounts(seg0, seg1);
    CutSteps(counts, seg0, seg1, start, end, request);
    Apply(request);

    result = qnvSolidIntersectResult();
    result.nailsChanged = field->HasChanged();
}
} // namespace Ardeval
