// The pairing of a face's edge vertices: the cost of one pair, the exact
// search against a brute-force minimum over all non-crossing pairings, the
// greedy step, and no crossing on random faces.
#include <Brenvik/DexelFieldEdgeExtractor2d.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <random>

namespace dexel_field_edge_extractor2d_test
{

namespace DexelFieldEdgeExtractor2dTest
{
using namespace Brenvik;
using Extractor = DexelFieldEdgeExtractor2d::Extractor;
using Ref = Extractor::Ref;
using Ardeval::qnvNailPoint;

// Sets only the upper corner and relies on the default lower corner being the origin.
CellBox UnitBox()
{
    CellBox box;
    for (int i = 0; i < 3; ++i)
        box.max[i] = 1.0f;
    return box;
}

// Edge vertices on face 0 (z = 0, plane (x, y)) of the unit cell, made in
// the order of the walk around the face; the in/out flags alternate along it.
class Face
{
public:
    // t in [0, 4): side 0 (y = 0, x = t), side 1 (x = 1), side 2 (y = 1, x
    // falling), side 3 (x = 0, y falling).
    void Add(float t, float nx, float ny, float nz = 0.0f)
    {
        // Rounding can make a float distribution return its upper bound, and t = 4 would give a
        // side that doesn't exist. The clamp keeps it on side 3 with f = 1, the corner (0, 0).
        const int side = std::min(3, int(t));
        const float f = t - float(side);
        // For t = 2.25 the side is 2 and f is 0.25, which places the vertex at (0.75, 1).
        const float x = side == 0 ? f : side == 1 ? 1.0f : side == 2 ? 1.0f - f : 0.0f;
        const float y = side == 0 ? 0.0f : side == 1 ? f : side == 2 ? 1.0f : 1.0f - f;
        static const int edges[4] = {4, 11, 5, 8};
        m_points.emplace_back();
        qnvNailPoint& p = m_points.back();
        p.position[0] = x;
        p.position[1] = y;
        p.normal[0] = nx;
        p.normal[1] = ny;
        p.normal[2] = nz;
        const bool starts = m_refs.size() % 2 == 0;
        // Vertices at even places in the walk are starts. On sides 0 and 1 a start has entry 1, on
        // sides 2 and 3 it has entry 0, so the flag must be inverted there to keep the alternation
        // going round the face.
        p.entry = (starts == (side <= 1)) ? 1u : 0u;
        m_refs.push_back(Ref(&p, edges[side]));
        // The address identifies a vertex after the pairing has reordered the references; this
        // works because the deque never moves its points.
        m_order[&p] = int(m_refs.size()) - 1;
    }
    std::vector<Ref>& Refs() { return m_refs; }
    // The place of a vertex in the walk.
    int IndexOf(const Ref& r) const { return m_order.at(r.vertex); }

private:
    std::deque<qnvNailPoint> m_points;
    std::vector<Ref> m_refs;
    std::map<const qnvNailPoint*, int> m_order;
};

Face RandomFace(std::mt19937& random, int n)
{
    std::uniform_real_distribution<float> t(0.0f, 4.0f), angle(0.0f, 6.2831853f), z(-0.5f, 0.5f);
    std::vector<float> ts;
    for (int i = 0; i < n; ++i)
        ts.push_back(t(random));
    // Add derives both the alternating flag and the walk index from the order of the calls, so the
    // parameters must be ascending before the first vertex is added.
    std::sort(ts.begin(), ts.end());
    Face face;
    for (float s : ts)
    {
        const float a = angle(random);
        face.Add(s, std::cos(a), std::sin(a), z(random));
    }
    return face;
}

// Two pairs cross when exactly one end of the second lies strictly between the ends of the first.
// (0, 2) and (1, 3) cross; (0, 3) and (1, 2) are nested and don't. Only the first pair needs
// sorting, as the test treats c and d alike.
bool Crosses(int a, int b, int c, int d)
{
    if (a > b)
        std::swap(a, b);
    const bool cInside = a < c && c < b, dInside = a < d && d < b;
    return cInside != dInside;
}

// The walk indices of the pairs the sequence holds.
std::vector<std::pair<int, int>> PairsOf(const Face& face, const std::vector<Ref>& sequence)
{
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i + 1 < sequence.size(); i += 2)
        pairs.emplace_back(face.IndexOf(sequence[i]), face.IndexOf(sequence[i + 1]));
    return pairs;
}

bool AnyCrossing(const std::vector<std::pair<int, int>>& pairs)
{
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = i + 1; j < pairs.size(); ++j)
            if (Crosses(pairs[i].first, pairs[i].second, pairs[j].first, pairs[j].second))
                return true;
    return false;
}

