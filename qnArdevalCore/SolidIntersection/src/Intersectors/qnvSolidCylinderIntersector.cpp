#include "SolidIntersection/Intersectors/qnvSolidCylinderIntersector.h"

#include "SolidIntersection/Intersectors/qnvSICylinderRowWriters.h"
#include "SolidIntersection/Intersectors/qnvSIScanShare.h"

#include "qnvSIAxisRowTerms.h"
#include "qnvSIColumnWalk.h"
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

namespace
{
// Coordinates below this keep y - h - offset finite, so that a zero slope
// makes the slope term a signed zero.
constexpr float kFiniteCoordinate = 1e30f;
} // namespace

struct qnvSolidCylinderIntersector::Scans
{
    using Point2 = qnvSIMoveLine::Point2;

    // The bottom disc standing at (cx, cy) at height z.
    template <bool S, bool B, bool C>
    static void CutDisc(FieldScanner& sc, float cx, float cy, float z, float r, float rSquared)
    {
        // Closed at the rim: a nail there is often also the rim of the body
        // scan that ends at this disc, and rounding must not lose it to both.
        // The rows are those within r and the index slack; a row that
        // rounding puts beyond r touches the rim at its centre column.
        NailWindow window;
        window.swapped = S;
        window.firstRow = std::max(SI::FirstRowAt(sc, cx - r, SI::Bounds::Closed), 0);
        window.lastRow = std::min(SI::LastRowAt(sc, cx + r, SI::Bounds::Closed), sc.rowCount - 1);
        window.firstNail = SI::FirstColumnAt(sc, cy - r, SI::Bounds::Closed);
        window.lastNail = SI::LastColumnAt(sc, cy + r, SI::Bounds::Closed);
        if (window.firstRow > window.lastRow || (B && !SI::NarrowToRaisedGroups<S>(sc, window, z)))
            return;
        if constexpr (!S)
        {
            // Interleaved, a division owns a few nails of each row: its
            // columns walked instead.
            if (sc.columnStep > 1 && SI::CanWalkColumns<C>(sc) &&
                std::int64_t(window.lastRow) - window.firstRow < qnvSIScanShare::kMaxRows && WalkDisc < B &&
                !C > (sc, cx, cy, z, rSquared, window))
                return;
        }
        SI::WithScanAxes(sc,
                         [&](const auto& axes) { DiscRows<S, B, C>(sc, axes, cx, cy, z, rSquared, window); });
    }

    // The disc's rows, their nails as WriteFlatRow takes them, the field
    // columns four rows at a time where there are four.
    template <bool S, bool B, bool C, class Axes>
    static void DiscRows(FieldScanner& sc, const Axes& axes, float cx, float cy, float z, float rSquared,
                         const NailWindow& window)
    {
        const std::int32_t lowest = std::max(window.firstNail, 0);
        const std::int32_t highest = std::min(window.lastNail, axes.columnCount - 1);
        const auto write = [&](std::int32_t a, std::int32_t low, std::int32_t high)
        {
            const std::int32_t first = std::max(axes.FirstLocal(low), lowest);
            const std::int32_t last = std::min(axes.LastLocal(high), highest);
            if (first > last)
                return;
            // Mostly ground the move before already cut: rows whose blocks
            // all stand at or below z go by without the nail loop.
            if constexpr (S && B)
            {
                if (SI::PassOverBoundedRow<C>(sc, z, a, first, last))
                    return;
            }
            SI::WriteFlatNails<S, B, C>(sc, z, a, first, last);
        };
        constexpr std::int32_t kLanes = qnvSIScanShare::kLanes;
        std::int32_t a = window.firstRow;
        for (; std::int64_t(window.lastRow) - a >= kLanes - 1; a += kLanes)
        {
            std::int32_t low[kLanes], high[kLanes];
            SI::FlatDiscColumnsInLanes(axes, cx, cy, rSquared, a, low, high);
            for (std::int32_t j = 0; j < kLanes; ++j)
                write(a + j, low[j], high[j]);
        }
        for (; a <= window.lastRow; ++a)
        {
            std::int32_t low, high;
            SI::FlatDiscColumns(axes, cx, cy, rSquared, a, low, high);
            write(a, low, high);
        }
    }

