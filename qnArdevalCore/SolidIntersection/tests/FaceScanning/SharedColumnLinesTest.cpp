// The column lines the divisions of a move share: every division, reading
// its rows from the share, must make the very setter calls (nails, heights
// bit for bit, order) it makes cutting its lines alone, whichever division
// filled which block, over random faces of lines and ellipse arcs, random
// grids and 2 to 8 divisions; the divisions of one face key one slot; a cut
// at the greatest index reads as the division's own; and divisions running
// side by side on one share agree with their own cuts.
#include "FaceScanning/FaceScanFrameSupport.h"

#include "SolidIntersection/FaceScanning/qnvEllipseSegment.h"
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"
#include "SolidIntersection/FaceScanning/qnvSILineShare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace shared_column_lines_test
{
// A column face whose heights tell a block nail (x + 0.5) from a tail nail
// (x + 0.25) and hold the line: the calls show how a line's rows were split.
struct ProbeColumns
{
    float line = 0.0f;
    float normal[3] = {0.0f, 0.0f, 1.0f};
};
} // namespace shared_column_lines_test

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
template <> struct qnvFaceKindTraits<shared_column_lines_test::ProbeColumns>
{
    using D = shared_column_lines_test::ProbeColumns;
    static constexpr bool kColumns = true;
    static void PrepareLine(D& d, std::int32_t i) { d.line = float(i); }
    template <class L> static typename L::V Heights(const D& d, typename L::V x, float)
    {
        return L::Add(L::Add(x, L::Set1(0.5f)), L::Set1(1000.0f * d.line));
    }
    static float Height(const D& d, float x, float) { return x + 0.25f + 1000.0f * d.line; }
    static const float* Normal(const D& d) { return d.normal; }
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval

namespace shared_column_lines_test
{
namespace
{
using namespace sitest;
using Ardeval::qnvSweepGrid;
using Ardeval::SI::qnvSIColumnShare;
using Ardeval::SI::qnvSILineShare;
using V = cadcam::qnTPoint2d<float>;
using Kernel = qnvRowKernels<RecordingScanner, qnvLanesSSE2>;

struct GridShape
{
    int columns;
    int rows;
    float columnSpacing;
    float rowSpacing;
    float origin;
    float stepA;
    float stepB;
};

qnvSweepGrid GridOf(const GridShape& g, int divisions, int division)
{
    const ArdevalUtil::qnFieldCoordinateScaling x(g.columns, g.columnSpacing,
                                                  float(g.columns - 1) * g.columnSpacing, g.origin);
    const ArdevalUtil::qnFieldCoordinateScaling y(g.rows, g.rowSpacing, float(g.rows - 1) * g.rowSpacing,
                                                  g.origin);
    qnvSweepGrid grid;
    grid.firstAxis = x;
    grid.rowAxis = Ardeval::qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>(
        y, Ardeval::FieldInterleaving(divisions, division));
    grid.stepA = g.stepA;
    grid.stepB = g.stepB;
    return grid;
}

// How one segment is set up, before it is transposed into the column scan.
struct SegmentPlan
{
    enum Kind
    {
        line,
        lineTowards,
        arc,
        flatArc,
        full,
        half
    } kind;
    V a, b, c;
    float major, minor;
    bool inverted;
    bool inner = false;
};

std::unique_ptr<qnvSegment> Make(const SegmentPlan& p, const qnvSweepGrid* grid)
{
    if (p.kind == SegmentPlan::line || p.kind == SegmentPlan::lineTowards)
    {
        auto s = std::make_unique<qnvLineSegment>(grid, p.inverted);
        if (p.kind == SegmentPlan::line)
            s->Set(p.a, p.b, p.inner);
        else
            s->SetTowards(p.a, p.b, p.c);
        s->Transpose();
        return s;
    }
    auto s = std::make_unique<qnvEllipseSegment>(grid);
    const float length = std::sqrt(p.c.x * p.c.x + p.c.y * p.c.y);
    const V axis = length > 0.0f ? V(p.c.x / length, p.c.y / length) : V(0.0f, 1.0f);
    switch (p.kind)
    {
    case SegmentPlan::arc:
        s->SetArc(p.a, p.major, p.minor, axis, p.b, V(-p.b.y, p.b.x));
        break;
    case SegmentPlan::flatArc:
        s->SetFlatArc(p.a, p.major, axis, p.b, -p.b);
        break;
    case SegmentPlan::full:
        s->SetFull(p.a, p.major, p.minor, axis);
        break;
    default:
        s->SetHalf(p.a, p.major, p.minor, axis);
        break;
    }
    s->SetInverted(p.inverted);
    s->Transpose();
    return s;
}

// The recording setter, plus runs of one height, recorded as the nails they stand for.
struct ColumnRunSetter : RecordingSetter
{
    void SetColumnConstant(std::int32_t i, std::int32_t firstJ, float h, std::int64_t count, float x, float y,
                           float z) const
    {
        for (std::int64_t k = 0; k < count; ++k)
        {
            calls.push_back({i, firstJ + std::int32_t(k), h});
            slots.push_back({x, y, z});
        }
    }
};

// What a scan left: the calls and the normals written, in order.
struct Scanned
{
    std::vector<RecordingSetter::Call> calls;
    std::vector<std::array<float, 3>> normals;
    std::string failure;
};

// One division's scanner over its own grid and segments.
template <class Setter = RecordingSetter> struct Division
{
    using Scanner = Ardeval::qnvTFieldCoordinateScanner_RangeAndBounding<Setter>;

    Division(const GridShape& shape, int divisions, int division, const std::vector<SegmentPlan>& plans,
             Ardeval::RangeI lines)
        : grid(GridOf(shape, divisions, division)), scanner(&setter, &grid)
    {
        scanner.xRange = lines;
        scanner.yRange = Ardeval::RangeI(0, grid.rowAxis.divisionScaling.count);
        for (const SegmentPlan& p : plans)
        {
            segments.push_back(Make(p, &grid));
            collection.Add(segments.back().get());
        }
    }
    bool HasRows() const { return !scanner.yRange.IsEmpty(); }
    // One scan, alone (share null) or through the share.
    template <class Face = ProbeColumns> Scanned Scan(qnvSILineShare* share, Face face = Face())
    {
        setter.Clear();
        columnShare.share = share;
        scanner.columnShare = share != nullptr ? &columnShare : nullptr;
        Scanned out;
        qnvSegment* const* begin = collection.segments.data();
        try
        {
            qnvRowKernels<Scanner, qnvLanesSSE2>::ScanFaceRows(
                scanner, face, begin, begin + collection.segments.size(), intervals, collection.firstRow,
                collection.lastRow, scratch);
        }
        catch (...)
        {
            // The calls made before it tell where it failed.
            out.failure = "failed";
        }
        columnShare.End();
        out.calls = setter.calls;
        for (const auto& slot : setter.slots)
            out.normals.push_back(slot);
        return out;
    }

    qnvSweepGrid grid;
    Setter setter;
    Scanner scanner;
    std::vector<std::unique_ptr<qnvSegment>> segments;
    qnvSegmentCollection collection;
    qnvColumnIntervals intervals;
    qnvRowScratch scratch;
    qnvSIColumnShare columnShare;
};

std::string Describe(const std::vector<RecordingSetter::Call>& calls)
{
    std::string text;
    for (const auto& c : calls)
        text += "(" + std::to_string(c.i) + "," + std::to_string(c.j) + "," + std::to_string(c.h) + ")";
    return text;
}

bool Same(const std::vector<RecordingSetter::Call>& a, const std::vector<RecordingSetter::Call>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
    {
        if (a[k].i != b[k].i || a[k].j != b[k].j || Bits(a[k].h) != Bits(b[k].h))
            return false;
    }
    return true;
}

bool Same(const Scanned& a, const Scanned& b)
{
    if (!Same(a.calls, b.calls) || a.failure != b.failure || a.normals.size() != b.normals.size())
        return false;
    for (std::size_t k = 0; k < a.normals.size(); ++k)
        for (int c = 0; c < 3; ++c)
            if (Bits(a.normals[k][std::size_t(c)]) != Bits(b.normals[k][std::size_t(c)]))
                return false;
    return true;
}

struct RandomFace
{
    GridShape shape;
    std::vector<SegmentPlan> plans;
    Ardeval::RangeI lines;
};

RandomFace MakeFace(std::mt19937& rng)
{
    const auto uniform = [&](float lo, float hi)
    { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    RandomFace f;
    const float spacings[] = {1.0f, 0.1f, 0.25f, 0.37f};
    f.shape.columns = 8 + pick(60);
    f.shape.rows = 4 + pick(200);
    f.shape.columnSpacing = spacings[pick(4)];
    f.shape.rowSpacing = spacings[pick(4)];
    f.shape.origin = pick(3) == 0 ? 0.0f : uniform(-3.0f, 3.0f);
    f.shape.stepA = pick(4) == 0 ? 0.0f : 0.5f * f.shape.columnSpacing;
    f.shape.stepB = pick(4) == 0 ? 0.0f : 0.5f * f.shape.rowSpacing;
    const float w = float(f.shape.columns) * f.shape.columnSpacing;
    const float h = float(f.shape.rows) * f.shape.rowSpacing;
    // Points a little beyond the grid on both axes (x: first axis, y: rows).
    const auto point = [&]
    { return V(f.shape.origin + uniform(-0.2f, 1.2f) * w, f.shape.origin + uniform(-0.2f, 1.2f) * h); };
    const int count = 1 + pick(5);
    for (int k = 0; k < count; ++k)
    {
        SegmentPlan p;
        p.kind = SegmentPlan::Kind(pick(6));
        p.a = point();
        p.b = point();
        p.c = point();
        p.inverted = pick(2) == 0;
        p.inner = pick(2) == 0;
        const float size = std::max(w, h);
        p.major = uniform(0.05f, 0.6f) * size;
        p.minor = uniform(0.0f, 1.0f) * p.major;
        if (p.kind != SegmentPlan::line && p.kind != SegmentPlan::lineTowards)
        {
            // Arc ends relative to the centre, the axis a direction.
            p.b = V(uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f)) * p.major;
            p.c = V(uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f));
        }
        f.plans.push_back(p);
    }
    const int a = pick(f.shape.columns), b = pick(f.shape.columns);
    f.lines = pick(3) == 0 ? Ardeval::RangeI(0, f.shape.columns)
                           : Ardeval::RangeI(std::min(a, b), std::max(a, b) + 1);
    return f;
}

// Each division's scan through a share filled in the given division order
// against its scan alone; the number of slots the face keyed.
template <class Setter = RecordingSetter, class Face = ProbeColumns>
int CompareDivisions(const RandomFace& f, int divisions, const std::vector<int>& order, qnvSILineShare& share,
                     int& scanned, Face face = Face())
{
    share.Reset();
    std::vector<std::unique_ptr<Division<Setter>>> all;
    for (int d = 0; d < divisions; ++d)
        all.push_back(std::make_unique<Division<Setter>>(f.shape, divisions, d, f.plans, f.lines));
    for (const int d : order)
    {
        Division<Setter>& division = *all[std::size_t(d)];
        if (!division.HasRows())
            continue;
        SCOPED_TRACE("division " + std::to_string(d) + " of " + std::to_string(divisions));
        const Scanned alone = division.Scan(nullptr, face);
        const Scanned shared = division.Scan(&share, face);
        scanned += int(alone.calls.size());
        EXPECT_TRUE(Same(alone, shared)) << alone.failure << " alone " << Describe(alone.calls) << "\n"
                                         << shared.failure << " shared " << Describe(shared.calls);
    }
    return share.KeyedSlots();
}

TEST(SharedColumnLines, EachDivisionScansTheRowsItCutsAlone)
{
    std::mt19937 rng(20270101u);
    qnvSILineShare share;
    int scanned = 0, keyedOnce = 0, faces = 0;
    for (int seed = 0; seed < 2000; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const RandomFace f = MakeFace(rng);
        const int divisions = 2 + seed % 7;
        std::vector<int> order(static_cast<std::size_t>(divisions));
        for (int d = 0; d < divisions; ++d)
            order[std::size_t(d)] = d;
        std::shuffle(order.begin(), order.end(), rng);
        const int keyed = CompareDivisions(f, divisions, order, share, scanned);
        // Every division that scans keys or finds the one slot of the face.
        EXPECT_LE(keyed, 1);
        keyedOnce += keyed == 1 ? 1 : 0;
        ++faces;
    }
    // The cases scan nails and most faces have lines to share.
    EXPECT_GT(scanned, 10000);
    EXPECT_GT(keyedOnce, faces / 2);
}

TEST(SharedColumnLines, ASlotKeyedByAnotherFaceIsNotRead)
{
    std::mt19937 rng(7u);
    qnvSILineShare share;
    for (int seed = 0; seed < 120; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const RandomFace f = MakeFace(rng);
        // The same face one segment shorter or moved by one ULP, with a
        // segment's side turned, with its first line taken off.
        RandomFace shorter = f, turned = f, narrower = f;
        if (shorter.plans.size() > 1)
            shorter.plans.pop_back();
        else
            shorter.plans[0].a.x = std::nextafter(shorter.plans[0].a.x, 1e30f);
        turned.plans[std::size_t(seed) % turned.plans.size()].inverted ^= true;
        if (narrower.lines.end - narrower.lines.begin > 1)
            narrower.lines.begin += 1;
        const int divisions = 2 + seed % 7;
        for (const RandomFace* other : {&shorter, &turned, &narrower})
        {
            share.Reset();
            for (const RandomFace* face : {&f, other})
                for (int d = 0; d < divisions; ++d)
                {
                    Division<> division(face->shape, divisions, d, face->plans, face->lines);
                    if (!division.HasRows())
                        continue;
                    EXPECT_TRUE(Same(division.Scan(nullptr), division.Scan(&share)));
                }
        }
    }
}

// A division's row of a field row, floor((g - n) / c), by the multiply the
// share uses: every count to 64, the rows from -c to the top of the range.
TEST(SharedColumnLines, DivisionRowsOfFieldRowsAreFloorQuotients)
{
    using Scan = qnvSharedColumnScan<RecordingScanner, qnvLanesSSE2>;
    for (std::int32_t c = 1; c <= 64; ++c)
    {
        const Scan::Divisor divisor(c);
        const auto check = [&](std::int64_t n)
        {
            const std::int64_t expected = n >= 0 ? n / c : -((-n + c - 1) / c);
            ASSERT_EQ(expected, divisor.FloorDiv(std::int32_t(n))) << n << " / " << c;
        };
        for (std::int64_t n = -c; n < 5000; ++n)
            check(n);
        for (std::int64_t n = std::int64_t(INT_MAX) - c - 5000; n <= std::int64_t(INT_MAX) - c; ++n)
            check(n);
        std::mt19937 rng(static_cast<std::uint32_t>(c));
        for (int k = 0; k < 20000; ++k)
            check(std::uniform_int_distribution<std::int64_t>(-c, std::int64_t(INT_MAX) - c)(rng));
    }
}

// The rows the divisions share keep INT_MAX as the open end of a line's
// intervals: no float coordinate over a float spacing has that floor index,
// the coordinates next to 2^31 spacings (and the spacings) taken to the ULP.
TEST(SharedColumnLines, NoFieldRowIndexIsTheOpenEnd)
{
    std::mt19937 rng(3u);
    int nearest = 0;
    for (int k = 0; k < 2000; ++k)
    {
        const float spacing = std::uniform_real_distribution<float>(0.01f, 10.0f)(rng);
        GridShape shape{4, 4, 1.0f, spacing, 0.0f, 0.0f, 0.0f};
        const qnvSweepGrid field = GridOf(shape, 1, 0);
        float x = float(2147483647.5 * double(spacing));
        for (int step = 0; step < 8; ++step)
            x = std::nextafter(x, 0.0f);
        for (int step = 0; step < 16; ++step, x = std::nextafter(x, 1e38f))
        {
            const std::int32_t index = GetFloorIndex(x, field.rowAxis);
            ASSERT_NE(INT_MAX, index) << x << " / " << spacing;
            nearest = std::max(nearest, index);
        }
    }
    // The coordinates reached the top of the int range.
    EXPECT_GT(nearest, INT_MAX - 1024);
}

// The right cylinder of a move along the columns keeps its prepared lines in
// the share: heights and normals bit for bit, rising moves and level ones
// (runs of one height), with the setter of runs and without.
TEST(SharedColumnLines, PreparedCylinderLinesAreTheDivisionsOwn)
{
    std::mt19937 rng(5150u);
    qnvSILineShare share;
    int scanned = 0, keyedOnce = 0;
    for (int seed = 0; seed < 600; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const RandomFace f = MakeFace(rng);
        const auto uniform = [&](float lo, float hi)
        { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        const float w = float(f.shape.columns) * f.shape.columnSpacing;
        const float h = float(f.shape.rows) * f.shape.rowSpacing;
        // The descriptor's x runs along the rows, its y along the columns (the lines).
        const float center[3] = {f.shape.origin + uniform(0.0f, 1.0f) * h,
                                 f.shape.origin + uniform(0.0f, 1.0f) * w, uniform(-5.0f, 5.0f)};
        const float angle = uniform(0.0f, 6.2831853f);
        const float dir[2] = {std::cos(angle), std::sin(angle)};
        const float riseRun[2] = {seed % 3 == 0 ? 0.0f : uniform(-1.0f, 1.0f), uniform(0.2f, 1.0f)};
        const float radius = uniform(0.2f, 0.7f) * std::max(w, h);
        const int divisions = 2 + seed % 7;
        std::vector<int> order;
        for (int d = 0; d < divisions; ++d)
            order.push_back((d * 5 + seed) % divisions);
        const GridShape& g = f.shape;
        const ArdevalUtil::qnFieldCoordinateScaling columns(g.columns, g.columnSpacing,
                                                            float(g.columns - 1) * g.columnSpacing, g.origin);
        const qnvRightCylinderSurfaceY face(center, radius, dir, riseRun, columns);
        const int keyed = seed % 2 == 0
                              ? CompareDivisions<RecordingSetter>(f, divisions, order, share, scanned, face)
                              : CompareDivisions<ColumnRunSetter>(f, divisions, order, share, scanned, face);
        EXPECT_LE(keyed, 1);
        keyedOnce += keyed == 1 ? 1 : 0;
    }
    EXPECT_GT(scanned, 10000);
    EXPECT_GT(keyedOnce, 300);
}

// The oblique cylinder on the column axis (a ramp across the lines) keeps
// its prepared lines and normals in the share as well.
TEST(SharedColumnLines, PreparedObliqueCylinderLinesAreTheDivisionsOwn)
{
    std::mt19937 rng(6160u);
    qnvSILineShare share;
    int scanned = 0, keyedOnce = 0;
    for (int seed = 0; seed < 600; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const RandomFace f = MakeFace(rng);
        const auto uniform = [&](float lo, float hi)
        { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        const float w = float(f.shape.columns) * f.shape.columnSpacing;
        const float h = float(f.shape.rows) * f.shape.rowSpacing;
        const float center[3] = {f.shape.origin + uniform(0.0f, 1.0f) * h,
                                 f.shape.origin + uniform(0.0f, 1.0f) * w, uniform(-5.0f, 5.0f)};
        // An upright or tilted axis, a move along the lines' normal rising or falling.
        const float tilt = seed % 3 == 0 ? 0.0f : uniform(-0.6f, 0.6f);
        const float turn = uniform(0.0f, 6.2831853f);
        const float axisLength = std::sqrt(1.0f + tilt * tilt);
        const float axis[3] = {tilt * std::cos(turn) / axisLength, tilt * std::sin(turn) / axisLength,
                               1.0f / axisLength};
        const float axisXY = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1]);
        const float axisDir[2] = {axisXY > 1e-6f ? axis[0] / axisXY : 0.0f,
                                  axisXY > 1e-6f ? axis[1] / axisXY : 1.0f};
        const float rise = uniform(-0.5f, 0.5f);
        const float sign = seed % 2 == 0 ? 1.0f : -1.0f;
        const float moveLength = std::sqrt(1.0f + rise * rise);
        const float move[3] = {sign / moveLength, 0.0f, rise / moveLength};
        const float moveDir[2] = {sign, 0.0f};
        const float radius = uniform(0.2f, 0.7f) * std::max(w, h);
        const int divisions = 2 + seed % 7;
        std::vector<int> order;
        for (int d = 0; d < divisions; ++d)
            order.push_back((d * 3 + seed) % divisions);
        const GridShape& g = f.shape;
        const ArdevalUtil::qnFieldCoordinateScaling columns(g.columns, g.columnSpacing,
                                                            float(g.columns - 1) * g.columnSpacing, g.origin);
        const qnvObliqueCylinderSurfaceY face(center, radius, axis, axisDir, move, moveDir, columns);
        const int keyed = CompareDivisions<RecordingSetter>(f, divisions, order, share, scanned, face);
        EXPECT_LE(keyed, 1);
        keyedOnce += keyed == 1 ? 1 : 0;
    }
    EXPECT_GT(scanned, 10000);
    EXPECT_GT(keyedOnce, 300);
}

// A cylinder of radius 0 has no normal on the line through its centre: the
// division stops there as it does alone, with the same nails set before.
TEST(SharedColumnLines, ALineThatFailsFailsWhereItDoesAlone)
{
    qnvSILineShare share;
    GridShape shape{30, 40, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    // A face over the whole grid: rows above 3.5 on every line.
    const SegmentPlan low{SegmentPlan::line, V(-2.0f, 3.5f), V(40.0f, 3.5f), V(), 0.0f, 0.0f, false};
    const SegmentPlan lowOther{SegmentPlan::line, V(40.0f, 3.5f), V(-2.0f, 3.5f), V(), 0.0f, 0.0f, false};
    const SegmentPlan high{SegmentPlan::line, V(40.0f, 30.5f), V(-2.0f, 30.5f), V(), 0.0f, 0.0f, false};
    const SegmentPlan highOther{SegmentPlan::line, V(-2.0f, 30.5f), V(40.0f, 30.5f), V(), 0.0f, 0.0f, false};
    const ArdevalUtil::qnFieldCoordinateScaling columns(shape.columns, 1.0f, 29.0f, 0.0f);
    const float center[3] = {10.0f, 17.0f, 0.0f};
    const float dir[2] = {0.0f, 1.0f};
    const float riseRun[2] = {0.0f, 1.0f};
    const qnvRightCylinderSurfaceY face(center, 0.0f, dir, riseRun, columns);
    int failures = 0;
    for (const auto& plans :
         {std::vector<SegmentPlan>{low, high}, std::vector<SegmentPlan>{lowOther, highOther}})
        for (int divisions = 2; divisions <= 8; ++divisions)
        {
            SCOPED_TRACE(std::to_string(divisions) + " divisions");
            const RandomFace f{shape, plans, Ardeval::RangeI(0, shape.columns)};
            std::vector<int> order;
            for (int d = 0; d < divisions; ++d)
                order.push_back(d);
            share.Reset();
            for (const int d : order)
            {
                Division<> division(f.shape, divisions, d, f.plans, f.lines);
                const Scanned alone = division.Scan(nullptr, face);
                const Scanned shared = division.Scan(&share, face);
                failures += alone.failure.empty() ? 0 : 1;
                EXPECT_TRUE(Same(alone, shared)) << alone.failure << " / " << shared.failure;
            }
        }
    // The line through the centre failed in every division.
    EXPECT_EQ(2 * (2 + 3 + 4 + 5 + 6 + 7 + 8), failures);
}

TEST(SharedColumnLines, DivisionsSideBySideAgreeWithTheirOwnCuts)
{
    std::mt19937 rng(99u);
    qnvSILineShare share;
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const RandomFace f = MakeFace(rng);
        const int divisions = 2 + round % 7;
        std::vector<std::unique_ptr<Division<>>> all;
        std::vector<Scanned> alone(static_cast<std::size_t>(divisions)), shared(alone.size());
        for (int d = 0; d < divisions; ++d)
        {
            all.push_back(std::make_unique<Division<>>(f.shape, divisions, d, f.plans, f.lines));
            if (all.back()->HasRows())
                alone[std::size_t(d)] = all.back()->Scan(nullptr);
        }
        share.Reset();
        std::vector<std::thread> team;
        for (int d = 0; d < divisions; ++d)
            team.emplace_back(
                [&, d]
                {
                    Division<>& division = *all[std::size_t(d)];
                    if (division.HasRows())
                        shared[std::size_t(d)] = division.Scan(&share);
                });
        for (std::thread& t : team)
            t.join();
        for (int d = 0; d < divisions; ++d)
            EXPECT_TRUE(Same(alone[std::size_t(d)], shared[std::size_t(d)])) << "division " << d;
    }
}
} // namespace
} // namespace shared_column_lines_test
