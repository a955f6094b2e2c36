// Linking the border points of one section: direct pairs, pairs on one
// edge, the four-point tie, odd counts, missing points, the minimum-cost
// matching against a brute-force enumeration of non-crossing matchings,
// the greedy matching of long runs, and the point matcher's path.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace section_linking_test
{

namespace SectionLinkingTest
{
using namespace nailneighbourtest;
using Ardeval::qnvNailNeighbours::ConnectionCost;
using Ardeval::qnvNailNeighbours::MatchedPoint;
using Ardeval::qnvNailNeighbours::MatchPointsByMinimalCost;
using Ardeval::qnvNailNeighbours::NailLinks;
using Ardeval::qnvNailNeighbours::NailPointSet;
using Ardeval::qnvNailNeighbours::SectionEntry;
using Ardeval::qnvNailNeighbours::SectionRectangle;

// Unit cells at the origin.
Ardeval::qnvAxisScalings UnitScalings()
{
    Ardeval::qnvAxisScalings s;
    for (int a = 0; a < 3; ++a)
        s.Get(a) = ArdevalUtil::qnFieldCoordinateScaling(10, 1.0f, 10.0f, 0.0f);
    return s;
}

Ardeval::qnvAxisOffsets ZeroOffsets()
{
    Ardeval::qnvAxisOffsets o;
    for (int a = 0; a < 3; ++a)
        o.Get(a) = 0.0f;
    return o;
}

// Points on the edges of one section of normal Z at (2, 3, 4): edge 0 the
// X nail of cell (2, 3, 4), 1 the Y nail of that cell, 2 the X nail of
// (2, 4, 4), 3 the Y nail of (3, 3, 4).
class SectionScene
{
public:
    SectionScene() : m_set(m_buckets) { m_buckets.assign(31, nullptr); }

    // A point on the edge, its height along its nail and its nail-local normal.
    NailPointReference& Add(int edge, float height, std::uint32_t indexOnNail, const Point& normal)
    {
        m_elements.emplace_back();
        Ardeval::qnvSurfaceElement& e = m_elements.back();
        e.height = height;
        e.vertexData.normal[0] = normal[0];
        e.vertexData.normal[1] = normal[1];
        e.vertexData.normal[2] = normal[2];
        m_references.emplace_back();
        NailPointReference& r = m_references.back();
        static const std::int32_t offsets[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
        r.direction = edge % 2 == 0 ? 0 : 1;
        // Cells in world order.
        for (int a = 0; a < 3; ++a)
            r.cell[a] = kCell[a] + offsets[edge][a];
        r.element = &e;
        r.indexOnNail = indexOnNail;
        m_set.Insert(r);
        if ((m_entry.flags & (1u << edge)) != 0)
            m_entry.flags |= SectionEntry::kSecondPoint;
        m_entry.flags |= std::uint8_t(1u << edge);
        ++m_entry.count;
        return r;
    }
    void Fill(Ardeval::qnvMoveListView* moveContext = nullptr)
    {
        m_links.FillNeighbours(m_entry, kCell, 2, m_set, m_scratch, m_scalings, m_offsets, false, moveContext);
    }
    NailLinks& Links() { return m_links; }
    SectionEntry& Entry() { return m_entry; }
    NailPointSet& Set() { return m_set; }
    std::deque<NailPointReference>& References() { return m_references; }

    static constexpr std::int32_t kCell[3] = {2, 3, 4};

private:
    std::vector<NailPointReference*> m_buckets;
    NailPointSet m_set;
    std::deque<Ardeval::qnvSurfaceElement> m_elements;
    std::deque<NailPointReference> m_references;
    SectionEntry m_entry;
    NailLinks m_links;
    std::vector<MatchedPoint> m_scratch;
    Ardeval::qnvAxisScalings m_scalings = UnitScalings();
    Ardeval::qnvAxisOffsets m_offsets = ZeroOffsets();
};

class SectionLinkingLog : public stocktest::StockLogTest
{
};

TEST(SectionLinking, TwoPointsOnTwoEdgesAreLinkedDirectly)
{
    struct Row
    {
        int edgeA, edgeB;
    };
    for (const Row row : {Row{0, 2}, Row{0, 1}, Row{1, 3}, Row{2, 3}})
    {
        SCOPED_TRACE(std::to_string(row.edgeA) + "-" + std::to_string(row.edgeB));
        SectionScene scene;
        NailPointReference& a = scene.Add(row.edgeA, 4.5f, 1, Point(0, 0, 1));
        NailPointReference& b = scene.Add(row.edgeB, 4.5f, 1, Point(0, 0, 1));
        scene.Fill();
        EXPECT_EQ(&b, a.links[row.edgeA]);
        EXPECT_EQ(&a, b.links[row.edgeB]);
        for (int s = 0; s < 4; ++s)
        {
            if (s != row.edgeA)
            {
                EXPECT_EQ(nullptr, a.links[s]);
            }
            if (s != row.edgeB)
            {
                EXPECT_EQ(nullptr, b.links[s]);
            }
        }
    }
}

TEST(SectionLinking, TwoPointsOnOneEdgeArePairedWithEachOther)
{
    for (const bool prototype : {true, false})
    {
        SCOPED_TRACE(prototype ? "point matcher" : "minimum cost");
        ScopedSetting<bool> setting(&Ardeval::qnvEngineDebug::m_PrototypeMatching, prototype);
        SectionScene scene;
        NailPointReference& a = scene.Add(0, 2.3f, 0, Point(-1, 0, 0));
        NailPointReference& b = scene.Add(0, 2.6f, 1, Point(1, 0, 0));
        EXPECT_NE(0, scene.Entry().flags & SectionEntry::kSecondPoint);
        scene.Fill();
        EXPECT_EQ(&b, a.links[0]);
        EXPECT_EQ(&a, b.links[0]);
    }
}

TEST_F(SectionLinkingLog, ThreePointsLinkNothingAndLogTheSection)
{
    ShowDebugMessages();
    SectionScene scene;
    scene.Add(0, 2.3f, 0, Point(-1, 0, 0));
    scene.Add(0, 2.6f, 1, Point(1, 0, 0));
    scene.Add(1, 3.6f, 1, Point(0, 1, 0));
    scene.Fill();
    for (const NailPointReference& r : scene.References())
        for (const NailPointReference* l : r.links)
            EXPECT_EQ(nullptr, l);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("matchedPoints.size()=3, PP3(sectionIndex)=[2,3,4], sectionOrthogonalNailDir=2", lines[0]);
}

TEST_F(SectionLinkingLog, AMissingPointOfTwoLinksNothingAndLogs)
{
    ShowDebugMessages();
    SectionScene scene;
    NailPointReference& a = scene.Add(0, 4.5f, 1, Point(0, 0, 1));
    NailPointReference& b = scene.Add(2, 4.5f, 1, Point(0, 0, 1));
    ASSERT_TRUE(scene.Set().Erase(b));
    scene.Fill();
    EXPECT_EQ(nullptr, a.links[0]);
    EXPECT_EQ(nullptr, b.links[2]);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("Could not find point although indicated by section", lines[0]);
}

TEST(SectionLinking, AFoundCountOtherThanTwoThrows)
{
    SectionScene scene;
    scene.Add(0, 4.5f, 1, Point(0, 0, 1));
    scene.Add(2, 4.5f, 1, Point(0, 0, 1));
    // A third edge marked, its point present, the count still two.
    scene.Add(1, 4.5f, 1, Point(0, 0, 1));
    scene.Entry().count = 2;
    try
    {
        scene.Fill();
        ADD_FAILURE() << "no throw";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(std::wstring(L"Could not find all points although indicated by section in "
                               L"qnvNailNeighbours::NailLinks::FillNeighbours"),
                  e.GetMessage());
    }
}

// ----- The minimum-cost matching.

const SectionRectangle kRectangle = {0.0f, 0.0f, 1.0f, 1.0f};

// A border point at perimeter parameter t in [0, 4) of the unit square,
// counter-clockwise from (0, 0): side 0 the edge v = 0, 1 u = 1, 2 v = 1,
// 3 u = 0; its normal at the angle.
MatchedPoint BorderPoint(float t, float angle, bool beginsMaterial, int tag)
{
    MatchedPoint m;
    const int side = std::min(3, int(t));
    const float f = t - float(side);
    switch (side)
    {
    case 0:
        m.u = f, m.v = 0.0f;
        break;
    case 1:
        m.u = 1.0f, m.v = f;
        break;
    case 2:
        m.u = 1.0f - f, m.v = 1.0f;
        break;
    default:
        m.u = 0.0f, m.v = 1.0f - f;
        break;
    }
    m.side = side;
    m.nu = std::cos(angle);
    m.nv = std::sin(angle);
    m.beginsMaterial = beginsMaterial;
    // The tag rides in the reference pointer's place: an index, never read.
    m.position[0] = float(tag);
    return m;
}

int TagOf(const MatchedPoint& m) { return int(m.position[0]); }

std::vector<MatchedPoint> RandomBorder(std::mt19937& random, int n)
{
    std::uniform_real_distribution<float> t(0.0f, 3.999f), angle(0.0f, 6.2831853f);
    std::vector<float> ts(static_cast<std::size_t>(n));
    for (float& x : ts)
        x = t(random);
    std::sort(ts.begin(), ts.end());
    std::vector<MatchedPoint> points;
    for (int k = 0; k < n; ++k)
        points.push_back(BorderPoint(ts[std::size_t(k)], angle(random), k % 2 == 0, k));
    return points;
}

// The oracle: every perfect matching of the points, kept only when no two
// chords cross in the points' cyclic order; the least summed cost.
float BruteForceMinimum(const std::vector<MatchedPoint>& points)
{
    const int n = int(points.size());
    std::vector<int> partner(std::size_t(n), -1);
    float best = 3.4e38f;
    std::function<void(float)> recurse = [&](float sum)
    {
        int first = -1;
        for (int k = 0; k < n && first < 0; ++k)
            if (partner[std::size_t(k)] < 0)
                first = k;
        if (first < 0)
        {
            for (int a = 0; a < n; ++a)
                for (int c = 0; c < n; ++c)
                {
                    const int b = partner[std::size_t(a)], d = partner[std::size_t(c)];
                    if (a < b && c < d && a < c && c < b && b < d)
                        return;
                }
            best = std::min(best, sum);
            return;
        }
        for (int k = first + 1; k < n; ++k)
        {
            if (partner[std::size_t(k)] >= 0)
                continue;
            partner[std::size_t(first)] = k;
            partner[std::size_t(k)] = first;
            recurse(sum + ConnectionCost(points[std::size_t(first)], points[std::size_t(k)], kRectangle));
            partner[std::size_t(first)] = -1;
            partner[std::size_t(k)] = -1;
        }
    };
    recurse(0.0f);
    return best;
}

// The output pairs (0, 1), (2, 3), ... as tags: each tag once, no two
// chords crossing in the cyclic order of the tags.
void ExpectNonCrossingPerfectMatching(const std::vector<MatchedPoint>& out, int n)
{
    ASSERT_EQ(std::size_t(n), out.size());
    std::vector<int> partner(std::size_t(n), -1);
    for (std::size_t k = 0; k + 1 < out.size(); k += 2)
    {
        const int a = TagOf(out[k]), b = TagOf(out[k + 1]);
        ASSERT_TRUE(a >= 0 && a < n && b >= 0 && b < n);
        EXPECT_EQ(-1, partner[std::size_t(a)]);
        EXPECT_EQ(-1, partner[std::size_t(b)]);
        partner[std::size_t(a)] = b;
        partner[std::size_t(b)] = a;
    }
    for (int a = 0; a < n; ++a)
        for (int c = 0; c < n; ++c)
        {
            const int b = partner[std::size_t(a)], d = partner[std::size_t(c)];
            EXPECT_FALSE(a < b && c < d && a < c && c < b && b < d) << a << "-" << b << " crosses " << c << "-" << d;
        }
}

TEST(MinimumCostMatching, TheFourPointTiePairsZeroWithThree)
{
    std::vector<MatchedPoint> points;
    for (int k = 0; k < 4; ++k)
        points.push_back(BorderPoint(0.5f, 1.0f, true, k));
    MatchPointsByMinimalCost(points.data(), points.data() + 4, kRectangle);
    const std::vector<int> tags = {TagOf(points[0]), TagOf(points[1]), TagOf(points[2]), TagOf(points[3])};
    EXPECT_EQ((std::vector<int>{0, 3, 2, 1}), tags);
}

TEST(MinimumCostMatching, SixPointsWhoseBestPairJoinsZeroAndThree)
{
    // The first seeded border of six points whose brute-force optimum
    // pairs 0 with 3 (then necessarily 1 with 2 and 4 with 5).
    std::mt19937 random(7);
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        std::vector<MatchedPoint> points = RandomBorder(random, 6);
        const float c03 = ConnectionCost(points[0], points[3], kRectangle) +
                          ConnectionCost(points[1], points[2], kRectangle) +
                          ConnectionCost(points[4], points[5], kRectangle);
        if (c03 != BruteForceMinimum(points))
            continue;
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const float total = MatchPointsByMinimalCost(points.data(), points.data() + 6, kRectangle);
        EXPECT_FLOAT_EQ(c03, total);
        std::vector<int> tags;
        for (const MatchedPoint& m : points)
            tags.push_back(TagOf(m));
        EXPECT_EQ((std::vector<int>{0, 3, 1, 2, 4, 5}), tags);
        return;
    }
    FAIL() << "no border of six points paired 0 with 3";
}

TEST(MinimumCostMatching, EqualsTheBruteForceMinimumForSixAndEightPoints)
{
    std::mt19937 random(11);
    for (const int n : {6, 8})
        for (int trial = 0; trial < 40; ++trial)
        {
            SCOPED_TRACE(std::to_string(n) + " points, trial " + std::to_string(trial));
            std::vector<MatchedPoint> points = RandomBorder(random, n);
            const float expected = BruteForceMinimum(points);
            std::vector<MatchedPoint> out = points;
            const float total = MatchPointsByMinimalCost(out.data(), out.data() + n, kRectangle);
            EXPECT_NEAR(expected, total, 1e-5f * std::max(1.0f, std::fabs(expected)));
            float sum = 0.0f;
            for (std::size_t k = 0; k + 1 < out.size(); k += 2)
                sum += ConnectionCost(out[k], out[k + 1], kRectangle);
            EXPECT_NEAR(expected, sum, 1e-5f * std::max(1.0f, std::fabs(expected)));
            ExpectNonCrossingPerfectMatching(out, n);
        }
}

TEST(MinimumCostMatching, LongRunsGiveNonCrossingPerfectMatchings)
{
    std::mt19937 random(5);
    for (int trial = 0; trial < 30; ++trial)
    {
        const int n = 10 + 2 * int(random() % 6u);
        SCOPED_TRACE(std::to_string(n) + " points, trial " + std::to_string(trial));
        std::vector<MatchedPoint> points = RandomBorder(random, n);
        MatchPointsByMinimalCost(points.data(), points.data() + n, kRectangle);
        ExpectNonCrossingPerfectMatching(points, n);
    }
}

// ----- With the point matcher.

TEST(SectionLinking, ThePointMatcherPairsFourPointsOnTheSection)
{
    // A material strip across the section: its lower wall meets edges 1
    // and 3 low, its upper wall high. Both matchers link lower with lower.
    for (const bool prototype : {true, false})
    {
        SCOPED_TRACE(prototype ? "point matcher" : "minimum cost");
        ScopedSetting<bool> setting(&Ardeval::qnvEngineDebug::m_PrototypeMatching, prototype);
        SectionScene scene;
        // Y nails of cells (2, 3, 4) and (3, 3, 4): the strip y in [3.2, 3.7].
        NailPointReference& a0 = scene.Add(1, 3.2f, 0, Point(0, 0, -1));
        NailPointReference& a1 = scene.Add(1, 3.7f, 1, Point(0, 0, 1));
        NailPointReference& b0 = scene.Add(3, 3.25f, 0, Point(0, 0, -1));
        NailPointReference& b1 = scene.Add(3, 3.75f, 1, Point(0, 0, 1));
        scene.Fill();
        EXPECT_EQ(&b0, a0.links[1]);
        EXPECT_EQ(&a0, b0.links[3]);
        EXPECT_EQ(&b1, a1.links[1]);
        EXPECT_EQ(&a1, b1.links[3]);
    }
}
// A simulation list of three moves of a ball end mill, and its view.
struct ThreeMoves
{
    ThreeMoves()
    {
        simulation.tools.AppendTool(Ardeval::qnvToolPointer(new Ardeval::qnvTool(
            enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(1.0, 20.0))), 1, 1)));
        for (int k = 0; k < 3; ++k)
        {
            Ardeval::qnvAdditionalMoveParameters parameters;
            parameters.toolIdx = 0;
            simulation.moveList.AppendMove(
                Ardeval::qnvGeneralLinearToolTrace(FrameAt(float(k), 0, 20), FrameAt(float(k + 1), 0, 20)), parameters);
        }
        view = std::make_unique<Ardeval::qnvMoveListView>(simulation, Ardeval::qnvLocalMoveList::Region());
    }
    Ardeval::qnvSimulationList simulation;
    std::unique_ptr<Ardeval::qnvMoveListView> view;
};