// The cheapest non-crossing perfect pairing by enumeration of all pairings.
double BruteForceMinimum(const Extractor& x, const std::vector<Ref>& refs)
{
    const int n = int(refs.size());
    std::vector<int> partner(std::size_t(n), -1);
    double best = std::numeric_limits<double>::infinity();
    std::vector<std::pair<int, int>> chosen;
    std::function<void()> recurse = [&]
    {
        // Always pairing the lowest free vertex makes each pairing turn up once, not once per
        // order of its pairs. Eight vertices give 7 * 5 * 3 = 105 pairings, few enough to try them
        // all.
        int first = 0;
        while (first < n && partner[std::size_t(first)] >= 0)
            ++first;
        if (first == n)
        {
            // Crossings are tested only on complete pairings; a rejected one leaves the best cost
            // alone.
            if (AnyCrossing(chosen))
                return;
            double cost = 0.0;
            for (const auto& p : chosen)
                cost += x.PairCost(refs[std::size_t(p.first)], refs[std::size_t(p.second)]);
            best = std::min(best, cost);
            return;
        }
        for (int other = first + 1; other < n; ++other)
        {
            if (partner[std::size_t(other)] >= 0)
                continue;
            partner[std::size_t(first)] = other;
            partner[std::size_t(other)] = first;
            chosen.emplace_back(first, other);
            recurse();
            // Undoing the choice restores the state from before the call, so the next partner is
            // tried with the same free vertices.
            chosen.pop_back();
            partner[std::size_t(first)] = partner[std::size_t(other)] = -1;
        }
    };
    recurse();
    return best;
}

double CostOfSequence(const Extractor& x, const std::vector<Ref>& sequence)
{
    double cost = 0.0;
    for (std::size_t i = 0; i + 1 < sequence.size(); i += 2)
        cost += x.PairCost(sequence[i], sequence[i + 1]);
    return cost;
}

TEST(FacePairing, PairCostFollowsTheTangentsToTheirMeeting)
{
    const Extractor x(0, UnitBox());
    // Entry on the bottom side with its normal towards -x: its tangent runs
    // up along (0, 1)... turned clockwise, (N.y, -N.x) = (0, 1).
    Face face;
    face.Add(0.5f, -1.0f, 0.0f);
    face.Add(1.5f, 0.0f, -1.0f);
    const std::vector<Ref>& r = face.Refs();
    // The start's ray from (0.5, 0) along (0, 1), the end's from (1, 0.5)
    // along (-M.y, M.x) = (1, 0): parallel-free, meeting at (0.5, 0.5) ...
    // behind the end: t2 = -0.5 clamps to 0, t1 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, x.PairCost(r[0], r[1]));
    // The symmetry matters because a finished sequence may hold a pair in either order, such as
    // (2, 1) in the tie below.
    EXPECT_FLOAT_EQ(x.PairCost(r[0], r[1]), x.PairCost(r[1], r[0])) << "the same pair either way";
}

