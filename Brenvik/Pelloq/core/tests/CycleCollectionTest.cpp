// Cycles, their collection and the merge along shared edges: the cases one
// by one, and a property check on random collections of lattice squares.
#include <Brenvik/CycleCollection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <random>
#include <tuple>

namespace cycle_collection_test
{

namespace CycleCollectionTest
{
using namespace Brenvik;
using Ardeval::qnEdgeVertexConstRef;
using Ardeval::qnvNailPoint;

using Position = std::array<float, 3>;

// Vertices with stable addresses.
class VertexStore
{
public:
    const qnvNailPoint* Make(float x, float y, float z)
    {
        m_points.emplace_back();
        qnvNailPoint& p = m_points.back();
        p.position[0] = x;
        p.position[1] = y;
        p.position[2] = z;
        return &p;
    }

private:
    // A deque that grows at its end never moves the elements it already has, so each pointer
    // returned by Make stays valid as long as the store lives. In a vector a reallocation would
    // leave the references built earlier dangling.
    std::deque<qnvNailPoint> m_points;
};

Position PositionOf(const VertexRef& r)
{
    return {r.vertex->position[0], r.vertex->position[1], r.vertex->position[2]};
}

// Copies the references but leaves the cycle's box at its default; a test that checks boxes has to
// set them on the result before adding the cycle.
Cycle MakeCycle(const std::vector<VertexRef>& refs, std::uint64_t tag = 0)
{
    Cycle c;
    c.vertices.assign(refs.begin(), refs.end());
    c.tag = tag;
    return c;
}

std::vector<Position> Positions(const Cycle& c)
{
    std::vector<Position> out;
    for (const VertexRef& r : c.vertices)
        out.push_back(PositionOf(r));
    return out;
}

// A unit square in the plane z = 0 at (x, y), counter-clockwise unless reversed.
std::vector<VertexRef> Square(VertexStore& store, float x, float y, bool reversed = false, float z = 0.0f)
{
    // Each call makes new vertices, so two neighbouring squares share positions but no addresses;
    // they get common vertices only when AddCycle unifies equal positions. For (0, 0) the walk is
    // (0, 0), (1, 0), (1, 1), (0, 1), and reversed it starts at (0, 1) and runs the other way.
    std::vector<VertexRef> refs = {VertexRef(store.Make(x, y, z), 8), VertexRef(store.Make(x + 1, y, z), 4),
                                   VertexRef(store.Make(x + 1, y + 1, z), 11),
                                   VertexRef(store.Make(x, y + 1, z), 5)};
    if (reversed)
        std::reverse(refs.begin(), refs.end());
    return refs;
}

TEST(EdgeVertexOrders, PositionEdgeAndIdentity)
{
    VertexStore store;
    const VertexRef none;
    // The values make the orders disagree: by position c < a < b, by edge number b < a < c. A
    // comparison that looked at the wrong key first would fail below.
    const VertexRef a(store.Make(0, 0, 0), 3), b(store.Make(0, 0, 1), 2), c(store.Make(-1, 5, 5), 7);
    const VertexRef negativeZero(store.Make(-0.0f, 0, 0), 1);
    const Ardeval::qnEdgeVertexPositionLess position;
    EXPECT_TRUE(position(none, c)) << "a null vertex sorts first";
    EXPECT_FALSE(position(c, none));
    EXPECT_FALSE(position(none, none));
    // The x coordinate decides first: -1 < 0 puts c before a although its y and z are larger.
    EXPECT_TRUE(position(c, a));
    EXPECT_TRUE(position(a, b));
    EXPECT_FALSE(position(a, negativeZero));
    EXPECT_FALSE(position(negativeZero, a)) << "0 and -0 are one position";

    const Ardeval::qnEdgeVertexEdgeLess edge;
    EXPECT_TRUE(edge(b, a)) << "edge number first";
    EXPECT_TRUE(edge(negativeZero, b));
    // Taken as unsigned, -1 is the largest edge number, so 3 comes before it; a signed comparison
    // would give the opposite answer.
    EXPECT_TRUE(edge(a, VertexRef(c.vertex, -1))) << "edge numbers compare unsigned";
    EXPECT_TRUE(edge(c, VertexRef(a.vertex, 7))) << "then position";

    const Ardeval::qnEdgeVertexIdentityLess identity;
    // Which of two vertices has the lower address is not fixed, so the expected value is computed
    // with std::less, which gives a total order even for pointers to separate objects.
    EXPECT_EQ(std::less<const qnvNailPoint*>()(a.vertex, b.vertex), identity(a, b));
    EXPECT_TRUE(identity(VertexRef(a.vertex, 1), VertexRef(a.vertex, 2)));
    // An equal vertex and an equal edge must compare false both ways, as a strict weak ordering
    // demands.
    EXPECT_FALSE(identity(VertexRef(a.vertex, 2), VertexRef(a.vertex, 2)));
}

TEST(ReferencePtr, CountsAndDeletesAtTheLastRelease)
{
    VertexStore store;
    const auto owner = std::make_shared<const qnEdgeVertexConstRef::Storage>();
    CellBox box;
    CyclePtr p(new RefCountCycle(3, box));
    // The temporary reference is gone after this statement, so the owner is then held twice: by
    // the local pointer and by the vertex inside the cycle.
    p->vertices.push_back(VertexRef(store.Make(0, 0, 0), 0, owner));
    EXPECT_EQ(1, p->refCount());
    {
        CyclePtr q = p;
        EXPECT_EQ(2, p->refCount());
        CyclePtr r;
        r = q;
        EXPECT_EQ(3, p->refCount());
    }
    // Leaving the block destroyed q and r, which takes the count from 3 back to 1.
    EXPECT_EQ(1, p->refCount());
    EXPECT_EQ(2, owner.use_count());
    // This drops the last count. The deletion can't be observed on the cycle itself, so the
    // owner's use count falling from 2 to 1 stands as the proof that its vertices were destroyed.
    p.reset();
    EXPECT_FALSE(p);
    EXPECT_EQ(1, owner.use_count()) << "the cycle's references released their owner";
}

TEST(CycleCollection, AddUnifiesPositionsAndClearForgetsThem)
{
    VertexStore store;
    CycleCollection collection;
    collection.AddCycle(Cycle());
    EXPECT_TRUE(collection.GetCycles().empty()) << "an empty cycle adds nothing";
    EXPECT_TRUE(collection.GetVertexSet().empty());

    const VertexRef first(store.Make(1, 2, 3), 4);
    const VertexRef twin(store.Make(1, 2, 3), 9);
    const VertexRef zero(store.Make(0.0f, 1, 1), 8);
    const VertexRef negativeZero(store.Make(-0.0f, 1, 1), 0);
    const VertexRef other(store.Make(5, 5, 5), 1);
    collection.AddCycle(MakeCycle({first, zero, other}, 7));
    collection.AddCycle(MakeCycle({twin, negativeZero}, 2));
    ASSERT_EQ(2u, collection.GetCycles().size());
    // Five references went in at three distinct positions: (1, 2, 3), (0, 1, 1) and (5, 5, 5).
    EXPECT_EQ(3u, collection.GetVertexSet().size());
    const Cycle& second = *collection.GetCycles().back();
    EXPECT_EQ(2u, second.tag);
    EXPECT_EQ(first.vertex, second.vertices.front().vertex) << "the first reference seen at a position";
    // The whole reference is replaced, not just its vertex pointer: the edge is 4 from first, and
    // the 9 given with twin is lost.
    EXPECT_EQ(4, second.vertices.front().edge);
    EXPECT_EQ(zero.vertex, second.vertices.back().vertex) << "0 and -0 unified";
    EXPECT_EQ(1, collection.GetCycles().front()->refCount());

    collection.Clear();
    EXPECT_TRUE(collection.GetCycles().empty());
    EXPECT_TRUE(collection.GetVertexSet().empty());
    // Clearing a collection that is already empty must be harmless, and the collection must accept
    // cycles afterwards.
    collection.Clear();
    collection.AddCycle(MakeCycle({twin}, 0));
    EXPECT_EQ(twin.vertex, collection.GetCycles().front()->vertices.front().vertex)
        << "positions seen before Clear are not unified any more";
}

TEST(CycleCollection, ClearDestroysCyclesHeldOnlyByTheList)
{
    VertexStore store;
    const auto kept = std::make_shared<const qnEdgeVertexConstRef::Storage>();
    const auto dropped = std::make_shared<const qnEdgeVertexConstRef::Storage>();
    CycleCollection collection;
    collection.AddCycle(MakeCycle({VertexRef(store.Make(0, 0, 0), 0, kept)}));
    collection.AddCycle(MakeCycle({VertexRef(store.Make(1, 0, 0), 0, dropped)}));
    // Taken before Clear, this pointer is the second holder beside the list, and it alone keeps
    // the first cycle alive later.
    const CyclePtr elsewhere = collection.GetCycles().front();
    EXPECT_EQ(2, elsewhere->refCount());
    collection.Clear();
    EXPECT_EQ(1, elsewhere->refCount()) << "survives with its count lowered by one";
    // The two holders are the local pointer and the vertex in the surviving cycle. A copy left
    // behind in the collection would show up as a third.
    EXPECT_EQ(2, kept.use_count()) << "its vertex still holds the storage";
    EXPECT_EQ(1, dropped.use_count()) << "the other cycle is gone";
}

TEST(CycleMerge, OppositeRunsAlongAnAxisParallelEdgeJoin)
{
    VertexStore store;
    CycleCollection collection;
    // Two squares side by side in z = 0, both counter-clockwise: the shared
    // edge x = 1 runs up in the first and down in the second.
    const std::vector<VertexRef> left = Square(store, 0, 0);
    const std::vector<VertexRef> right = Square(store, 1, 0);
    Cycle a = MakeCycle(left, 5);
    a.box.max[0] = 1;
    a.box.max[1] = 1;
    // The extra corner at (2.5, 0.5) makes the second cycle five vertices long, so the expected
    // result shows that all its vertices off the shared edge are carried over in order.
    Cycle b = MakeCycle({right[0], right[1], VertexRef(store.Make(2.5f, 0.5f, 0), 99), right[2], right[3]}, 9);
    b.box.min[0] = 1;
    b.box.max[0] = 2;
    b.box.max[1] = 1.5f;
    b.box.min[2] = -1;
    collection.AddCycle(a);
    collection.AddCycle(b);
    collection.MergeCycles();
    ASSERT_EQ(1u, collection.GetCycles().size());
    const Cycle& merged = *collection.GetCycles().front();
    // Both ends of the shared edge occur once in each cycle, and the merged cycle keeps one of
    // each, hence two vertices fewer.
    EXPECT_EQ(4u + 5u - 2u, merged.vertices.size());
    // In the first cycle the edge runs (1, 0) -> (1, 1): the merge starts at (1, 1).
    const std::vector<Position> expected = {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0},
                                            {2, 0, 0}, {2.5f, 0.5f, 0}, {2, 1, 0}};
    // The comparison is exact, so the starting vertex counts as well as the cyclic order. The
    // first cycle is walked from (1, 1) round to (1, 0), then the second cycle's remaining
    // vertices lead from there back to (1, 1).
    EXPECT_EQ(expected, Positions(merged));
    EXPECT_EQ(9u, merged.tag);
    // The merged box must enclose both boxes: the lower x comes from the first cycle, while the
    // upper x of 2, the upper y of 1.5 and the lower z of -1 come from the second.
    EXPECT_EQ(0.0f, merged.box.min[0]);
    EXPECT_EQ(2.0f, merged.box.max[0]);
    EXPECT_EQ(1.5f, merged.box.max[1]);
    EXPECT_EQ(-1.0f, merged.box.min[2]);
}

TEST(CycleMerge, CandidatesThatDoNotMerge)
{
    struct Case
    {
        const char* name;
        std::function<void(VertexStore&, CycleCollection&)> build;
    };
    // Each case builds a collection that MergeCycles must leave as it is, including the order of
    // the cycles and of the vertices within each. All but the first give it at least two cycles,
    // so that a different rule has to stop the merge.
    const std::vector<Case> cases = {
        {"one cycle", [](VertexStore& s, CycleCollection& c) { c.AddCycle(MakeCycle(Square(s, 0, 0))); }},
        {"same direction",
         [](VertexStore& s, CycleCollection& c)
         {
             c.AddCycle(MakeCycle(Square(s, 0, 0)));
             // Reversed and reflected: the shared edge x = 1 runs up in both.
             std::vector<VertexRef> r = {VertexRef(s.Make(1, 0, 0), 8), VertexRef(s.Make(1, 1, 0), 4),
                                         VertexRef(s.Make(2, 1, 0), 11), VertexRef(s.Make(2, 0, 0), 5)};
             c.AddCycle(MakeCycle(r));
         }},
        {"two shared edges",
         [](VertexStore& s, CycleCollection& c)
         {
             // The square runs (0, 0) -> (1, 0) -> (1, 1) and the second cycle runs the same two
             // edges backwards. Each edge alone would qualify by axis and direction; sharing both
             // rules the pair out.
             c.AddCycle(MakeCycle(Square(s, 0, 0)));
             // Runs (1, 1) -> (1, 0) -> (0, 0) and back over the square's top.
             c.AddCycle(MakeCycle({VertexRef(s.Make(1, 1, 0), 1), VertexRef(s.Make(1, 0, 0), 2),
                                   VertexRef(s.Make(0, 0, 0), 3), VertexRef(s.Make(0.5f, -1, 0), 4)}));
         }},
        {"marked vertex",
         [](VertexStore& s, CycleCollection& c)
         {
             std::vector<VertexRef> left = Square(s, 0, 0);
             // This marks the corner (1, 0), one end of the shared edge. As this square is added
             // first, unification gives the right square the same marked reference at that corner.
             left[1].edge = 99;
             c.AddCycle(MakeCycle(left));
             c.AddCycle(MakeCycle(Square(s, 1, 0)));
         }},
        {"two coordinates apart",
         [](VertexStore& s, CycleCollection& c)
         {
             // The shared edge is the diagonal between (0, 0) and (1, 1). It runs in opposite
             // directions in the two triangles, but its ends differ in both x and y, so it is not
             // parallel to an axis.
             c.AddCycle(MakeCycle({VertexRef(s.Make(0, 0, 0), 1), VertexRef(s.Make(1, 1, 0), 2),
                                   VertexRef(s.Make(0, 1, 0), 3)}));
             c.AddCycle(MakeCycle({VertexRef(s.Make(1, 1, 0), 1), VertexRef(s.Make(0, 0, 0), 2),
                                   VertexRef(s.Make(1, 0, 0), 3)}));
         }},
        {"three cycles on one edge",
         [](VertexStore& s, CycleCollection& c)
         {
             c.AddCycle(MakeCycle(Square(s, 0, 0)));
             c.AddCycle(MakeCycle(Square(s, 1, 0)));
             // The first square runs the edge x = 1 upwards, while the second square and this
             // triangle both run it downwards. With three users no pair may be picked.
             c.AddCycle(MakeCycle({VertexRef(s.Make(1, 1, 0), 1), VertexRef(s.Make(1, 0, 0), 2),
                                   VertexRef(s.Make(1, 0.5f, 3), 3)}));
         }},
        {"two-vertex cycle",
         [](VertexStore& s, CycleCollection& c)
         {
             // Such a cycle runs its edge forth and back, so both directions belong to one cycle,
             // which must not be merged with itself. The distant square shares nothing and only
             // makes this a collection of two.
             c.AddCycle(MakeCycle({VertexRef(s.Make(1, 0, 0), 1), VertexRef(s.Make(1, 1, 0), 2)}));
             c.AddCycle(MakeCycle(Square(s, 5, 5)));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexStore store;
        CycleCollection collection;
        c.build(store, collection);
        // Positions are copied out as values, so this record can't change with whatever the merge
        // does to the cycles.
        std::vector<std::vector<Position>> before;
        for (const CyclePtr& p : collection.GetCycles())
            before.push_back(Positions(*p));
        collection.MergeCycles();
        std::vector<std::vector<Position>> after;
        for (const CyclePtr& p : collection.GetCycles())
            after.push_back(Positions(*p));
        EXPECT_EQ(before, after);
    }
    CycleCollection empty;
    empty.MergeCycles();
    EXPECT_TRUE(empty.GetCycles().empty());
}

TEST(CycleMerge, AtMostFiftyPerCallInKeyOrder)
{
    VertexStore store;
    CycleCollection collection;
    // 60 pairs of squares far apart, each pair sharing one edge; the keys
    // order the pairs by x.
    for (int pair = 0; pair < 60; ++pair)
    {
        // A pair spans x to x + 2 and the next one starts at x + 10, so no edge is shared between
        // pairs.
        const float x = 10.0f * float(pair);
        // Both squares of a pair carry the same tag, so the merged cycle can be traced to its pair
        // whichever tag it keeps.
        collection.AddCycle(MakeCycle(Square(store, x, 0), std::uint64_t(pair)));
        collection.AddCycle(MakeCycle(Square(store, x + 1, 0), std::uint64_t(pair)));
    }
    collection.MergeCycles();
    // Each merge turns two cycles into one, so fifty merges leave 70 of the 120.
    ASSERT_EQ(120u - 50u, collection.GetCycles().size());
    std::map<std::uint64_t, std::vector<std::size_t>> sizes;
    for (const CyclePtr& p : collection.GetCycles())
        sizes[p->tag].push_back(p->vertices.size());
    for (std::uint64_t pair = 0; pair < 60; ++pair)
    {
        SCOPED_TRACE(pair);
        if (pair < 50)
            EXPECT_EQ(std::vector<std::size_t>({6}), sizes[pair]);
        else
            EXPECT_EQ(std::vector<std::size_t>({4, 4}), sizes[pair]);
    }
    // Ten pairs are left, fewer than the limit, so this call finishes them and 70 cycles become
    // 60.
    collection.MergeCycles();
    EXPECT_EQ(60u, collection.GetCycles().size()) << "the next call goes on";
}

TEST(CycleMerge, AThirdCycleJoinsTheMergedOneInTheSameCall)
{
    VertexStore store;
    CycleCollection collection;
    collection.AddCycle(MakeCycle(Square(store, 0, 0), 1));
    collection.AddCycle(MakeCycle(Square(store, 2, 0), 3));
    // The middle square is added last and touches both others. After the first merge, its other
    // shared edge must be found on the merged cycle and not on the square it came from.
    collection.AddCycle(MakeCycle(Square(store, 1, 0), 2));
    collection.MergeCycles();
    ASSERT_EQ(1u, collection.GetCycles().size());
    const Cycle& merged = *collection.GetCycles().front();
    // Two merges cost two vertices each: 4 + 4 - 2 = 6, then 6 + 4 - 2 = 8.
    EXPECT_EQ(12u - 4u, merged.vertices.size());
    // The tags were added in the order 1, 3, 2, so the expected 3 is the largest and belongs to
    // neither the first nor the last cycle added.
    EXPECT_EQ(3u, merged.tag);
}

// Directed edges by position.
using DirectedEdge = std::pair<Position, Position>;

// Collects the edges in a multiset because several cycles may run the same directed edge, and the
// property check needs to know how often. The vertex count is reset here, so the caller's old
// value doesn't matter.
std::multiset<DirectedEdge> EdgesOf(const CycleCollection& c, std::size_t& vertices)
{
    std::multiset<DirectedEdge> edges;
    vertices = 0;
    for (const CyclePtr& p : c.GetCycles())
    {
        vertices += p->vertices.size();
        for (auto it = p->vertices.begin(); it != p->vertices.end(); ++it)
        {
            auto next = std::next(it);
            // The last vertex is joined to the first, which closes the cycle and gives exactly one
            // edge per vertex.
            if (next == p->vertices.end())
                next = p->vertices.begin();
            edges.insert({PositionOf(*it), PositionOf(*next)});
        }
    }
    return edges;
}

TEST(CycleMerge, RandomLatticeSquaresLoseOneOppositePairPerMerge)
{
    std::mt19937 random(78);
    int totalMerges = 0;
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        VertexStore store;
        CycleCollection collection;
        // Unit squares on the lattice planes of a 4 x 4 x 4 block, any
        // orientation, some reversed, some with a marked or an off-lattice vertex.
        std::uniform_int_distribution<int> cell(0, 3), plane(0, 2), percent(0, 99);
        // Between 8 and 27 cycles allow at most 26 merges, so the limit of fifty per call never
        // cuts a round short.
        const int count = 8 + int(random() % 20);
        for (int c = 0; c < count; ++c)
        {
            const int a = plane(random);
            float o[3] = {float(cell(random)), float(cell(random)), float(cell(random))};
            // The two axes of the square's plane follow its normal axis cyclically: a = 1 gives u
            // = 2 and v = 0.
            const int u = (a + 1) % 3, v = (a + 2) % 3;
            std::vector<VertexRef> refs;
            const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& k : corners)
            {
                float p[3] = {o[0], o[1], o[2]};
                p[u] += float(k[0]);
                p[v] += float(k[1]);
                // About one corner in twenty gets the mark 99. The other numbers run from 0 to 9,
                // so they can't be taken for it.
                refs.push_back(VertexRef(store.Make(p[0], p[1], p[2]), percent(random) < 5 ? 99 : 4 * a + k[0]));
            }
            if (percent(random) < 15)
            {
                float p[3] = {o[0], o[1], o[2]};
                p[u] += 0.5f;
                p[v] -= 0.25f;
                // Inserted between the first two corners, the vertex replaces their lattice edge
                // by two slanted ones, so this side can no longer be shared along an axis.
                refs.insert(refs.begin() + 1, VertexRef(store.Make(p[0], p[1], p[2]), 2));
            }
            if (percent(random) < 25)
                std::reverse(refs.begin(), refs.end());
            collection.AddCycle(MakeCycle(refs, std::uint64_t(c)));
        }
        std::size_t verticesBefore = 0, verticesAfter = 0;
        const std::multiset<DirectedEdge> before = EdgesOf(collection, verticesBefore);
        const std::size_t cyclesBefore = collection.GetCycles().size();
        collection.MergeCycles();
        const std::multiset<DirectedEdge> after = EdgesOf(collection, verticesAfter);
        // The number of merges is read from the cycle count, since each merge removes one cycle.
        const std::size_t merges = cyclesBefore - collection.GetCycles().size();
        totalMerges += int(merges);
        EXPECT_EQ(verticesBefore - 2 * merges, verticesAfter);
        std::multiset<DirectedEdge> removed;
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                            std::inserter(removed, removed.end()));
        // Inclusion respects multiplicity: an edge present twice before may be present at most
        // twice afterwards.
        EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
            << "a merge makes no edge";
        ASSERT_EQ(2 * merges, removed.size());
        // Edges are compared by count, so an edge removed twice needs its opposite removed twice
        // too.
        for (const DirectedEdge& e : removed)
            EXPECT_EQ(removed.count(e), removed.count({e.second, e.first})) << "removed in opposite pairs";
    }
    // The checks above would also hold if nothing ever merged; this bound rules that out with an
    // average of more than one merge per round.
    EXPECT_GT(totalMerges, 200) << "the collections do merge";
}
} // namespace CycleCollectionTest
} // namespace cycle_collection_test
