#pragma once
// Removes from one nail direction of the three-direction stock the volume a
// wire (a capsule: the wire axis between two end points thickened by its
// radius r) sweeps from a start to an end position, tilting on the way. The
// move is cut in angular steps and, along the wire, in partitions; the body
// swept between two consecutive wire pieces is taken as the tetrahedron of
// their four end points grown by r (faces moved out by r, cylinders about the
// edges, half spheres at the corners), which holds every wire position in
// between. A lower and an upper hull scanner find the lowest and (on the
// z-mirrored geometry) the highest point per nail; the intermediate field
// is applied once per step (per partition when the wire turns by more than
// a right angle and its projections cross), so the cut is a union of convex
// pieces.
//
// An infinite wire reaches over its clip range (set before every move) and
// 2r beyond; a finite one spans [0, wireLength] along the tool axis. Steps
// and partitions are counted in 64 bits; a move that would scan more than
// kMaxScannedPartitions partitions fails with misc::qnException naming
// "WireMaxStepAngle" and the step length. The settings WireMaxStepAngle,
// WireMinStep, WireMaxStep, WireMinPartition and WireMaxPartition are read
// on every move. One thread uses an intersector at a time.
#include "SolidIntersection/FaceScanning/qnvFaceScanner.h"
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"
#include "SolidIntersection/FaceScanning/qnvHalfSphereSegments.h"
#include "SolidIntersection/FaceScanning/qnvSweptDiscSegments.h"
#include "SolidIntersection/FaceScanning/qnvTriangleSegments.h"
#include "SolidIntersection/FaceScanning/qnvWireClipRanges.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateFieldPool.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorBase.h"

#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <cstdint>

namespace Ardeval
{
// A triangle of wire corners with its edges and unit normal (unit(e01) x
// unit(e12)); degenerate, with the zero normal, when an edge is within 1e-6
// of zero length or the squared cross product is at most 1e-12.
struct qnvWireTriangle
{
    using Point = cadcam::qnTPoint3d<float>;

    // Degenerate, at the origin.
    qnvWireTriangle() { SetDegenerate(); }
    qnvWireTriangle(const Point& a, const Point& b, const Point& c);
    qnvWireTriangle(const Point& a, const Point& b, const Point& c, const qnvVectorDirections& first,
                    const qnvVectorDirections& second, const qnvVectorDirections& third);
    // p0 the segment's start, e01 its directions.
    qnvWireTriangle(const qnvDirectedSegment& segment, const Point& b, const Point& c);

    void SetDegenerate();
    void NegateNormal() { normal = normal.Negated(); }

    Point p0, p1, p2;
    qnvVectorDirections e01, e02, e12;
    qnvUnitVectorDirections normal;
    bool degenerate = false;

private:
    void ComputeNormal();
};

// One side of the wire intersector: scans the lowest surface of what it is
// given (the upper side is given z-mirrored geometry).
template <class Scanner> class qnvWireHullScanner
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using Segment = qnvDirectedSegment;

    qnvWireHullScanner(const Scanner* scanner, const qnvSweepGrid* grid, float radius);

    // The cylinder of radius r from p to p + v; nothing when |v| <= 1e-6.
    void ScanCylinder(const Point& p, const qnvVectorDirections& v);
    // The cap beyond a wire end: v points from the end into the wire (+z
    // at a start, -z at an end when v is zero).
    void ScanHalfSphere(const Point& p, const qnvVectorDirections& v, bool atEnd);
    void ScanTriangle(const qnvWireTriangle& triangle);
    // Moved out by r against the inward normal.
    void ScanOffsetTriangle(const qnvWireTriangle& triangle);
    void ScanTetrahedronFaces(const Segment& s0, const Segment& s1);
    void ScanEdgeCylinders(const Segment& s0, const Segment& s1);
    void ScanPendingStamp();
    void ScanStepEnds(const Segment& s0, const Segment& s1);
    void ScanHullAndAdvance(const Segment& s1);
    void ScanPartition(const Segment& s1);
    void ScanPlanarPartition(const Segment& s1, bool keepNormal);

    float radius;
    bool pending = false;
    Segment segment;
    SI::FaceScanning::qnvFaceScanner<Scanner> faceScanner;
    SI::FaceScanning::qnvHalfSphereSegments halfSphere;
    SI::FaceScanning::qnvSweptDiscSegments sweptDisc;
    SI::FaceScanning::qnvTriangleSegments triangle;
    bool planeCacheValid = false;
    Point planeNormal;
    Point lowerFrom, lowerTo, upperFrom, upperTo;
    Point normalTimesRadius;

private:
    // T1 .. T4 signed so that every normal points into the tetrahedron.
    static void BuildTetrahedronFaces(const Segment& s0, const Segment& s1, qnvWireTriangle (&faces)[4]);
};

