#include "SolidIntersection/Intersectors/qnvSolidBallIntersector.h"

#include "SolidIntersection/Intersectors/qnvSIScanShare.h"

#include "qnvSIAxisRowTerms.h"
#include "qnvSIColumnWalk.h"
#include "qnvSIJointRegions.h"
#include "qnvSINailLowering.h"
#include "qnvSIScanAxes.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace Ardeval
{
using SI::qnvSIInterval;
using SI::qnvSIScanShare;
using SI::RowBuffer;

struct qnvSolidBallIntersector::Scans
{
    using Point2 = qnvSIMoveLine::Point2;

    template <bool S, bool B, bool C>
    static void ScanSlopedMove(FieldScanner& sc, const qnvSIMoveLine& line, RowBuffer& sb, RowBuffer& eb)
    {
        const Point3& s = line.start;
        const Point3& e = line.end;
        const float r = line.radius;
        const Point2 v = line.directionXY;
        const SI::qnvBordersLineSegments strip(SI::XY(s), SI::XY(e), v, r);
        const SI::qnvBordersHalfEllipse startCap(line.direction, v, line.slope, line.sinElevation, r,
                                                 SI::XY(s), true);
        const SI::qnvBordersHalfEllipse endCap(line.direction, v, line.slope, line.sinElevation, r, SI::XY(e),
                                               false);
        CapsuleSideRecord side(s.x, s.y, s.z, v.x, v.y, r, line.radiusSquared, line.sinElevation,
                               line.cosElevation, line.upNormal.x, line.upNormal.y, line.upNormal.z);

        const qnvSIInterval range = strip.GetRange();
        const std::int32_t sFirst = SI::FirstRowAt(sc, range.low);
        const std::int32_t sLast = SI::LastRowAt(sc, range.high);
        RowBuffer::FillFromBorder(sb, startCap, sc);
        RowBuffer::FillFromBorder(eb, endCap, sc);

        NailWindow window;
        window.swapped = S;
        window.firstRow = std::max(0, std::min(std::min(sFirst, sb.firstRow), eb.firstRow));
        window.lastRow = std::int32_t(std::min<std::int64_t>(
            sc.rowCount - 1, std::max(std::max<std::int64_t>(sLast, sb.LastRow()), eb.LastRow())));
        const std::pair<std::int32_t, std::int32_t> nails = SI::ComputeNailRange(sc, r, v, s, e);
        window.firstNail = nails.first;
        window.lastNail = nails.second;
        const std::int32_t first = window.firstRow, last = window.lastRow;
        if (B && !SI::NarrowToRaisedGroups<S>(sc, window, std::min(s.z, e.z) - r))
            return;
        const std::int32_t a0 = std::max(first, window.firstRow), a1 = std::min(last, window.lastRow);
        for (std::int32_t a = a0; a <= a1; ++a)
        {
            const float x = SI::RowCoordinate(sc, a);
            qnvSIInterval set = qnvSIInterval::Everything();
            if (sFirst <= a && a <= sLast)
                set.IntersectWith(strip.GetInterval(x));
            if (sb.Holds(a))
                set.IntersectWith(sb.Row(a));
            if (eb.Holds(a))
                set.IntersectWith(eb.Row(a));
            set.ForEachRange([&](float lo, float hi)
                             { SI::WriteCapsuleSideRow<S, B, C>(sc, side, a, x, lo, hi, window); });
        }
    }

    // The nails of one row of a move along the column axis: the centre's
    // height along the row minus the half chord, stepped from the field
    // column k0 (the same for every interleaving).
    struct AxisRow : SI::GivenNormal
    {
        static constexpr bool kIndexHeights = true;
        float z0;
        std::int32_t k0;
        float step;
        std::int32_t columnStep;
        std::int32_t columnOffset;

        float Height(std::int32_t k, float) const
        {
            return z0 + float(std::int64_t(columnStep) * k + columnOffset - k0) * step;
        }
    };

    // What every row of a move along the column axis shares.
    struct AxisMove
    {
        explicit AxisMove(const qnvSIMoveLine& line)
            : r(line.radius), cA(line.start.x), forward(line.delta.y >= 0.0f),
              low(forward ? line.start : line.end), high(forward ? line.end : line.start),
              h(forward ? line.slope : -line.slope), sigma(h >= 0.0f ? 1.0f : -1.0f),
              f0(std::fabs(r * line.sinElevation)), vB(forward ? 1.0f : -1.0f)
        {
        }

        float r;
        float cA;
        bool forward;
        const Point3& low;
        const Point3& high;
        float h;
        float sigma;
        float f0;
        float vB;
    };

    // The rows first..last of the scan and how many of them the buffers hold.
    static std::pair<std::int32_t, std::int32_t> AxisRows(const FieldScanner& sc, const qnvSIMoveLine& line,
                                                          const RowBuffer& sb)
    {
        const float r = line.radius;
        const float cA = line.start.x;
        const std::int32_t first = std::max(SI::FirstRowAt(sc, cA - r), 0);
        const std::int32_t last = std::min(SI::LastRowAt(sc, cA + r), sc.rowCount - 1);
        const std::int64_t count =
            std::max<std::int64_t>(0, std::min<std::int64_t>(std::int64_t(last) - first + 1, sb.capacity));
        return {first, std::int32_t(first + count - 1)};
    }

    // Row a's set-up, the same on every division: its cap ends, field
    // columns, base height and normal.
    static qnvSIScanShare::Row AxisRowSetUp(const FieldScanner& sc, const qnvSIMoveLine& line,
                                            const AxisMove& m, std::int32_t a)
    {
        qnvSIScanShare::Row row;
        const float d = SI::RowCoordinate(sc, a) - m.cA;
        const float q = std::sqrt(1.0f - d * d / line.radiusSquared);
        const float f = q * m.f0;
        row.lowCap = m.low.y + m.sigma * f;
        row.highCap = m.high.y + m.sigma * f;
        const std::int32_t c0 = SI::CeilToIndex((row.lowCap - sc.columnOrigin) * sc.columnInverseSpacing);
        row.firstColumn = c0;
        row.lastColumn = SI::FloorToIndex((row.highCap - sc.columnOrigin) * sc.columnInverseSpacing);
        const float y0 = float(c0) * sc.columnSpacing + sc.columnOrigin;
        row.normal[0] = -d;
        row.normal[1] = -m.r * q * line.sinElevation * m.vB;
        row.normal[2] = m.r * q * line.cosElevation;
        row.height = m.low.z + (y0 - m.low.y) * m.h - m.r * q / line.cosElevation;
        // Level, the step term is a signed zero and z0 + 0 is z0 unless z0
        // is a zero itself.
        row.oneHeight = sc.columnSpacing * m.h == 0.0f && row.height != 0.0f;
        row.jointRanges = 0;
        return row;
    }

    // Row a's start and end regions as a division's buffers take them.
    static std::pair<qnvSIInterval, qnvSIInterval> AxisRowRegions(const AxisMove& m,
                                                                  const qnvSIScanShare::Row& row)
    {
        if (m.forward)
            return {qnvSIInterval::Make(row.lowCap, qnvSIInterval::kMax),
                    qnvSIInterval::Make(-qnvSIInterval::kMax, row.highCap)};
        return {qnvSIInterval::Make(-qnvSIInterval::kMax, row.highCap),
                qnvSIInterval::Make(row.lowCap, qnvSIInterval::kMax)};
    }
    static void AxisRowCaps(const AxisMove& m, std::int32_t a, const qnvSIScanShare::Row& row, RowBuffer& sb,
                            RowBuffer& eb)
    {
        const std::pair<qnvSIInterval, qnvSIInterval> regions = AxisRowRegions(m, row);
        sb.Row(a) = regions.first;
        eb.Row(a) = regions.second;
    }

    // The division's part of row a: its cap regions and its own nails.
    template <bool S, bool B, bool C>
    static void AxisRowNails(FieldScanner& sc, const AxisMove& m, float stepZ, std::int32_t a,
                             const qnvSIScanShare::Row& row, RowBuffer& sb, RowBuffer& eb)
    {
        AxisRowCaps(m, a, row, sb, eb);
        const std::int32_t k0 = SI::FirstLocalAt(row.firstColumn, sc.columnStep, sc.columnOffset);
        const std::int32_t k1 =
            std::min(SI::LastLocalAt(row.lastColumn, sc.columnStep, sc.columnOffset), sc.columnCount - 1);
        if (row.oneHeight)
        {
            SI::LevelRow level{{{row.normal[0], row.normal[1], row.normal[2]}}, row.height};
            SI::LowerRow<S, B, C>(sc, a, std::max(k0, 0), k1, level);
            return;
        }
        AxisRow shape{{{row.normal[0], row.normal[1], row.normal[2]}},
                      row.height,
                      row.firstColumn,
                      stepZ,
                      sc.columnStep,
                      sc.columnOffset};
        SI::LowerRow<S, B, C>(sc, a, std::max(k0, 0), k1, shape);
    }

    // The heights of a walk along the columns: a level row's one height,
    // or AxisRow's from the row's base height and column with the column's
    // index in 64 bits.
    struct AxisLevelHeights
    {
        std::int32_t Column(std::int32_t) const { return 0; }
        float At(const qnvSIScanShare::Row& row, std::int32_t) const
        {
            return std::max(row.height, qnvHeightField2d::kBottom);
        }
    };
    struct AxisColumnHeights
    {
        float step;
        std::int32_t columnStep;
        std::int32_t columnOffset;

        std::int64_t Column(std::int32_t k) const { return std::int64_t(columnStep) * k + columnOffset; }
        float At(const qnvSIScanShare::Row& row, std::int64_t column) const
        {
            return std::max(row.height + float(column - row.firstColumn) * step, qnvHeightField2d::kBottom);
        }
    };

    template <bool S, bool B, bool C>
    static void ScanAxisMove(FieldScanner& sc, const qnvSIMoveLine& line, RowBuffer& sb, RowBuffer& eb)
    {
        SI::WithScanAxes(sc, [&](const auto& axes) { ScanAxisRows<S, B, C>(sc, axes, line, sb, eb); });
    }

    // The rows of a move along the column axis, the move's terms and the
    // grid's in locals: the rows call the nail loop out of line.
    template <bool S, bool B, bool C, class Axes>
    static void ScanAxisRows(FieldScanner& sc, const Axes axes, const qnvSIMoveLine& line, RowBuffer& sb,
                             RowBuffer& eb)
    {
        const float r = line.radius;
        const float cA = line.start.x;
        const std::int32_t first = std::max(SI::FirstRowAt(sc, cA - r), 0);
        const std::int32_t last = std::min(SI::LastRowAt(sc, cA + r), sc.rowCount - 1);
        sb.SetRows(first, last);
        eb.SetRows(first, last);
        sb.openBelow = sb.openAbove = eb.openBelow = eb.openAbove = true;

        const bool forward = line.delta.y >= 0.0f;
        const Point3& low = forward ? line.start : line.end;
        const Point3& high = forward ? line.end : line.start;
        const float lowY = low.y, lowZ = low.z, highY = high.y;
        const float h = forward ? line.slope : -line.slope;
        const float sigma = h >= 0.0f ? 1.0f : -1.0f;
        const float f0 = std::fabs(r * line.sinElevation);
        const float vB = forward ? 1.0f : -1.0f;
        const float rSquared = line.radiusSquared, sinE = line.sinElevation, cosE = line.cosElevation;
        const float stepZ = axes.columnSpacing * h;
        // Level, the step term is a signed zero and z0 + 0 is z0 unless z0
        // is a zero itself.
        const bool levelMove = stepZ == 0.0f;
        const std::int32_t lastColumn = axes.columnCount - 1;
        const std::int64_t end = std::min<std::int64_t>(last, sb.LastRow());
        if (first > end)
            return;
        const SI::SphereAxisMove move{cA, r, rSquared, f0, sigma, lowY, lowZ, highY, h, sinE, cosE, vB};
        // The rows; a sloped move's group marks gathered over them (marks
        // not null), made once for runs of rows that touch the same groups,
        // its rows along X lowered in the scan where they allow.
        const auto eachRow = [&](auto marks) __attribute__((always_inline))
        {
            using Marks = decltype(marks);
            // Row a's regions and nails from its terms.
            const auto lowerRow = [&](std::int32_t a, qnvSIInterval * startRow, qnvSIInterval * endRow,
                                      float d, float lowCap, float highCap, std::int32_t c0, std::int32_t k0,
                                      std::int32_t k1, float n1, float n2, float z0)
                __attribute__((always_inline))
            {
                if (forward)
                {
                    *startRow = qnvSIInterval::Make(lowCap, qnvSIInterval::kMax);
                    *endRow = qnvSIInterval::Make(-qnvSIInterval::kMax, highCap);
                }
                else
                {
                    *startRow = qnvSIInterval::Make(-qnvSIInterval::kMax, highCap);
                    *endRow = qnvSIInterval::Make(lowCap, qnvSIInterval::kMax);
                }
                if (k0 > k1)
                    return;
                AxisRow row{{{-d, n1, n2}}, z0, c0, stepZ, axes.columnStep, axes.columnOffset};
                if constexpr (std::is_same<Marks, std::nullptr_t>::value)
                {
                    if (levelMove && row.z0 != 0.0f)
                    {
                        if constexpr (S && B)
                        {
                            if (SI::PassOverBoundedRow<C>(sc, row.z0, a, k0, k1))
                                return;
                        }
                        SI::LevelRow level{{{row.normal[0], row.normal[1], row.normal[2]}}, row.z0};
                        SI::LowerRow<S, B, C>(sc, a, k0, k1, level);
                        return;
                    }
                    SI::LowerRow<S, B, C>(sc, a, k0, k1, row);
                }
                else if constexpr (std::is_same<Marks, SI::GatheredGroupMarks<S>*>::value)
                {
                    SI::GatheringMarks<AxisRow, S> marked{row, marks};
                    SI::LowerRow<S, B, C>(sc, a, k0, k1, marked);
                }
                else if (levelMove && row.z0 != 0.0f)
                {
                    // Rows over ground an earlier pass cut to their level
                    // go by without the nail loop.
                    if constexpr (S && B)
                    {
                        if (SI::PassOverBoundedRow<C>(sc, row.z0, a, k0, k1))
                            return;
                    }
                    SI::LevelRow level{{{row.normal[0], row.normal[1], row.normal[2]}}, row.z0};
                    if (!marks->Lower(a, k0, k1, level))
                    {
                        SI::GatheringMarks<SI::LevelRow, S> marked{level, &marks->Marks()};
                        SI::LowerRow<S, B, C>(sc, a, k0, k1, marked);
                    }
                    // It left no nail above its height: the blocks at its
                    // ends, visited in part, gather that, so that later
                    // rows over them pass.
                    if constexpr (S && B)
                        SI::BoundVisitEnds(sc, a, k0, k1, std::max(row.z0, qnvHeightField2d::kBottom));
                }
                else if (!marks->Lower(a, k0, k1, row))
                {
                    SI::GatheringMarks<AxisRow, S> marked{row, &marks->Marks()};
                    SI::LowerRow<S, B, C>(sc, a, k0, k1, marked);
                }
            };
            std::int32_t a = first;
            qnvSIInterval* startRow = &sb.Row(first);
            qnvSIInterval* endRow = &eb.Row(first);
            const auto lowerTerms = [&](std::int32_t row, const SI::SphereAxisRowTerms t)
                __attribute__((always_inline))
            {
                lowerRow(row, startRow + (row - a), endRow + (row - a), t.d, t.lowCap, t.highCap, t.c0,
                         std::max(axes.FirstLocal(t.c0), 0), std::min(axes.LastLocal(t.c1), lastColumn),
                         t.normal1, t.normal2, t.z0);
            };
            if constexpr (Axes::kPlain && !std::is_same<Marks, std::nullptr_t>::value &&
                          !std::is_same<Marks, SI::GatheredGroupMarks<S>*>::value)
            {
                // Rows along X four at a time.
                for (; a + 3 <= end; a += 4, startRow += 4, endRow += 4)
                {
                    SI::SphereAxisRowLanes lanes;
                    SI::SphereAxisRows(axes, move, a, lanes);
                    for (int i = 0; i < 4; ++i)
                        lowerTerms(a + i, lanes.Row(i));
                }
            }
            for (; a <= end; ++a, ++startRow, ++endRow)
                lowerTerms(a, SI::SphereAxisRow(axes, move, a));
        };
        if constexpr (S && !C)
        {
            // Rows along X, level or sloped: lowered in the scan where they allow.
            SI::SwappedPlanarRows<B> rows(sc);
            eachRow(&rows);
        }
        else if (levelMove)
            eachRow(nullptr);
        else
        {
            SI::GatheredGroupMarks<S> marks(sc);
            eachRow(&marks);
        }
    }

    // A move along the column axis with the shared set-up: the rows of
    // finished blocks read, a block nobody took filled here on the way, and
    // the rows of blocks another division is still filling made here. The
    // nails are walked column by column where the scan allows.
    template <bool B, bool C>
    static void ScanAxisMoveShared(FieldScanner& sc, const qnvSIMoveLine& line, RowBuffer& sb, RowBuffer& eb,
                                   qnvSIScanShare& shared)
    {
        const float r = line.radius;
        const float cA = line.start.x;
        const std::int32_t first = std::max(SI::FirstRowAt(sc, cA - r), 0);
        const std::int32_t last = std::min(SI::LastRowAt(sc, cA + r), sc.rowCount - 1);
        sb.SetRows(first, last);
        eb.SetRows(first, last);
        sb.openBelow = sb.openAbove = eb.openBelow = eb.openAbove = true;

        const AxisMove m(line);
        const float stepZ = sc.columnSpacing * m.h;
        const std::int64_t end = std::min<std::int64_t>(last, sb.LastRow());
        if (SI::CanWalkColumns<C>(sc) && shared.firstRow == first && shared.lastRow == end &&
            WalkSharedRows < B && !C > (sc, line, m, stepZ, sb, eb, shared))
            return;
        ForEachSharedRow(sc, line, m, first, end, shared,
                         [&](std::int32_t a, const qnvSIScanShare::Row& row)
                         {
                             AxisRowNails<false, B, C>(sc, m, stepZ, a, row, sb, eb);
                             return true;
                         });
    }

    // The share's rows walked column by column, with their regions in the
    // division's buffers: read where every block is done, else copied and
    // made here. False, and no nail touched, when the rows do not fit.
    template <bool MarkGroups>
    static bool WalkSharedRows(FieldScanner& sc, const qnvSIMoveLine& line, const AxisMove& m, float stepZ,
                               RowBuffer& sb, RowBuffer& eb, qnvSIScanShare& shared)
    {
        const std::int32_t first = shared.firstRow, last = shared.lastRow;
        const std::int32_t count = last - first + 1;
        if (count > qnvSIScanShare::kMaxRows)
            return false;
        qnvSIScanShare::Span span;
        // The blocks found done, read from here on.
        bool read[qnvSIScanShare::kMaxBlocks] = {};
        const bool ready = shared.ForEachBlockFrom(
            sc.columnOffset, [&](std::int32_t b) { FillAxisBlock(shared, sc, line, b); },
            [&](std::int32_t b)
            {
                const std::int32_t b0 = shared.BlockFirstRow(b), b1 = shared.BlockLastRow(b);
                read[b] = true;
                span.Add(shared.SpanOf(b));
                std::copy(&shared.StartRegionAt(b0), &shared.StartRegionAt(b1) + 1, &sb.Row(b0));
                std::copy(&shared.EndRegionAt(b0), &shared.EndRegionAt(b1) + 1, &eb.Row(b0));
            });
        const qnvSIScanShare::Row* rows = &shared.RowAt(first);
        qnvSIScanShare::Row made[qnvSIScanShare::kMaxRows];
        if (!ready)
        {
            // Blocks another division is still filling: every row here,
            // the finished ones copied.
            span = qnvSIScanShare::Span();
            for (std::int32_t a = first; a <= last; ++a)
            {
                qnvSIScanShare::Row& row = made[a - first];
                if (read[shared.BlockOf(a)])
                    row = shared.RowAt(a);
                else
                {
                    row = AxisRowSetUp(sc, line, m, a);
                    AxisRowCaps(m, a, row, sb, eb);
                }
                span.Add(row);
            }
            rows = made;
        }
        // Rows of one height among stepped rows take the stepped height:
        // a level move's step is zero, and z0 plus a signed zero is z0
        // where z0 is not a zero.
        if (span.oneHeight)
            return SI::WalkColumns<MarkGroups>(sc, first, rows, count, span, AxisLevelHeights());
        return SI::WalkColumns<MarkGroups>(sc, first, rows, count, span,
                                           AxisColumnHeights{stepZ, sc.columnStep, sc.columnOffset});
    }

    // Rows first..end of the shared set-up through use(a, row) in order, as
    // the share has them or made here; false when use refuses a row.
    template <class Use>
    static bool ForEachSharedRow(const FieldScanner& sc, const qnvSIMoveLine& line, const AxisMove& m,
                                 std::int32_t first, std::int64_t end, qnvSIScanShare& shared, Use&& use)
    {
        return shared.ForEachRow(
            first, end, [&](std::int32_t b) { FillAxisBlock(shared, sc, line, b); },
            [&](std::int32_t a) { return AxisRowSetUp(sc, line, m, a); }, use);
    }

    // The key of a move's shared set-up: the line, the tool, the grid and
    // the buffers' capacity.
    static qnvSIScanShare::Key AxisKey(const FieldScanner& sc, const qnvSIMoveLine& line, const RowBuffer& sb)
    {
        qnvSIScanShare::Key key = qnvSIScanShare::Key::OfAxisScan(1, sc, line);
        key.Add(sb.capacity);
        return key;
    }

    // Whether a region stands for nothing on every row (a buffer reset
    // when the orientation changed or a chain began).
    static bool IsEmptyRegion(const RowBuffer& b) { return b.count == 0 && b.openBelow && b.openAbove; }

    // The joint ball's rows of a move: those of its disc on the grid.
    static std::pair<std::int32_t, std::int32_t> JointRows(const FieldScanner& sc, const SI::qnvBordersSphere& sphere)
    {
        const qnvSIInterval range = sphere.GetRange();
        return {std::max(SI::FirstRowAt(sc, range.low), 0), std::min(SI::LastRowAt(sc, range.high), sc.rowCount - 1)};
    }

    // A move's terms in every lane, broadcast once for all of its rows.
    struct AxisLaneTerms
    {
        AxisLaneTerms(const FieldScanner& sc, const qnvSIMoveLine& line, const AxisMove& m)
            : cA(_mm_set1_ps(m.cA)), rSquared(_mm_set1_ps(line.radiusSquared)), sigma(_mm_set1_ps(m.sigma)),
              f0(_mm_set1_ps(m.f0)), lowY(_mm_set1_ps(m.low.y)), highY(_mm_set1_ps(m.high.y)),
              lowZ(_mm_set1_ps(m.low.z)), h(_mm_set1_ps(m.h)), origin(_mm_set1_ps(sc.columnOrigin)),
              inverse(_mm_set1_ps(sc.columnInverseSpacing)), spacing(_mm_set1_ps(sc.columnSpacing)),
              r(_mm_set1_ps(m.r)), minusR(_mm_set1_ps(-m.r)), sinE(_mm_set1_ps(line.sinElevation)),
              cosE(_mm_set1_ps(line.cosElevation)), vB(_mm_set1_ps(m.vB)), cy(_mm_set1_ps(line.start.y)),
              level(sc.columnSpacing * m.h == 0.0f)
        {
        }

        __m128 cA, rSquared, sigma, f0, lowY, highY, lowZ, h, origin, inverse, spacing, r, minusR, sinE, cosE,
            vB, cy;
        bool level;
    };

    using LaneSpan = SI::LaneSpan;

    // Rows a..a+3 as AxisRowSetUp makes them and with the joint ball's
    // range as the fill's half line road makes it (every row taken for a
    // joint row), four at a time: the same IEEE operations lane by lane,
    // the indices rounded and clamped as CeilToIndex and FloorToIndex do;
    // d of each row in across. False, and nothing made, where a row's cap
    // is not short of the largest float.
    static bool AxisRowsInLanes(const FieldScanner& sc, const AxisMove& m, const AxisLaneTerms& t,
                                std::int32_t a, qnvSIScanShare& share, bool jointRows, float* across,
                                LaneSpan& span)
    {
        qnvSIScanShare::Row* rows = &share.RowAt(a);
        constexpr float kCapLimit = qnvSIInterval::kMax;
        const __m128 x = SI::RowCoordinatesInLanes(sc, a);
        const __m128 d = _mm_sub_ps(x, t.cA);
        const __m128 dd = _mm_mul_ps(d, d);
        const __m128 q = _mm_sqrt_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(dd, t.rSquared)));
        const __m128 sigmaF = _mm_mul_ps(t.sigma, _mm_mul_ps(q, t.f0));
        const __m128 lowCap = _mm_add_ps(t.lowY, sigmaF);
        const __m128 highCap = _mm_add_ps(t.highY, sigmaF);
        const __m128 cap = m.forward ? lowCap : highCap;
        const __m128 absCap = _mm_andnot_ps(_mm_set1_ps(-0.0f), cap);
        if (_mm_movemask_ps(_mm_cmplt_ps(absCap, _mm_set1_ps(kCapLimit))) != 15)
            return false;
        const __m128i c0 = SI::CeilIndices(_mm_mul_ps(_mm_sub_ps(lowCap, t.origin), t.inverse));
        const __m128i c1 = SI::FloorIndices(_mm_mul_ps(_mm_sub_ps(highCap, t.origin), t.inverse));
        const __m128 y0 = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(c0), t.spacing), t.origin);
        const __m128 rq = _mm_mul_ps(t.r, q);
        const __m128 normal1 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(t.minusR, q), t.sinE), t.vB);
        const __m128 normal2 = _mm_mul_ps(rq, t.cosE);
        const __m128 height =
            _mm_sub_ps(_mm_add_ps(t.lowZ, _mm_mul_ps(_mm_sub_ps(y0, t.lowY), t.h)), _mm_div_ps(rq, t.cosE));
        // The joint ball's row: [cy - s, cy + s] where d * d <= r^2, else
        // nothing, cut by the half line outside the start region.
        const __m128 onBall = _mm_cmple_ps(dd, t.rSquared);
        const __m128 half = _mm_sqrt_ps(_mm_sub_ps(t.rSquared, dd));
        const __m128 ballLow = SI::SelectLanes(onBall, _mm_sub_ps(t.cy, half), _mm_set1_ps(kCapLimit));
        const __m128 ballHigh = SI::SelectLanes(onBall, _mm_add_ps(t.cy, half), _mm_set1_ps(-kCapLimit));
        const __m128 lo = _mm_max_ps(m.forward ? _mm_set1_ps(-kCapLimit) : cap, ballLow);
        const __m128 hi = _mm_min_ps(m.forward ? cap : _mm_set1_ps(kCapLimit), ballHigh);
        const int ranged = _mm_movemask_ps(_mm_cmple_ps(lo, hi));
        const __m128i j0 = SI::CeilIndices(_mm_mul_ps(_mm_sub_ps(lo, t.origin), t.inverse));
        const __m128i j1 = SI::FloorIndices(_mm_mul_ps(_mm_sub_ps(hi, t.origin), t.inverse));
        alignas(16) float f[2][4];
        alignas(16) std::int32_t n[2][4];
        _mm_store_ps(f[0], lo);
        _mm_store_ps(f[1], hi);
        _mm_store_si128(reinterpret_cast<__m128i*>(n[0]), j0);
        _mm_store_si128(reinterpret_cast<__m128i*>(n[1]), j1);
        // The start and end regions as AxisRowRegions makes them: Make(a,
        // b) is empty where a > b, else [a, b] without a hole; one interval
        // per row after the transpose.
        const auto regions = [&](__m128 from, __m128 to, qnvSIInterval* out)
        {
            const __m128 empty = _mm_cmpgt_ps(from, to);
            __m128 low = SI::SelectLanes(empty, _mm_set1_ps(kCapLimit), from);
            __m128 high = SI::SelectLanes(empty, _mm_set1_ps(-kCapLimit), to);
            __m128 holeLow = _mm_set1_ps(kCapLimit), holeHigh = _mm_set1_ps(-kCapLimit);
            _MM_TRANSPOSE4_PS(low, high, holeLow, holeHigh);
            _mm_storeu_ps(&out[0].low, low);
            _mm_storeu_ps(&out[1].low, high);
            _mm_storeu_ps(&out[2].low, holeLow);
            _mm_storeu_ps(&out[3].low, holeHigh);
        };
        const __m128 farLow = _mm_set1_ps(-kCapLimit), farHigh = _mm_set1_ps(kCapLimit);
        regions(m.forward ? lowCap : farLow, m.forward ? farHigh : highCap, &share.StartRegionAt(a));
        regions(m.forward ? farLow : lowCap, m.forward ? highCap : farHigh, &share.EndRegionAt(a));
        if (jointRows)
        {
            // As JointLaneRows::Set: one range or none, its hull itself.
            qnvSIScanShare::JointLaneRows& lanes = share.JointLaneStore();
            const std::int32_t at = a - share.firstRow;
            const __m128i has = _mm_castps_si128(_mm_cmple_ps(lo, hi));
            const __m128i none0 = _mm_set1_epi32(INT_MAX), none1 = _mm_set1_epi32(INT_MIN);
            const __m128i low0 = _mm_or_si128(_mm_and_si128(has, j0), _mm_andnot_si128(has, none0));
            const __m128i high0 = _mm_or_si128(_mm_and_si128(has, j1), _mm_andnot_si128(has, none1));
            const auto store = [](std::int32_t* p, __m128i v)
            { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
            store(lanes.low[0] + at, low0);
            store(lanes.high[0] + at, high0);
            store(lanes.low[1] + at, none0);
            store(lanes.high[1] + at, none1);
            store(lanes.hullLow + at, low0);
            store(lanes.hullHigh + at, high0);
            _mm_storeu_ps(lanes.across + at, d);
            _mm_storeu_ps(lanes.acrossSquared + at, dd);
        }
        // Each row's leading words whole: the columns and caps, then the
        // height and the normal (its first term -d, the sign bit flipped
        // as a negation does), one row per lane after the transposes.
        static_assert(
            offsetof(qnvSIScanShare::Row, lastColumn) == 4 && offsetof(qnvSIScanShare::Row, lowCap) == 8 &&
                offsetof(qnvSIScanShare::Row, highCap) == 12 && offsetof(qnvSIScanShare::Row, height) == 16 &&
                offsetof(qnvSIScanShare::Row, normal) == 20,
            "a row's leading words are stored four at a time");
        __m128 w0 = _mm_castsi128_ps(c0), w1 = _mm_castsi128_ps(c1), w2 = lowCap, w3 = highCap;
        _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
        __m128 v0 = height, v1 = _mm_xor_ps(d, _mm_set1_ps(-0.0f)), v2 = normal1, v3 = normal2;
        _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
        const auto lead = [](qnvSIScanShare::Row& row, __m128 columns, __m128 terms)
        {
            _mm_storeu_ps(reinterpret_cast<float*>(&row.firstColumn), columns);
            _mm_storeu_ps(&row.height, terms);
        };
        lead(rows[0], w0, v0);
        lead(rows[1], w1, v1);
        lead(rows[2], w2, v2);
        lead(rows[3], w3, v3);
        _mm_storeu_ps(across, d);
        const int oneHeight = t.level ? _mm_movemask_ps(_mm_cmpneq_ps(height, _mm_setzero_ps())) : 0;
        span.Add(c0, c1, oneHeight);
        for (int i = 0; i < 4; ++i)
        {
            qnvSIScanShare::Row& row = rows[i];
            row.oneHeight = (oneHeight & (1 << i)) != 0;
            row.jointRanges = 0;
            if (ranged & (1 << i))
            {
                row.jointRanges = 1;
                row.joint[0][0] = f[0][i];
                row.joint[0][1] = f[1][i];
                row.jointColumns[0][0] = n[0][i];
                row.jointColumns[0][1] = n[1][i];
            }
        }
        return true;
    }

    // Block b of the shared set-up of a move along the column axis: its
    // rows, and the joint ball's ranges as a scan with an empty previous
    // region makes them.
    static void FillAxisBlock(qnvSIScanShare& share, const FieldScanner& sc, const qnvSIMoveLine& line,
                              std::int32_t b)
    {
        const AxisMove m(line);
        const SI::qnvBordersSphere sphere(SI::XY(line.start), line.radius, line.radiusSquared);
        const std::int32_t last = share.BlockLastRow(b);
        // Gathered here, apart from the rows being written.
        qnvSIScanShare::Span span;
        const AxisLaneTerms terms(sc, line, m);
        LaneSpan laneSpan;
        const auto isJointRow = [&](std::int32_t a)
        { return share.hasJoint && share.jointFirstRow <= a && a <= share.jointLastRow; };
        for (std::int32_t a = share.BlockFirstRow(b); a <= last; ++a)
        {
            constexpr std::int32_t kLanes = qnvSIScanShare::kLanes;
            float across[kLanes];
            const bool jointRows = isJointRow(a) && isJointRow(a + kLanes - 1);
            if (last - a >= kLanes - 1 &&
                AxisRowsInLanes(sc, m, terms, a, share, jointRows, across, laneSpan))
            {
                if (jointRows)
                {
                    a += kLanes - 1;
                    continue;
                }
                for (std::int32_t i = 0; i < kLanes; ++i, ++a)
                {
                    qnvSIScanShare::Row& row = share.RowAt(a);
                    if (!isJointRow(a))
                        row.jointRanges = 0;
                    else
                        share.SetJointLanes(a, row, across[i]);
                }
                --a;
                continue;
            }
            qnvSIScanShare::Row& row = share.RowAt(a);
            row = AxisRowSetUp(sc, line, m, a);
            span.Add(row);
            const std::pair<qnvSIInterval, qnvSIInterval> regions = AxisRowRegions(m, row);
            share.StartRegionAt(a) = regions.first;
            share.EndRegionAt(a) = regions.second;
            if (!isJointRow(a))
                continue;
            const auto add = [&](float lo, float hi)
            {
                std::int32_t(&columns)[2] = row.jointColumns[row.jointRanges];
                float(&range)[2] = row.joint[row.jointRanges++];
                range[0] = lo;
                range[1] = hi;
                // As RowNails rounds them.
                columns[0] = SI::CeilToIndex((lo - sc.columnOrigin) * sc.columnInverseSpacing);
                columns[1] = SI::FloorToIndex((hi - sc.columnOrigin) * sc.columnInverseSpacing);
            };
            // As the joint ball's scan below: no previous region, this
            // move's start region as the division's buffer holds it. Its
            // cap short of the largest float, the part outside it is the
            // closed half line to (or from) the cap, which the ball's row
            // cuts: the interval algebra's ends, without it.
            const float cap = m.forward ? row.lowCap : row.highCap;
            if (std::fabs(cap) < qnvSIInterval::kMax)
            {
                constexpr float kCapLimit = qnvSIInterval::kMax;
                const float d = SI::RowCoordinate(sc, a) - sphere.center.x;
                float ballLow = kCapLimit, ballHigh = -kCapLimit;
                if (d * d <= sphere.radiusSquared)
                {
                    const float half = std::sqrt(sphere.radiusSquared - d * d);
                    ballLow = sphere.center.y - half;
                    ballHigh = sphere.center.y + half;
                }
                float lo = m.forward ? -kCapLimit : cap, hi = m.forward ? cap : kCapLimit;
                lo = lo > ballLow ? lo : ballLow;
                hi = hi < ballHigh ? hi : ballHigh;
                if (lo <= hi)
                    add(lo, hi);
                share.SetJointLanes(a, row, SI::JointAcross(sc, line.start.x, a));
                continue;
            }
            const qnvSIInterval start = m.forward ? qnvSIInterval::Make(row.lowCap, qnvSIInterval::kMax)
                                                  : qnvSIInterval::Make(-qnvSIInterval::kMax, row.highCap);
            qnvSIInterval outside = start;
            outside.Complement();
            qnvSIInterval part = qnvSIInterval::Everything();
            part.IntersectWith(outside);
            if (part.IsUnbounded())
                part.IntersectWith(sphere.GetInterval(SI::RowCoordinate(sc, a)));
            part.ForEachRange(add);
            share.SetJointLanes(a, row, SI::JointAcross(sc, line.start.x, a));
        }
        laneSpan.AddTo(span);
        share.SpanOf(b) = span;
    }

    // The ball at c outside the previous move's end region and this move's
    // start region.
    // With a shared set-up whose joint ranges were made for this ball and an
    // empty previous region, the rows' ranges come from it.
    // Level, its rows along X bound the blocks at their ends for the
    // level rows after them.
    template <bool S, bool B, bool C>
    static void ProcessJointSphere(FieldScanner& sc, const Point3& c, float r, float rSquared,
                                   const RowBuffer& pb, const RowBuffer& sb,
                                   const qnvSIScanShare* shared = nullptr, bool level = false)
    {
        const SI::qnvBordersSphere sphere(SI::XY(c), r, rSquared);
        const qnvSIInterval range = sphere.GetRange();
        std::int64_t first = std::max(SI::FirstRowAt(sc, range.low), 0);
        std::int64_t last = std::min(SI::LastRowAt(sc, range.high), sc.rowCount - 1);
        pb.LimitToClosedSides(first, last);
        sb.LimitToClosedSides(first, last);
        if (first > last)
            return;
        NailWindow window;
        window.swapped = S;
        window.firstRow = std::int32_t(first);
        window.lastRow = std::int32_t(last);
        window.firstNail = SI::FirstColumnAt(sc, c.y - r);
        window.lastNail = SI::LastColumnAt(sc, c.y + r);
        if (B && !SI::NarrowToRaisedGroups<S>(sc, window, c.z - r))
            return;
        first = std::max<std::int64_t>(first, window.firstRow);
        last = std::min<std::int64_t>(last, window.lastRow);
        const bool useShared = !S && shared != nullptr && shared->hasJoint && IsEmptyRegion(pb) &&
                               shared->jointFirstRow <= first && last <= shared->jointLastRow;
        if constexpr (!S)
        {
            const SI::SphereRowRecord record(c.x, c.y, c.z, rSquared);
            if (useShared && SI::CanWalkColumns<C>(sc) && AreRowsReady(*shared, first, last) &&
                SI::WalkSphereRows < B &&
                !C > (sc, record, std::int32_t(first), shared->JointLanesFrom(std::int32_t(first)),
                      std::int32_t(last - first + 1), window))
                return;
        }
        SI::WithScanAxes(sc,
                         [&](const auto& axes)
                         {
                             if constexpr (S && B && !C)
                             {
                                 if (level)
                                 {
                                     JointSphereRows<S, B, C, true>(sc, axes, c, rSquared, sphere, pb, sb,
                                                                    shared, useShared, window,
                                                                    std::int32_t(first), std::int32_t(last));
                                     return;
                                 }
                             }
                             JointSphereRows<S, B, C, false>(sc, axes, c, rSquared, sphere, pb, sb, shared,
                                                             useShared, window, std::int32_t(first),
                                                             std::int32_t(last));
                         });
    }

    // Rows first..last of the joint ball, the grid's terms in locals;
    // Level, a level move's (see ProcessJointSphere).
    template <bool S, bool B, bool C, bool Level, class Axes>
    static void JointSphereRows(FieldScanner& sc, const Axes axes, const Point3& c, float rSquared,
                                const SI::qnvBordersSphere& sphere, const RowBuffer& pb, const RowBuffer& sb,
                                const qnvSIScanShare* shared, bool useShared, const NailWindow& window,
                                std::int32_t first, std::int32_t last)
    {
        SI::SphereRowRecord record(c.x, c.y, c.z, rSquared);
        // The window's nail limits and the regions' rows in locals: the
        // nail loop between the rows is out of line.
        NailWindow nailLimits;
        nailLimits.firstNail = window.firstNail;
        nailLimits.lastNail = window.lastNail;
        const std::int64_t pbFirst = pb.firstRow, pbLast = pb.LastRow();
        const std::int64_t sbFirst = sb.firstRow, sbLast = sb.LastRow();
        const qnvSIInterval* const pbRows = pb.rows.get();
        const qnvSIInterval* const sbRows = sb.rows.get();
        // The row's nails as WriteSphereRow takes them.
        const auto writeRange = [&](std::int32_t a, float x, float lo, float hi)
            __attribute__((always_inline))
        {
            const std::pair<std::int32_t, std::int32_t> nails = axes.Nails(lo, hi, nailLimits);
            if (nails.first > nails.second)
                return;
            // Level, mostly ground the moves before already cut below the
            // ball (where they bounded it). Refused, a row the kernel takes
            // is not under its bounds (or they do not hold): it may bound
            // its ends.
            if constexpr (S && B && !C)
            {
                if (Level && SI::PassOverBoundedSphereRow(sc, record, a, x, nails.first, nails.second))
                    return;
            }
            SI::WriteSphereNails<S, B, C>(sc, record, a, x, nails.first, nails.second, Level);
        };
        for (std::int32_t a = first; a <= last; ++a)
        {
            const float x = axes.Row(a);
            if (useShared && shared->IsReady(a))
            {
                const qnvSIScanShare::Row& row = shared->RowAt(a);
                for (std::int32_t j = 0; j < row.jointRanges; ++j)
                    writeRange(a, x, row.joint[j][0], row.joint[j][1]);
                continue;
            }
            // pb.Holds(a) and sb.Holds(a).
            const qnvSIInterval* previousEnd = pbFirst <= a && a <= pbLast ? &pbRows[a - pbFirst] : nullptr;
            const qnvSIInterval* start = sbFirst <= a && a <= sbLast ? &sbRows[a - sbFirst] : nullptr;
            // Two half lines (the axis moves' regions) that bound the row
            // between them: their part without the interval algebra. With
            // either region missing the part is unbounded.
            float lo = 0.0f, hi = 0.0f;
            if (previousEnd != nullptr && start != nullptr && SI::IsHalfLine(*previousEnd) &&
                SI::IsHalfLine(*start) && SI::BoundedOutsideHalfLines(previousEnd, start, lo, hi))
            {
                if (lo <= hi)
                    writeRange(a, x, lo, hi);
                continue;
            }
            qnvSIInterval set = qnvSIInterval::Everything();
            if (previousEnd != nullptr)
            {
                set = *previousEnd;
                set.Complement();
            }
            qnvSIInterval outside = qnvSIInterval::Everything();
            if (start != nullptr)
            {
                outside = *start;
                outside.Complement();
            }
            const auto write = [&](qnvSIInterval part, const qnvSIInterval& outsidePart)
                __attribute__((always_inline))
            {
                part.IntersectWith(outsidePart);
                if (part.IsUnbounded())
                    part.IntersectWith(sphere.GetInterval(x));
                part.ForEachRange([&](float lo, float hi) { writeRange(a, x, lo, hi); });
            };
            // Both regions bounded on this row and apart: one hole covering
            // both would leave the ball between them uncut, so the row is
            // split at the end of the lower hole and each half keeps one.
            if (set.HasInnerHole() && outside.HasInnerHole() &&
                (set.holeHigh < outside.holeLow || outside.holeHigh < set.holeLow))
            {
                const float split = set.holeHigh < outside.holeLow ? set.holeHigh : outside.holeHigh;
                for (const qnvSIInterval& half : {qnvSIInterval::Make(-qnvSIInterval::kMax, split),
                                                  qnvSIInterval::Make(split, qnvSIInterval::kMax)})
                {
                    qnvSIInterval part = set, outsidePart = outside;
                    part.IntersectWith(half);
                    outsidePart.IntersectWith(half);
                    write(part, outsidePart);
                }
            }
            else
            {
                write(set, outside);
            }
        }
    }

    // Whether the share's rows first..last are all done.
    static bool AreRowsReady(const qnvSIScanShare& shared, std::int64_t first, std::int64_t last)
    {
        if (first > last)
            return true;
        const std::int32_t b1 = shared.BlockOf(std::int32_t(last));
        for (std::int32_t b = shared.BlockOf(std::int32_t(first)); b <= b1; ++b)
            if (!shared.IsBlockReady(b))
                return false;
        return true;
    }

    // The set-up the divisions share for a move along the column axis
    // without swapped axes (where every division walks every row): keyed
    // or found, with this division's block filled here first when no other
    // took it; null when the share is not for this move. Where the share's
    // rows are made alone, the division's own set-up, filled here in one
    // block.
    static qnvSIScanShare* SharedAxisSetUp(qnvSolidBallIntersector& self, const FieldScanner& sc,
                                           const qnvSIMoveLine& line, const RowBuffer& sb)
    {
        std::int32_t blocks = 0;
        qnvSIScanShare* share = self.AxisScanSetUp(sc.columnStep, blocks);
        if (share == nullptr)
            return nullptr;
        const std::pair<std::int32_t, std::int32_t> rows = AxisRows(sc, line, sb);
        const std::pair<std::int32_t, std::int32_t> joint =
            JointRows(sc, SI::qnvBordersSphere(SI::XY(line.start), line.radius, line.radiusSquared));
        const bool hasJoint =
            joint.first > joint.second || (rows.first <= joint.first && joint.second <= rows.second);
        qnvSIScanShare* shared =
            share->Open(AxisKey(sc, line, sb), rows.first, rows.second, blocks, hasJoint, joint.first, joint.second);
        if (shared == nullptr)
            return nullptr;
        const std::int32_t b = sc.columnOffset % blocks;
        if (shared->ClaimBlock(b))
        {
            FillAxisBlock(*shared, sc, line, b);
            shared->PublishBlock(b);
        }
        return shared;
    }

    template <bool S, bool B, bool C> static void Move(qnvSolidBallIntersector& self, qnvSIMoveLine& line)
    {
        FieldScanner& sc = self.Scanner(S, B, C);
        const int i = self.m_pairIndex;
        RowBuffer& sb = self.m_buffers[i];
        RowBuffer& eb = self.m_buffers[i + 2];
        const RowBuffer& pb = self.m_buffers[3 - i];
        qnvSIScanShare* shared = nullptr;
        self.SetCurrentStamp();
        if (line.lengthXY == 0.0f)
            // No body: a retract (or a move of length 0) owes its start ball.
            RowBuffer::MarkVerticalMove(line.delta.z >= 0.0f, sb, eb);
        else if (line.delta.x == 0.0f)
        {
            if constexpr (!S)
                shared = SharedAxisSetUp(self, sc, line, sb);
            if (shared == nullptr)
                ScanAxisMove<S, B, C>(sc, line, sb, eb);
            else if constexpr (!S)
                ScanAxisMoveShared<B, C>(sc, line, sb, eb, *shared);
        }
        else
            ScanSlopedMove<S, B, C>(sc, line, sb, eb);
        // The joint ball is the previous move's end ball.
        self.SetPreviousStamp();
        ProcessJointSphere<S, B, C>(sc, line.start, line.radius, line.radiusSquared, pb, sb, shared,
                                    line.delta.z == 0.0f);
        self.m_pairIndex = 1 - i;
    }

    template <bool S, bool B, bool C> static void Finish(qnvSolidBallIntersector& self)
    {
        const int i = self.m_pairIndex;
        RowBuffer& next = self.m_buffers[i];
        next.Reset();
        const qnvSIMoveLine& line = self.MoveLine();
        ProcessJointSphere<S, B, C>(self.Scanner(S, B, C), line.end, line.radius, line.radiusSquared,
                                    self.m_buffers[3 - i], next);
        self.ResetBuffers();
    }
};