    // The disc's rows as CutDisc makes them, their nails walked over the
    // division's columns.
    template <bool MarkGroups>
    static bool WalkDisc(FieldScanner& sc, float cx, float cy, float z, float rSquared,
                         const NailWindow& window)
    {
        std::int32_t columns[qnvSIScanShare::kMaxRows][2];
        const std::int32_t count = window.lastRow - window.firstRow + 1;
        constexpr std::int32_t kLanes = qnvSIScanShare::kLanes;
        const SI::ScanAxes<false> axes(sc);
        std::int32_t i = 0;
        for (; i + kLanes <= count; i += kLanes)
        {
            std::int32_t low[kLanes], high[kLanes];
            SI::FlatDiscColumnsInLanes(axes, cx, cy, rSquared, window.firstRow + i, low, high);
            for (std::int32_t j = 0; j < kLanes; ++j)
            {
                columns[i + j][0] = low[j];
                columns[i + j][1] = high[j];
            }
        }
        for (; i < count; ++i)
            SI::FlatDiscColumns(axes, cx, cy, rSquared, window.firstRow + i, columns[i][0], columns[i][1]);
        return SI::WalkLevelColumns<MarkGroups>(sc, window.firstRow, columns, count, window, z);
    }

    // The strip beyond the facing half of the lower end's bottom circle and
    // short of the facing half of the higher end's circle.
    template <bool S, bool B, bool C> static void ScanSlopedMove(FieldScanner& sc, const qnvSIMoveLine& line)
    {
        const Point3& s = line.start;
        const Point3& e = line.end;
        const float r = line.radius;
        const Point2 u = line.directionXY;
        const Point2 facing = line.rising ? u : -u;
        const SI::qnvBordersLineSegments strip(SI::XY(s), SI::XY(e), u, r);
        const SI::qnvBordersHalfSphere lowerHalf(SI::XY(*line.lower), r, line.radiusSquared, facing);
        const SI::qnvBordersHalfSphere higherHalf(SI::XY(*line.upper), r, line.radiusSquared, facing);
        const std::pair<std::int32_t, std::int32_t> stripRows = SI::BorderRows(sc, strip);
        const std::pair<std::int32_t, std::int32_t> lowerRows = SI::BorderRows(sc, lowerHalf);
        const std::pair<std::int32_t, std::int32_t> higherRows = SI::BorderRows(sc, higherHalf);

        NailWindow window;
        window.swapped = S;
        if (lowerHalf.center.x >= higherHalf.center.x)
        {
            window.firstRow = std::min(stripRows.first, higherRows.first);
            window.lastRow = stripRows.second;
        }
        else
        {
            window.firstRow = stripRows.first;
            window.lastRow = std::max(stripRows.second, higherRows.second);
        }
        window.firstRow = std::max(window.firstRow, 0);
        window.lastRow = std::min(window.lastRow, sc.rowCount - 1);
        const std::pair<std::int32_t, std::int32_t> nails = SI::ComputeNailRange(sc, r, u, s, e);
        window.firstNail = nails.first;
        window.lastNail = nails.second;
        if (window.firstRow > window.lastRow ||
            (B && !SI::NarrowToRaisedGroups<S>(sc, window, std::min(s.z, e.z))))
            return;

        CylinderSideRecord side(s.x, s.y, s.z, u.x, u.y, r, line.radiusSquared, line.slope, line.sinElevation,
                                line.cosElevation);
        for (std::int32_t a = window.firstRow; a <= window.lastRow; ++a)
        {
            const float x = SI::RowCoordinate(sc, a);
            qnvSIInterval set = qnvSIInterval::Everything();
            if (SI::InRows(stripRows, a))
                set = strip.GetInterval(x);
            if (SI::InRows(lowerRows, a))
            {
                qnvSIInterval beyond = lowerHalf.GetInterval(x);
                beyond.Complement();
                set.IntersectWith(beyond);
            }
            if (SI::InRows(higherRows, a))
                set.IntersectWith(higherHalf.GetInterval(x));
            set.ForEachRange([&](float lo, float hi)
                             { SI::WriteSweptSideRow<S, B, C>(sc, side, a, x, lo, hi, window); });
        }
    }