TEST(FacePairing, AZeroInPlaneNormalCountsAsParallel)
{
    const Extractor x(0, UnitBox());
    Face face;
    face.Add(0.5f, 0.0f, 0.0f, 1.0f); // on face 0 its in-plane normal is (0, 0)
    face.Add(1.5f, 0.0f, -1.0f);
    const std::vector<Ref>& r = face.Refs();
    // Parallel: N1 . N2 = 0 and N1 . (p2 - p1) = 0, so t1 = 0 and t2 = 3e38;
    // the second ray, along (1, 0) from (1, 0.5), heads for its own side only.
    const float expected = 3e38f;
    EXPECT_EQ(expected, x.PairCost(r[0], r[1]));
}

TEST(FacePairing, FourVerticesTieSwapsOneAndThree)
{
    const Extractor x(0, UnitBox());
    // Every tangent ray runs from its side's middle to the face's middle:
    // all four neighbour pairs cost 0.5 + 0.5.
    Face face;
    face.Add(0.5f, -1.0f, 0.0f);
    face.Add(1.5f, 0.0f, 1.0f);
    face.Add(2.5f, 1.0f, 0.0f);
    face.Add(3.5f, 0.0f, -1.0f);
    // The pairing reorders its range in place, so it works on a copy and the face keeps the
    // original walk.
    std::vector<Ref> refs = face.Refs();
    const float a = x.PairCost(refs[0], refs[1]) + x.PairCost(refs[2], refs[3]);
    // Four vertices on a walk have only these two non-crossing pairings; the third, (0, 2) with
    // (1, 3), crosses.
    const float b = x.PairCost(refs[0], refs[3]) + x.PairCost(refs[2], refs[1]);
    ASSERT_EQ(2.0f, a);
    ASSERT_EQ(a, b);
    EXPECT_EQ(b, x.PairByMinimumCost(refs.data(), refs.data() + 4));
    // The sequence is now 0, 3, 2, 1. On equal cost the swapped pairing wins, a choice that must
    // stay fixed for the order to be reproducible.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 3}, {2, 1}}), PairsOf(face, refs));

    std::mt19937 random(1);
    for (int round = 0; round < 200; ++round)
    {
        Face f = RandomFace(random, 4);
        std::vector<Ref> s = f.Refs();
        const float keep = x.PairCost(s[0], s[1]) + x.PairCost(s[2], s[3]);
        const float swap = x.PairCost(s[0], s[3]) + x.PairCost(s[2], s[1]);
        EXPECT_EQ(std::min(keep, swap), x.PairByMinimumCost(s.data(), s.data() + 4));
        // Index 1 in the second place means the walk order was kept, which needs a strictly higher
        // swap cost; a tie gives 3.
        EXPECT_EQ(swap > keep ? 1 : 3, f.IndexOf(s[1]));
    }
}

TEST(FacePairing, SixAndEightVerticesFindTheBruteForceMinimum)
{
    const Extractor x(0, UnitBox());
    std::mt19937 random(6);
    for (int n : {2, 6, 8})
    {
        for (int round = 0; round < 300; ++round)
        {
            SCOPED_TRACE(testing::Message() << n << " vertices, round " << round);
            Face face = RandomFace(random, n);
            std::vector<Ref> sequence = face.Refs();
            const double brute = BruteForceMinimum(x, face.Refs());
            const float cost = x.PairByMinimumCost(sequence.data(), sequence.data() + n);
            // A parallel pair costs about 3e38. Two of them still fit the double sum at 6e38 but
            // overflow a float, so rounds where even the best pairing contains such a pair can't
            // be compared.
            if (!std::isfinite(brute) || brute > 1e30)
                continue;
            // The tolerance is absolute up to a cost of 1 and relative above it, which covers the
            // rounding of float sums against the double one.
            EXPECT_NEAR(brute, cost, 1e-5 * std::max(1.0, brute));
            // The returned cost must also be that of the pairs left in the sequence; a correct
            // minimum with a wrong order would pass the line above.
            EXPECT_NEAR(cost, CostOfSequence(x, sequence), 1e-5 * std::max(1.0, brute));
            EXPECT_FALSE(AnyCrossing(PairsOf(face, sequence)));
            EXPECT_EQ(0, face.IndexOf(sequence[0])) << "e0 keeps its place";
        }
    }
}

