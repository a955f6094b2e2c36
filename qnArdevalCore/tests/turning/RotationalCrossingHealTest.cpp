// The crossing healing of the rotational field's two 1-D fields (cursors,
// snapping with the two tolerances, the step, the pass over real fields
// checked crossing by crossing), the pair cost of two cell points and the
// index and box helpers.
#include <qnArdevalCore/chunks/qnvFieldCellGeometry.h>
#include <qnArdevalCore/turning/qnvCellEdgePoint.h>
#include <qnArdevalCore/turning/qnvRotationalCrossingHeal.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace RotationalCrossingHealTest
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Box2 = cadcam::qn2dBoundingBox<float>;
using P2 = cadcam::qnTPoint2d<float>;

qnvSurfaceElementList Nail(const std::vector<float>& heights, std::int32_t stamp = 8)
{
    qnvSurfaceElementList nail;
    for (float h : heights)
    {
        qnvSurfaceElement e;
        e.height = h;
        e.vertexData.stamp = stamp;
        nail.push_back(e);
    }
    return nail;
}

std::vector<float> Heights(const qnvSurfaceElementList& nail)
{
    std::vector<float> h;
    for (const qnvSurfaceElement& e : nail)
        h.push_back(e.height);
    return h;
}

TEST(NailCursor, BelowAboveAndMaterial)
{
    qnvSurfaceElementList nail = Nail({1.0f, 2.0f, 5.0f, 6.0f});
    const struct
    {
        float at;
        std::int64_t below;
        bool inside;
        float distance;
    } cases[] = {{0.5f, -1, false, 0.5f}, {1.0f, 0, true, 0.0f}, {1.5f, 0, true, 0.5f},
                 {3.0f, 1, false, 1.0f},  {5.5f, 2, true, 0.5f}, {7.0f, 3, false, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.at);
        const qnvNailCursor cursor = qnvNailCursor::At(nail, c.at);
        EXPECT_EQ(c.below, cursor.below);
        EXPECT_EQ(c.below + 1, cursor.above);
        EXPECT_EQ(c.inside, cursor.IsInMaterial());
        EXPECT_FLOAT_EQ(c.distance, DistanceToNearestCursorPoint(&cursor, c.at));
    }
    EXPECT_EQ(3e38f, DistanceToNearestCursorPoint(nullptr, 1.0f));
    qnvSurfaceElementList empty;
    const qnvNailCursor none = qnvNailCursor::At(empty, 1.0f);
    EXPECT_EQ(3e38f, DistanceToNearestCursorPoint(&none, 1.0f));
}