    // The rectangle between the cross-sections at both ends; the discs at the
    // ends come from the start disc and the owed end disc.
    template <bool S, bool B, bool C> static void ScanLevelMove(FieldScanner& sc, const qnvSIMoveLine& line)
    {
        const float r = line.radius;
        const Point3& d = line.direction;
        const Point3& n = line.upNormal;
        const Point3 p(d.y * n.z - d.z * n.y, d.z * n.x - d.x * n.z, d.x * n.y - d.y * n.x);
        const Point3 p0 = line.start + p * r, p1 = line.end + p * r;
        const Point3 p2 = line.end - p * r, p3 = line.start - p * r;
        const Point3 e1 = p1 - p0, e2 = p2 - p0;
        if (e2.y * e1.x - e2.x * e1.y == 0.0f)
            return;
        const SI::qnvSIPlane plane = SI::MakeUpwardPlane(p0, e1, e2);
        const SI::qnvBordersLineSegment edges[4] = {
            SI::qnvBordersLineSegment(SI::XY(p0), SI::XY(p1), SI::XY(p2)),
            SI::qnvBordersLineSegment(SI::XY(p1), SI::XY(p2), SI::XY(p3)),
            SI::qnvBordersLineSegment(SI::XY(p2), SI::XY(p3), SI::XY(p0)),
            SI::qnvBordersLineSegment(SI::XY(p3), SI::XY(p0), SI::XY(p1))};
        std::pair<std::int32_t, std::int32_t> rows[4];
        std::int32_t first = INT_MAX, last = INT_MIN;
        for (int k = 0; k < 4; ++k)
        {
            rows[k] = SI::BorderRows(sc, edges[k]);
            first = std::min(first, rows[k].first);
            last = std::max(last, rows[k].second);
        }
        const NailWindow& window = line.window;
        first = std::max(std::max(first, 0), window.firstRow);
        last = std::min(std::min(last, sc.rowCount - 1), window.lastRow);
        for (std::int32_t a = first; a <= last; ++a)
        {
            const float x = SI::RowCoordinate(sc, a);
            qnvSIInterval set = qnvSIInterval::Everything();
            for (int k = 0; k < 4; ++k)
            {
                if (SI::InRows(rows[k], a))
                    set.IntersectWith(edges[k].GetInterval(x));
            }
            if (set.IsUnbounded())
                continue;
            const float end = set.HasInnerHole() ? set.holeLow : set.high;
            if (set.low <= end)
                SI::WritePlaneRow<S, B, C>(sc, plane, a, x, set.low, end, window);
        }
    }

    // One row of a move along the column axis: the bottom face's height when
    // the leading (rising) or trailing (falling) half circle passes the nail.
    struct AxisRow : SI::GivenNormal
    {
        float g, slope, h, offset;

        static constexpr bool kBlockHeights = true;
        // Linear in y: a block's least height is at an end.
        static constexpr bool kPlanar = true;
        float Height(std::int32_t, float y) const { return g + slope * (y - h - offset); }
#if defined(__SSE2__)
        // Height on four coordinates, lane by lane.
        __m128 FourHeights(__m128 y) const
        {
            return _mm_add_ps(_mm_set1_ps(g),
                              _mm_mul_ps(_mm_set1_ps(slope),
                                         _mm_sub_ps(_mm_sub_ps(y, _mm_set1_ps(h)), _mm_set1_ps(offset))));
        }
#endif
    };