class qnvWireIntersector : public qnvSolidIntersectorBase
{
public:
    using Field = SI::qnvIntermediateDexelField;
    using LowScanner = qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<1, 0>>;
    using HighScanner = qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<0, 1>>;
    using Point = cadcam::qnTPoint3d<float>;
    using Segment = qnvDirectedSegment;

    // Scanned partitions per move (steps x partitions) allowed at most.
    static constexpr std::int64_t kMaxScannedPartitions = 10000000;

    struct StepCounts
    {
        std::int64_t steps = 1;
        std::int64_t partitions = 1;
        // The travel per step the partitions were counted for (0 without rotation).
        double stepLength = 0.0;
    };

    // The pool must outlive the intersector; an empty reservation throws
    // "Accessing QN_NULL pointer". maxStepLength is the largest travel per step.
    qnvWireIntersector(qnvListSurface& surface, SI::qnvIntermediateFieldPool& pool,
                       const qnvSolidIntersectorStaticOptions& options, float radius, float wireLength,
                       bool infinite, float maxStepLength);
    ~qnvWireIntersector() override;

    // Whether steps x partitions exceeds kMaxScannedPartitions (no overflow).
    static bool ExceedsScanLimit(const StepCounts& counts)
    {
        return counts.steps > 0 && counts.partitions > kMaxScannedPartitions / counts.steps;
    }
    // The counts of a move; beyond the limit a misc::qnException.
    StepCounts ComputeStepCounts(const Segment& seg0, const Segment& seg1) const;
    // The same counts, not checked against the limit.
    StepCounts CountSteps(const Segment& seg0, const Segment& seg1) const;
    static bool IsPlanarMove(const Segment& seg0, const Segment& seg1);
    static bool IsCrossingMove(const Segment& seg0, const Segment& seg1);
    // Whether a planar move keeps one normal for all its partitions.
    static bool KeepsPlaneNormal(const Segment& seg0, const Segment& seg1);
    // The wire at a move end from the clip ranges (or the wire length).
    Segment WireSegment(const qnvSolidPosition& position, float low, float high) const;

    // Set by the caller before every move.
    qnvWireClipRanges clipRanges;
    // {min x, y, z, max x, y, z} of the last move's wire grown by r.
    float changedBox[6] = {3e38f, 3e38f, 3e38f, -3e38f, -3e38f, -3e38f};

    float GetRadius() const { return radius; }
    float GetWireLength() const { return wireLength; }
    bool IsInfinite() const { return infinite; }
    float GetMaxStepLength() const { return maxStepLength; }
    const Field& GetField() const { return *field; }

protected:
    void CloseRun() override {}
    void ResetChanged() override;
    bool HasChanged() const override;
    void FlushBuffer() override;
    void SetStamp(const MoveStampInfo& stamp) override;
    // Never asked: without sweepers the base keeps the whole grid.
    bool UsesTileHeights() const override { return false; }
    // The whole grid stays the range.
    void SetEmptyScanRange() override {}
    void SetFullScanRange() override;
    // The lower scanner's ranges (both scanners keep the same).
    const RangeI* GetScanRange() const override { return ranges; }
    void IntersectMove(qnvSolidIntersectResult& result, const qnvSolidPosition& start,
                       const qnvSolidPosition& end, const qnvIntersectionRequest& request, bool jump,
                       const MoveStampInfo& stamp) override;

private:
    void Apply(const qnvIntersectionRequest& request);
    void CutSteps(const StepCounts& counts, const Segment& seg0, const Segment& seg1,
                  const qnvSolidPosition& start, const qnvSolidPosition& end,
                  const qnvIntersectionRequest& request);
    void CutStep(std::int64_t partitions, const Segment& previous, const Segment& current,
                 const qnvIntersectionRequest& request, bool planar, bool keepNormal);
    void CutCrossingStep(std::int64_t partitions, const Segment& previous, const Segment& current,
                         const qnvIntersectionRequest& request);
    void PartitionRange(std::int64_t partitions, std::int64_t& first, std::int64_t& end) const;
    // Partition k of the step: its piece of `previous` becomes both sides'
    // pending segment; returns its piece of `current`.
    Segment BeginPartition(std::int64_t k, std::int64_t partitions, const Segment& previous,
                           const Segment& current);

    float radius;
    float wireLength;
    bool infinite;
    float maxStepLength;
    SI::qnvIntermediateFieldPool* pool;
    SI::qnvIntermediateFieldPool::FieldHandle fieldHandle;
    Field* field;
    Field::NailSetter<1, 0> lowSetter;
    Field::NailSetter<0, 1> highSetter;
    LowScanner lowScanner;
    HighScanner highScanner;
    qnvWireHullScanner<LowScanner> lower;
    qnvWireHullScanner<HighScanner> upper;
    RangeI ranges[2];
    qnvExtFieldRenderUpdateProxy noRenderUpdate;
};
} // namespace Ardeval