TEST(SectionLinking, ThePointMatcherGetsTheWalkFromAnExitAndTheMovesOfThePoints)
{
    ScopedSetting<bool> setting(&Ardeval::qnvEngineDebug::m_PrototypeMatching, true);
    ThreeMoves moves;
    struct Case
    {
        const char* name;
        Ardeval::qnvMoveListView* context;
        std::vector<std::int32_t> moveIndices;
    };
    // Walk order: edge 1 upwards (a0, a1), edge 3 downwards (b1, b0). a0
    // begins material, so the walk starts at a1. Stamps: a1 2 (no move),
    // b1 move 2, b0 move 7 (beyond the list), a0 move 1.
    const Case cases[] = {{"with the moves", moves.view.get(), {-1, 2, -1, 1}},
                          {"without a move context", nullptr, {-1, -1, -1, -1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SectionScene scene;
        NailPointReference& a0 = scene.Add(1, 3.2f, 0, Point(0, 0, -1));
        NailPointReference& a1 = scene.Add(1, 3.7f, 1, Point(0, 0, 1));
        NailPointReference& b0 = scene.Add(3, 3.25f, 0, Point(0, 0, -1));
        NailPointReference& b1 = scene.Add(3, 3.75f, 1, Point(0, 0, 1));
        a0.element->vertexData.SetMoveIndex(1);
        a1.element->vertexData.stamp = 2;
        b0.element->vertexData.SetMoveIndex(7);
        b1.element->vertexData.SetMoveIndex(2);
        scene.Fill(c.context);
        const std::vector<Ardeval::qnvMatchingPoint>& points = scene.Links().borderPoints;
        ASSERT_EQ(4u, points.size());
        const float heights[4] = {3.7f, 3.75f, 3.25f, 3.2f};
        const std::int32_t tags[4] = {0, 2, 2, 0};
        for (std::size_t k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_EQ(heights[k], points[k].position[1]);
            EXPECT_EQ(tags[k], points[k].tag);
            EXPECT_EQ(c.moveIndices[k], points[k].moveIndex);
        }
        EXPECT_EQ(&b1, a1.links[1]);
        EXPECT_EQ(&a0, b0.links[3]);
    }
}

TEST(SectionLinking, TheLinksFollowThePointMatchersPairing)
{
    // Material in two opposite corners of the section: below right (x >
    // 2.7, y < 3.3) and above left (x < 2.3, y > 3.7). The walk (edge 0
    // leftwards, 1 upwards, 2 rightwards, 3 downwards) starts on edge 0 at
    // an entry, so the pairs are its first and last point and the two
    // between: not neighbours in the walk until the links are reordered.
    for (const bool prototype : {true, false})
    {
        SCOPED_TRACE(prototype ? "point matcher" : "minimum cost");
        ScopedSetting<bool> setting(&Ardeval::qnvEngineDebug::m_PrototypeMatching, prototype);
        SectionScene scene;
        NailPointReference& right = scene.Add(0, 2.7f, 0, Point(0, 0, -1));
        NailPointReference& lower = scene.Add(3, 3.3f, 1, Point(0, 0, 1));
        NailPointReference& upper = scene.Add(1, 3.7f, 0, Point(0, 0, -1));
        NailPointReference& left = scene.Add(2, 2.3f, 1, Point(0, 0, 1));
        scene.Fill();
        EXPECT_EQ(&lower, right.links[0]);
        EXPECT_EQ(&right, lower.links[3]);
        EXPECT_EQ(&left, upper.links[1]);
        EXPECT_EQ(&upper, left.links[2]);
        if (!prototype)
            continue;
        // The pairing the matcher gives for the points handed to it.
        NailLinks matcher;
        const std::vector<Ardeval::qnvMatchingPoint> points = scene.Links().borderPoints;
        ASSERT_EQ(4u, points.size());
        EXPECT_EQ(2.7f, points[0].position[0]) << "no turn of the walk";
        std::int32_t pairs[4] = {-1, -1, -1, -1};
        const float box[6] = {2, 3, 4, 3, 4, 5};
        matcher.MatchPoints(pairs, points.data(), 4, box, 2, nullptr);
        EXPECT_EQ(3, pairs[0]);
        EXPECT_EQ(2, pairs[1]);
    }
}
} // namespace SectionLinkingTest
} // namespace section_linking_test