    // What every row of a move along the column axis shares.
    struct AxisMove
    {
        explicit AxisMove(const qnvSIMoveLine& line)
            : r(line.radius), x0(line.start.x), forward(line.delta.y >= 0.0f),
              h(forward ? line.start.y : line.end.y), g(forward ? line.start.z : line.end.z),
              l(forward ? line.end.y : line.start.y), slope(forward ? line.slope : -line.slope),
              sign(forward ? (slope >= 0.0f ? 1.0f : -1.0f) : (slope > 0.0f ? 1.0f : -1.0f)),
              along(std::fabs(line.sinElevation) * slope),
              terms{x0, line.radiusSquared, h, l, sign, along, line.sinElevation, line.cosElevation}
        {
        }

        float r;
        float x0;
        bool forward;
        float h;
        float g;
        float l;
        float slope;
        float sign;
        float along;
        SI::CylinderAxisMove terms;
    };

    static std::pair<std::int32_t, std::int32_t> AxisRows(const FieldScanner& sc, const qnvSIMoveLine& line)
    {
        const float r = line.radius;
        const float x0 = line.start.x;
        return {std::max(SI::FirstRowAt(sc, x0 - r), 0), std::min(SI::LastRowAt(sc, x0 + r), sc.rowCount - 1)};
    }

    // Row a's set-up, the same on every division: the field columns the
    // half circles bound, the offset along the row, the normal, and
    // whether the half chord is finite (height = offset).
    static qnvSIScanShare::Row AxisRowSetUp(const FieldScanner& sc, const qnvSIMoveLine&, const AxisMove& m,
                                            std::int32_t a)
    {
        return SI::CylinderAxisRow(sc, m.terms, a);
    }

    // The division's part of row a: its own nails.
    template <bool S, bool B, bool C>
    static void AxisRowNails(FieldScanner& sc, const AxisMove& m, bool level, std::int32_t a,
                             const qnvSIScanShare::Row& row)
    {
        const std::int32_t k0 = std::max(SI::FirstLocalAt(row.firstColumn, sc.columnStep, sc.columnOffset), 0);
        const std::int32_t k1 =
            std::min(SI::LastLocalAt(row.lastColumn, sc.columnStep, sc.columnOffset), sc.columnCount - 1);
        if (k1 < k0)
            return;
        if (level && row.oneHeight)
        {
            SI::LevelRow shape{{{row.normal[0], row.normal[1], row.normal[2]}}, m.g};
            SI::LowerRow<S, B, C>(sc, a, k0, k1, shape);
            return;
        }
        AxisRow shape{{{row.normal[0], row.normal[1], row.normal[2]}}, m.g, m.slope, m.h, row.height};
        SI::LowerRow<S, B, C>(sc, a, k0, k1, shape);
    }

    // Rows a..a+3 as AxisRowSetUp makes them, four at a time.
    static void AxisRowsInLanes(const FieldScanner& sc, const qnvSIMoveLine&, const AxisMove& m,
                                std::int32_t a, qnvSIScanShare::Row* rows)
    {
        SI::CylinderAxisRows(sc, m.terms, a, rows);
    }

    // Block b of the shared set-up.
    static void FillAxisBlock(qnvSIScanShare& share, const FieldScanner& sc, const qnvSIMoveLine& line,
                              std::int32_t b)
    {
        const AxisMove m(line);
        const std::int32_t last = share.BlockLastRow(b);
        // Gathered here, apart from the rows being written: lane by lane
        // over the rows made four at a time, the move's terms broadcast once.
        qnvSIScanShare::Span span;
        SI::LaneSpan laneSpan;
        const SI::CylinderAxisLanes terms(sc, m.terms);
        constexpr std::int32_t kLanes = qnvSIScanShare::kLanes;
        std::int32_t a = share.BlockFirstRow(b);
        SI::RowCoordinateLanes x(sc, a);
        for (; last - a >= kLanes - 1; a += kLanes)
            SI::CylinderAxisRows(terms, x.Next(), &share.RowAt(a), laneSpan);
        for (; a <= last; ++a)
        {
            share.RowAt(a) = AxisRowSetUp(sc, line, m, a);
            span.Add(share.RowAt(a));
        }
        laneSpan.AddTo(span);
        share.SpanOf(b) = span;
    }

