#pragma once
// The nails of a scan along the column axis without swapped axes, walked
// column by column (a disc's, whose rows share few columns, row by row
// over each row's own). There the scanner's rows are the field's X rows and a
// division owns every step-th column of each, so the row by row road pays a
// row's set-up for one or two nails. Here the division reads the rows of a
// shared set-up (their columns, height terms and normal; made here for
// blocks another division is still filling) and takes its own columns one
// after the other (a field row: contiguous nails), along each the height
// each scanner row gives: the same floats from the same expressions, the
// same normals, stamps, flags, group marks and counts as the row by row
// road. A scan visits each nail once, so the order of visits changes
// nothing but the order of reports: scans that report their nails, that
// only report, or whose stamp is beyond the last move go row by row.
#include "SolidIntersection/Intersectors/qnvSIScanShare.h"

#include "qnvSINailLowering.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Ardeval
{
namespace SI
{
// Four lanes of a where mask is set, of b elsewhere.
inline __m128 SelectLanes(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
// The field indices of the scanner's rows a..a+3 (a scanner or its axes copy).
template <class Axes> [[gnu::always_inline]] inline __m128i RowIndicesInLanes(const Axes& sc, std::int32_t a)
{
    return _mm_set_epi32(sc.rowStep * (a + 3) + sc.rowOffset, sc.rowStep * (a + 2) + sc.rowOffset,
                         sc.rowStep * (a + 1) + sc.rowOffset, sc.rowStep * a + sc.rowOffset);
}
// The coordinates of the scanner's rows a..a+3, lane by lane as the scanner
// computes one row's (a scanner or its axes copy).
template <class Axes>
[[gnu::always_inline]] inline __m128 RowCoordinatesInLanes(const Axes& sc, std::int32_t a)
{
    return _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(RowIndicesInLanes(sc, a)), _mm_set1_ps(sc.rowSpacing)),
                      _mm_set1_ps(sc.rowOrigin));
}
// FloorToIndex and CeilToIndex lane by lane: the truncated value stepped
// down (up) where it lies above (below) q, INT_MAX from 2^31 on, INT_MIN
// for NaN and at or below -2^31 (the conversion's own answer there).
inline __m128i FloorIndices(__m128 q)
{
    const __m128i t = _mm_cvttps_epi32(q);
    const __m128 down =
        _mm_and_ps(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), q), _mm_cmpgt_ps(q, _mm_set1_ps(-2147483648.0f)));
    const __m128i index = _mm_add_epi32(t, _mm_castps_si128(down));
    const __m128i high = _mm_castps_si128(_mm_cmpge_ps(q, _mm_set1_ps(2147483648.0f)));
    return _mm_or_si128(_mm_and_si128(high, _mm_set1_epi32(INT_MAX)), _mm_andnot_si128(high, index));
}
inline __m128i CeilIndices(__m128 q)
{
    const __m128i t = _mm_cvttps_epi32(q);
    const __m128 up =
        _mm_and_ps(_mm_cmplt_ps(_mm_cvtepi32_ps(t), q), _mm_cmplt_ps(q, _mm_set1_ps(2147483648.0f)));
    const __m128i index = _mm_sub_epi32(t, _mm_castps_si128(up));
    const __m128i high = _mm_castps_si128(_mm_cmpge_ps(q, _mm_set1_ps(2147483648.0f)));
    return _mm_or_si128(_mm_and_si128(high, _mm_set1_epi32(INT_MAX)), _mm_andnot_si128(high, index));
}
// IndexSlack lane by lane.
inline __m128 IndexSlacks(__m128 q)
{
    const __m128 size = _mm_min_ps(_mm_set1_ps(1e30f), _mm_andnot_ps(_mm_set1_ps(-0.0f), q));
    return _mm_add_ps(_mm_set1_ps(1e-4f), _mm_mul_ps(size, _mm_set1_ps(5e-7f)));
}

// Whether a scan of the variant may walk its columns: nothing reported, a
// cutting scan, a stamp within the moves.
template <bool ChainingOff> bool CanWalkColumns(const FieldScanner& sc)
{
    return !ChainingOff && (!sc.reportsNails || sc.caller.TargetsDoNothing()) &&
           sc.stamp.move <= qnvVertexData::kMaxMoveIndex;
}

// A scanner row of the walk: its field columns, height terms and normal.
using ColumnWalkRow = qnvSIScanShare::Row;