TEST(FacePairing, TenVerticesTakeTheCheapestOddPairFirst)
{
    const Extractor x(0, UnitBox());
    std::mt19937 random(10);
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        Face face = RandomFace(random, 10);
        const std::vector<Ref>& walk = face.Refs();
        // Repeats the greedy choice in the same order. The strict comparison keeps the first of
        // equal costs, and (0, 1) stands if no pair is below 3e38.
        float cheapest = 3e38f;
        int bi = 0, bj = 1;
        for (int i = 0; i < 10; ++i)
            for (int j = i + 1; j < 10; j += 2)
                if (x.PairCost(walk[std::size_t(i)], walk[std::size_t(j)]) < cheapest)
                {
                    cheapest = x.PairCost(walk[std::size_t(i)], walk[std::size_t(j)]);
                    bi = i;
                    bj = j;
                }
        std::vector<Ref> sequence = walk;
        x.PairByMinimumCost(sequence.data(), sequence.data() + 10);
        EXPECT_EQ(bi, face.IndexOf(sequence[0]));
        EXPECT_EQ(bj, face.IndexOf(sequence[1]));
        std::vector<int> between, expected;
        // With bi = 2 and bj = 7, places 2 to 5 must hold the walk vertices 3, 4, 5 and 6. They
        // are sorted before the comparison because pairing them may have changed their order.
        for (int k = 2; k <= bj - bi; ++k)
            between.push_back(face.IndexOf(sequence[std::size_t(k)]));
        for (int k = bi + 1; k < bj; ++k)
            expected.push_back(k);
        std::sort(between.begin(), between.end());
        EXPECT_EQ(expected, between) << "the vertices enclosed by the pair follow it";
        EXPECT_FALSE(AnyCrossing(PairsOf(face, sequence)));
    }
}

TEST(FacePairing, NoPairingCrossesOnRandomFaces)
{
    const Extractor x(0, UnitBox());
    std::mt19937 random(1000);
    for (int round = 0; round < 1000; ++round)
    {
        // Gives even sizes from 2 to 16, which covers both the exact search and the greedy step.
        const int n = 2 * (1 + int(random() % 8));
        SCOPED_TRACE(testing::Message() << n << " vertices, round " << round);
        Face face = RandomFace(random, n);
        std::vector<Ref> sequence = face.Refs();
        x.PairByMinimumCost(sequence.data(), sequence.data() + n);
        std::vector<int> seen;
        for (const Ref& r : sequence)
            seen.push_back(face.IndexOf(r));
        std::sort(seen.begin(), seen.end());
        // After sorting, the indices must be exactly 0 to n - 1, so no vertex was lost or used
        // twice.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(i, seen[std::size_t(i)]) << "a reordering of the face's vertices";
        EXPECT_FALSE(AnyCrossing(PairsOf(face, sequence)));
    }
}

TEST(FacePairing, VerticesOffTheFaceAndOddRangesThrow)
{
    const Extractor x(0, UnitBox());
    qnvNailPoint p;
    std::vector<Ref> refs = {Ref(&p, 0), Ref(&p, 4)};
    geometry_test::ExpectRootMessage([&] { x.PairByMinimumCost(refs.data(), refs.data() + 2); },
                                     L"Invalid combination in DexelFieldEdgeExtractor2d::Extractor::Get2dEdgeNumber!");
    // The single vertex left has the edge number 0 that was refused above, yet the message is
    // about the odd count: the length is checked before any vertex is looked up.
    geometry_test::ExpectRootMessage(
        [&] { x.PairByMinimumCost(refs.data(), refs.data() + 1); },
        L"Odd number of edge vertices in DexelFieldEdgeExtractor2d::Extractor::PairByMinimumCost");
    // An empty range is valid and costs nothing; the vertices that caused the exception above are
    // not touched.
    EXPECT_EQ(0.0f, x.PairByMinimumCost(refs.data(), refs.data()));
}
} // namespace DexelFieldEdgeExtractor2dTest
} // namespace dexel_field_edge_extractor2d_test