    template <bool S, bool B, bool C> static void ScanAxisMove(FieldScanner& sc, const qnvSIMoveLine& line)
    {
        SI::WithScanAxes(sc, [&](const auto& axes) { ScanAxisRows<S, B, C>(sc, axes, line); });
    }

    // The rows of a move along the column axis: a level move's here, a
    // sloped move's apart (they gather their group marks, and along X go
    // through the scan's own nail loop).
    template <bool S, bool B, bool C, class Axes>
    static void ScanAxisRows(FieldScanner& sc, const Axes axes, const qnvSIMoveLine& line)
    {
        if (!AxisRowsOf<S, B, C>(sc, axes, line, nullptr))
            SlopedAxisRows<S, B, C>(sc, axes, line);
    }
    template <bool S, bool B, bool C, class Axes>
    [[gnu::noinline]] static void SlopedAxisRows(FieldScanner& sc, const Axes axes, const qnvSIMoveLine& line)
    {
        if constexpr (S && !C)
        {
            // Rows along X: lowered in the scan where they allow.
            SI::SwappedPlanarRows<B> rows(sc);
            AxisRowsOf<S, B, C>(sc, axes, line, &rows);
        }
        else
        {
            SI::GatheredGroupMarks<S> marks(sc);
            AxisRowsOf<S, B, C>(sc, axes, line, &marks);
        }
    }

