#pragma once
// A closed tool surface turned into the material intervals of a temporary
// three-direction field segment, stamped with the move, for the caller to
// subtract from the stock. Every triangle is scanned into the three nail
// directions (one scanner each), so every crossing of a nail with the surface
// becomes an element whose normal tells entry (nail component < 0) from exit;
// each nail's elements are then sorted and paired, and what does not pair is
// repaired and reported.
//
// Parallel callers pass their own interleaving division: a call writes only
// the nails of its division's rows, so the divisions of one segment may be
// filled, rebuilt and clipped by different threads at once.
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldSmoothedRasterizer.h>
#include <qnArdevalCore/meshcut/qnvMeshToolMoveInfo.h>
#include <qnArdevalCore/meshcut/qnvMeshToolTriangle.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <qnArdevalMath/Quaternion.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvListSurfaceSegment;
class qnvExtFieldSegment;
class qnvSurfaceElementList;

namespace MeshVolumeSubtraction
{
// The data every new element gets apart from height and normal; throws
// misc::qnException "Cannot handle more than 1073741822 moves!".
qnvVertexData MakeElementTemplate(const MoveInfo& move);

// Appends one element per sample of its division's rows inside the
// segment's index range. With a face normal set (nail component f), a sample
// whose normal points along the nail against the face is corrected so that
// it stays what its face is: on an exit face (f > 0) its nail component
// becomes 0, on an entry face (f < 0) it becomes f.
class TriangleScanner final : public qnTriangleToHeightFieldSmoothedRasterizer
{
public:
    TriangleScanner(qnvListSurfaceSegment& segment, const FieldInterleaving& interleaving,
                    const qnvVertexData& elementTemplate);
    // The scanner keeps the interleaving it is given: a temporary would dangle.
    TriangleScanner(qnvListSurfaceSegment&, FieldInterleaving&&, const qnvVertexData&) = delete;

    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]) override;
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}

    // Three floats in the scanner's direction order, or null; not owned.
    void SetFaceNormal(const float* faceNormal) { m_faceNormal = faceNormal; }

private:
    qnvListSurfaceSegment* m_segment;
    const FieldInterleaving* m_interleaving;
    qnvVertexData m_template;
    const float* m_faceNormal = nullptr;
    std::int32_t m_startI, m_endI, m_startJ, m_endJ;
};

// The mesh (its vertex and face normals set) placed by the frame, into the
// division's nails of the three segments: scanned smoothly, rebuilt with
// merge distance 0 and clipped to each segment's extent along its nails.
// Problems are logged, nothing else is thrown.
void RasterizeMeshToExtFieldSegment(const qnvOpenMesh& mesh, const MATH::Frame<float>& frame,
                                    qnvExtFieldSegment& segment, const FieldInterleaving& interleaving,
                                    const MoveInfo& move);
// The same over every division of divisionCount, one thread each (OpenMP).
void RasterizeMeshToExtFieldSegmentInParallel(const qnvOpenMesh& mesh, const MATH::Frame<float>& frame,
                                              qnvExtFieldSegment& segment, std::int32_t divisionCount,
                                              const MoveInfo& move);
// World triangles, flat-shaded by their stored normals; appends only, the
// caller rebuilds and clips.
void RasterizeTrianglesToExtFieldSegment(qnvExtFieldSegment& segment, const FieldInterleaving& interleaving,
                                         const std::vector<qnvMeshToolTriangle>& triangles, const MoveInfo& move);

// Every non-empty nail of the division's rows; true when all came out whole.
bool RebuildSegmentIntervals(qnvListSurfaceSegment& segment, const FieldInterleaving& interleaving,
                             float mergeDistance);
// Sorts the nail and pairs its elements into intervals by orientation with a
// depth counter: nested intervals give the outer one, intervals that meet or
// are at most the merge distance apart join, later intervals of at most that
// length vanish. An exit with nothing open extends the interval before it
// (or is dropped), an interval left open is closed at its own height. True
// when nothing needed repair.
bool RebuildNailIntervals(qnvSurfaceElementList& nail, float mergeDistance);
} // namespace MeshVolumeSubtraction
} // namespace Ardeval
