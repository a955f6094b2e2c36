/*
 * Subtracts swept tool parts from flat nails, collecting the removal of a run of moves before
 * touching any nail. FlatIntersector drives each move: its sweepers scan through a low and a high
 * scanner, whose FlatSetters offer heights to one FlatField. When a jump or the undercut checker
 * ends the run, the open sweeps are finished first and Apply then passes each complete cell to
 * subtract::Subtract, which edits FlatNails. Accepted ends take the stamp in force at that moment,
 * so the order of stamping and sweeping matters. The nails belong to the caller and may be shared
 * by threads whose rows are disjoint.
 */
#pragma once
// The stripped three-direction pocket: the least code that leaves the same
// nails as the engine's three-direction stock after the ball-level pocket.
// It keeps what fixes the bits: the library's sweepers, face scanners and
// row kernels (instantiated here over a setter of our own), the run and
// window logic of the two-sided intersector, its undercut checker deciding
// when the buffer is written, the joint snap of the traces, and the
// subtraction of an interval from a nail as the list nails do it. It drops
// what the nails do not need: the buffer is a flat array of cells (no node
// blocks, no index of pointers, no pending list of nodes, a stamp of one
// word per end), the nails are flat (one interval inline, no heap per nail,
// no copy of a default nail), and there are no nail callbacks, render marks,
// cell marks or nail groups. One buffer per nail family, tool part and
// thread; threads take the rows of their interleaving, as the engine's.
#include <SolidIntersection/FaceScanning/internal/qnvFaceScannerImpl.h>
#include <SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h>
#include <SolidIntersection/FaceScanning/qnvUndercutChecker.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorBase.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorCollection.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h>
#include <SolidIntersection/Sweepers/internal/qnvSolidSweepersImpl.h>
#include <SolidIntersection/Sweepers/qnvTwoViewSolidSweepers.h>

