#pragma once
// Moves the nail points of chosen chunks between two list surfaces of the
// same grid (one nail direction of two three-direction stocks), and between
// the nails of two 1-D dexel fields. A split-off (mode 0) hands whole nails
// over where every element of a nail moves; a merge (mode 1) folds the
// moved elements into the receiving nails in height order. Every refusal is
// made before the first element moves.
#include <qnArdevalCore/chunks/qnvChunkSplitOffIds.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
namespace qnvChunkSplitOff
{
namespace internal
{
constexpr std::int32_t kSplitOffMode = 0;
constexpr std::int32_t kMergeMode = 1;

// Whether both surfaces have the same default nail: both empty, or both one
// interval of equal heights.
bool HaveIdenticalDefaultNails(const qnvListSurface& source, const qnvListSurface& target);

// The refusals of a transfer between the surfaces, without moving anything:
// the cell counts, the mode, and for a merge the cells that would pour
// chunk material into a full column or a full column into a partly filled one.
void CheckTransfer(const qnvListSurface& source, const qnvListSurface& target,
                   const SurfaceElementConstFunctor& predicate, std::int32_t mode);

// Hears every source cell with accepted elements before they move.
class MovedCellObserver
{
public:
    virtual ~MovedCellObserver() = default;
    // `matches` holds at least one flag per element of the nail.
    virtual void OnCell(int i, int j, const qnvSurfaceElementList& nail, const std::vector<std::uint8_t>& matches) = 0;
    // True once the observer wants no more cells.
    virtual bool IsDone() const { return false; }
};

// Moves the accepted elements of every source nail into the target's cell;
// `changed` is the box of the changed target cells in the surface's own
// axes (U, V, height), empty when nothing moved. In mode 0 the target's
// default nail becomes the source's first.
void TransferNailpoints(qnvListSurface& source, qnvListSurface& target, const SurfaceElementConstFunctor& predicate,
                        SurfaceElementFunctor& functor, std::int32_t mode, cadcam::qn3dBoundingBox<float>& changed,
                        MovedCellObserver* observer = nullptr);
// The same move once CheckTransfer and, for a merge, the default nails'
// check have passed for these surfaces.
void TransferCheckedNailpoints(qnvListSurface& source, qnvListSurface& target,
                               const SurfaceElementConstFunctor& predicate, SurfaceElementFunctor& functor,
                               std::int32_t mode, cadcam::qn3dBoundingBox<float>& changed,
                               MovedCellObserver* observer = nullptr);

// The accepted elements of `from` go into `to` in height order (after
// elements of equal height); an accepted interval that overlaps material of
// `to` is united with it. `matches` holds one flag per element of `from`.
void MergeMatchingNailPoints(qnvSurfaceElementList& from, qnvSurfaceElementList& to,
                             const std::vector<std::uint8_t>& matches, SurfaceElementFunctor& copier,
                             std::size_t extra);
void MergeAllNailPoints(qnvSurfaceElementList& from, qnvSurfaceElementList& to);
// `to` becomes the k accepted elements of `from`, which keeps the others.
void ExtractMatchingNailPoints(qnvSurfaceElementList& from, qnvSurfaceElementList& to, std::size_t k,
                               const SurfaceElementConstFunctor& predicate, SurfaceElementFunctor& functor);

// The nails of the chosen global ids from one nail vector to the other; the
// target nails are emptied first. Vectors of different lengths are refused.
void TransferNailsWithIds(const std::vector<std::int32_t>& ids,
                          std::vector<std::unique_ptr<qnvSurfaceElementList>>& source,
                          std::vector<std::unique_ptr<qnvSurfaceElementList>>& target,
                          const GlobalChunkIdLookup& lookup);
} // namespace internal
} // namespace qnvChunkSplitOff
} // namespace Ardeval
