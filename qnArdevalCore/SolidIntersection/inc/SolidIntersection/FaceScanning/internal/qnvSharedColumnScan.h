#pragma once
// The column scan of the row driver over the move's line share
// (qnvSILineShare.h): the same lines in the same order, the same line
// preparation and nail kernels, a line's intervals read from the slot of the
// scan's key and taken to the division's rows. The field rows (f, l] hold
// the rows (floor((f - n) / c), floor((l - n) / c)] of division n of c;
// intervals that come to meet are joined and empty ones dropped, so that a
// division scans the very intervals it cuts itself. Lines cut in field rows
// hold the rows of every division: the filler's segments read the field
// grid while they cut. A scan whose segments cannot be keyed, or that finds
// no slot, cuts its own lines. Included by the row kernels only.
#include "SolidIntersection/FaceScanning/internal/qnvRowKernels.h"
#include "SolidIntersection/FaceScanning/qnvSILineShare.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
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
        qnvSIColumnShare& share = *scanner.columnShare;
        const auto& ys = scanner.yAxis;
        const std::int32_t dc = ys.interleaving.divisionCount;
        const std::int32_t dn = ys.interleaving.divisionNumber;
        const std::int32_t rows = ys.divisionScaling.count;
        if (share.share == nullptr || dc < 2 || dn < 0 || dn >= dc || rows != DivisionRows(ys))
            return false;
        qnvSILineShare::Slot* slot = OpenSlot(share, scanner, begin, end, from, to, dc);
        if (slot == nullptr)
            return false;
        slot->FillFrom(dn, [&](std::int32_t b) { Fill(share, *slot, scanner, begin, end, b); });

        const auto& xs = scanner.xAxis;
        std::int32_t block = -1;
        bool ready = false;
        for (std::int32_t i = from; i <= to; ++i)
        {
            Traits::PrepareLine(d, i);
            const float v = float(i) * xs.spacing + xs.origin;
            const std::int32_t b = slot->BlockOf(i);
            if (b != block)
            {
                block = b;
                ready = slot->IsBlockReady(b);
            }
            const Line* line = ready ? &slot->LineAt(i) : nullptr;
            if (line == nullptr || line->kind == LineKind::own)
            {
                OwnLine(scanner, d, begin, end, intervals, i, v, rows, scratch, base, step, step4, laneOffsets);
                continue;
            }
            if (line->kind == LineKind::skip)
                continue;
            std::int32_t first[qnvSILineShare::kRoom], last[qnvSILineShare::kRoom];
            int count = 0;
            for (int k = 0; k < line->count; ++k)
            {
                const std::int32_t a = FloorDiv(line->first[k] - dn, dc);
                const std::int32_t e = FloorDiv(line->last[k] - dn, dc);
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
        return true;
    }

    // The rows a division of the row axis holds, as its scaling counts them.
    template <class RowAxis> static std::int32_t DivisionRows(const RowAxis& ys)
    {
        const std::int32_t n = ys.scaling.count, dn = ys.interleaving.divisionNumber;
        const std::int32_t dc = ys.interleaving.divisionCount;
        return n > dn ? std::int32_t((std::int64_t(n) - dn + dc - 1) / dc) : 0;
    }

    // floor(n / c) for n >= -c.
    static std::int32_t FloorDiv(std::int32_t n, std::int32_t c) { return (n + c) / c - 1; }

    // The slot of the scan's key: the grid, the lines and every segment.
    static qnvSILineShare::Slot* OpenSlot(qnvSIColumnShare& share, const Scanner& scanner,
                                          qnvSegment* const* begin, qnvSegment* const* end, std::int32_t from,
                                          std::int32_t to, std::int32_t divisions)
    {
        const qnvSweepGrid& grid = *scanner.grid;
        std::vector<std::uint32_t>& key = share.key;
        key.clear();
        for (const ArdevalUtil::qnFieldCoordinateScaling* axis :
             {&grid.firstAxis, &grid.rowAxis.scaling, &scanner.xAxis, &scanner.yAxis.scaling})
        {
            AddKeyBits(key, axis->count);
            AddKeyBits(key, axis->spacing);
            AddKeyBits(key, axis->length);
            AddKeyBits(key, axis->origin);
        }
        AddKeyBits(key, grid.stepA);
        AddKeyBits(key, grid.stepB);
        AddKeyBits(key, from);
        AddKeyBits(key, to);
        for (qnvSegment* const* s = begin; s != end; ++s)
        {
            if ((*s)->scanner != &grid || !(*s)->AddShareKey(key))
                return nullptr;
        }
        return share.share->Open(key.data(), key.size(), from, to, divisions);
    }

    // Block b's lines in field rows, cut by the segments on the field grid.
    static void Fill(qnvSIColumnShare& share, qnvSILineShare::Slot& slot, const Scanner& scanner,
                     qnvSegment* const* begin, qnvSegment* const* end, std::int32_t b)
    {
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
        share.fieldGrid.rowAxis.interleaving.divisionCount = 0;
        share.fieldGrid.rowAxis.interleaving.divisionNumber = 0;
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
                // The reader cuts the line itself and meets the failure where it always did.
                line.count = 0;
                line.kind = LineKind::own;
            }
        }
    }

    // The row driver's own cut of line i, on the division's rows 0..rows - 1.
    template <class Descriptor>
    static void OwnLine(const Scanner& scanner, Descriptor& d, qnvSegment* const* begin, qnvSegment* const* end,
                        qnvColumnIntervals& intervals, std::int32_t i, float v, std::int32_t rows,
                        qnvRowScratch& scratch, float base, float step, float step4, const float* laneOffsets)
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
