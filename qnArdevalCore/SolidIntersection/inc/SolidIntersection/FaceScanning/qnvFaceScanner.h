#pragma once
// Turns one face of a swept tool element, outlined on the grid by a segment
// collection, into nail-end heights through the nail setter of its field
// coordinate scanner. The dispatch operations pick the face kind (the
// descriptors of qnvFaceKinds.h) and run its row driver:
//
// ScanDisc (a disc of radius r about c swept along the directions' move):
// nothing for a vertical move or an empty collection; the plane when
// |m . a| <= 9e-4; a move parallel to the axis: nothing when its XY length
// is <= 1e-4, else K1 (|m.y| <= 1e-6 and ratioX >= 2), K2 (|m.x| <= 1e-6,
// ratioR >= 2, noColumnScan false), else K5; an oblique move: K3, K4 (not
// subject to noColumnScan), else K8. ratioX and ratioR are the move's XY
// length squared over the squared column spacing and row spacing of the
// field (not of the division, so that every interleaving picks the same
// kind). K2 and K4 leave the collection transposed.
// ScanPlane: nothing for a horizontal orientation (|o.z| <= 1e-5); K6 at the
// position's z for a vertical one; else K7.
// ScanPlaneThroughPoint: nothing when |n| <= 1e-6, else ScanPlane.
//
// ScanSphere: K9, the lower half of the sphere. ScanConeSurface: the lateral
// side of a placed cone record; a cylinder record (apex distance 3e38) goes
// to ScanDisc with its small-end centre, its axis as move and orientation and
// the larger radius. Nothing for an empty collection. K1 and K2 throw
// qncadcamException 2189 on a zero line normal. One face scanner per
// intersector side and thread; the scanner must outlive it. lastKind tells
// which kind the last dispatch ran (none when it scanned nothing).
#include "SolidIntersection/FaceScanning/qnvColumnIntervals.h"
#include "SolidIntersection/FaceScanning/qnvRowScratch.h"
#include "SolidIntersection/FaceScanning/qnvSegmentCollection.h"
#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"
#include "SolidIntersection/Sweepers/qnvCone.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
struct qnvLanesSSE2;

enum class qnvFaceKind
{
    none,
    rightCylinderX,
    rightCylinderY,
    obliqueCylinderX,
    obliqueCylinderY,
    cylinder,
    horizontalPlane,
    plane,
    obliqueCylinder,
    sphere,
    coneSurface
};

template <class Scanner, class Lanes = qnvLanesSSE2> class qnvFaceScanner
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    explicit qnvFaceScanner(const Scanner* fieldScanner) : scanner(fieldScanner) {}
    qnvFaceScanner(const qnvFaceScanner&) = default;
    qnvFaceScanner& operator=(const qnvFaceScanner&) = delete;

    void ScanDisc(qnvSegmentCollection& collection, const Point& center, const qnvSweepDirections& directions,
                  float radius);
    void ScanPlane(qnvSegmentCollection& collection, const qnvSolidPosition& position);
    void ScanPlaneThroughPoint(qnvSegmentCollection& collection, const Point& point, const Point& normal);
    void ScanSphere(qnvSegmentCollection& collection, const Point& center, float radius);
    void ScanConeSurface(qnvSegmentCollection& collection, const Solid::qnvCone& cone);
    // ScanConeSurface with the crossings off the frustum's stretch between its
    // end circles dropped (qnvConeSurface::BoundToFrustum): for a stamp, whose
    // outline cannot keep out nails grazing the cone just past its rim.
    void ScanConeSide(qnvSegmentCollection& collection, const Solid::qnvCone& cone);

    // The row driver of one kind over the collection (a kind the tests or the
    // sweepers build themselves).
    template <class Descriptor> void ScanFace(Descriptor& descriptor, const qnvSegmentCollection& collection);

    bool noColumnScan = false;
    qnvRowScratch scratch;
    const Scanner* scanner;
    qnvColumnIntervals intervals;
    qnvFaceKind lastKind = qnvFaceKind::none;

private:
    void ScanCone(qnvSegmentCollection& collection, const Solid::qnvCone& cone, bool bounded);
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
