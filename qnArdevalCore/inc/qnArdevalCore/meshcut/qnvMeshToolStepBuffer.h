#pragma once
// Five-axis moves of a mesh-defined tool on the three-direction stock. A move
// whose orientation changes is turned into a step: the tool faces that can
// reach material (tool parts first, then face by face), the number of
// sub-steps that keeps the straight motion of their edges within the
// tolerance, the frames and the stamp. Steps are buffered per tool and
// subtracted as one batch: swept-volume triangles per step, caps shared by
// consecutive steps cancelled, the triangles scanned into three list-surface
// segments over the snapped change box and subtracted, every thread on its
// own interleaved rows.
//
// AddMove, SubtractBufferedSteps and Flush are called by every thread of one
// OpenMP team (Flush by a team of one) with the same buffer; the shared state
// is written only in single sections and behind barriers. An exception in a
// step's work is kept, the team goes on through its barriers doing nothing
// more, the buffer is left empty, and every thread rethrows it.
#include <qnArdevalCore/meshcut/qnvMeshToolTriangle.h>
#include <qnArdevalCore/meshcut/qnvMeshToolMoveInfo.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <qnArdevalGeom/qnvBox.h>
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
class qnvExtFieldSegment;
class qnvRotationalField;
class qnvAbstractNailCallback;
struct MillingMapEntry;
struct qnvMeshToolElementMesh;

// An oriented box in tool coordinates over the faces at positions
// first .. first + count - 1 of the part face list.
struct qnvMeshToolPart
{
    qnvBox3 box;
    std::int32_t first = 0;
    std::int32_t count = 0;
};

struct qnvMeshToolStep
{
    using Frame = MATH::Frame<float>;

    std::vector<qnvMeshToolTriangle> triangles;
    std::int32_t subSteps = 1;
    Frame start;
    Frame end;
    MeshVolumeSubtraction::MoveInfo move;
    bool trackChanges = true;
    float applyTolerance = 1e-5f;
    std::vector<bool> faceMask;
    cadcam::qn3dBoundingBox<float> materialBox;
};

class qnvMeshToolStepBuffer
{
public:
    using Frame = MATH::Frame<float>;
    using Box = cadcam::qn3dBoundingBox<float>;
    using Result = qnvMoveIntersection::Result;

    qnvMeshToolStepBuffer();
    ~qnvMeshToolStepBuffer();
    qnvMeshToolStepBuffer(qnvMeshToolStepBuffer&&) noexcept;
    qnvMeshToolStepBuffer& operator=(qnvMeshToolStepBuffer&&) noexcept;

    // Set by the caller before every AddMove; the callback is not owned
    // (null: nothing is told).
    void SetNailCallback(qnvAbstractNailCallback* callback) { m_nailCallback = callback; }
    void SetRenderUpdate(bool update) { m_renderUpdate = update; }
    void SetTolerance(float tolerance) { m_tolerance = tolerance; }
    float GetTolerance() const { return m_tolerance; }

    // Flags: bit 0 the stock changed, bit 1 a step waits in the buffer, bit 2
    // the tool mesh was not made with the tolerance asked for, bit 6 always.
    // An empty mesh pointer in the cache throws before anything changes. A
    // test (trackChanges false) is never buffered: it runs in this call.
    Result AddMove(qnvExtFieldWorkpiece& stock, MillingMapEntry& cache, const Frame& start, const Frame& end,
                   bool trackChanges, const FieldInterleaving& interleaving,
                   const MeshVolumeSubtraction::MoveInfo& move, bool noBuffering, float applyTolerance);
    // In a team of one thread; whether some nail changed.
    bool Flush(qnvExtFieldWorkpiece& stock);
    // Whether this thread changed a nail; the box becomes the change box when
    // it did and the first step tracks changes.
    bool SubtractBufferedSteps(qnvExtFieldWorkpiece& stock, const FieldInterleaving& interleaving, Box& box);

    const std::vector<qnvMeshToolStep>& GetSteps() const { return m_steps; }
    bool HasSegments() const { return m_segments != nullptr; }
    const Box& GetChangeBox() const { return m_changeBox; }
    const qnvMeshToolElementMesh* GetToolMesh() const { return m_toolMesh; }

private:
    // Tests place steps of their own making in the buffer.
    friend struct qnvMeshToolStepBufferTestAccess;