#include <qnArdevalCore/simulation/TraceJointMap.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace threedirectionfloor
{
using namespace Ardeval;
using Element = qnvSurfaceElement;

// The nails of one surface, flat: two elements (one interval) inline per
// nail; a nail that needs more moves to a list of its own (rare: the
// threads own disjoint nails, so the lists are per nail).
class FlatNails
{
public:
    // Counts are zeroed and old lists dropped first, so Resize sees every nail as inline and
    // empty; a source nail of more than two elements then spills through the usual path.
    void Assign(const qnvListSurface& surface)
    {
        m_countU = surface.GetCountU();
        m_countV = surface.GetCountV();
        const std::size_t n = std::size_t(m_countU) * std::size_t(m_countV);
        m_count.assign(n, 0);
        m_inline.assign(2 * n, Element());
        m_spilled.clear();
        m_spilled.resize(n);
        for (int j = 0; j < m_countV; ++j)
            for (int i = 0; i < m_countU; ++i)
            {
                const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
                const std::size_t k = Index(i, j);
                Resize(k, nail.size());
                std::copy(nail.begin(), nail.end(), Data(k));
            }
    }
    // i runs fastest: with 1000 columns, nail (3, 2) has index 2003.
    std::size_t Index(int i, int j) const { return std::size_t(i) + std::size_t(j) * std::size_t(m_countU); }
    // The pointer holds only until the next Resize of the nail, which may move its elements to a
    // list or reallocate that list.
    Element* Data(std::size_t k)
    {
        return (m_count[k] & kSpilled) == 0 ? &m_inline[2 * k] : m_spilled[k].data();
    }
    const Element* Data(std::size_t k) const
    {
        return (m_count[k] & kSpilled) == 0 ? &m_inline[2 * k] : m_spilled[k].data();
    }
    std::size_t Count(std::size_t k) const { return m_count[k] & ~kSpilled; }
    // Compares the whole word, spill mark included, so a spilled nail that has shrunk to two
    // elements answers false and takes the general path.
    bool IsInlinePair(std::size_t k) const { return m_count[k] == 2; }
    // Room for n elements, the first min(n, old count) kept.
    void Resize(std::size_t k, std::size_t n)
    {
        std::uint32_t spilled = m_count[k] & kSpilled;
        // The inline elements are copied while the mark is still clear, because Data and Count
        // must refer to the inline pair here. A nail spills once and never returns to inline
        // storage.
        if (n > 2 && spilled == 0)
        {
            m_spilled[k].assign(Data(k), Data(k) + Count(k));
            spilled = kSpilled;
        }
        // The list keeps at least two elements even when the count is lower; m_count alone says
        // how many are valid.
        if (spilled != 0)
            m_spilled[k].resize(std::max<std::size_t>(n, 2));
        // The count shares its word with the mark, so n must stay below 2^31. Elements gained by
        // growing hold no meaningful value until the caller writes them.
        m_count[k] = std::uint32_t(n) | spilled;
    }
    int CountU() const { return m_countU; }
    int CountV() const { return m_countV; }
    std::size_t SpilledNails() const
    {
        return std::size_t(std::count_if(m_count.begin(), m_count.end(),
                                         [](std::uint32_t c) { return (c & kSpilled) != 0; }));
    }

private:
    // The top bit of a count word; the other 31 bits hold the number of elements.
    static constexpr std::uint32_t kSpilled = 0x80000000u;
    int m_countU = 0, m_countV = 0;
    std::vector<std::uint32_t> m_count;
    std::vector<Element> m_inline;
    std::vector<std::vector<Element>> m_spilled;
};

// The list nails' removal of [from, to]: the same steps, tolerances and
// end records as the library's interval subtraction on a nail.
namespace subtract
{
// An interval whose ends are inverted by less than this is taken as one of zero length instead of
// being refused.
constexpr float kInvertedTolerance = 1e-4f;
// A normal whose z is no larger than this counts as lying flat; Prepare then sets z to kTilt with
// the sign that end needs.
constexpr float kListFlatNormal = 1e-6f;
constexpr float kTilt = 1e-5f;

// Index, counted from e and not from first, of the first element above value; an element equal to
// value is passed over.
inline std::size_t UpperBound(const Element* e, std::size_t first, std::size_t last, float value)
{
    return std::size_t(std::upper_bound(e + first, e + last, value,
                                        [](float v, const Element& element) { return v < element.height; }) -
                       e);
}
// Index of the first element at or above value, so unlike UpperBound it stops at an equal element.
inline std::size_t LowerBound(const Element* e, std::size_t first, std::size_t last, float value)
{
    return std::size_t(std::lower_bound(e + first, e + last, value,
                                        [](const Element& element, float v) { return element.height < v; }) -
                       e);
}
// Finds the range [lo, hi) of ends to remove. A nail holds an even number of ascending heights,
// entries at even and exits at odd indices, so an odd lo or hi means that from or to lies inside
// material. For a nail 0, 20 and a removal of 18 to 25, lo is 1 and hi is 2.
__attribute__((always_inline)) inline void SearchRemoval(const Element* e, std::size_t n, float from,
                                                         float to, float tolerance, std::size_t& lo,
                                                         std::size_t& hi)
{
    if (n == 0)
    {
        lo = hi = 0;
        return;
    }
    if (from < e[0].height)
        lo = 0;
    else if (n == 2)
        lo = from < e[1].height ? 1 : 2;
    else
        lo = UpperBound(e, 0, n, from);
    // from is at or above the last exit, so the removal misses the nail; equal and even indices
    // tell the caller so.
    if (lo == n)
    {
        hi = n;
        return;
    }
    // The two nearest ends are tested directly, and the binary search is left for removals that
    // pass over more of them.
    if (to <= e[lo].height)
        hi = lo;
    else if (lo + 1 < n && to <= e[lo + 1].height)
        hi = lo + 1;
    else if (lo + 2 >= n)
        hi = n;
    else
        hi = LowerBound(e, lo + 2, n, to);
    // from lies within tolerance above an entry: taking the entry as well avoids leaving a sliver
    // of material below the cut.
    if ((lo & 1u) && std::fabs(e[lo - 1].height - from) <= tolerance)
        --lo;
    // The same at the top: the exit just above to is taken too. hi is odd and the count even, so
    // e[hi] exists.
    if ((hi & 1u) && std::fabs(e[hi].height - to) <= tolerance)
        ++hi;
}
// Updates the record of an end that moved. The caller's template receives the end's chunkId, so
// that id survives a full replacement; the template is changed by this, and Apply resets it for
// every cell.
inline void ReplaceMovedEnd(qnvVertexData& target, float oldHeight, float newHeight, qnvVertexData& data,
                            float keep)
{
    data.chunkId = target.chunkId;
    // A real move, or an end no move has stamped yet, takes the whole new record. A smaller shift
    // keeps the old stamp and renews only the normal and flag2: with keep at 0.01, an end going
    // from 18 to 17.995 still belongs to its earlier move.
    if (std::fabs(oldHeight - newHeight) > keep || !target.IsStampedByMove())
    {
        target = data;
        return;
    }
    target.normal[0] = data.normal[0];
    target.normal[1] = data.normal[1];
    target.normal[2] = data.normal[2];
    target.flag2 = 0;
}

// The interval's and the end templates' checks; false when nothing may change.
__attribute__((always_inline)) inline bool Prepare(float from, float& to, qnvVertexData& lower,
                                                   qnvVertexData& upper)
{
    // NaN is the only value unequal to itself, so this refuses an interval with an undefined end.
    if (from != from || to != to)
        return false;
    if (from >= to)
    {
        // Written as a negation so that a NaN difference, such as infinity minus infinity, is
        // refused too. From 5.00005 to 5 passes and becomes a zero-length removal at 5.00005.
        if (!(from - to < kInvertedTolerance))
            return false;
        to = from;
    }
    // The lower end of the removal becomes the top of the material beneath it, so its normal must
    // point up; the upper end's must point down. A flat normal is tilted to the required side, and
    // one that clearly faces the wrong way fails the test below.
    float& nl = lower.normal[2];
    if (std::fabs(nl) <= kListFlatNormal)
        nl = kTilt;
    float& nu = upper.normal[2];
    if (std::fabs(nu) <= kListFlatNormal)
        nu = -kTilt;
    return nl > 0.0f && nu < 0.0f;
}

// Any nail, after Prepare.
inline bool SubtractPrepared(FlatNails& nails, std::size_t k, float from, float to, qnvVertexData& lower,
                             qnvVertexData& upper, float snap, float keep)
{
    // Works on any even count, including an empty nail, for which the search returns two equal
    // zeros.
    const std::size_t n = nails.Count(k);
    Element* e = nails.Data(k);
    std::size_t lo, hi;
    SearchRemoval(e, n, from, to, snap, lo, hi);
    // No existing end falls within the removal. An even index means it lies in air and nothing
    // changes; an odd one means it lies inside one interval, which is split: 0, 20 less 5 to 8
    // becomes 0, 5, 8, 20.
    if (lo == hi)
    {
        if (!(hi & 1u))
            return false;
        nails.Resize(k, n + 2);
        // Resize may have moved the nail to its own list, so the earlier pointer is stale.
        e = nails.Data(k);
        // Source and destination overlap with the destination higher, so the copy must run from
        // the back.
        std::copy_backward(e + hi, e + n, e + n + 2);
        e[hi] = Element(from, lower);
        e[hi + 1] = Element(to, upper);
        return true;
    }
    // to ends inside material, so the entry below it rises to to. Stepping hi down keeps that
    // entry out of the erased range.
    if (hi & 1u)
    {
        Element& entry = e[hi - 1];
        const float old = entry.height;
        entry.height = to;
        ReplaceMovedEnd(entry.vertexData, old, to, upper, keep);
        --hi;
    }
    // from starts inside material, so the exit above it drops to from and is kept. For 0, 5, 8, 20
    // less 3 to 10, lo is 1 and hi is 3; the ends become 0, 3, 10, 20 and nothing is left to
    // erase.
    if (lo & 1u)
    {
        Element& exit = e[lo];
        const float old = exit.height;
        exit.height = from;
        ReplaceMovedEnd(exit.vertexData, old, from, lower, keep);
        ++lo;
    }
    // Both indices are even by now, so whole intervals are erased and the count stays even.
    if (hi > lo)
    {
        if (hi < n)
            std::copy(e + hi, e + n, e + lo);
        nails.Resize(k, n - (hi - lo));
    }
    return true;
}

// The same removal; a nail of one inline interval (nearly every one) takes
// the removal search's two-element answers without the general moves.
__attribute__((always_inline)) inline bool Subtract(FlatNails& nails, std::size_t k, float from, float to,
                                                    qnvVertexData& lower, qnvVertexData& upper, float snap,
                                                    float keep)
{
    // Prepare may set to equal to from and tilt the normals, so it must come before either path
    // reads them.
    if (!Prepare(from, to, lower, upper))
        return false;
    if (!nails.IsInlinePair(k))
        return SubtractPrepared(nails, k, from, to, lower, upper, snap, keep);
    Element* e = nails.Data(k);
    const float bottom = e[0].height, top = e[1].height;
    // Same rule as SearchRemoval for two elements: 0 below the entry, 1 inside the material, 2 at
    // or above the exit.
    std::size_t lo = from < bottom ? 0 : from < top ? 1 : 2;
    if (lo == 2)
        return false;
    std::size_t hi = to <= e[lo].height ? lo : (lo == 0 && to <= top) ? 1 : 2;
    // The same snapping as in SearchRemoval. Both paths must decide alike, or a nail's result
    // would depend on whether it is stored inline.
    if (lo == 1 && std::fabs(bottom - from) <= snap)
        lo = 0;
    if (hi == 1 && std::fabs(top - to) <= snap)
        hi = 2;
    // Equal at 0 is a removal wholly below the material. Equal at 1 splits the interval and needs
    // four elements, so the general path takes over and lets the nail spill.
    if (lo == hi)
    {
        if (hi != 1)
            return false;
        return SubtractPrepared(nails, k, from, to, lower, upper, snap, keep);
    }
    if (hi == 1)
    {
        // lo is 0: the entry moves up to `to`.
        e[0].height = to;
        ReplaceMovedEnd(e[0].vertexData, bottom, to, upper, keep);
        return true;
    }
    if (lo == 1)
    {
        // hi is 2: the exit moves down to `from`.
        e[1].height = from;
        ReplaceMovedEnd(e[1].vertexData, top, from, lower, keep);
        return true;
    }
    // lo is 0 and hi is 2: the whole interval goes. The empty nail is no longer an inline pair, so
    // later removals take the general path and find nothing.
    nails.Resize(k, 0);
    return true;
}
} // namespace subtract

// One buffer cell: the lowest low and highest high end offered since the
// last application, each with its normal and its move's stamp word.
struct Cell
{
    // A cell can hold one interval only. If one run offered 5 to 8 and then 12 to 15 here, the
    // cell would read 5 to 15 and the material between would go too, which is why the undercut
    // checker has to end a run in time.
    float low;
    float high;
    float lowNormal[3];
    float highNormal[3];
    std::int32_t lowStamp;
    std::int32_t highStamp;
    std::uint8_t lowFlag;
    std::uint8_t highFlag;
    // These two flags say whether the values above are valid; a cell with neither set is not on
    // the touched list.
    bool lowSet;
    bool highSet;
};

class FlatField
{
public:
    struct Touched
    {
        // The column and the row within this interleaving, not the surface's row.
        std::int32_t i, j;
    };
    void Assign(std::int32_t countI, std::int32_t rowCount)
    {
        m_countI = countI;
        // Value-initialised cells start with both set flags false, as Take requires.
        m_cells.assign(std::size_t(countI) * std::size_t(rowCount), Cell{});
        m_touched.clear();
        m_touched.reserve(1 << 16);
    }
    // The element stamp word and flag of the move, as the nails store them.
    void SetMoveInfo(const MoveStampInfo& stamp)
    {
        if (stamp.move > qnvVertexData::kMaxMoveIndex)
            throw std::runtime_error("Cannot handle more than 1073741822 moves!");
        // Zero is reserved for negative move numbers, so real moves are stored one higher. The
        // move sits above the two low bits and the code less one is added: move 2 with code 1
        // gives 12.
        const std::uint32_t move = stamp.move < 0 ? 0u : std::uint32_t(stamp.move) + 1u;
        m_stamp = std::int32_t((move << 2) + std::uint32_t(stamp.code) - 1u);
        m_flag = stamp.flagA ? 1 : 0;
    }
    template <bool low> float* Offer(std::int32_t i, std::int32_t j, float h)
    {
        Cell& c = m_cells[std::size_t(i) + std::size_t(j) * std::size_t(m_countI)];
        return Take<low>(c, i, j, h);
    }
    // Offers a row in blocks of four with one mask per block. A set bit skips its lane: mask 5
    // leaves out lanes 0 and 2 and offers lanes 1 and 3.
    template <bool low, bool mirrored>
    void OfferRow(std::int32_t firstI, std::int32_t j, const float* heights, const std::int32_t* masks,
                  std::int64_t blocks, float** slots)
    {
        Cell* row = m_cells.data() + std::size_t(firstI) + std::size_t(j) * std::size_t(m_countI);
        for (std::int64_t k = 0; k < blocks; ++k)
        {
            const std::int32_t mask = masks[k];
            for (std::int64_t l = 4 * k; l < 4 * k + 4; ++l)
            {
                // A skipped lane and a refused height both leave a null slot, meaning there is no
                // normal to store.
                slots[l] = nullptr;
                if ((mask >> (l - 4 * k)) & 1)
                    continue;
                slots[l] =
                    Take<low>(row[l], firstI + std::int32_t(l), j, mirrored ? -heights[l] : heights[l]);
            }
        }
    }
    bool HasPending() const { return !m_touched.empty(); }
    const std::vector<Touched>& GetTouched() const { return m_touched; }
    Cell& At(const Touched& t)
    {
        return m_cells[std::size_t(t.i) + std::size_t(t.j) * std::size_t(m_countI)];
    }
    // Empties the list only. The caller must also clear the set flags of the listed cells, or Take
    // would not list them again.
    void ClearTouched() { m_touched.clear(); }

private:
    template <bool low> float* Take(Cell& c, std::int32_t i, std::int32_t j, float h)
    {
        // Only a strictly better height replaces a stored one, so on a tie the earlier move keeps
        // its stamp and normal. The negated comparison also refuses NaN once an end is set.
        if (low ? (c.lowSet && !(h < c.low)) : (c.highSet && !(h > c.high)))
            return nullptr;
        // Lists a cell on its first accepted end, so it appears exactly once between two
        // applications.
        if (!c.lowSet && !c.highSet)
            m_touched.push_back({i, j});
        if (low)
        {
            c.low = h;
            c.lowStamp = m_stamp;
            c.lowFlag = m_flag;
            c.lowSet = true;
            // The caller fills in the normal through this pointer after the height is accepted.
            return c.lowNormal;
        }
        c.high = h;
        c.highStamp = m_stamp;
        c.highFlag = m_flag;
        c.highSet = true;
        return c.highNormal;
    }

    std::int32_t m_countI = 0;
    std::vector<Cell> m_cells;
    std::vector<Touched> m_touched;
    std::int32_t m_stamp = 0;
    std::uint8_t m_flag = 0;
};

// The face scanners' setter: the intermediate field's semantics on the flat field.
template <int isLow, int mirrored> class FlatSetter
{
public:
    explicit FlatSetter(FlatField* field_ = nullptr) : field(field_) {}
    float* SetHeight(std::int32_t i, std::int32_t j, float h) const
    {
        // A mirrored scanner works with z negated, so its heights are turned back before they are
        // compared.
        return field->template Offer<isLow != 0>(i, j, mirrored ? -h : h);
    }
    static void WriteNormal(float* slot, float x, float y, float z)
    {
        // For the two setters used here, <1, 0> and <0, 1>, this is false, so x and y pass
        // unchanged and only the high side's z is negated.
        constexpr bool negateXY = isLow == mirrored;
        slot[0] = negateXY ? -x : x;
        slot[1] = negateXY ? -y : y;
        slot[2] = isLow ? z : -z;
    }
    void SetRowBlocks(std::int32_t firstI, std::int32_t j, const float* heights, const std::int32_t* masks,
                      std::int64_t blocks, float** slots) const
    {
        field->template OfferRow<isLow != 0, mirrored != 0>(firstI, j, heights, masks, blocks, slots);
    }
    FlatField* field;
};

using LowScanner = qnvTFieldCoordinateScanner_RangeAndBounding<FlatSetter<1, 0>>;
using HighScanner = qnvTFieldCoordinateScanner_RangeAndBounding<FlatSetter<0, 1>>;
using SI::Solid::qnvAsIs;
using SI::Solid::qnvMirroredZ;
using SpherePair =
    SI::Solid::qnvTwoViewSweeper<SI::Solid::qnvHalfSphereSweeper<LowScanner>,
                                 SI::Solid::qnvHalfSphereSweeper<HighScanner>, qnvAsIs, qnvMirroredZ>;
using CylinderPair =
    SI::Solid::qnvTwoViewSweeper<SI::Solid::qnvCylinderSweeper<LowScanner>,
                                 SI::Solid::qnvCylinderSweeper<HighScanner>, qnvAsIs, qnvMirroredZ>;
using ConePair = SI::Solid::qnvTwoViewSweeper<SI::Solid::qnvConeSweeper<LowScanner>,
                                              SI::Solid::qnvConeSweeper<HighScanner>, qnvAsIs, qnvMirroredZ>;

// One tool part on one nail family and interleaving: the two-sided
// intersector's road for moves of constant orientation, buffered.
class FlatIntersector final : public qnvSolidIntersectorBase
{
public:
    using Checker = SI::qnvUndercutChecker<SI::qnvUndercutMoveParams_3Plus2>;

    // The sweepers and undercut criteria are copies of the library
    // intersector's, built for the same surface, part and options.
    FlatIntersector(const qnvSolidIntersectorTwoSides& model, const qnvListSurface& surface,
                    FlatNails& nails_, const qnvSolidIntersectorStaticOptions& options)
        : qnvSolidIntersectorBase(surface.GetScalingU(), surface.GetScalingV(), options), nails(&nails_),
          pointTolerance(surface.GetPointTolerance())
    {
        // The field covers this interleaving's rows only. The setters point to the field and the
        // scanners to the setters, all within this object, so it must keep its address for life;
        // the benchmark holds it by unique_ptr.
        field.Assign(fieldGeometry.xScaling.count, fieldGeometry.yScaling.divisionScaling.count);
        lowSetter = FlatSetter<1, 0>(&field);
        highSetter = FlatSetter<0, 1>(&field);
        lowScanner = LowScanner(&lowSetter, &sweepGrid);
        highScanner = HighScanner(&highSetter, &sweepGrid);
        CopyCriteria(model.GetUndercutChecker());
        for (const SI::Solid::qnvSweeper* s : model.GetSweepers().sweepers)
            AddSweeper(CopySweeper(*s));
        SetEmptyScanRange();
    }

    // Counts cells with both ends that were handed to Subtract, whether or not a nail changed.
    std::int64_t appliedNodes = 0;
    // Counts every listed cell, including those dropped for having only one end.
    std::int64_t touchedCells = 0;

protected:
    void CloseRun() override
    {
        // The window may already describe the next move, while the open sweep ended in the
        // previous one. The closing faces are therefore scanned over the last window, and the
        // current one is put back afterwards.
        SetRanges(lastWindow[0], lastWindow[1]);
        FinishSweepers();
        SetRanges(window[0], window[1]);
    }
    void ResetChanged() override {}
    // No record of changes is kept, so this answers false even after nails were cut.
    bool HasChanged() const override { return false; }
    void FlushBuffer() override
    {
        if (hasRequest)
            Apply();
    }
    void SetStamp(const MoveStampInfo& stamp) override
    {
        // The old run is finished before the stamp changes, because ends offered while closing
        // take the stamp in force.
        bool changed = false;
        Finish(changed);
        field.SetMoveInfo(stamp);
    }
    bool UsesTileHeights() const override { return true; }
    void SetEmptyScanRange() override
    {
        // The begin lies above the end, which makes every range empty until a move or a full scan
        // sets it.
        window[0] = window[1] = ranges[0] = ranges[1] = RangeI(INT_MAX, INT_MIN);
        SetRanges(window[0], window[1]);
    }
    void SetFullScanRange() override
    {
        // The window counts surface rows; ranges receives what SetRanges turned them into for this
        // interleaving.
        window[0] = RangeI(0, fieldGeometry.xScaling.count);
        window[1] = RangeI(0, fieldGeometry.yScaling.scaling.count);
        SetRanges(window[0], window[1]);
        ranges[0] = lowScanner.xRange;
        ranges[1] = lowScanner.yRange;
    }
    void ComputeScanRange(const qnvSolidPosition& start, const qnvSolidPosition& end, bool additive) override
    {
        // One cylinder, from the lowest sweeper offset to the highest end and with the largest
        // radius, bounds all the sweepers together.
        const qnvSolidPosition p = start.OffsetAlongOrientation(sweepers.lowestOffset);
        const qnvSolidPosition q = end.OffsetAlongOrientation(sweepers.lowestOffset);
        const qnSweepBBox::Box box = qnSweepBBox::ComputeCylinderSweep(
            p.position, q.position, start.orientation.GetVector(), end.orientation.GetVector(),
            sweepers.maxRadius, sweepers.highestEnd - sweepers.lowestOffset);
        // Widens the box by a tenth of the smaller spacing, 0.01 mm on a 0.1 mm grid, so rounding
        // cannot drop a nail at the edge.
        const float tolerance =
            0.1f * std::min(fieldGeometry.xScaling.spacing, fieldGeometry.yScaling.scaling.spacing);
        const float lo[2] = {box.min.x - tolerance, box.min.y - tolerance};
        const float hi[2] = {box.max.x + tolerance, box.max.y + tolerance};
        WindowOf(lo, hi, additive, window[0], window[1]);
        SetRanges(window[0], window[1]);
        ranges[0] = lowScanner.xRange;
        ranges[1] = lowScanner.yRange;
    }
    const RangeI* GetScanRange() const override { return ranges; }
    bool HasScanWindow() const override { return !window[0].IsEmpty() && !window[1].IsEmpty(); }
    void IntersectMove(qnvSolidIntersectResult& result, const qnvSolidPosition& start,
                       const qnvSolidPosition& end, const qnvIntersectionRequest& request, bool jump,
                       const MoveStampInfo& stamp) override
    {
        // On a jump the new stamp applies from the outset; otherwise it waits until the sweeps
        // have been started further down.
        if (jump)
            field.SetMoveInfo(stamp);
        // The whole road rests on a constant orientation, so a change above 1e-6 in any component
        // is refused, as are the request kinds this buffer does not handle.
        const Point delta = end.orientation.GetVector() - start.orientation.GetVector();
        if (std::fabs(delta.x) > 1e-6f || std::fabs(delta.y) > 1e-6f || std::fabs(delta.z) > 1e-6f ||
            request.applyImmediately || request.options.useSharedBuffer || !request.cut || request.additive)
            throw std::runtime_error("the stripped pocket cuts buffered moves of one orientation only");
        if (jump)
        {
            // The old run is closed and applied while the sweepers still stand at its end; only
            // then are they placed at the new start.
            CloseIfOpen();
            Apply();
            for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
                sweeper->SetPosition(start.OffsetAlongOrientation(sweeper->distToTip));
            checker.RequestReset();
        }
        result = qnvSolidIntersectResult();
        const qnvSweepDirections directions(qnvVectorDirections(end.position - start.position),
                                            start.orientation);
        const SI::qnvUndercutMoveParams_3Plus2 params{&start, &directions};
        // The checker reports that this move cannot share the buffer with those before it, so the
        // run is closed, the nails are brought up to date, and the criteria start afresh from this
        // move.
        if (checker.Check(params, jump))
        {
            CloseIfOpen();
            Apply();
            checker.Reset(params);
        }
        else if (field.HasPending())
            FinishLeftOutPart(start);
        for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
            sweeper->StartSweep(directions);
        // Without a jump, whatever the closing steps and StartSweep offered above still carries
        // the previous move's stamp; ends offered from here on carry this one's.
        field.SetMoveInfo(stamp);
        for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
            sweeper->Sweep(directions, end.OffsetAlongOrientation(sweeper->distToTip));
        result.bufferPending = true;
        result.runOpen = true;
        // Remembered for the next call, where CloseRun and FinishLeftOutPart need to know where
        // this sweep ended.
        lastWindow[0] = window[0];
        lastWindow[1] = window[1];
    }

private:
    void CopyCriteria(const Checker& model)
    {
        // Copies the criteria in the model's order. An unknown kind throws instead of being
        // skipped, since a missing criterion would change when the buffer is applied and with it
        // the nails.
        for (const SI::UndercutCriterion<SI::Params3Plus2>* c : model.GetCriteria())
        {
            SI::UndercutCriterion<SI::Params3Plus2>* copy = nullptr;
            if (auto* a = dynamic_cast<const SI::TolerantCurvatureCriterion*>(c))
                copy = new SI::TolerantCurvatureCriterion(*a);
            else if (auto* b = dynamic_cast<const SI::MonotoneCurvatureCriterion*>(c))
                copy = new SI::MonotoneCurvatureCriterion(*b);
            else if (auto* d = dynamic_cast<const SI::SameDirectionUndercutCriterion*>(c))
                copy = new SI::SameDirectionUndercutCriterion(*d);
            else if (auto* e = dynamic_cast<const SI::ZOrientationCriterion*>(c))
                copy = new SI::ZOrientationCriterion(*e);
            else if (auto* f = dynamic_cast<const SI::XYOrientationZConstCriterion*>(c))
                copy = new SI::XYOrientationZConstCriterion(*f);
            else
                throw std::runtime_error("an undercut criterion the stripped pocket does not know");
            checker.Add(copy);
        }
    }
    std::unique_ptr<SI::Solid::qnvSweeper> CopySweeper(const SI::Solid::qnvSweeper& s)
    {
        std::unique_ptr<SI::Solid::qnvSweeper> copy;
        if (auto* a = dynamic_cast<const SI::Solid::qnvTwoViewHalfSphereSweeper*>(&s))
        {
            const auto& v = a->firstView;
            // The parameters want the centre height from the tip, while the view stores the offset
            // after subtraction. The sum can round in floating point, so the next test recomputes
            // the offset and refuses a copy that is not exact.
            const SI::Solid::qnvSIHalfSphereParams p{v.largestRadius, v.distToTip, v.height,
                                                     v.centerOffset + v.distToTip};
            if (p.m_CenterHeight - p.m_DistToTip != v.centerOffset)
                throw std::runtime_error("a sphere centre that does not copy exactly");
            copy = std::make_unique<SpherePair>(SI::Solid::qnvHalfSphereSweeper<LowScanner>(
                                                    &lowScanner, p, v.equatorDisc.enabled, v.fullSphere),
                                                SI::Solid::qnvHalfSphereSweeper<HighScanner>(
                                                    &highScanner, p, v.equatorDisc.enabled, v.fullSphere));
        }
        else if (auto* b = dynamic_cast<const SI::Solid::qnvTwoViewCylinderSweeper*>(&s))
        {
            // Both views get the same parameters and disc flags; they differ only in the scanner
            // they feed.
            const auto& v = b->firstView;
            const SI::Solid::qnvSICylinderParams p{v.largestRadius, v.distToTip, v.cylinderHeight};
            copy =
                std::make_unique<CylinderPair>(SI::Solid::qnvCylinderSweeper<LowScanner>(
                                                   &lowScanner, p, v.bottomDisc.enabled, v.topDisc.enabled),
                                               SI::Solid::qnvCylinderSweeper<HighScanner>(
                                                   &highScanner, p, v.bottomDisc.enabled, v.topDisc.enabled));
        }
        else if (auto* c = dynamic_cast<const SI::Solid::qnvTwoViewConeSweeper*>(&s))
        {
            const auto& v = c->firstView;
            const SI::Solid::qnvSIConeParams p{v.largestRadius, v.distToTip, v.height, v.bottomRadius,
                                               v.topRadius};
            copy = std::make_unique<ConePair>(SI::Solid::qnvConeSweeper<LowScanner>(
                                                  &lowScanner, p, v.bottomDisc.enabled, v.topDisc.enabled),
                                              SI::Solid::qnvConeSweeper<HighScanner>(
                                                  &highScanner, p, v.bottomDisc.enabled, v.topDisc.enabled));
        }
        else
            throw std::runtime_error("a sweeper the stripped pocket does not know");
        // The cap switches are not among the constructor arguments above, so they are carried over
        // separately.
        copy->SetBottomCapEnabled(s.bottomCapEnabled);
        copy->SetTopCapEnabled(s.topCapEnabled);
        return copy;
    }

    void CloseIfOpen()
    {
        if (!runOpen)
            return;
        // Cleared first, so a second call before the next sweep does nothing.
        runOpen = false;
        CloseRun();
    }
    void FinishSweepers()
    {
        // Writes only within the ranges the scanners hold at that moment, so callers set these
        // beforehand and restore them afterwards.
        for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
            sweeper->FinishSweep();
    }
    // The buffered intervals into the nails; cells with one end are dropped.
    void Apply()
    {
        if (!field.HasPending())
            return;
        // Field row j is surface row j * stride + offset: for division 3 of 8, field row 2 is
        // surface row 19.
        const std::int32_t stride = fieldGeometry.yScaling.interleaving.divisionCount;
        const std::int32_t offset = fieldGeometry.yScaling.interleaving.divisionNumber;
        qnvVertexData lower, upper;
        lower.deviation = upper.deviation = -1;
        lower.chunkId = upper.chunkId = -1;
        lower.flag1 = upper.flag1 = lower.flag2 = upper.flag2 = 0;
        lower.auxId = upper.auxId = -1;
        touchedCells += std::int64_t(field.GetTouched().size());
        for (const FlatField::Touched& t : field.GetTouched())
        {
            Cell& c = field.At(t);
            // A cell with a single end has no interval to remove. It is still cleared below, so
            // its end cannot pair with one from a later run.
            if (c.lowSet && c.highSet)
            {
                for (int a = 0; a < 3; ++a)
                {
                    lower.normal[a] = c.lowNormal[a];
                    upper.normal[a] = c.highNormal[a];
                }
                lower.stamp = c.lowStamp;
                upper.stamp = c.highStamp;
                lower.flag0 = c.lowFlag;
                upper.flag0 = c.highFlag;
                // Reset for each cell because ReplaceMovedEnd may have left another nail's chunkId
                // in the templates.
                lower.chunkId = upper.chunkId = -1;
                const std::size_t k = nails->Index(t.i, t.j * stride + offset);
                // One tolerance serves twice: for swallowing slivers and for deciding whether a
                // shifted end keeps its old stamp.
                subtract::Subtract(*nails, k, c.low, c.high, lower, upper, pointTolerance, pointTolerance);
                ++appliedNodes;
            }
            c.lowSet = c.highSet = false;
        }
        field.ClearTouched();
    }
    void SetRanges(const RangeI& columns, const RangeI& fieldRows)
    {
        RangeI rows = fieldRows;
        // An empty range skips the conversion: it may hold INT_MAX and INT_MIN, and subtracting
        // the division number from INT_MIN would overflow.
        if (!fieldRows.IsEmpty())
        {
            const FieldInterleaving& il = fieldGeometry.yScaling.interleaving;
            const std::int32_t rowCount = fieldGeometry.yScaling.divisionScaling.count;
            // Turns half-open surface rows into rows of this division. For division 3 of 8, rows
            // 10 to 30 become field rows 1 to 4, end excluded, which are surface rows 11, 19 and
            // 27.
            rows = RangeI(
                std::min(std::max(0, CeilDiv(fieldRows.begin - il.divisionNumber, il.divisionCount)),
                         rowCount),
                std::max(std::min(CeilDiv(fieldRows.end - il.divisionNumber, il.divisionCount), rowCount),
                         0));
        }
        lowScanner.xRange = highScanner.xRange = columns;
        lowScanner.yRange = highScanner.yRange = rows;
    }
    static std::int32_t FloorDiv(std::int32_t a, std::int32_t b)
    {
        // Plain division truncates toward zero; this rounds down for a negative a too, so -3 over
        // 8 gives -1. b must be positive.
        return a >= 0 ? a / b : -((-a + b - 1) / b);
    }
    static std::int32_t CeilDiv(std::int32_t a, std::int32_t b) { return -FloorDiv(-a, b); }
    void FinishLeftOutPart(const qnvSolidPosition& start)
    {
        // The run goes on, but the new window may not cover all cells under the tool at the joint.
        // Those that only the last window held would miss the faces of the tool standing there, so
        // the sweep is finished over them here.
        const qnvSolidPosition p = start.OffsetAlongOrientation(sweepers.lowestOffset);
        const Point axis = start.orientation.GetVector();
        const qnSweepBBox::Box box =
            qnSweepBBox::ComputeCylinderSweep(p.position, p.position, axis, axis, sweepers.maxRadius,
                                              sweepers.highestEnd - sweepers.lowestOffset);
        const float lo[2] = {box.min.x, box.min.y};
        const float hi[2] = {box.max.x, box.max.y};
        RangeI near[2];
        WindowOf(lo, hi, false, near[0], near[1]);
        RangeI a[2], b[2];
        for (int k = 0; k < 2; ++k)
        {
            const auto meet = [&](const RangeI& r)
            {
                if (r.IsEmpty() || near[k].IsEmpty())
                    return RangeI::Empty();
                return RangeI(std::max(r.begin, near[k].begin), std::min(r.end, near[k].end));
            };
            // a is the tool's footprint within the last window and b its footprint within the new
            // one; if they are equal, nothing is left out.
            a[k] = meet(lastWindow[k]);
            b[k] = meet(window[k]);
        }
        if (a[0] == b[0] && a[1] == b[1])
            return;
        // Starts from all of a and trims what b covers, which is possible only along one axis
        // while b spans a along the other. With equal rows, columns 10 to 30 in a and 15 to 30 in
        // b leave 10 to 15. If b spans neither axis, the whole of a is finished.
        RangeI region[2] = {a[0], a[1]};
        for (int k = 0; k < 2; ++k)
        {
            const int o = 1 - k;
            if (b[k].IsEmpty() || !(b[k].begin <= a[k].begin && a[k].end <= b[k].end))
                continue;
            if (b[o].begin <= region[o].begin && region[o].begin < b[o].end)
                region[o].begin = b[o].end;
            if (b[o].begin < region[o].end && region[o].end <= b[o].end)
                region[o].end = b[o].begin;
        }
        if (region[0].IsEmpty() || region[1].IsEmpty())
            return;
        SetRanges(region[0], region[1]);
        FinishSweepers();
        // The coming sweep scans the current window, so the ranges go back to it.
        SetRanges(window[0], window[1]);
    }
    void WindowOf(const float (&min)[2], const float (&max)[2], bool additive, RangeI& columns,
                  RangeI& rows) const
    {
        const Scaling& x = fieldGeometry.xScaling;
        const Scaling& y = fieldGeometry.yScaling.scaling;
        // The box is clipped to the field before any conversion to integers, which keeps the
        // indices small.
        const float x0 = std::max(min[0], x.origin), x1 = std::min(max[0], x.origin + x.length);
        const float y0 = std::max(min[1], y.origin), y1 = std::min(max[1], y.origin + y.length);
        // The box misses the field altogether.
        if (x1 < x0 || y1 < y0)
        {
            columns = rows = RangeI::Empty();
            return;
        }
        const std::int32_t lastColumn = x.count - 1;
        const std::int32_t c0 = std::int32_t(std::floor((x0 - x.origin) / x.spacing));
        const std::int32_t c1 = std::int32_t(std::ceil((x1 - x.origin) / x.spacing));
        // The end is exclusive, hence the extra 1: from 1.23 to 2.57 at a spacing of 0.1 gives
        // columns 12 to 26. An additive scan leaves out the first and last columns.
        columns = RangeI(std::min(std::max(additive ? 1 : 0, c0), lastColumn + (additive ? 0 : 1)),
                         std::max(std::min(c1 + (additive ? 0 : 1), x.count - (additive ? 1 : 0)), 0));
        const std::int32_t r0 = std::int32_t(std::floor((y0 - y.origin) / y.spacing));
        const std::int32_t r1 = std::int32_t(std::ceil((y1 - y.origin) / y.spacing)) + 1;
        // Rows are clamped to the surface and treated alike for both kinds of scan; SetRanges
        // picks this thread's share later.
        rows = RangeI(std::min(std::max(0, r0), y.count), std::max(std::min(r1, y.count), 0));
    }

    FlatNails* nails;
    float pointTolerance;
    FlatField field;
    FlatSetter<1, 0> lowSetter;
    FlatSetter<0, 1> highSetter;
    LowScanner lowScanner;
    HighScanner highScanner;
    Checker checker;
    // In surface rows, before the interleaving is applied.
    RangeI window[2];
    RangeI lastWindow[2];
    // In the scanners' own rows, as GetScanRange hands them out.
    RangeI ranges[2];
};
} // namespace threedirectionfloor