// Each changed row's groups as the nail loop marks them, rows firstRow..
// (count of them) changed from firstChanged to lastChanged (none: -1). A
// mark only sets flags, so the rows of one group column whose changed nails
// join into one run (each row's run meets the runs before it) are marked
// once, by the run: the same groups as row by row. Every division walks
// all of a step-over's rows, so a row costs compares, not divisions.
inline void MarkColumnWalkGroups(FieldScanner& sc, std::int32_t firstRow, std::int32_t count,
                                 const std::int32_t* firstChanged, const std::int32_t* lastChanged)
{
    const qnvNailGroupLayout& layout = sc.nailGroups->GetLayout();
    const std::int32_t width = layout.groupWidth;
    // Every mark in the layout's bounds and no row before the field, so that
    // a group column is the rows [c x width, (c + 1) x width).
    const bool merge =
        width >= 1 && firstRow >= 0 && layout.rows >= sc.columnCount && layout.first.count >= sc.rowCount;
    if (!merge)
    {
        for (std::int32_t i = 0; i < count; ++i)
            if (lastChanged[i] >= 0)
                MarkGroupsChanged<false>(sc, firstRow + i, firstChanged[i], lastChanged[i]);
        return;
    }
    // The pending run: nails runFirst..runLast of the group column ending
    // before row columnEnd (none while runLast < 0); runRow one of its rows.
    std::int32_t columnEnd = -1, runRow = 0, runFirst = 0, runLast = -1;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::int32_t last = lastChanged[i];
        if (last < 0)
            continue;
        const std::int32_t a = firstRow + i, first = firstChanged[i];
        if (a < columnEnd && first <= runLast + 1 && runFirst <= last + 1)
        {
            runFirst = std::min(runFirst, first);
            runLast = std::max(runLast, last);
            continue;
        }
        if (runLast >= 0)
            MarkGroupsChanged<false>(sc, runRow, runFirst, runLast);
        if (a >= columnEnd)
            columnEnd = (a / width + 1) * width;
        runRow = a;
        runFirst = first;
        runLast = last;
    }
    if (runLast >= 0)
        MarkGroupsChanged<false>(sc, runRow, runFirst, runLast);
}

// The scanner's own nails first..last of field columns low..high within
// the window and the grid; false where there are none.
inline bool LocalNailsOf(const FieldScanner& sc, const NailWindow& window, std::int32_t low,
                         std::int32_t high, std::int32_t& first, std::int32_t& last)
{
    if (low > high)
        return false;
    first = std::max(std::max(FirstLocalAt(low, sc.columnStep, sc.columnOffset), window.firstNail), 0);
    last = std::min(std::min(LastLocalAt(high, sc.columnStep, sc.columnOffset), window.lastNail),
                    sc.columnCount - 1);
    return first <= last;
}

// A walk's end: the scanner's changed flag, the rows' group marks when
// MarkGroups (without a change no row has marks to make) and the counts.
template <bool MarkGroups>
void EndColumnWalk(FieldScanner& sc, std::int32_t firstRow, std::int32_t count,
                   const std::int32_t* firstChanged, const std::int32_t* lastChanged, std::int32_t visited,
                   std::int32_t changed)
{
    if (changed > 0)
        sc.changed = true;
    if constexpr (MarkGroups)
        if (changed > 0)
            MarkColumnWalkGroups(sc, firstRow, count, firstChanged, lastChanged);
    sc.visitedNails += visited;
    sc.changedNails += changed;
}