TEST(SnapNearestCursorPoint, Cases)
{
    qnvCrossingHealParameters t;
    t.cutTolerance = 0.2f;
    t.initialTolerance = 0.6f;
    const float e = 3.0f * 1e-6f;
    const struct
    {
        const char* name;
        std::vector<float> heights;
        std::int32_t stamp;
        float x;
        bool snapped;
        std::vector<float> after;
    } cases[] = {
        {"both missing", {}, 8, 3.0f, false, {}},
        {"below nearer, cut", {0.0f, 2.9f}, 8, 3.0f, true, {0.0f, 3.0f + e}},
        {"above nearer, cut", {3.1f, 9.0f}, 8, 3.0f, true, {3.0f - e, 9.0f}},
        {"too far for a cut", {0.0f, 2.5f}, 8, 3.0f, false, {0.0f, 2.5f}},
        // The initial stock's surface (stamp below 4) has the second tolerance.
        {"initial stock", {0.0f, 2.5f}, 3, 3.0f, true, {0.0f, 3.0f + e}},
        {"tie goes above", {2.9f, 3.1f}, 8, 3.0f, true, {2.9f, 3.0f - e}},
        // Only the nearest element moves.
        {"nearest of several", {2.95f, 2.97f, 2.99f, 7.0f}, 3, 3.0f, true, {2.95f, 2.97f, 3.0f + e, 7.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfaceElementList nail = Nail(c.heights, c.stamp);
        const qnvNailCursor cursor = qnvNailCursor::At(nail, c.x);
        EXPECT_EQ(c.snapped, SnapNearestCursorPoint(&cursor, c.x, t));
        const std::vector<float> h = Heights(nail);
        ASSERT_EQ(c.after.size(), h.size());
        for (std::size_t k = 0; k < h.size(); ++k)
            EXPECT_FLOAT_EQ(c.after[k], h[k]) << k;
    }
    EXPECT_FALSE(SnapNearestCursorPoint(nullptr, 1.0f, t));
}

TEST(SnapNearestCursorPoint, ElementsPassedOnTheWayMoveAlong)
{
    qnvCrossingHealParameters t;
    t.cutTolerance = t.initialTolerance = 1.0f;
    const float x = 3.0f, e = 3e-6f;
    // The element below (at x) goes to x + e; the one above lies in
    // between and is raised with it, so the nail stays sorted.
    qnvSurfaceElementList nail = Nail({1.0f, x, x + 1e-6f, 5.0f});
    qnvNailCursor cursor = qnvNailCursor::At(nail, x);
    ASSERT_EQ(1, cursor.below);
    ASSERT_TRUE(SnapNearestCursorPoint(&cursor, x, t));
    EXPECT_EQ((std::vector<float>{1.0f, x + e, x + e, 5.0f}), Heights(nail));
    // The element above goes to x - e; one below it above x - e comes down
    // (a cursor that sees no element below, as at a nail's start).
    nail = Nail({1.0f, x - 1e-6f, x + 0.01f, 5.0f});
    cursor = qnvNailCursor::At(nail, x);
    cursor.above = 2;
    cursor.below = -1;
    ASSERT_TRUE(SnapNearestCursorPoint(&cursor, x, t));
    EXPECT_EQ((std::vector<float>{1.0f, x - e, x - e, 5.0f}), Heights(nail));
}

TEST(HealCrossingStep, TheCloserSurfaceIsCorrected)
{
    qnvCrossingHealParameters t;
    t.cutTolerance = t.initialTolerance = 0.9f;
    // A in material at 2 (entry at 1.9), B not (nothing until 2.5).
    qnvSurfaceElementList a = Nail({1.9f, 6.0f}), b = Nail({2.5f, 6.0f});
    qnvNailCursor ca = qnvNailCursor::At(a, 2.0f), cb = qnvNailCursor::At(b, 2.0f);
    ASSERT_TRUE(ca.IsInMaterial());
    ASSERT_FALSE(cb.IsInMaterial());
    EXPECT_TRUE(HealCrossingStep(&ca, 2.0f, &cb, 2.0f, t));
    // A's entry was the nearer surface (0.1 against 0.5): it moved above 2.
    EXPECT_GT(a[0].height, 2.0f);
    EXPECT_FLOAT_EQ(2.5f, b[0].height);
    // They agree now.
    ca = qnvNailCursor::At(a, 2.0f);
    EXPECT_FALSE(HealCrossingStep(&ca, 2.0f, &cb, 2.0f, t));
    // On a tie B is corrected; a missing cursor is outside material and far.
    qnvSurfaceElementList c = Nail({1.5f, 6.0f});
    qnvNailCursor cc = qnvNailCursor::At(c, 2.0f);
    EXPECT_TRUE(HealCrossingStep(nullptr, 2.0f, &cc, 2.0f, t));
    EXPECT_GT(c[0].height, 2.0f);
    qnvSurfaceElementList d = Nail({1.5f, 6.0f}), f = Nail({2.5f, 6.0f});
    qnvNailCursor cd = qnvNailCursor::At(d, 2.0f), cf = qnvNailCursor::At(f, 2.0f);
    EXPECT_TRUE(HealCrossingStep(&cd, 2.0f, &cf, 2.0f, t));
    EXPECT_FLOAT_EQ(1.5f, d[0].height);
    EXPECT_LT(f[0].height, 2.0f);
}

// Two crossing fields of 9 nails at 0.5 spacing over [0, 4], their nails
// full over [-0.1, 4.1], so that no crossing lies on a surface.
struct Fields
{
    qnvTDexelField1d x{Scaling(9, 0.5f, 4.0f, 0.0f), 0.0f, {-0.1f, 4.1f}};
    qnvTDexelField1d y{Scaling(9, 0.5f, 4.0f, 0.0f), 0.0f, {-0.1f, 4.1f}};

    // Whether both nails agree at every crossing.
    int Disagreements() const
    {
        int count = 0;
        for (std::int32_t i = 0; i < 9; ++i)
            for (std::int32_t j = 0; j < 9; ++j)
            {
                const qnvSurfaceElementList& nx = x.GetNail(i);
                const qnvSurfaceElementList& ny = y.GetNail(j);
                const auto inside = [](const qnvSurfaceElementList& n, float h)
                {
                    bool in = false;
                    for (const qnvSurfaceElement& e : n)
                        if (e.height <= h)
                            in = !in;
                    return in;
                };
                if (inside(nx, 0.5f * static_cast<float>(j)) != inside(ny, 0.5f * static_cast<float>(i)))
                    ++count;
            }
        return count;
    }
};

TEST(HealRotationalCrossings, AShortNailIsCarriedToTheCrossing)
{
    Fields f;
    ASSERT_EQ(0, f.Disagreements());
    // X nail 4 (at 2.0) ends at 2.3, just short of Y nail 5 (at 2.5); Y
    // nail 5 is in material at 2.0.
    f.x.GetNail(4) = Nail({-0.1f, 2.3f});
    const int before = f.Disagreements();
    EXPECT_GT(before, 0);
    CrossingHealCounts() = qnvCrossingHealCounts();
    f.x.groupTable->groups[0].changed = 0;
    HealRotationalCrossings(GetDexelField1dIndexRanges(f.x.scaling, f.y.scaling, Box2(P2(-1, -1), P2(9, 9))), f.x,
                            f.y);
    const qnvSurfaceElementList& healed = f.x.GetNail(4);
    ASSERT_EQ(2u, healed.size());
    EXPECT_GT(healed[1].height, 2.5f);
    EXPECT_LT(healed[1].height, 2.5001f);
    EXPECT_LT(f.Disagreements(), before);
    EXPECT_GT(CrossingHealCounts().heals, 0);
    EXPECT_GE(CrossingHealCounts().steps, CrossingHealCounts().heals);
    EXPECT_EQ(1, f.x.groupTable->groups[4 / f.x.groupTable->groupSize].changed);
}

TEST(HealRotationalCrossings, AgreeingFieldsStayAsTheyAre)
{
    Fields f;
    CrossingHealCounts() = qnvCrossingHealCounts();
    HealRotationalCrossings({RangeI(-1, 10), RangeI(-1, 10)}, f.x, f.y);
    EXPECT_EQ(0, CrossingHealCounts().heals);
    EXPECT_GT(CrossingHealCounts().steps, 0);
    for (std::int32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ((std::vector<float>{-0.1f, 4.1f}), Heights(f.x.GetNail(i)));
        EXPECT_EQ((std::vector<float>{-0.1f, 4.1f}), Heights(f.y.GetNail(i)));
    }
}

// Closed rectangles {u0, v0, u1, v1}: u along the Y nails, v along the X
// nails; X nail i lies at u = i, Y nail j at v = j.
struct Rect
{
    float u0, v0, u1, v1;
};

// The closed material of the rectangles' union on the line at c: each
// rectangle the line meets gives [lo, hi], and overlapping or touching
// stretches join.
std::vector<float> SampleLine(const std::vector<Rect>& solid, float c, bool alongV)
{
    std::vector<std::pair<float, float>> stretches;
    for (const Rect& r : solid)
    {
        const float lo = alongV ? r.u0 : r.v0, hi = alongV ? r.u1 : r.v1;
        if (lo <= c && c <= hi)
            stretches.emplace_back(alongV ? r.v0 : r.u0, alongV ? r.v1 : r.u1);
    }
    std::sort(stretches.begin(), stretches.end());
    std::vector<float> heights;
    for (const auto& s : stretches)
    {
        if (!heights.empty() && s.first <= heights.back())
            heights.back() = std::max(heights.back(), s.second);
        else
        {
            heights.push_back(s.first);
            heights.push_back(s.second);
        }
    }
    return heights;
}

// Strictly inside or outside the nail's closed stretches at h (0 on an end),
// by a plain scan.
int Side(const qnvSurfaceElementList& nail, float h)
{
    for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
    {
        if (nail[k].height == h || nail[k + 1].height == h)
            return 0;
        if (nail[k].height < h && h < nail[k + 1].height)
            return 1;
    }
    return nail.size() % 2 == 1 && nail.back().height == h ? 0 : -1;
}

// Two fields of 11 nails at spacing 1 from 0, sampled from the solid.
struct SolidFields
{
    qnvTDexelField1d x{Scaling(11, 1.0f, 10.0f, 0.0f), 0.0f, {0.0f, 10.0f}};
    qnvTDexelField1d y{Scaling(11, 1.0f, 10.0f, 0.0f), 0.0f, {0.0f, 10.0f}};

    explicit SolidFields(const std::vector<Rect>& solid)
    {
        for (std::int32_t k = 0; k < 11; ++k)
        {
            x.GetNail(k) = Nail(SampleLine(solid, static_cast<float>(k), true));
            y.GetNail(k) = Nail(SampleLine(solid, static_cast<float>(k), false));
        }
    }

    // Crossings where one nail is strictly in material and the other
    // strictly outside.
    int StrictDisagreements() const
    {
        int count = 0;
        for (std::int32_t i = 0; i < 11; ++i)
            for (std::int32_t j = 0; j < 11; ++j)
                if (Side(x.GetNail(i), static_cast<float>(j)) * Side(y.GetNail(j), static_cast<float>(i)) < 0)
                    ++count;
        return count;
    }
};

const struct
{
    const char* name;
    std::vector<Rect> solid;
    // An X nail whose upper end lies on a Y nail that holds it strictly in
    // material; -1: none.
    std::int32_t shortNail;
} kSolids[] = {
    {"full square", {{0, 0, 10, 10}}, 4},
    {"inner block on nail lines", {{2, 3, 5, 7}}, 3},
    {"L of two blocks", {{0, 0, 4, 8}, {0, 0, 8, 3}}, 2},
    {"touching blocks", {{1, 1, 4, 4}, {4, 2, 9, 6}}, 6},
    {"block off the lines", {{1.25f, 0.75f, 6.5f, 9.0f}}, 4},
    {"one line wide", {{3, 0, 3, 10}}, -1},
};

TEST(HealRotationalCrossings, ExactSamplesOfOneSolidStayAsTheyAre)
{
    for (const auto& c : kSolids)
    {
        SCOPED_TRACE(c.name);
        SolidFields f(c.solid);
        ASSERT_EQ(0, f.StrictDisagreements());
        CrossingHealCounts() = qnvCrossingHealCounts();
        HealRotationalCrossings({RangeI(-1, 12), RangeI(-1, 12)}, f.x, f.y);
        EXPECT_EQ(0, CrossingHealCounts().heals);
        for (std::int32_t k = 0; k < 11; ++k)
        {
            EXPECT_EQ(SampleLine(c.solid, static_cast<float>(k), true), Heights(f.x.GetNail(k))) << "x " << k;
            EXPECT_EQ(SampleLine(c.solid, static_cast<float>(k), false), Heights(f.y.GetNail(k))) << "y " << k;
        }
    }
}

TEST(HealRotationalCrossings, AShortEndIsHealedAmongEndsOnCrossings)
{
    for (const auto& c : kSolids)
    {
        if (c.shortNail < 0)
            continue;
        SCOPED_TRACE(c.name);
        SolidFields f(c.solid);
        // The X nail ends 0.3 short of the Y nail that has it in material.
        const std::int32_t i = c.shortNail;
        qnvSurfaceElementList& nail = f.x.GetNail(i);
        const float end = nail.back().height;
        ASSERT_EQ(1, Side(f.y.GetNail(static_cast<std::int32_t>(end)), static_cast<float>(i)));
        nail.back().height = end - 0.3f;
        EXPECT_EQ(1, f.StrictDisagreements());
        HealRotationalCrossings({RangeI(-1, 12), RangeI(-1, 12)}, f.x, f.y);
        EXPECT_EQ(0, f.StrictDisagreements());
        // Healed just across the crossing it missed; nothing else moved.
        const float healed = f.x.GetNail(i).back().height;
        EXPECT_GT(healed, end);
        EXPECT_LE(healed, end + end * 1.01e-6f);
        for (std::int32_t k = 0; k < 11; ++k)
        {
            std::vector<float> expected = SampleLine(c.solid, static_cast<float>(k), true);
            if (k == i)
                expected.back() = healed;
            EXPECT_EQ(expected, Heights(f.x.GetNail(k))) << "x " << k;
            EXPECT_EQ(SampleLine(c.solid, static_cast<float>(k), false), Heights(f.y.GetNail(k))) << "y " << k;
        }
    }
}

CellEdgePoint Point(std::int32_t walk, std::int16_t edge, float x, float y, float nx, float ny)
{
    CellEdgePoint p;
    p.walkEntry = walk;
    p.edge = edge;
    p.x = x;
    p.y = y;
    p.normal2d[0] = nx;
    p.normal2d[1] = ny;
    return p;
}

TEST(CellPointPairCost, SymmetricInTheWalkFlagAndAddsTheGapOfCutRays)
{
    const Box2 cell(P2(0, 0), P2(1, 1));
    // Meeting inside the cell at (0.5, 0.3): result 1, cost tp + tq.
    const CellEdgePoint p = Point(1, 0, 0.2f, 0.0f, -0.6f, 0.6f), q = Point(0, 0, 0.8f, 0.0f, 0.6f, 0.6f);
    float tp = 0.0f, tq = 0.0f;
    ASSERT_EQ(1, ClipRayPairInCell(P2(p.x, p.y), P2(p.normal2d[0], p.normal2d[1]), p.edge, P2(q.x, q.y),
                                   P2(q.normal2d[0], q.normal2d[1]), q.edge, cell.min, cell.max, tp, tq));
    EXPECT_FLOAT_EQ(std::fabs(tp) + std::fabs(tq), CellPointPairCost(p, q, cell));
    EXPECT_FLOAT_EQ(1.0f, CellPointPairCost(p, q, cell));
    EXPECT_EQ(CellPointPairCost(p, q, cell), CellPointPairCost(q, p, cell));
    // Parallel rays up to the top: 1 + 1 and the gap 0.6 between their ends.
    const CellEdgePoint a = Point(1, 0, 0.2f, 0.0f, -1.0f, 0.0f), b = Point(0, 0, 0.8f, 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(2.6f, CellPointPairCost(a, b, cell));
    EXPECT_EQ(CellPointPairCost(a, b, cell), CellPointPairCost(b, a, cell));
}

TEST(DexelField1dIndexRanges, ClampedToTheFields)
{
    const Scaling a(10, 0.5f, 4.5f, 1.0f), b(4, 2.0f, 6.0f, -3.0f);
    const struct
    {
        const char* name;
        Box2 box;
        RangeI ra, rb;
    } cases[] = {
        {"inside", Box2(P2(1.6f, -1.0f), P2(2.5f, 0.5f)), RangeI(1, 4), RangeI(1, 2)},
        {"beyond", Box2(P2(-50.0f, -50.0f), P2(50.0f, 50.0f)), RangeI(0, 10), RangeI(0, 4)},
        {"past the end", Box2(P2(60.0f, 60.0f), P2(70.0f, 70.0f)), RangeI(118, 10), RangeI(31, 4)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::pair<RangeI, RangeI> r = GetDexelField1dIndexRanges(a, b, c.box);
        EXPECT_EQ(c.ra.begin, r.first.begin);
        EXPECT_EQ(c.ra.end, r.first.end);
        EXPECT_EQ(c.rb.begin, r.second.begin);
        EXPECT_EQ(c.rb.end, r.second.end);
        EXPECT_LE(r.first.end, a.count);
        EXPECT_GE(r.first.begin, 0);
    }
}

TEST(Unite2dBoxes, EmptyBoxLeavesTheOther)
{
    const Box2 empty, box(P2(1, -2), P2(3, 4)), other(P2(-1, 0), P2(2, 5));
    EXPECT_EQ(box, Unite2dBoxes(empty, box));
    EXPECT_EQ(box, Unite2dBoxes(box, empty));
    EXPECT_EQ(empty, Unite2dBoxes(empty, empty));
    EXPECT_EQ(Box2(P2(-1, -2), P2(3, 5)), Unite2dBoxes(box, other));
}
} // namespace RotationalCrossingHealTest
