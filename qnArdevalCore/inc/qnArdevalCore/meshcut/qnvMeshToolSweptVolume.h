#pragma once
// The closed surface a mesh tool sweeps in one five-axis step, as world
// triangles whose stored normals tell the outside. Within a sub-step every
// face moves linearly between its two placed positions; only faces that move
// forward and whose grown swept box holds material contribute. A face whose
// swept solid is a clean prism joins its prism neighbours in a region swept
// as one slab (caps at the start, reversed, and at the end, quads along the
// region's border); any other face gives the convex hull of its six
// positions. Caps that consecutive sub-steps of a face share are left out,
// and coincident triangles of opposite orientation are removed.
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/meshcut/qnvMeshToolTriangle.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvWorkpiece;
class qnvRotationalField;

namespace MeshToolSweep
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;

struct FaceRecord
{
    std::vector<qnvMeshToolTriangle> hull;
    bool skipped = false;
    bool prism = false;
    bool prismBefore = false;
    std::int32_t region = -1;
};

struct Region
{
    std::vector<std::int32_t> faces;
    std::vector<std::int32_t> border;
};

// The turned material the face tests read; no field: nothing is skipped.
struct RotationalStock
{
    const qnvRotationalField* field = nullptr;
    std::int32_t axis = 0;
};

// The start frame, n - 1 frames at i / n (position linear, orientation by
// slerp with the threshold 0.98481), the end frame.
void InterpolateStepFrames(const Frame& start, const Frame& end, std::int32_t subSteps, std::vector<Frame>& frames);

// Appends the step's triangles. The face tests only read the nail groups of
// the step's reach box (below) when those are up to date; steps and their
// sub-steps run concurrently only after the caller has brought them up to date.
void CreateStepTriangles(const qnvOpenMesh& mesh, const std::vector<bool>& faceMask, const std::vector<Frame>& frames,
                         qnvWorkpiece& stock, const RotationalStock& turned, std::int32_t divisionCount,
                         float tolerance, std::vector<qnvMeshToolTriangle>& triangles);
// One sub-step a -> b; prismBefore holds each face's prism value of the
// previous sub-step and is updated.
void BuildFaceRecords(std::vector<FaceRecord>& records, const qnvOpenMesh& mesh, const std::vector<bool>& faceMask,
                      const Frame& a, const Frame& b, std::vector<bool>& prismBefore, qnvWorkpiece& stock,
                      const RotationalStock& turned, std::int32_t divisionCount, float tolerance);
// A box holding every face box the step's face tests ask about (the masked
// faces' corners at two consecutive frames, grown by tolerance + 1e-5): the
// tool box of those corners placed at every frame, grown by the same and a
// margin for rounding. Empty without frames or masked faces.
cadcam::qn3dBoundingBox<float> GetStepReachBox(const qnvOpenMesh& mesh, const std::vector<bool>& faceMask,
                                               const std::vector<Frame>& frames, float tolerance);
std::vector<Region> FindPrismRegions(std::vector<FaceRecord>& records, const qnvOpenMesh& mesh);

// The hull of the points with their own coordinates, outward by the right-hand
// rule, normals by cross product; nothing when they span no volume.
void AddConvexHullTriangles(const std::vector<Point>& points, std::vector<qnvMeshToolTriangle>& hull);
// faceA, faceB: the face's three points at both ends of the sub-step.
bool IsPrismHull(const std::vector<qnvMeshToolTriangle>& hull, const Point (&faceA)[3], const Point (&faceB)[3]);

// The side quad of border edge A -> B between two frames as two triangles:
// (A0, B0, B1) and (A0, B1, A1), or the other diagonal when the first
// triangle's normal points towards A1.
void AddBorderQuad(const Point& a0, const Point& b0, const Point& a1, const Point& b1,
                   std::vector<qnvMeshToolTriangle>& out);

// Canonical point order, sorted, coincident opposite pairs removed.
void RemoveDuplicates(std::vector<qnvMeshToolTriangle>& triangles);
// Both sorted and canonical: coincident opposite pairs across them removed.
void CancelSharedTriangles(std::vector<qnvMeshToolTriangle>& a, std::vector<qnvMeshToolTriangle>& b);
// Lexicographic on the nine coordinates.
bool TriangleLess(const qnvMeshToolTriangle& a, const qnvMeshToolTriangle& b);

// Whether the face (tool coordinates) swept from a to b may meet turned material.
bool MayTriangleSweepTouchRotationalStock(const RotationalStock& turned, const Frame& a, const Frame& b,
                                          const Point (&triangle)[3], float grow);
// The profile box grown by grow against the field; an unset box throws
// "Uninitialized bounding box used".
bool MayProfileBoxTouchRotationalField(const cadcam::qn2dBoundingBox<float>& box, float grow,
                                       const qnvRotationalField& field);
// The profile box of points of the turning-axis-is-X system: axial range and
// largest radius of the points, smallest radius that of their convex hull
// (0 when the axis passes through it).
cadcam::qn2dBoundingBox<float> ProfileBoxOfPoints(const Point* points, int count);
} // namespace MeshToolSweep
} // namespace Ardeval
