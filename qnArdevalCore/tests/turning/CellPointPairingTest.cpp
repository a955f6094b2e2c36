#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvCellPointPairing.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace CellPointPairingTest
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Both fields over [0, 4] at spacing 1, all nails empty.
struct Field
{
    qnvRotationalField field{Scaling(5, 1.0f, 4.0f, 0.0f), 0.0f, Scaling(5, 1.0f, 4.0f, 0.0f), 0.0f};
    Field() { field.ClearNails(); }
    qnvSurfaceElementList& Radial(int k) { return field.radialNails->GetNail(k); }
    qnvSurfaceElementList& Axial(int k) { return field.axialNails->GetNail(k); }
    void SetRadial(int k, const std::vector<float>& heights) { Set(Radial(k), heights); }
    void SetAxial(int k, const std::vector<float>& heights) { Set(Axial(k), heights); }
    static void Set(qnvSurfaceElementList& nail, const std::vector<float>& heights)
    {
        nail.clear();
        for (std::size_t k = 0; k < heights.size(); ++k)
            nail.push_back(MakePlainSurfaceElement(heights[k], k % 2 == 0 ? -1.0f : 1.0f));
    }
    std::vector<CellEdgePoint> Collect(int i, int j) const
    {
        qnvCellPointQueue q;
        field.radialNails->CollectCellEdgePoints(*field.axialNails, i, j, q);
        return std::vector<CellEdgePoint>(q.begin(), q.end());
    }
};

struct CountingCost
{
    int calls = 0;
    std::function<float(int, int)> table = [](int, int) { return 1.0f; };
    float operator()(const CellEdgePoint& a, const CellEdgePoint& b, const cadcam::qn2dBoundingBox<float>&)
    {
        ++calls;
        return table(a.extra, b.extra);
    }
};

std::vector<int> Ids(const qnvCellPointQueue& q)
{
    std::vector<int> ids;
    for (const CellEdgePoint& p : q)
        ids.push_back(p.extra);
    return ids;
}

