#pragma once
// The quick tests and set-up steps of one mesh-tool move: whether the move or
// the tool's parts can touch the stock, the three per-axis convex
// decompositions of the tool mesh, and the grid index ranges of a box for the
// discrete five-axis cut. The stock and the mesh-tool simulation are reached
// through the small interfaces below, which those subsystems implement.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvListSurface;

// A translation, then a unit rotation; a point is rotated, then moved.
struct qnvMeshPlacement
{
    qnSweepBBox::Point translation;
    MATH::Quaternion<float> rotation;

    qnSweepBBox::Frame ToFrame() const { return qnSweepBBox::Frame(translation, rotation); }
    qnSweepBBox::Point Place(const qnSweepBBox::Point& p) const
    {
        return MATH::Quaternion<float>::Rotate(rotation, p) + translation;
    }
};

// The tool mesh as the helpers read it: vertices, half-edges (their vertex
// and next links, -1 ending a chain) and the part list of loop starts.
struct qnvMeshToolMesh
{
    std::vector<qnSweepBBox::Point> vertices;
    std::vector<std::int32_t> halfEdgeVertex;
    std::vector<std::int32_t> halfEdgeNext;
    std::vector<std::int32_t> partLoops;
};

class qnvConvexMeshDecomposer;

// The per tool-element cache record of the mesh-tool simulation.
struct qnvMeshToolCacheEntry
{
    misc::qnAutoPointer<qnvMeshToolMesh> mesh;
    // Tool box relative to its position: min x, y, z, max x, y, z.
    float box[6] = {3e38f, 3e38f, 3e38f, -3e38f, -3e38f, -3e38f};
    std::vector<std::shared_ptr<qnvConvexMeshDecomposer>> decomposers;
};

// What the helpers ask of the stock.
class qnvMeshToolStockQueries
{
public:
    virtual ~qnvMeshToolStockQueries() = default;
    // [field origin, origin + extent].
    virtual qnSweepBBox::Box GetFieldBox() const = 0;
    // True when the box holds no material.
    virtual bool IsBoxFreeOfMaterial(const qnSweepBBox::Box& box, std::int32_t key) const = 0;
    // Three-direction stocks with a rotational field: true when the tool's
    // profile box at the placement cannot meet that field's material.
    virtual bool ProfileMissesRotationalField(const qnvMeshToolMesh&, const qnvMeshPlacement&) const
    {
        return false;
    }
};

// What BuildAxisDecompositions asks of the mesh-tool simulation: the tool
// mesh's temporary face marks and the face tests and decomposer built on them.
class qnvMeshToolDecompositionServices
{
public:
    virtual ~qnvMeshToolDecompositionServices() = default;
    virtual std::size_t FaceCount() const = 0;
    // An integer face property of the given name, sized to the face count.
    virtual void AddFaceProperty(const char* name) = 0;
    virtual void RemoveFaceProperty() = 0;
    // Marks faces that may touch the stock; their count.
    virtual std::int64_t MarkFacesTouchingStock() = 0;
    // Marks faces whose placed normal does not point along the move.
    virtual void MarkFacesByMoveDirection(const qnvMeshPlacement& start, const qnvMeshPlacement& end) = 0;
    virtual std::shared_ptr<qnvConvexMeshDecomposer>
    CreateDecomposer(const qnvMeshPlacement& start, const qnvMeshPlacement& end, const float (&axis)[3]) = 0;
};

// Five-axis: the mesh's swept box against the field box (touching counts);
// otherwise the entry's box at both positions against the material test.
// A five-axis move of an entry without mesh throws the null-pointer error.
bool MoveMayTouchStock(const qnvMeshToolCacheEntry& entry, const qnvMeshPlacement& start,
                       const qnvMeshPlacement& end, std::int32_t key, const qnvMeshToolStockQueries& stock,
                       bool fiveAxis);
// Any part loop's placed box not free of material.
bool PartsMayTouchStock(const qnvMeshToolMesh& mesh, const qnvMeshPlacement& placement,
                        const qnvMeshToolStockQueries& stock, std::int32_t key);
// True: nothing to do. The face property is named "<fprop>" and lives only
// during the call.
bool BuildAxisDecompositions(qnvMeshToolDecompositionServices& services, bool force,
                             const qnvMeshPlacement& start, const qnvMeshPlacement& end,
                             bool fullSubtractionDone, bool& decomposeAll, qnvMeshToolCacheEntry& entry);

struct qnvIndexRange
{
    std::int32_t first = 0;
    std::int32_t last = 0;
};
// The box's nail index range on one grid axis: first clamped to 0, last
// (exclusive) to the count.
qnvIndexRange GridIndexRange(float min, float max, const ArdevalUtil::qnFieldCoordinateScaling& axis);
// x from the Z surface's first grid axis, y from the X surface's, z from the Y surface's.
void DiscreteCutIndexRanges(const qnSweepBBox::Box& box, const qnvListSurface& surfaceX,
                            const qnvListSurface& surfaceY, const qnvListSurface& surfaceZ,
                            qnvIndexRange (&ranges)[3]);
} // namespace Ardeval
