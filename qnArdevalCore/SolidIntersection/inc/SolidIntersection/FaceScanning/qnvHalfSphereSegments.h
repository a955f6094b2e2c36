#pragma once
// The outline of the part of a ball end (sphere of radius r around C) whose
// lower surface a pass must cover: the sphere's silhouette circle, limited
// by caps, flat discs through C perpendicular to the tool orientation (the
// equator, cap 0) and to one or two moves (caps 1 and 2). The kept part is
// the lower sphere surface on the tip side of the equator and behind the
// moves. A cap seen edge-on is a line. Where two caps cross within the
// silhouette and their trimmed arcs would be inverted, the caps become whole
// halves again and the outline the half circle of the pair's first direction,
// unless the setting DontRepairEllipseScanning is on. When two caps cannot be
// crossed the whole circle is scanned.
#include "SolidIntersection/FaceScanning/qnvEllipseSegment.h"
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"
#include "SolidIntersection/FaceScanning/qnvSegmentCollection.h"
#include "SolidIntersection/Sweepers/qnvSIVectorDirections.h"

namespace Ardeval
{
namespace SI
{
struct qnvSIColumnShare;

namespace FaceScanning
{
class qnvHalfSphereSegments
{
public:
    using Vector2d = qnvSegment::Vector2d;
    using Point = cadcam::qnTPoint3d<float>;

    qnvHalfSphereSegments(const qnvSweepGrid* grid, float sphereRadius);

    void Reset();
    void SetStatic(const Point& center, const qnvUnitVectorDirections& orientation);
    void SetSwept(const Point& center, const qnvUnitVectorDirections& orientation,
                  const qnvUnitVectorDirections& move);
    void SetSwept(const Point& center, const qnvUnitVectorDirections& orientation,
                  const qnvUnitVectorDirections& moveA, const qnvUnitVectorDirections& moveB);
    qnvSegmentCollection& CollectSegments();

    // What a build shared by a move's divisions needs (qnvSharedSetup.h):
    // the words of the key besides the build's inputs (the radius and the
    // repair setting), the grid of every segment, and the state as kWords
    // words, loaded with the ranges taken to a division's rows (MapRows
    // alone for the builder that built on the field).
    static constexpr int kWords = 4 * qnvEllipseSegment::kShapeWords + 3 * qnvLineSegment::kShapeWords + 1;
    void AddBuildKey(qnvSIShareKey& key) const;
    void SetGrid(const qnvSweepGrid* grid);
    void Save(std::uint32_t* out) const;
    void Load(const std::uint32_t* in, const FieldInterleaving& interleaving);
    void MapRows(const FieldInterleaving& interleaving);
    // SetStatic (first null) or SetSwept behind one or two moves on the
    // segments' grid, once for a move's divisions through the share (null:
    // built here); true when the segments came from the share.
    bool SetShared(qnvSIColumnShare* share, const Point& center, const qnvUnitVectorDirections& orientation,
                   const qnvUnitVectorDirections* first, const qnvUnitVectorDirections* second);

    bool isEmpty = true;
    qnvEllipseSegment outline;
    qnvEllipseSegment cap[3];
    qnvLineSegment capLine[3];
    bool capIsLine[3] = {false, false, false};
    qnvSegmentCollection collection;
    float radius;

private:
    void SetCap(int i, const Vector2d& c, float m, const Vector2d& d, const qnvUnitVectorDirections& w);
    void SetHalfCircle(const Vector2d& c, const qnvUnitVectorDirections& w);
    void TrimOutline(const Vector2d& n);
    bool FindCapIntersection(const Vector2d& d0, float m0, const Vector2d& d1, float m1,
                             const qnvUnitVectorDirections& w0, const qnvUnitVectorDirections& w1,
                             Vector2d& t) const;
    bool TrimCap(int i, const qnvUnitVectorDirections& w, const Vector2d& t, const Vector2d& n);
    void DropParallelCap(int i, const Vector2d& d, const Vector2d& n, float m);
    // Trims the caps i and j at their crossing, or drops one when their
    // directions are parallel; false when they do not cross.
    bool CrossCaps(int i, int j, const Vector2d& c, const qnvUnitVectorDirections& wi,
                   const qnvUnitVectorDirections& wj);
    void UpdateEmpty();
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