qnvCellPointQueue Points(int n)
{
    qnvCellPointQueue q(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
    {
        q[static_cast<std::size_t>(k)].extra = k;
        q[static_cast<std::size_t>(k)].walkEntry = k % 2 == 0 ? 1 : 0;
    }
    return q;
}

TEST(CellEdgePoints, AStraightBoundaryGivesTwoPointsPairedWithoutCost)
{
    Field f;
    for (int k = 0; k < 5; ++k)
        f.SetRadial(k, {0.0f, 2.5f});
    for (int k = 0; k < 3; ++k)
        f.SetAxial(k, {0.0f, 4.0f});
    qnvCellPointQueue q;
    CountingCost cost;
    const cadcam::qn2dBoundingBox<float> box = GetCellBox(*f.field.radialNails, *f.field.axialNails, 1, 2);
    CollectAndPairWith(q, box, [&](qnvCellPointQueue& p) { f.field.radialNails->CollectCellEdgePoints(*f.field.axialNails, 1, 2, p); },
                       cost);
    ASSERT_EQ(2u, q.size());
    EXPECT_EQ(0, cost.calls);
    EXPECT_EQ(1, q[0].edge);
    EXPECT_EQ(2.0f, q[0].x);
    EXPECT_EQ(2.5f, q[0].y);
    EXPECT_EQ(0.0f, q[0].normal2d[0]);
    EXPECT_EQ(1.0f, q[0].normal2d[1]);
    // The walk goes up the right edge: an exit of a forward walk is no entry.
    EXPECT_EQ(0, q[0].walkEntry);
    EXPECT_EQ(3, q[1].edge);
    EXPECT_EQ(1.0f, q[1].x);
    EXPECT_EQ(1, q[1].walkEntry);
    EXPECT_EQ(&f.Radial(1)[1], q[1].source);
    EXPECT_EQ(0.0f, GetPairedCellPoints(*f.field.radialNails, *f.field.axialNails, 1, 2, q));
    EXPECT_EQ(1.0f, box.min.x);
    EXPECT_EQ(2.0f, box.min.y);
    EXPECT_EQ(2.0f, box.max.x);
    EXPECT_EQ(3.0f, box.max.y);
}

TEST(CellEdgePoints, AnElementOnACellBoundaryBelongsToTheCellStartingThere)
{
    Field f;
    f.SetAxial(2, {2.0f, 4.0f});
    EXPECT_TRUE(f.Collect(1, 2).empty());
    const std::vector<CellEdgePoint> next = f.Collect(2, 2);
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ(0, next[0].edge);
    EXPECT_EQ(2.0f, next[0].x);
    EXPECT_EQ(2.0f, next[0].y);
    EXPECT_EQ(1, next[0].walkEntry);
    // The cell below sees the same nail as its top, walked backward.
    const std::vector<CellEdgePoint> below = f.Collect(2, 1);
    ASSERT_EQ(1u, below.size());
    EXPECT_EQ(2, below[0].edge);
    EXPECT_EQ(0, below[0].walkEntry);
}

TEST(CellEdgePoints, AnOddCountDropsTheLastCollectedPoint)
{
    struct Case
    {
        const char* name;
        std::function<void(Field&)> build;
        std::vector<int> keptEdges;
    };
    const Case cases[] = {
        {"right, right, left",
         [](Field& f) {
             f.SetRadial(2, {0.0f, 1.2f, 1.6f, 4.0f});
             f.SetRadial(1, {0.0f, 1.5f});
         },
         {1, 1}},
        {"bottom, right, top",
         [](Field& f) {
             f.SetAxial(1, {1.5f, 4.0f});
             f.SetRadial(2, {0.0f, 1.5f});
             f.SetAxial(2, {0.0f, 1.5f});
         },
         {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Field f;
        c.build(f);
        EXPECT_EQ(3u, f.Collect(1, 1).size());
        qnvCellPointQueue q;
        GetPairedCellPoints(*f.field.radialNails, *f.field.axialNails, 1, 1, q);
        std::vector<int> edges;
        for (const CellEdgePoint& p : q)
            edges.push_back(p.edge);
        EXPECT_EQ(c.keptEdges, edges);
    }
}

TEST(CellEdgePoints, OuterCellsCollectFromTheNailsThatExistAndFlatNormalsGiveNone)
{
    Field f;
    for (int k = 0; k < 5; ++k)
        f.SetRadial(k, {0.0f, 2.5f});
    f.SetAxial(2, {0.0f, 4.0f});
    const std::vector<CellEdgePoint> before = f.Collect(-1, 2);
    ASSERT_EQ(1u, before.size());
    EXPECT_EQ(1, before[0].edge);
    EXPECT_EQ(0.0f, before[0].x);
    const std::vector<CellEdgePoint> after = f.Collect(4, 2);
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ(0, after[0].edge);
    EXPECT_EQ(4.0f, after[0].x);
    EXPECT_EQ(3, after[1].edge);
    EXPECT_EQ(2.5f, after[1].y);
    EXPECT_TRUE(f.Collect(-1, -1).empty());
    EXPECT_TRUE(f.Collect(5, 5).empty());

    // A normal with nothing in the profile plane.
    f.Radial(2)[1].vertexData.normal[0] = 1e-6f;
    f.Radial(2)[1].vertexData.normal[1] = 1.0f;
    f.Radial(2)[1].vertexData.normal[2] = -1e-6f;
    const std::vector<CellEdgePoint> flat = f.Collect(1, 2);
    ASSERT_EQ(1u, flat.size());
    EXPECT_EQ(3, flat[0].edge);
}

TEST(CellPointPairing, FourPointsOfEqualAlternativesPairZeroThreeAndTwoOne)
{
    qnvCellPointQueue q = Points(4);
    CountingCost cost;
    const cadcam::qn2dBoundingBox<float> box;
    EXPECT_EQ(2.0f, PairCellPointsWith(q.begin(), q.end(), box, cost));
    EXPECT_EQ((std::vector<int>{0, 3, 2, 1}), Ids(q));
    q = Points(4);
    cost.table = [](int a, int b) { return (a == 0 && b == 1) || (a == 2 && b == 3) ? 0.5f : 1.0f; };
    EXPECT_EQ(1.0f, PairCellPointsWith(q.begin(), q.end(), box, cost));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Ids(q));
}

// The cheapest pairing of positions 0..n-1 in which no two pairs cross
// (the boundary pieces of a cell cannot), over every perfect matching.
float ExhaustiveNonCrossing(int n, const std::function<float(int, int)>& cost)
{
    std::vector<int> partner(static_cast<std::size_t>(n), -1);
    float best = std::numeric_limits<float>::max();
    std::function<void(float)> search = [&](float sum) {
        int a = 0;
        while (a < n && partner[static_cast<std::size_t>(a)] >= 0)
            ++a;
        if (a == n)
        {
            for (int p = 0; p < n; ++p)
            {
                for (int r = 0; r < n; ++r)
                {
                    const int q = partner[static_cast<std::size_t>(p)], s = partner[static_cast<std::size_t>(r)];
                    if (p < q && r < s && p < r && r < q && q < s)
                        return;
                }
            }
            best = std::min(best, sum);
            return;
        }
        for (int b = a + 1; b < n; ++b)
        {
            if (partner[static_cast<std::size_t>(b)] >= 0)
                continue;
            partner[static_cast<std::size_t>(a)] = b;
            partner[static_cast<std::size_t>(b)] = a;
            search(sum + cost(a, b));
            partner[static_cast<std::size_t>(a)] = partner[static_cast<std::size_t>(b)] = -1;
        }
    };
    search(0.0f);
    return best;
}

TEST(CellPointPairing, SixAndEightPointsMatchTheExhaustiveCheapestPairing)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> weight(1, 40);
    for (int n : {6, 8})
    {
        for (int trial = 0; trial < 40; ++trial)
        {
            SCOPED_TRACE(std::to_string(n) + " points, trial " + std::to_string(trial));
            std::vector<float> table(static_cast<std::size_t>(n * n));
            for (int a = 0; a < n; ++a)
            {
                for (int b = a + 1; b < n; ++b)
                    table[static_cast<std::size_t>(a * n + b)] = table[static_cast<std::size_t>(b * n + a)] =
                        static_cast<float>(weight(random));
            }
            const auto lookup = [&](int a, int b) { return table[static_cast<std::size_t>(a * n + b)]; };
            CountingCost cost;
            cost.table = lookup;
            qnvCellPointQueue q = Points(n);
            const float c = PairCellPointsWith(q.begin(), q.end(), cadcam::qn2dBoundingBox<float>(), cost);
            EXPECT_EQ(ExhaustiveNonCrossing(n, lookup), c);
            // Point 0 stays first, its partner second; every point once.
            EXPECT_EQ(0, q[0].extra);
            std::vector<int> ids = Ids(q);
            std::sort(ids.begin(), ids.end());
            for (int k = 0; k < n; ++k)
                EXPECT_EQ(k, ids[static_cast<std::size_t>(k)]);
        }
        // All candidates equal: the smaller k, point 1, stays the partner.
        qnvCellPointQueue q = Points(n);
        CountingCost flat;
        PairCellPointsWith(q.begin(), q.end(), cadcam::qn2dBoundingBox<float>(), flat);
        EXPECT_EQ(1, q[1].extra);
    }
}

TEST(CellPointPairing, TenPointsSplitAtTheFirstCheapestOddGapPair)
{
    CountingCost cost;
    cost.table = [](int a, int b) {
        const int lo = std::min(a, b), hi = std::max(a, b);
        return (lo == 3 && hi == 6) || (lo == 5 && hi == 8) ? 1.0f : 10.0f;
    };
    qnvCellPointQueue q = Points(10);
    const float c = PairCellPointsWith(q.begin(), q.end(), cadcam::qn2dBoundingBox<float>(), cost);
    // (3, 6), then (4, 5) between them, then 7, 8, 9, 0, 1, 2 as one run of six.
    EXPECT_EQ(1.0f + 10.0f + 30.0f, c);
    const std::vector<int> ids = Ids(q);
    EXPECT_EQ((std::vector<int>{3, 6, 4, 5}), std::vector<int>(ids.begin(), ids.begin() + 4));
    EXPECT_EQ(7, ids[4]);
    EXPECT_EQ(8, ids[5]);
}

namespace
{
// Grid line k of a field as the cells bound it.
float Line(const qnvTDexelField1d& field, int k)
{
    return static_cast<float>(k) * field.scaling.spacing + field.scaling.origin;
}

// Whether a nail of `field` has an element at base + height equal to line
// `k` of the cross grid (the upper end of a cell's edge along it).
bool HasElementAtLine(const qnvTDexelField1d& field, int nail, const qnvTDexelField1d& cross, int k)
{
    if (nail < 0 || nail >= field.GetCount())
        return false;
    for (const qnvSurfaceElement& e : field.GetNail(nail))
        if (e.height == Line(cross, k) - field.baseOffset)
            return true;
    return false;
}
} // namespace

TEST(TouchedCells, EveryCellWithAPointOrAnUpperEndElementIsListedOnceInWalkOrder)
{
    std::mt19937 random(11);
    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE(round);
        // Grids off the integers with base offsets; heights on the cross
        // grid's lines (as the cells bound them), between them and beyond.
        const int nAx = 4 + int(random() % 9), nRa = 3 + int(random() % 7);
        qnvRotationalField rf(Scaling(nAx, 0.3f, 0.3f * float(nAx - 1), -1.1f), 0.05f,
                              Scaling(nRa, 0.7f, 0.7f * float(nRa - 1), 0.2f), -0.4f);
        rf.ClearNails();
        qnvTDexelField1d& radial = *rf.radialNails;
        qnvTDexelField1d& axial = *rf.axialNails;
        std::size_t elements = 0;
        const auto fill = [&](qnvTDexelField1d& field, const qnvTDexelField1d& cross)
        {
            for (int n = 0; n < field.GetCount(); ++n)
            {
                if (random() % 3 == 0)
                    continue;
                std::vector<float> heights;
                const int count = 2 * int(1 + random() % 3);
                for (int k = 0; k < count; ++k)
                {
                    const int line = int(random() % unsigned(cross.GetCount() + 4)) - 2;
                    float h = Line(cross, line) - field.baseOffset;
                    if (random() % 2 == 0)
                        h += cross.scaling.spacing * float(random() % 1000) / 1000.0f;
                    heights.push_back(h);
                }
                std::sort(heights.begin(), heights.end());
                Field::Set(field.GetNail(n), heights);
                elements += heights.size();
            }
        };
        fill(radial, axial);
        fill(axial, radial);

        const qnvCellWindow window{-1, nAx + 1, -1, nRa};
        for (const bool upperEnds : {false, true})
            for (const bool byRow : {false, true})
            {
                SCOPED_TRACE(std::string(upperEnds ? "upper ends, " : "") + (byRow ? "by row" : "by column"));
                std::vector<std::pair<int, int>> cells;
                CollectTouchedCells(radial, axial, window, upperEnds, byRow, cells);
                EXPECT_LE(cells.size(), elements * (upperEnds ? 4u : 2u));
                for (std::size_t c = 1; c < cells.size(); ++c)
                {
                    const auto key = [byRow](const std::pair<int, int>& p)
                    { return byRow ? std::make_pair(p.second, p.first) : p; };
                    EXPECT_LT(key(cells[c - 1]), key(cells[c]));
                }
                for (int i = window.iBegin; i < window.iEnd; ++i)
                    for (int j = window.jBegin; j < window.jEnd; ++j)
                    {
                        qnvCellPointQueue q;
                        radial.CollectCellEdgePoints(axial, i, j, q);
                        const bool upperEnd = HasElementAtLine(axial, j, radial, i + 1) ||
                                              HasElementAtLine(axial, j + 1, radial, i + 1) ||
                                              HasElementAtLine(radial, i, axial, j + 1) ||
                                              HasElementAtLine(radial, i + 1, axial, j + 1);
                        if (!q.empty() || (upperEnds && upperEnd))
                        {
                            EXPECT_NE(cells.end(), std::find(cells.begin(), cells.end(), std::make_pair(i, j)))
                                << "cell " << i << ", " << j;
                        }
                    }
                for (const std::pair<int, int>& cell : cells)
                {
                    EXPECT_TRUE(cell.first >= window.iBegin && cell.first < window.iEnd);
                    EXPECT_TRUE(cell.second >= window.jBegin && cell.second < window.jEnd);
                }
            }
    }
}
} // namespace CellPointPairingTest
