#pragma once
// The whole-stock chunk detector of the three-direction stock, used with
// the setting "NewChunk" off: every material interval of every nail gets a
// chunk number 1..n (in the local chunk id of both its end points) by
// joining intervals in a union-find:
// - significant intervals of neighbouring nails of one direction whose
//   overlap contains a grid line at which a crossing nail holds material
//   over the whole gap between the two nails;
// - an interval and the crossing nail's interval at their common lattice
//   point, tested on about one interval in fifty per chunk;
// - short intervals take the chunk of the outline they belong to in the
//   section cells around their ends ("MarkPartsMergeSmall"), or one
//   leftover set per direction.
// Cells that still share their direction's default nail get private copies
// first, so that connectivity decides for untouched stock as for cut stock.
// Single-threaded; the caller holds the engine lock.
#include <qnArdevalCore/chunks/qnvDsu.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>

#include <cadcam/qnBoundingBox.h>

#include <cstddef>
#include <cstdint>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvWorkpiece;

// The nail ranges of one direction in a box: [begin, end) along the first
// grid axis, the second grid axis and the nail axis, then the box in the
// direction's own axes (heights relative to the base offset of each axis'
// nails).
struct DetectorBox
{
    std::int32_t iBegin = 0, iEnd = 0, jBegin = 0, jEnd = 0, hBegin = 0, hEnd = 0;
    float minI = 0.0f, minJ = 0.0f, minH = 0.0f, maxI = 0.0f, maxJ = 0.0f, maxH = 0.0f;
};

// The box of every direction (X, Y, Z) from the world box, each index
// range widened by `widening` nails and clipped to the grid. The views are
// the X, Y and Z views of one stock.
void ComputeDetectorBoxes(const cadcam::qn3dBoundingBox<float>& world, const qnvDexelFieldView& x,
                          const qnvDexelFieldView& y, const qnvDexelFieldView& z, std::int32_t widening,
                          DetectorBox& boxX, DetectorBox& boxY, DetectorBox& boxZ);

// One direction D as the scans see it: its view, the views of the
// directions of its first and second grid axes (D + 1, D + 2 mod 3) and its
// box. The nail axis' scaling is the second view's first one.
struct qnvDetectorDirection
{
    const qnvDexelFieldView* own = nullptr;
    const qnvDexelFieldView* first = nullptr;
    const qnvDexelFieldView* second = nullptr;
    const DetectorBox* box = nullptr;

    const ArdevalUtil::qnFieldCoordinateScaling& NailAxis() const { return second->first; }
};

// The intervals of a nail that reach into [minH, maxH]: elements [begin,
// end), an even count, in pairs.
struct qnvIntervalWindow
{
    std::size_t begin = 0;
    std::size_t end = 0;
};
qnvIntervalWindow GetIntervalWindow(const qnvSurfaceElementList& nail, float minH, float maxH);
// Longer than 1.1 spacings, or its ends in different cells of the nail axis.
bool CrossesCells(float entry, float exit, float spacing);
bool IsSharedSentinel(const qnvDexelFieldView& view, const qnvSurfaceElementList& nail);

// The joins of interval (entry, exit) of nail (i, j) with the previous nail
// along the first (i - 1) or second (j - 1) grid axis: an interval without
// id takes the neighbour's, two ids are united.
void JoinWithNeighbourOnFirstAxis(const qnvDetectorDirection& d, std::int32_t i, std::int32_t j,
                                  qnvSurfaceElement& entry, qnvSurfaceElement& exit, qnvDsu& dsu);
void JoinWithNeighbourOnSecondAxis(const qnvDetectorDirection& d, std::int32_t i, std::int32_t j,
                                   qnvSurfaceElement& entry, qnvSurfaceElement& exit, qnvDsu& dsu);
// Whether a crossing nail at one of the grid lines k0..k1 holds material
// over the whole gap between indices n - 1 and n of `axis`. The crossing
// nail at k is (fixed, k) with `fixedFirst`, else (k, fixed); cells at a
// shared nail get their own copy.
bool IsGapBridged(const qnvDexelFieldView& crossing, const ArdevalUtil::qnFieldCoordinateScaling& axis,
                  std::int32_t n, bool fixedFirst, std::int32_t fixed, std::int32_t k0, std::int32_t k1);
// The join of interval (entry, exit) of nail (i, j) with the crossing
// nails of the first (viaFirst) or second neighbour direction at the grid
// lines inside it.
void JoinCrossingIntervals(const qnvDetectorDirection& d, std::int32_t i, std::int32_t j,
                           const qnvSurfaceElement& entry, const qnvSurfaceElement& exit, bool viaFirst,
                           qnvDsu& dsu);
// One set for the intervals of the box still without id, made on the first
// of them; whether it was made.
bool AssignLeftoverIntervals(qnvDsu& dsu, const qnvDexelFieldView& view, const DetectorBox& box);
void RenumberIdsInNail(qnvDsu& dsu, qnvSurfaceElementList& nail, const qnvIntervalWindow& window);

class qnvChunkDetector
{
public:
    using Box = cadcam::qn3dBoundingBox<float>;

    // The number of chunks of the whole stock. mergeMode 0 lets a short
    // interval join every chunk it touches; `incremental` allows the quick
    // answer 1 for a stock set up as a box whose default nails are whole.
    static std::int64_t MarkChunks(qnvExtFieldWorkpiece& stock, std::uint8_t mergeMode, bool incremental);
    // defaultsReset: the cells at the default nails keep them and form one
    // set together; else they get private copies and join by connectivity.
    static std::int64_t MarkChunksInBox(qnvExtFieldWorkpiece& stock, const Box& box, std::uint8_t mergeMode,
                                        bool quickPath, bool defaultsReset);
    // Gives the default nail of the direction id 0; whether the render grid
    // has sub-volumes along both grid axes of the direction.
    static bool MarkMaxInitializedChunk(qnvExtFieldWorkpiece& stock, int direction);
};

// The older detection's entry: the detector for a three-direction stock
// with "EnableDSU" on and the turning spindle off, else the deprecated
// marking, which throws.
std::int64_t MarkChunksOfStock(qnvWorkpiece& stock, std::uint8_t mergeMode, bool incremental);
} // namespace Ardeval