    // The rows of a move along the column axis, the move's terms and the
    // grid's in locals: the rows call the nail loop out of line. Without
    // marks (null) only a level move's rows, false for a sloped move; with
    // them a sloped move's.
    template <bool S, bool B, bool C, class Axes, class Marks>
    [[gnu::always_inline]] static bool AxisRowsOf(FieldScanner& sc, const Axes axes,
                                                  const qnvSIMoveLine& line, Marks marks)
    {
        const AxisMove m(line);
        const float h = m.h, g = m.g, slope = m.slope;
        const std::pair<std::int32_t, std::int32_t> rows = AxisRows(sc, line);
        const std::int32_t first = rows.first, last = rows.second;
        const std::int32_t lastColumn = axes.columnCount - 1;
        // Level, the height is g + 0 * (y - h - offset): g itself where the
        // product is a signed zero and g is not (g + -0 is g, -0 + +0 is not).
        const bool level = slope == 0.0f && g != 0.0f && std::fabs(h) < kFiniteCoordinate &&
                           std::fabs(axes.Column(0)) < kFiniteCoordinate &&
                           std::fabs(axes.Column(lastColumn)) < kFiniteCoordinate;
        // The rows; a sloped move's group marks gathered over them (marks
        // not null), made once for runs of rows that touch the same groups,
        // its rows along X lowered in the scan where they allow.
        // Row a from its set-up as AxisRowSetUp makes it.
        const auto oneRow = [&](Marks marks, std::int32_t a, const qnvSIScanShare::Row& set)
            __attribute__((always_inline))
        {
            const std::int32_t k0 = std::max(axes.FirstLocal(set.firstColumn), 0);
            const std::int32_t k1 = std::min(axes.LastLocal(set.lastColumn), lastColumn);
            if (k1 < k0)
                return;
            const float side = set.normal[0], tilt = set.normal[1], up = set.normal[2];
            if constexpr (std::is_same<Marks, std::nullptr_t>::value)
            {
                // A level move's.
                if (set.oneHeight)
                {
                    // Rows over ground an earlier pass cut to this level
                    // go by without the nail loop.
                    if constexpr (S && B)
                    {
                        if (SI::PassOverBoundedRow<C>(sc, g, a, k0, k1))
                            return;
                    }
                    SI::LevelRow flat{{{side, tilt, up}}, g};
                    SI::LowerRow<S, B, C>(sc, a, k0, k1, flat);
                }
                else
                {
                    AxisRow row{{{side, tilt, up}}, g, slope, h, set.height};
                    SI::LowerRow<S, B, C>(sc, a, k0, k1, row);
                }
            }
            else if constexpr (std::is_same<Marks, SI::GatheredGroupMarks<S>*>::value)
            {
                SI::GatheringMarks<AxisRow, S> marked{{{{side, tilt, up}}, g, slope, h, set.height}, marks};
                SI::LowerRow<S, B, C>(sc, a, k0, k1, marked);
            }
            else
            {
                AxisRow row{{{side, tilt, up}}, g, slope, h, set.height};
                if (!marks->Lower(a, k0, k1, row))
                {
                    SI::GatheringMarks<AxisRow, S> marked{row, &marks->Marks()};
                    SI::LowerRow<S, B, C>(sc, a, k0, k1, marked);
                }
            }
        };
        // The rows' set-up four at a time, the same bits as one by one.
        const auto eachRow = [&](Marks marks) __attribute__((always_inline))
        {
            constexpr std::int32_t kLanes = qnvSIScanShare::kLanes;
            std::int32_t a = first;
            for (; std::int64_t(last) - a >= kLanes - 1; a += kLanes)
            {
                qnvSIScanShare::Row rows[kLanes];
                AxisRowsInLanes(sc, line, m, a, rows);
                for (std::int32_t j = 0; j < kLanes; ++j)
                    oneRow(marks, a + j, rows[j]);
            }
            for (; a <= last; ++a)
                oneRow(marks, a, AxisRowSetUp(sc, line, m, a));
        };
        if constexpr (std::is_same<Marks, std::nullptr_t>::value)
        {
            if (!level)
                return false;
        }
        eachRow(marks);
        return true;
    }

    // The heights of a walk along the columns: a level move's one height,
    // or AxisRow's, the column's coordinate made as the nail loop's blocks
    // make it.
    struct AxisLevelHeights
    {
        float z;

        std::int32_t Column(std::int32_t) const { return 0; }
        float At(const qnvSIScanShare::Row&, std::int32_t) const { return z; }
    };
    struct AxisColumnHeights
    {
        float g, slope, h;
        std::int32_t columnStep;
        std::int32_t columnOffset;
        float columnSpacing;
        float columnOrigin;

        float Column(std::int32_t k) const
        {
            const std::uint32_t column =
                std::uint32_t(columnStep) * std::uint32_t(k) + std::uint32_t(columnOffset);
            return float(std::int32_t(column)) * columnSpacing + columnOrigin;
        }
        float At(const qnvSIScanShare::Row& row, float y) const
        {
            return std::max(g + slope * (y - h - row.height), qnvHeightField2d::kBottom);
        }
    };

    // A move along the column axis with the shared set-up: the rows of
    // finished blocks read, a block nobody took filled here on the way, and
    // the rows of blocks another division is still filling made here. The
    // nails are walked column by column where the scan allows.
    template <bool B, bool C>
    static void ScanAxisMoveShared(FieldScanner& sc, const qnvSIMoveLine& line, qnvSIScanShare& shared)
    {
        const AxisMove m(line);
        const std::pair<std::int32_t, std::int32_t> rows = AxisRows(sc, line);
        // Level as in ScanAxisMove.
        const bool level = m.slope == 0.0f && m.g != 0.0f && std::fabs(m.h) < kFiniteCoordinate &&
                           std::fabs(SI::ColumnCoordinate(sc, 0)) < kFiniteCoordinate &&
                           std::fabs(SI::ColumnCoordinate(sc, sc.columnCount - 1)) < kFiniteCoordinate;
        if (SI::CanWalkColumns<C>(sc) && shared.firstRow == rows.first && shared.lastRow == rows.second &&
            WalkSharedRows < B && !C > (sc, line, m, level, shared))
            return;
        ForEachSharedRow(sc, line, m, rows, shared,
                         [&](std::int32_t a, const qnvSIScanShare::Row& row)
                         {
                             AxisRowNails<false, B, C>(sc, m, level, a, row);
                             return true;
                         });
    }

