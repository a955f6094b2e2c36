#pragma once
// Test doubles of the row-scanning frame: a nail setter that records every
// call (and refuses chosen nails), a segment that gives each row a chosen
// interval or leaves it open, and a face kind whose heights come from a table
// indexed by the nail coordinate (grid spacing 1, origin 0); a frame of one
// such segment over a grid of its own, scanned by the row driver directly.
#include "SolidIntersection/FaceScanning/internal/qnvFaceScannerImpl.h"
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"

#include "FaceScanning/OutlineScan.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sitest
{
using namespace Ardeval::SI::FaceScanning;

struct RecordingSetter
{
    struct Call
    {
        std::int32_t i, j;
        float h;
    };
    float* SetHeight(std::int32_t i, std::int32_t j, float h) const
    {
        calls.push_back({i, j, h});
        if (refuse && refuse(i, j))
            return nullptr;
        slots.push_back({0.0f, 0.0f, 0.0f});
        slotOf[{i, j}] = slots.back().data();
        return slots.back().data();
    }
    static void WriteNormal(float* slot, float x, float y, float z)
    {
        slot[0] = x;
        slot[1] = y;
        slot[2] = z;
    }
    void Clear()
    {
        calls.clear();
        slots.clear();
        slotOf.clear();
    }

    mutable std::vector<Call> calls;
    mutable std::deque<std::array<float, 3>> slots;
    mutable std::map<std::pair<int, int>, float*> slotOf;
    std::function<bool(int, int)> refuse;
};

using RecordingScanner = Ardeval::qnvTFieldCoordinateScanner_RangeAndBounding<RecordingSetter>;

// On row r: keeps (lo[r], hi[r]]; a row without entry stays open.
class RowIntervalSegment : public qnvSegment
{
public:
    explicit RowIntervalSegment(const Ardeval::qnvSweepGrid* grid) : qnvSegment(grid) {}
    void ClipRow(qnvColumnIntervals& intervals, float, std::int32_t row, bool) const override
    {
        auto it = rows.find(row);
        if (it == rows.end())
            return;
        intervals.KeepAbove(it->second.first);
        intervals.KeepUpTo(it->second.second);
    }
    std::wstring ToString() const override { return L"rows"; }
    void Transpose() override {}

    std::map<int, std::pair<int, int>> rows;
};

template <class Lanes> using Kernels = qnvRowKernels<RecordingScanner, Lanes>;

struct ScanFrame
{
    explicit ScanFrame(int columns = 40, int rows = 40, float spacing = 1.0f, float origin = 0.0f)
        : grid(MakeGrid(columns, rows, spacing, origin, 1, 0, 0.0f, 0.0f)), scanner(&setter, &grid),
          segment(&grid)
    {
        scanner.xRange = Ardeval::RangeI(0, columns);
        scanner.yRange = Ardeval::RangeI(0, rows);
        collection.Add(&segment);
    }
    void SetRows(int first, int last)
    {
        segment.SetRowRange(first, last);
        collection.Clear();
        collection.Add(&segment);
    }
    template <class Descriptor, class Lanes = qnvLanesSSE2> void Scan(Descriptor& d)
    {
        qnvSegment* const* begin = collection.segments.data();
        Kernels<Lanes>::ScanFaceRows(scanner, d, begin, begin + collection.segments.size(), intervals,
                                     collection.firstRow, collection.lastRow, scratch);
    }
    std::set<std::pair<int, int>> CalledNails() const
    {
        std::set<std::pair<int, int>> nails;
        for (const auto& c : setter.calls)
            nails.insert({c.i, c.j});
        return nails;
    }

    Ardeval::qnvSweepGrid grid;
    RecordingSetter setter;
    RecordingScanner scanner;
    RowIntervalSegment segment;
    qnvSegmentCollection collection;
    qnvColumnIntervals intervals;
    qnvRowScratch scratch;
};

inline std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Distance in units in the last place of two finite floats of one sign.
inline std::int64_t UlpDistance(float a, float b)
{
    return std::llabs(std::int64_t(Bits(a)) - std::int64_t(Bits(b)));
}

// Heights from a table by nail coordinate; a constant normal.
struct TableFace
{
    const float* heights;
    float normal[3];
};
} // namespace sitest

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
template <> struct qnvFaceKindTraits<sitest::TableFace>
{
    using D = sitest::TableFace;
    static constexpr bool kColumns = false;
    static void PrepareLine(D&, std::int32_t) {}
    template <class L> static typename L::V Heights(const D& d, typename L::V x, float)
    {
        alignas(16) float lanes[4];
        L::Store(lanes, x);
        for (float& v : lanes)
            v = d.heights[static_cast<int>(v)];
        return L::Load(lanes);
    }
    static float Height(const D& d, float x, float) { return d.heights[static_cast<int>(x)]; }
    static const float* Normal(const D& d) { return d.normal; }
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