    void Fail(std::exception_ptr error, std::size_t order);
    bool Failed();
    // Every thread: the kept exception, cleared for the next call, rethrown.
    void RethrowKept();
    bool DetermineStep(qnvExtFieldWorkpiece& stock, MillingMapEntry& cache, const Frame& start, const Frame& end,
                       bool trackChanges, const FieldInterleaving& interleaving,
                       const MeshVolumeSubtraction::MoveInfo& move, float applyTolerance);
    void CreateTrianglesOfStep(qnvMeshToolStep& step, qnvExtFieldWorkpiece& stock, std::int32_t divisionCount);
    Box ComputeChangeBox(qnvExtFieldWorkpiece& stock, std::int32_t divisionCount) const;
    void ScanStepTriangles(const FieldInterleaving& interleaving);
    void FinishSegments(const FieldInterleaving& interleaving);
    bool ApplySegments(qnvExtFieldWorkpiece& stock, const FieldInterleaving& interleaving, bool track);

    qnvAbstractNailCallback* m_nailCallback = nullptr;
    const qnvMeshToolElementMesh* m_toolMesh = nullptr;
    std::vector<qnvMeshToolStep> m_steps;
    bool m_stepAdded = false;
    std::vector<bool> m_faceMask;
    Box m_changeBox;
    // The batch's face boxes lie in it: its nail groups are brought up to date before the step loop.
    Box m_reachBox;
    std::unique_ptr<qnvExtFieldSegment> m_segments;
    bool m_renderUpdate = false;
    float m_tolerance = 0.01f;
    // The rotational field the batch's face tests read, taken once per batch.
    const qnvRotationalField* m_field = nullptr;
    std::int32_t m_fieldAxis = 0;
    // The first failure of the running call (by step order) and its order.
    std::exception_ptr m_failure;
    std::size_t m_failureOrder = 0;
};

// The shortest-arc rotation from a to b (w first); opposite vectors give the
// half turn about a x (1, 0, 0), or a x (0, 1, 0) when |a.x| >= 1.
MATH::Quaternion<float> RotationBetween(const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b);
// w of the relative rotation end x conjugate(start), folded into [0, 1]: the
// cosine of half the turn, which scales the sagitta the face boxes grow by.
// A product of length 1e-6 or less has no axis and stands for no turn (1),
// as do equal orientations and q against -q.
float ComputeRelativeTurnCosine(const MATH::Quaternion<float>& start, const MATH::Quaternion<float>& end);
// The frame turned so that the rotation axis of its orientation points along +z.
MATH::Frame<float> AlignOrientationAxisToZ(const MATH::Frame<float>& frame);

// The largest sub-step count that an edge bordering a marked face and whose
// start-and-end box holds material (in some division 0 .. count-1 of the
// interleaving's count) needs, at least 1. A tolerance at or below zero, or
// NaN, is taken as the smallest the count allows (the count at its maximum).
std::int32_t ComputeMeshToolStepCount(const MATH::Frame<float>& start, const MATH::Frame<float>& end,
                                      const qnvMeshToolElementMesh& tool, const std::vector<bool>& faceMask,
                                      qnvWorkpiece& stock, const FieldInterleaving& interleaving, float tolerance);
// The largest count ComputeMeshToolStepCount returns.
constexpr std::int32_t kMaxMeshToolSubSteps = 10000;

// The bounds of the material of the division inside the oriented box, in the
// box's axes relative to its centre, within its half extents; the empty box
// when there is none. Never smaller than the exact bounds.
qnvAlignedBox3 GetMaterialBoundsInBox(qnvWorkpiece& stock, const qnvBox3& box,
                                      const FieldInterleaving& interleaving);

// The tool parts of the cache: the decomposition of the tool mesh, once per
// tool; one part over every face when it gives none.
void PrepareToolParts(MillingMapEntry& cache);

// The turned material is out of reach: false only when the stock has a
// rotational field and the profile box of the placed shape is free of it.
bool MayBoxTouchRotationalStock(qnvExtFieldWorkpiece& stock, const qnvBox3& box);
bool IsSynchronousTurningRotation(const qnvExtFieldWorkpiece& stock, const MATH::Frame<float>& start,
                                  const MATH::Frame<float>& end);
bool MayTouchRotationalStock(qnvExtFieldWorkpiece& stock, const qnvAlignedBox3& toolBox,
                             const MATH::Frame<float>& start, const MATH::Frame<float>& end);
} // namespace Ardeval