    // The share's rows walked column by column: read where every block is
    // done, else copied and made here. False, and no nail touched, when the
    // rows do not fit.
    template <bool MarkGroups>
    static bool WalkSharedRows(FieldScanner& sc, const qnvSIMoveLine& line, const AxisMove& m, bool level,
                               qnvSIScanShare& shared)
    {
        const std::int32_t first = shared.firstRow, last = shared.lastRow;
        const std::int32_t count = last - first + 1;
        if (count > qnvSIScanShare::kMaxRows)
            return false;
        qnvSIScanShare::Span span;
        const bool ready = shared.ForEachBlockFrom(
            sc.columnOffset, [&](std::int32_t b) { FillAxisBlock(shared, sc, line, b); },
            [&](std::int32_t b) { span.Add(shared.SpanOf(b)); });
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
                row = shared.IsReady(a) ? shared.RowAt(a) : AxisRowSetUp(sc, line, m, a);
                span.Add(row);
            }
            rows = made;
        }
        // Rows of one height among the others take the sloped height:
        // level, g plus a signed zero is g (g is not a zero).
        if (level && span.oneHeight)
            return SI::WalkColumns<MarkGroups>(sc, first, rows, count, span,
                                               AxisLevelHeights{std::max(m.g, qnvHeightField2d::kBottom)});
        return SI::WalkColumns<MarkGroups>(sc, first, rows, count, span,
                                           AxisColumnHeights{m.g, m.slope, m.h, sc.columnStep,
                                                             sc.columnOffset, sc.columnSpacing,
                                                             sc.columnOrigin});
    }

    // The rows of the shared set-up through use(a, row) in order, as the
    // share has them or made here; false when use refuses a row.
    template <class Use>
    static bool ForEachSharedRow(const FieldScanner& sc, const qnvSIMoveLine& line, const AxisMove& m,
                                 const std::pair<std::int32_t, std::int32_t>& rows, qnvSIScanShare& shared,
                                 Use&& use)
    {
        return shared.ForEachRow(
            rows.first, rows.second, [&](std::int32_t b) { FillAxisBlock(shared, sc, line, b); },
            [&](std::int32_t a) { return AxisRowSetUp(sc, line, m, a); }, use);
    }

    // The division's columns a step-over reaches beyond the pass before it,
    // over the band's rows: lines no recent move touched, asked for while
    // the set-up is made.
    static void PrefetchLeadingColumns(const FieldScanner& sc, const qnvSIMoveLine& line)
    {
        const float r = line.radius;
        const bool ahead = line.delta.y > 0.0f;
        const std::int32_t first =
            std::max(SI::FirstColumnAt(sc, ahead ? line.start.y + r : line.end.y - r), 0);
        const std::int32_t last =
            std::min(SI::LastColumnAt(sc, ahead ? line.end.y + r : line.start.y - r), sc.columnCount - 1);
        const std::pair<std::int32_t, std::int32_t> rows = AxisRows(sc, line);
        if (rows.first > rows.second)
            return;
        const std::ptrdiff_t bytes = std::ptrdiff_t(rows.second - rows.first + 1) * sizeof(qnvSurfaceElement);
        for (std::int32_t k = first; k <= last; ++k)
        {
            const char* column = reinterpret_cast<const char*>(
                sc.elements + rows.first + std::ptrdiff_t(sc.step * k + sc.offset) * sc.elementStride);
            for (std::ptrdiff_t at = 0; at < bytes; at += 64)
                __builtin_prefetch(column + at, 1, 3);
        }
    }

    // The set-up the divisions share for a move along the column axis
    // without swapped axes (where every division walks every row): keyed
    // or found, with this division's block filled here first when no other
    // took it; null when the share is not for this move. Where the share's
    // rows are made alone, the division's own set-up, filled here in one
    // block.
    static qnvSIScanShare* SharedAxisSetUp(qnvSolidCylinderIntersector& self, const FieldScanner& sc,
                                           const qnvSIMoveLine& line)
    {
        std::int32_t blocks = 0;
        qnvSIScanShare* share = self.AxisScanSetUp(sc.columnStep, blocks);
        if (share == nullptr)
            return nullptr;
        const qnvSIScanShare::Key key = qnvSIScanShare::Key::OfAxisScan(2, sc, line);
        const std::pair<std::int32_t, std::int32_t> rows = AxisRows(sc, line);
        qnvSIScanShare* shared = share->Open(key, rows.first, rows.second, blocks, false, 0, -1, false);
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

    template <bool S, bool B, bool C> static void Move(qnvSolidCylinderIntersector& self, qnvSIMoveLine& line)
    {
        FieldScanner& sc = self.Scanner(S, B, C);
        qnvSIScanShare* shared = nullptr;
        self.SetCurrentStamp();
        if (line.lengthXY == 0.0f)
        {
        }
        else if (line.delta.x == 0.0f)
        {
            if constexpr (!S)
            {
                if (sc.columnStep > 1)
                    PrefetchLeadingColumns(sc, line);
                shared = SharedAxisSetUp(self, sc, line);
            }
            if (shared == nullptr)
                ScanAxisMove<S, B, C>(sc, line);
            else if constexpr (!S)
                ScanAxisMoveShared<B, C>(sc, line, *shared);
        }
        else if (line.delta.z == 0.0f)
            ScanLevelMove<S, B, C>(sc, line);
        else
            ScanSlopedMove<S, B, C>(sc, line);
        // A start disc continues the move that ends there.
        self.SetPreviousStamp();
        if (line.delta.z >= 0.0f && (self.m_endDiscOwed || !self.IsPending()))
            CutDisc<S, B, C>(sc, line.start.x, line.start.y, line.start.z, line.radius, line.radiusSquared);
        self.m_endDiscOwed = line.delta.z <= 0.0f;
    }

    template <bool S, bool B, bool C> static void Finish(qnvSolidCylinderIntersector& self)
    {
        if (!self.m_endDiscOwed)
            return;
        const qnvSIMoveLine& line = self.MoveLine();
        CutDisc<S, B, C>(self.Scanner(S, B, C), line.end.x, line.end.y, line.end.z, line.radius,
                         line.radiusSquared);
    }
};

qnvSolidCylinderIntersector::qnvSolidCylinderIntersector(qnvFieldWorkpiece& workpiece,
                                                         const qnvSolidIntersectorStaticOptions& options,
                                                         float diameter, float secondSize, float height,
                                                         float distanceToTip)
    : qnvSolidIntersector(workpiece, options, diameter, secondSize, height, distanceToTip)
{
}

void qnvSolidCylinderIntersector::ScanMove(bool swapped, bool blockMaxima, bool chainingOff,
                                           qnvSIMoveLine& line)
{
    SI::DispatchScanVariant(swapped, blockMaxima, chainingOff,
                            SI::MoveBody<Scans, qnvSolidCylinderIntersector, qnvSIMoveLine>{*this, line});
}

void qnvSolidCylinderIntersector::FlushBuffers(bool blockMaxima, bool chainingOff)
{
    SI::DispatchScanVariant(IsSwapped(), blockMaxima, chainingOff,
                            SI::FinishBody<Scans, qnvSolidCylinderIntersector>{*this});
}
} // namespace Ardeval
