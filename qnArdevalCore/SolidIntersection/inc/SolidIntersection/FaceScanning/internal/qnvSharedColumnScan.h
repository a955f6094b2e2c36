#pragma once
// The column scan of the row driver over the move's line share
// (qnvSILineShare.h): the same lines in the same order, the same line
// preparation and nail kernels, a line's intervals read from the slot of the
// scan's key and taken to the division's rows. The field rows (f, l] hold
// the rows (floor((f - n) / c), floor((l - n) / c)] of division n of c;
// intervals that come to meet are joined and empty ones dropped, so that a
// division scans the very intervals it cuts itself. Lines cut in field rows
// hold the rows of every division: the filler's segments read the field
// grid while they cut. A kind whose line preparation reads only the
// descriptor and the column axis has its prepared lines kept too; a line
// whose preparation failed in the filler is made by each reader, which
// meets the failure at that line as before. A scan whose segments cannot be
// keyed, or that finds no slot, cuts its own lines. Included by the row
// kernels only.
#include "SolidIntersection/FaceScanning/internal/qnvRowKernels.h"
#include "SolidIntersection/FaceScanning/qnvSILineShare.h"

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
// A kind whose column lines are prepared alike by every division keeps its
// prepared line in the share (kLineWords, AddLineKey, SaveLine, LoadLine).
template <class Traits, class = void> struct qnvHasSharedLine : std::false_type
{
};
template <class Traits>
struct qnvHasSharedLine<Traits, std::void_t<decltype(Traits::kLineWords)>>
    : std::integral_constant<bool, (Traits::kLineWords <= qnvSILineShare::kStateWords)>
{
};