// The nails of the scanner rows firstRow.. (rows[0..count)), column by
// column, whose field columns lie in span; the group marks of each row over
// its first to last changed nail when MarkGroups. A row's nail takes the
// height Heights gives, the row's normal (z at least kMinNormalZ), the
// scanner's stamp and flag, as the nail loop's fixed-normal rows do. False,
// and nothing done, for more rows than a share holds.
template <bool MarkGroups, class Heights>
bool WalkColumns(FieldScanner& sc, std::int32_t firstRow, const ColumnWalkRow* rows, std::int32_t count,
                 const qnvSIScanShare::Span& span, const Heights& heights)
{
    const std::int32_t step = sc.columnStep, offset = sc.columnOffset;
    // The division's columns some row holds, and those every row holds.
    const std::int32_t first = std::max(FirstLocalAt(span.minFirst, step, offset), 0);
    const std::int32_t last = std::min(LastLocalAt(span.maxLast, step, offset), sc.columnCount - 1);
    constexpr std::int32_t kMaxRows = qnvSIScanShare::kMaxRows;
    if (count > kMaxRows)
        return false;
    if (count <= 0 || first > last)
        return true;
    const std::int32_t allFirst = FirstLocalAt(span.maxFirst, step, offset);
    const std::int32_t allLast = LastLocalAt(span.minLast, step, offset);
    const std::int32_t stamp = StampOf(sc.stamp);
    const ChangedNailFlag flag(sc.stamp);
    std::int32_t firstChanged[MarkGroups ? kMaxRows : 1];
    std::int32_t lastChanged[MarkGroups ? kMaxRows : 1];
    if constexpr (MarkGroups)
        std::fill(lastChanged, lastChanged + count, -1);
    std::int32_t changed = 0, visited = 0;
    // The rows' field columns four rows at a time, for the columns some
    // rows hold; rows past count hold none. Only where every field column
    // of the walk fits 32 bits.
    constexpr std::int32_t kLanes = qnvSIScanShare::kLanes;
    // Worth the copy from two such columns on.
    const std::int64_t everyRow =
        std::max<std::int64_t>(0, std::int64_t(std::min(allLast, last)) - std::max(allFirst, first) + 1);
    const bool inLanes =
        std::int64_t(last) - first + 1 - everyRow >= 2 && std::int64_t(step) * last + offset <= INT_MAX;
    alignas(16) std::int32_t columnLow[kMaxRows + kLanes];
    alignas(16) std::int32_t columnHigh[kMaxRows + kLanes];
    if (inLanes)
    {
        for (std::int32_t i = 0; i < count; ++i)
        {
            columnLow[i] = rows[i].firstColumn;
            columnHigh[i] = rows[i].lastColumn;
        }
        for (std::int32_t i = count; i < count + kLanes; ++i)
        {
            columnLow[i] = INT_MAX;
            columnHigh[i] = INT_MIN;
        }
    }
    // Column k: every row, or the rows that hold its field column.
    const auto column = [&](std::int32_t k, auto someRows, auto copiesFlag)
    {
        qnvSurfaceElement* line =
            sc.elements + firstRow + std::ptrdiff_t(sc.step * k + sc.offset) * sc.elementStride;
        const std::int64_t field = std::int64_t(step) * k + offset;
        const auto term = heights.Column(k);
        std::int32_t tally = 0, seen = 0;
        const auto lower = [&](std::int32_t i) __attribute__((always_inline))
        {
            const ColumnWalkRow& row = rows[i];
            const float z = heights.At(row, term);
            qnvSurfaceElement* element = line + i;
            if (!(element->height > z))
                return;
            ++tally;
            ChangedNailWriter(ChangedNailHead{0.0f, -1, row.normal[0], row.normal[1]},
                              ChangedNailTail{std::max(row.normal[2], kMinNormalZ), stamp})
                .Write(element, z);
            if constexpr (decltype(copiesFlag)::value)
                element->vertexData.flag0 = flag.Of(element->vertexData.flag0);
            else
                element->vertexData.flag0 = flag.whenClear;
            if constexpr (MarkGroups)
            {
                if (lastChanged[i] < 0)
                    firstChanged[i] = k;
                lastChanged[i] = k;
            }
        };
        if constexpr (decltype(someRows)::value)
        {
            if (inLanes)
            {
                // The rows that hold the column from four lanes' masks.
                const __m128i at = _mm_set1_epi32(std::int32_t(field));
                for (std::int32_t i = 0; i < count; i += kLanes)
                {
                    const __m128i outside = _mm_or_si128(
                        _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(columnLow + i)), at),
                        _mm_cmpgt_epi32(at,
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(columnHigh + i))));
                    for (int held = ~_mm_movemask_ps(_mm_castsi128_ps(outside)) & 15; held != 0;
                         held &= held - 1)
                    {
                        ++seen;
                        lower(i + __builtin_ctz(unsigned(held)));
                    }
                }
            }
            else
            {
                for (std::int32_t i = 0; i < count; ++i)
                {
                    if (field < rows[i].firstColumn || field > rows[i].lastColumn)
                        continue;
                    ++seen;
                    lower(i);
                }
            }
        }
        else
        {
            for (std::int32_t i = 0; i < count; ++i)
                lower(i);
        }
        changed += tally;
        visited += decltype(someRows)::value ? seen : count;
    };
    const auto walk = [&](auto copiesFlag)
    {
        for (std::int32_t k = first; k <= last; ++k)
        {
            if (allFirst <= k && k <= allLast)
                column(k, std::false_type(), copiesFlag);
            else
                column(k, std::true_type(), copiesFlag);
        }
    };
    if (flag.IsConstant())
        walk(std::false_type());
    else
        walk(std::true_type());
    EndColumnWalk<MarkGroups>(sc, firstRow, count, firstChanged, lastChanged, visited, changed);
    return true;
}
// d = x - cA of row a, x as RowCoordinate makes it.
inline float JointAcross(const FieldScanner& sc, float cA, std::int32_t a)
{
    return (float(sc.rowStep * a + sc.rowOffset) * sc.rowSpacing + sc.rowOrigin) - cA;
}
// The nails of the joint ball's rows firstRow.. (count of them, in lanes:
// their ranges' field columns, hull and d) within the window's nails,
// column by column, the rows of a column four at a time: the ball's
// underside at each nail as the sphere rows make it (a NaN beyond the ball
// leaves the nail), its normal, the stamp and flag; a nail
// in both ranges of a row counts twice and changes at most once, as the
// second range finds it lowered; each range's groups marked over its first
// to last changed nail when MarkGroups. False, and nothing done, for more
// rows than a share holds.
template <bool MarkGroups>
bool WalkSphereRows(FieldScanner& sc, const SphereRowRecord& sphere, std::int32_t firstRow,
                    const qnvSIScanShare::JointLanes& rows, std::int32_t count, const NailWindow& window)
{
    constexpr std::int32_t kMaxRows = qnvSIScanShare::kMaxRows;
    constexpr std::int32_t kLanes = qnvSIScanShare::kLanes;
    if (count > kMaxRows)
        return false;
    const std::int32_t step = sc.columnStep, offset = sc.columnOffset;
    std::int32_t low = INT_MAX, high = INT_MIN;
    int second = 0;
    for (std::int32_t i = 0; i < count; ++i)
    {
        low = std::min(low, rows.hullLow[i]);
        high = std::max(high, rows.hullHigh[i]);
        second |= int(rows.low[1][i] != INT_MAX) | int(rows.high[1][i] != INT_MIN);
    }
    std::int32_t first, last;
    if (!LocalNailsOf(sc, window, low, high, first, last))
        return true;
    // Whether each column's rows form one run: no row with a second range
    // (its hull then its one range), the ranges' first columns falling then
    // rising and their last rising then falling (a row between two that
    // hold a column then holds it too), as a ball's rows do. Worth its
    // look at every row from a few columns on.
    constexpr std::int32_t kRunColumns = 6;
    bool oneRun = false;
    if (second == 0 && last - first + 1 >= kRunColumns)
    {
        const std::int32_t *low0 = rows.low[0], *high0 = rows.high[0];
        std::int32_t firstRise = count, lastFall = -1, firstFall = count, lastRise = -1;
        for (std::int32_t i = 1; i < count; ++i)
        {
            firstRise = std::min(firstRise, low0[i] > low0[i - 1] ? i : count);
            lastFall = low0[i] < low0[i - 1] ? i : lastFall;
            firstFall = std::min(firstFall, high0[i] < high0[i - 1] ? i : count);
            lastRise = high0[i] > high0[i - 1] ? i : lastRise;
        }
        oneRun = lastFall < firstRise && lastRise < firstFall;
    }
    const std::int32_t stamp = StampOf(sc.stamp);
    const ChangedNailFlag flag(sc.stamp);
    std::int32_t firstChanged[2][MarkGroups ? kMaxRows : 1];
    std::int32_t lastChanged[2][MarkGroups ? kMaxRows : 1];
    std::int32_t changedIn[2] = {0, 0};
    if constexpr (MarkGroups)
    {
        std::fill(lastChanged[0], lastChanged[0] + count, -1);
        std::fill(lastChanged[1], lastChanged[1] + count, -1);
    }
    alignas(16) float heights[kMaxRows + kLanes];
    alignas(16) float roots[kMaxRows + kLanes];
    std::int32_t changed = 0;
    // Visits by lane, summed at the end.
    __m128i visits = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1), all = _mm_set1_epi32(-1);
    const float columnSpacing = sc.columnSpacing, columnOrigin = sc.columnOrigin;
    const __m128 rSquared = _mm_set1_ps(sphere.rSquared), cz = _mm_set1_ps(sphere.cz);
    const __m128 bottom = _mm_set1_ps(qnvHeightField2d::kBottom);
    const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
    const auto load = [](const std::int32_t* p)
    { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // The rows of the last, partial group of lanes, the lanes past count
    // holding nothing.
    const std::int32_t whole = count & ~(kLanes - 1);
    alignas(16) std::int32_t tailLow[2][kLanes], tailHigh[2][kLanes];
    alignas(16) float tailSquared[kLanes];
    for (std::int32_t j = 0; j < kLanes; ++j)
    {
        const bool held = whole + j < count;
        for (int r = 0; r < 2; ++r)
        {
            tailLow[r][j] = held ? rows.low[r][whole + j] : INT_MAX;
            tailHigh[r][j] = held ? rows.high[r][whole + j] : INT_MIN;
        }
        tailSquared[j] = held ? rows.acrossSquared[whole + j] : 0.0f;
    }
    std::int32_t top = 0, bottomRow = count - 1;
    // With one run a column, the run's rows are its visits and a group
    // whose nails stand at or below the column's floor needs no more.
    std::int32_t runVisits = 0;
    const auto walk = [&](auto runs)
    {
        constexpr bool kOneRun = decltype(runs)::value;
        for (std::int32_t k = first; k <= last; ++k)
        {
            const std::int32_t field = step * k + offset;
            // The rows from the first to the last whose ranges' hull holds the
            // column: no row before or after them holds it.
            std::int32_t i0 = top, i1 = bottomRow;
            while (i0 <= i1 && !(rows.hullLow[i0] <= field && field <= rows.hullHigh[i0]))
                ++i0;
            while (i1 >= i0 && !(rows.hullLow[i1] <= field && field <= rows.hullHigh[i1]))
                --i1;
            // Rows whose ranges end before the column hold no later column.
            while (top < i0 && rows.hullHigh[top] < field)
                ++top;
            while (bottomRow > i1 && rows.hullHigh[bottomRow] < field)
                --bottomRow;
            if (i0 > i1)
                continue;
            if constexpr (kOneRun)
                runVisits += i1 - i0 + 1;
            qnvSurfaceElement* line =
                sc.elements + firstRow + std::ptrdiff_t(sc.step * k + sc.offset) * sc.elementStride;
            // ColumnCoordinate(sc, k), as the sphere rows take it.
            const float y = float(field) * columnSpacing + columnOrigin;
            const float l = y - sphere.cB;
            // The ball's underside at the rows' nails of the column, a NaN where
            // no range holds the nail: h = sqrt(r^2 - (l^2 + d^2)), then
            // max(cz - h, bottom) (a NaN stays); visits counted per range.
            const __m128 ll = _mm_set1_ps(l * l);
            const __m128i column = _mm_set1_epi32(field);
            // The same terms with d^2 = +0: every IEEE step is monotone, so no
            // row's underside lies below it (a NaN here makes every row's a NaN).
            // Rows whose nails all stand at or below it lower nothing and need
            // only their visits counted: most of them, behind the earlier cuts.
            const __m128 floorZ = _mm_max_ps(bottom, _mm_sub_ps(cz, _mm_sqrt_ps(_mm_sub_ps(rSquared, ll))));
            // The groups with nails to lower, by first row and lanes.
            std::int32_t lowered[qnvSIScanShare::kMaxRows / qnvSIScanShare::kLanes + 1];
            int loweredMask[qnvSIScanShare::kMaxRows / qnvSIScanShare::kLanes + 1];
            std::int32_t groups = 0;
            // Four rows from low[0], high[0], low[1], high[1] and d * d at i;
            // the ranges alone tell the rows held (none outside i0..i1).
            const auto group = [&](std::int32_t i, const std::int32_t* low0, const std::int32_t* high0,
                                   const std::int32_t* low1, const std::int32_t* high1, const float* squared)
                __attribute__((always_inline))
            {
                // The nails' heights of rows i.. up to i1 (no nail past the
                // band is read), those past it at NaN: the rows to lower are
                // those standing above z, a NaN lowering none.
                __m128 nails;
                if (i + kLanes - 1 <= i1)
                    nails = _mm_setr_ps(line[i].height, line[i + 1].height, line[i + 2].height,
                                        line[i + 3].height);
                else
                {
                    alignas(16) float held[qnvSIScanShare::kLanes];
                    for (std::int32_t j = 0; j < kLanes; ++j)
                        held[j] = i + j <= i1 ? line[i + j].height : std::numeric_limits<float>::quiet_NaN();
                    nails = _mm_load_ps(held);
                }
                __m128i out0, out1;
                if constexpr (kOneRun)
                {
                    if (_mm_movemask_ps(_mm_cmpgt_ps(nails, floorZ)) == 0)
                        return;
                    out0 = _mm_or_si128(_mm_cmpgt_epi32(load(low0), column),
                                        _mm_cmpgt_epi32(column, load(high0)));
                    out1 = all;
                }
                else
                {
                    out0 = _mm_or_si128(_mm_cmpgt_epi32(load(low0), column),
                                        _mm_cmpgt_epi32(column, load(high0)));
                    out1 = _mm_or_si128(_mm_cmpgt_epi32(load(low1), column),
                                        _mm_cmpgt_epi32(column, load(high1)));
                    visits = _mm_add_epi32(
                        visits, _mm_add_epi32(_mm_andnot_si128(out0, one), _mm_andnot_si128(out1, one)));
                    if (_mm_movemask_ps(_mm_cmpgt_ps(nails, floorZ)) == 0)
                        return;
                }
                const __m128 inside = _mm_castsi128_ps(_mm_andnot_si128(_mm_and_si128(out0, out1), all));
                const __m128 h = _mm_sqrt_ps(_mm_sub_ps(rSquared, _mm_add_ps(ll, _mm_loadu_ps(squared))));
                const __m128 z = _mm_or_ps(_mm_and_ps(inside, _mm_max_ps(bottom, _mm_sub_ps(cz, h))),
                                           _mm_andnot_ps(inside, nan));
                const int above = _mm_movemask_ps(_mm_cmpgt_ps(nails, z));
                if (above == 0)
                    return;
                _mm_store_ps(heights + i, z);
                _mm_store_ps(roots + i, h);
                lowered[groups] = i;
                loweredMask[groups++] = above;
            };
            std::int32_t i = i0 & ~(kLanes - 1);
            for (; i <= i1 && i < whole; i += kLanes)
                group(i, rows.low[0] + i, rows.high[0] + i, rows.low[1] + i, rows.high[1] + i,
                      rows.acrossSquared + i);
            // The last lanes past count from the copy: the rows beyond belong
            // to no block this walk may read.
            if (i <= i1)
                group(i, tailLow[0], tailHigh[0], tailLow[1], tailHigh[1], tailSquared);
            for (std::int32_t g = 0; g < groups; ++g)
                for (int lanes = loweredMask[g]; lanes != 0; lanes &= lanes - 1)
                {
                    const std::int32_t i = lowered[g] + __builtin_ctz(unsigned(lanes));
                    const float z = heights[i];
                    qnvSurfaceElement* element = line + i;
                    ++changed;
                    element->height = z;
                    element->vertexData.deviation = -1;
                    element->vertexData.normal[0] = -rows.across[i];
                    element->vertexData.normal[1] = -l;
                    element->vertexData.normal[2] = std::max(roots[i], kMinNormalZ);
                    element->vertexData.stamp = stamp;
                    element->vertexData.flag0 = flag.Of(element->vertexData.flag0);
                    if constexpr (MarkGroups)
                    {
                        const int j = rows.low[0][i] <= field && field <= rows.high[0][i] ? 0 : 1;
                        ++changedIn[j];
                        if (lastChanged[j][i] < 0)
                            firstChanged[j][i] = k;
                        lastChanged[j][i] = k;
                    }
                }
        }
    };
    if (oneRun)
        walk(std::true_type());
    else
        walk(std::false_type());
    alignas(16) std::int32_t laneVisits[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(laneVisits), visits);
    const std::int32_t visited = runVisits + laneVisits[0] + laneVisits[1] + laneVisits[2] + laneVisits[3];
    if (changed > 0)
        sc.changed = true;
    if constexpr (MarkGroups)
    {
        for (int j = 0; j < 2; ++j)
            if (changedIn[j] > 0)
                MarkColumnWalkGroups(sc, firstRow, count, firstChanged[j], lastChanged[j]);
    }
    sc.visitedNails += visited;
    sc.changedNails += changed;
    return true;
}
// The same over rows[0..count): their ranges' field columns and d made here.
template <bool MarkGroups>
bool WalkSphereColumns(FieldScanner& sc, const SphereRowRecord& sphere, std::int32_t firstRow,
                       const ColumnWalkRow* rows, std::int32_t count, const NailWindow& window)
{
    if (count > qnvSIScanShare::kMaxRows)
        return false;
    qnvSIScanShare::JointLaneRows lanes;
    for (std::int32_t i = 0; i < count; ++i)
        lanes.Set(i, rows[i], JointAcross(sc, sphere.cA, firstRow + i));
    return WalkSphereRows<MarkGroups>(sc, sphere, firstRow, lanes.From(0), count, window);
}
// The nails of the rows firstRow.. (count of them), row i over the field
// columns columns[i][0..1], within the window's nails, lowered to one
// height z with the normal (0, 0, 1) as the flat rows of a disc lower
// them, each row over the division's columns it holds (a disc's rows hold
// few columns in common, so a walk along the columns would test most
// rows); each row's groups marked over its first to last
// changed nail when MarkGroups. False, and nothing done, for more rows
// than a share holds.
template <bool MarkGroups>
bool WalkLevelColumns(FieldScanner& sc, std::int32_t firstRow, const std::int32_t (*columns)[2],
                      std::int32_t count, const NailWindow& window, float z)
{
    constexpr std::int32_t kMaxRows = qnvSIScanShare::kMaxRows;
    if (count > kMaxRows)
        return false;
    const std::int32_t step = sc.columnStep, offset = sc.columnOffset;
    std::int32_t low = INT_MAX, high = INT_MIN;
    for (std::int32_t i = 0; i < count; ++i)
    {
        low = std::min(low, columns[i][0]);
        high = std::max(high, columns[i][1]);
    }
    std::int32_t first, last;
    if (!LocalNailsOf(sc, window, low, high, first, last))
        return true;
    const float height = std::max(z, qnvHeightField2d::kBottom);
    const ChangedNailWriter writer(ChangedNailHead{0.0f, -1, 0.0f, 0.0f},
                                   ChangedNailTail{std::max(1.0f, kMinNormalZ), StampOf(sc.stamp)});
    const ChangedNailFlag flag(sc.stamp);
    std::int32_t firstChanged[MarkGroups ? kMaxRows : 1];
    std::int32_t lastChanged[MarkGroups ? kMaxRows : 1];
    if constexpr (MarkGroups)
        std::fill(lastChanged, lastChanged + count, -1);
    std::int32_t changed = 0, visited = 0;
    // Row by row over the division's columns the row holds (each nail is
    // visited once either way): no per-column test of every row.
    const std::ptrdiff_t columnStride = std::ptrdiff_t(sc.step) * sc.elementStride;
    // A nail whose block of its field row is bounded at or below the
    // height cannot change: passed over unread.
    const float* tops = nullptr;
    std::ptrdiff_t topsStride = 0;
    // Without bounds every nail reads one above any height.
    const float unbounded = std::numeric_limits<float>::infinity();
    std::int32_t passed = 0;
    if (sc.rowMaxima != nullptr && sc.rowMaxima->TriesAcross())
    {
        if (sc.rowMaxima->allRows != sc.heights->GetHeightSerial())
            sc.rowMaxima->CurrentRows(*sc.heights);
        tops = sc.rowMaxima->tops.data();
        topsStride = sc.rowMaxima->rowStride;
    }
    // Nail k of row i, lowered where it stands above the height.
    const auto lowerNail = [&](qnvSurfaceElement * element, std::int32_t i, std::int32_t k)
        __attribute__((always_inline))
    {
        if (!(element->height > height))
            return;
        ++changed;
        writer.Write(element, height);
        element->vertexData.flag0 = flag.Of(element->vertexData.flag0);
        if constexpr (MarkGroups)
        {
            if (lastChanged[i] < 0)
                firstChanged[i] = k;
            lastChanged[i] = k;
        }
    };
    // Nails k0..k1 of row i.
    const auto lowerNails = [&](std::int32_t i, std::int32_t k0, std::int32_t k1)
        __attribute__((always_inline))
    {
        qnvSurfaceElement* element =
            sc.elements + firstRow + i + std::ptrdiff_t(sc.step * k0 + sc.offset) * sc.elementStride;
        for (std::int32_t k = k0; k <= k1; ++k, element += columnStride)
            lowerNail(element, i, k);
    };
    // Up to 63 columns, those whose block stands above the height in a
    // mask (bit k - first), read once per block of rows: a row then visits
    // the runs of it that it holds, the rest passed. Without bounds every
    // column is held (a nail passed there stands at or below the height).
    // A row's first and last column by a multiply: n x m >> 32 is n / step
    // for n < 2^32 / step, m = ceil(2^32 / step), and n stays below 63 steps.
    constexpr std::int32_t kMaskColumns = 63;
    constexpr std::int32_t kMaskSteps = 4096;
    const auto maskedRows = [&](auto bounded)
    {
        std::uint64_t above = ~std::uint64_t(0) >> (kMaskColumns - (last - first));
        std::uint32_t maskBlock = UINT32_MAX;
        const std::int64_t fieldFirst = std::int64_t(step) * first + offset;
        const std::int64_t span = std::int64_t(step) * (last - first);
        const std::uint64_t inverse =
            ((std::uint64_t(1) << 32) + std::uint64_t(step) - 1) / std::uint64_t(step);
        for (std::int32_t i = 0; i < count; ++i)
        {
            // The row's field columns counted from the first column's.
            const std::int64_t low = std::int64_t(columns[i][0]) - fieldFirst;
            const std::int64_t high = std::int64_t(columns[i][1]) - fieldFirst;
            if (low > high || high < 0 || low > span)
                continue;
            const std::int32_t k0 =
                low <= 0
                    ? first
                    : first + std::int32_t((std::uint64_t(low) + std::uint64_t(step) - 1) * inverse >> 32);
            const std::int32_t k1 =
                high >= span ? last : first + std::int32_t(std::uint64_t(high) * inverse >> 32);
            if (k0 > k1)
                continue;
            visited += k1 - k0 + 1;
            if constexpr (decltype(bounded)::value)
            {
                const std::uint32_t block = std::uint32_t(firstRow + i) / NailBlockMaxima::kBlockNails;
                if (block != maskBlock)
                {
                    maskBlock = block;
                    above = 0;
                    const float* blockTop = tops + block + std::ptrdiff_t(first) * topsStride;
                    for (std::int32_t k = first; k <= last; ++k, blockTop += topsStride)
                        if (!(*blockTop <= height))
                            above |= std::uint64_t(1) << (k - first);
                }
            }
            // Bit 63 stays clear, so every run ends below it.
            std::uint64_t held = above & ((~std::uint64_t(0) >> (63 - (k1 - k0))) << (k0 - first));
            passed += k1 - k0 + 1;
            while (held != 0)
            {
                const std::int32_t s = __builtin_ctzll(held);
                const std::int32_t n = __builtin_ctzll(~(held >> s));
                held &= ~std::uint64_t(0) << (s + n);
                passed -= n;
                lowerNails(i, first + s, first + s + n - 1);
            }
        }
    };
    if (std::int64_t(last) - first < kMaskColumns && step <= kMaskSteps)
    {
        if (tops != nullptr)
            maskedRows(std::true_type());
        else
            maskedRows(std::false_type());
    }
    else
    {
        for (std::int32_t i = 0; i < count; ++i)
        {
            if (columns[i][0] > columns[i][1])
                continue;
            const std::int32_t k0 = std::max(FirstLocalAt(columns[i][0], step, offset), first);
            const std::int32_t k1 = std::min(LastLocalAt(columns[i][1], step, offset), last);
            if (k0 > k1)
                continue;
            visited += k1 - k0 + 1;
            qnvSurfaceElement* element =
                sc.elements + firstRow + i + std::ptrdiff_t(sc.step * k0 + sc.offset) * sc.elementStride;
            const float* top = tops != nullptr
                                   ? tops + std::uint32_t(firstRow + i) / NailBlockMaxima::kBlockNails +
                                         std::ptrdiff_t(k0) * topsStride
                                   : &unbounded;
            const std::ptrdiff_t topStep = tops != nullptr ? topsStride : 0;
            for (std::int32_t k = k0; k <= k1; ++k, element += columnStride, top += topStep)
            {
                if (*top <= height)
                {
                    ++passed;
                    continue;
                }
                lowerNail(element, i, k);
            }
        }
    }
    if (tops != nullptr)
        sc.rowMaxima->TriedAcross(passed, visited);
    EndColumnWalk<MarkGroups>(sc, firstRow, count, firstChanged, lastChanged, visited, changed);
    return true;
}
} // namespace SI
} // namespace Ardeval
