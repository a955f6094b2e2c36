#pragma once
// The quick tests and set-up steps of one mesh-tool move: whether the move or
// the tool's faces can touch the stock, the three per-axis convex
// decompositions of the entry's sweep mesh, and the grid index ranges of a
// box for the discrete five-axis cut. One form per stock model where they
// differ: the three-direction stock also asks its rotational field.
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>

#include <cstdint>

namespace Ardeval
{
class qnvListSurface;
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
struct MillingMapEntry;
struct qnvMeshToolElementMesh;

// Five-axis: the box the entry's tool mesh sweeps between the frames against
// the stock's field box (touching counts); an entry without mesh throws the
// null-pointer error. Otherwise the entry's tool box at both positions,
// united, against the stock's material test of the interleaving.
bool MoveMayTouchStock(const MillingMapEntry& entry, const qnSweepBBox::Frame& start, const qnSweepBBox::Frame& end,
                       const FieldInterleaving& interleaving, qnvWorkpiece& stock, bool fiveAxis);
// Some face of the mesh placed at the frame in a box holding material. On
// the three-direction stock a rotational field that the mesh's turning
// profile box misses answers false first.
bool PartsMayTouchStock(const qnvMeshToolElementMesh& mesh, const qnSweepBBox::Frame& at, qnvExtFieldWorkpiece& stock,
                        const FieldInterleaving& interleaving);
bool PartsMayTouchStock(const qnvMeshToolElementMesh& mesh, const qnSweepBBox::Frame& at, qnvFieldWorkpiece& stock,
                        const FieldInterleaving& interleaving);
// The entry's decompositions X, Y, Z of its sweep mesh, marked by the faces
// that meet material (from a fifth of the faces on, and with force, by the
// move direction alone; decomposeAll then set, below a fifth cleared, with
// none active left as it was). True: nothing to do (no face active and no
// full volume cut), no decomposer made. The face property "<fprop>" lives
// only during the call. An entry without sweep mesh throws the null-pointer
// error.
bool BuildAxisDecompositions(qnvExtFieldWorkpiece& stock, const FieldInterleaving& interleaving, bool force,
                             const qnSweepBBox::Frame& start, const qnSweepBBox::Frame& end, bool fullSubtractionDone,
                             bool& decomposeAll, MillingMapEntry& entry);
bool BuildAxisDecompositions(qnvFieldWorkpiece& stock, const FieldInterleaving& interleaving, bool force,
                             const qnSweepBBox::Frame& start, const qnSweepBBox::Frame& end, bool fullSubtractionDone,
                             bool& decomposeAll, MillingMapEntry& entry);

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