template <class Scanner, class Lanes> struct qnvSharedColumnScan
{
    using Kernels = qnvRowKernels<Scanner, Lanes>;
    using Line = qnvSILineShare::Line;
    using LineKind = qnvSILineShare::LineKind;

    // The lines from..to of a column scan (the row driver's, all within its
    // ranges); false, with nothing done, when the scan has no slot.
    template <class Descriptor>
    static bool ScanColumns(const Scanner& scanner, Descriptor& d, qnvSegment* const* begin,
                            qnvSegment* const* end, qnvColumnIntervals& intervals, std::int32_t from,
                            std::int32_t to, qnvRowScratch& scratch, float base, float step, float step4,
                            const float* laneOffsets)
    {
        using Traits = qnvFaceKindTraits<Descriptor>;
        constexpr bool sharedLine = qnvHasSharedLine<Traits>::value;
        qnvSIColumnShare& share = *scanner.columnShare;
        const auto& ys = scanner.yAxis;
        const std::int32_t dc = ys.interleaving.divisionCount;
        const std::int32_t dn = ys.interleaving.divisionNumber;
        const std::int32_t rows = ys.divisionScaling.count;
        if (share.share == nullptr || dc < 2 || dn < 0 || dn >= dc || rows != DivisionRows(ys))
            return false;
        qnvSILineShare::Slot* slot = OpenSlot(share, scanner, d, begin, end, from, to, dc);
        if (slot == nullptr)
            return false;
        slot->FillFrom(dn, [&](std::int32_t b) { Fill(share, *slot, scanner, d, begin, end, b); });

        const auto& xs = scanner.xAxis;
        const Divisor divisor(dc);
        for (std::int32_t b = slot->BlockOf(from), i = from; i <= to; ++b)
        {
            const std::int32_t blockLast = slot->BlockLastLine(b);
            const bool ready = slot->IsBlockReady(b);
            for (; i <= blockLast; ++i)
            {
                const Line* line = ready ? &slot->LineAt(i) : nullptr;
                if (line == nullptr || line->kind == LineKind::own)
                {
                    Traits::PrepareLine(d, i);
                    const float v = float(i) * xs.spacing + xs.origin;
                    OwnLine(scanner, d, begin, end, intervals, i, v, rows, scratch, base, step, step4,
                            laneOffsets);
                    continue;
                }
                // A prepared line that is skipped is not prepared again: it did not fail.
                if constexpr (sharedLine)
                {
                    if (line->kind == LineKind::skip)
                        continue;
                    Traits::LoadLine(d, line->state);
                }
                else
                {
                    Traits::PrepareLine(d, i);
                    if (line->kind == LineKind::skip)
                        continue;
                }
                const float v = float(i) * xs.spacing + xs.origin;
                ScanRows(scanner, d, *line, i, v, dn, divisor, scratch, base, step, step4, laneOffsets);
            }
        }
        return true;
    }

    // The rows a division of the row axis holds, as its scaling counts them.
    template <class RowAxis> static std::int32_t DivisionRows(const RowAxis& ys)
    {
        const std::int32_t n = ys.scaling.count, dn = ys.interleaving.divisionNumber;
        const std::int32_t dc = ys.interleaving.divisionCount;
        return n > dn ? std::int32_t((std::int64_t(n) - dn + dc - 1) / dc) : 0;
    }

    // floor(n / c) for -c <= n < 2^31 - c, by a multiply: x = n + c over c
    // with the reciprocal rounded up in 32 + l bits (2^l >= c) is exact for
    // x < 2^32, and x < 2^31 keeps the product within 64 bits.
    class Divisor
    {
    public:
        explicit Divisor(std::int32_t count) : c(count)
        {
            while ((std::int64_t(1) << shift) < count)
                ++shift;
            multiplier = (std::uint64_t(1) << (32 + shift)) / std::uint64_t(count) + 1;
            shift += 32;
        }
        std::int32_t FloorDiv(std::int32_t n) const
        {
            const std::uint64_t q = (std::uint64_t(std::uint32_t(n + c)) * multiplier) >> shift;
            return std::int32_t(q) - 1;
        }

    private:
        std::int32_t c;
        int shift = 0;
        std::uint64_t multiplier = 0;
    };

    // A line's field rows taken to division dn of dc, and scanned.
    template <class Descriptor>
    static void ScanRows(const Scanner& scanner, Descriptor& d, const Line& line, std::int32_t i, float v,
                         std::int32_t dn, const Divisor& dc, qnvRowScratch& scratch, float base, float step,
                         float step4, const float* laneOffsets)
    {
        std::int32_t first[qnvSILineShare::kRoom], last[qnvSILineShare::kRoom];
        int count = 0;
        for (int k = 0; k < line.count; ++k)
        {
            const std::int32_t a = dc.FloorDiv(line.first[k] - dn);
            const std::int32_t e = dc.FloorDiv(line.last[k] - dn);
            if (a >= e)
                continue;
            if (count > 0 && last[count - 1] == a)
                last[count - 1] = e;
            else
            {
                first[count] = a;
                last[count] = e;
                ++count;
            }
        }
        for (int k = 0; k < count; ++k)
        {
            const float x = float(first[k] + 1) * step + base;
            Kernels::ScanNailInterval(scanner, d, i, v, first[k], last[k], scratch, x, step4, laneOffsets);
        }
    }

    // The slot of the scan's key: the grid, the lines, the prepared lines'
    // descriptor where they are kept, and every segment.
    template <class Descriptor>
    static qnvSILineShare::Slot*
    OpenSlot(qnvSIColumnShare& share, const Scanner& scanner, const Descriptor& d, qnvSegment* const* begin,
             qnvSegment* const* end, std::int32_t from, std::int32_t to, std::int32_t divisions)
    {
        using Traits = qnvFaceKindTraits<Descriptor>;
        const qnvSweepGrid& grid = *scanner.grid;
        qnvSIShareKey& key = share.key;
        key.Clear();
        for (const ArdevalUtil::qnFieldCoordinateScaling* axis :
             {&grid.firstAxis, &grid.rowAxis.scaling, &scanner.xAxis, &scanner.yAxis.scaling})
        {
            key.Add(axis->count);
            key.Add(axis->spacing);
            key.Add(axis->length);
            key.Add(axis->origin);
        }
        key.Add(grid.stepA);
        key.Add(grid.stepB);
        key.Add(from);
        key.Add(to);
        if constexpr (qnvHasSharedLine<Traits>::value)
        {
            if (!Traits::AddLineKey(d, key))
                return nullptr;
        }
        else
            key.Add(0u);
        for (qnvSegment* const* s = begin; s != end; ++s)
        {
            if ((*s)->scanner != &grid || !(*s)->AddShareKey(key))
                return nullptr;
        }
        return share.share->Open(key, from, to, divisions);
    }

    // Block b's lines in field rows, cut by the segments on the field grid,
    // and prepared where the kind keeps its lines.
    template <class Descriptor>
    static void Fill(qnvSIColumnShare& share, qnvSILineShare::Slot& slot, const Scanner& scanner,
                     Descriptor& d, qnvSegment* const* begin, qnvSegment* const* end, std::int32_t b)
    {
        using Traits = qnvFaceKindTraits<Descriptor>;
        struct FieldGrid
        {
            qnvSegment* const* begin;
            qnvSegment* const* end;
            const qnvSweepGrid* grid;
            ~FieldGrid()
            {
                for (qnvSegment* const* s = begin; s != end; ++s)
                    (*s)->scanner = grid;
            }
        } restore{begin, end, scanner.grid};
        share.fieldGrid = *scanner.grid;
        share.fieldGrid.rowAxis.interleaving = FieldInterleaving();
        share.fieldGrid.rowAxis.divisionScaling = share.fieldGrid.rowAxis.scaling;
        for (qnvSegment* const* s = begin; s != end; ++s)
            (*s)->scanner = &share.fieldGrid;

        const auto& xs = scanner.xAxis;
        const std::int32_t fieldRows = scanner.yAxis.scaling.count;
        qnvColumnIntervals& cut = share.lineIntervals;
        const std::int32_t last = slot.BlockLastLine(b);
        for (std::int32_t i = slot.BlockFirstLine(b); i <= last; ++i)
        {
            Line& line = slot.LineAt(i);
            line.count = 0;
            try
            {
                if constexpr (qnvHasSharedLine<Traits>::value)
                {
                    Traits::PrepareLine(d, i);
                    Traits::SaveLine(d, line.state);
                }
                const float v = float(i) * xs.spacing + xs.origin;
                cut.Reset();
                for (qnvSegment* const* s = begin; s != end; ++s)
                {
                    if ((*s)->CoversRow(i))
                        (*s)->ClipRow(cut, v, i, true);
                }
                if (cut.IsUnbounded())
                {
                    line.kind = LineKind::skip;
                    continue;
                }
                cut.KeepUpTo(fieldRows - 1);
                cut.KeepAbove(-1);
                if (cut.intervals.size() > std::size_t(qnvSILineShare::kRoom))
                {
                    line.kind = LineKind::own;
                    continue;
                }
                for (const qnvColumnInterval& iv : cut.intervals)
                {
                    line.first[line.count] = iv.first;
                    line.last[line.count] = iv.last;
                    ++line.count;
                }
                line.kind = line.count > 0 ? LineKind::rows : LineKind::skip;
            }
            catch (...)
            {
                // The reader makes the line itself and meets the failure where it always did.
                line.count = 0;
                line.kind = LineKind::own;
            }
        }
    }

    // The row driver's own cut of the prepared line i, on the division's rows 0..rows - 1.
    template <class Descriptor>
    static void OwnLine(const Scanner& scanner, Descriptor& d, qnvSegment* const* begin,
                        qnvSegment* const* end, qnvColumnIntervals& intervals, std::int32_t i, float v,
                        std::int32_t rows, qnvRowScratch& scratch, float base, float step, float step4,
                        const float* laneOffsets)
    {
        intervals.Reset();
        for (qnvSegment* const* s = begin; s != end; ++s)
        {
            if ((*s)->CoversRow(i))
                (*s)->ClipRow(intervals, v, i, true);
        }
        if (intervals.IsUnbounded())
            return;
        intervals.KeepUpTo(rows - 1);
        intervals.KeepAbove(-1);
        for (const qnvColumnInterval& iv : intervals.intervals)
        {
            const float x = float(iv.first + 1) * step + base;
            Kernels::ScanNailInterval(scanner, d, i, v, iv.first, iv.last, scratch, x, step4, laneOffsets);
        }
    }
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