qnvSolidBallIntersector::qnvSolidBallIntersector(qnvFieldWorkpiece& workpiece,
                                                 const qnvSolidIntersectorStaticOptions& options,
                                                 float diameter, float secondSize, float thirdSize,
                                                 float distanceToTip)
    : qnvSolidIntersector(workpiece, options, diameter, secondSize, thirdSize, distanceToTip)
{
    RowBuffer::CreateRingForTool(m_buffers, diameter, GetScanner(0));
}

qnvSolidBallIntersector::~qnvSolidBallIntersector()
{
    RowBuffer::FreeRing(m_buffers);
}

void qnvSolidBallIntersector::ScanMove(bool swapped, bool blockMaxima, bool chainingOff, qnvSIMoveLine& line)
{
    SI::DispatchScanVariant(swapped, blockMaxima, chainingOff,
                            SI::MoveBody<Scans, qnvSolidBallIntersector, qnvSIMoveLine>{*this, line});
}

void qnvSolidBallIntersector::FlushBuffers(bool blockMaxima, bool chainingOff)
{
    SI::DispatchScanVariant(IsSwapped(), blockMaxima, chainingOff,
                            SI::FinishBody<Scans, qnvSolidBallIntersector>{*this});
}

void qnvSolidBallIntersector::ResetBuffers()
{
    RowBuffer::ResetRing(m_buffers);
}

void qnvSolidBallIntersector::OnSwapChange(bool, qnvSIMoveLine&)
{
    // The previous end region is stored in the other orientation: the joint
    // ball is cut over its whole disc outside the new start region.
    m_buffers[3 - m_pairIndex].Reset();
}

void qnvSolidBallIntersector::AdjustEndPoints(Point3& start, Point3& end)
{
    start.z += GetRadius();
    end.z += GetRadius();
}
} // namespace Ardeval
