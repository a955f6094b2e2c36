// The half-edge graph: reservation and its log lines, slot assignment,
// removal and reuse of pairs, the cyclic slot search, lookups and their
// errors, slot shifting and polygon vertex lists.
#include "StockLogTestSupport.h"

#include <qnArdevalCore/triangulation/nailneighbour/qnvHalfEdgeGraph.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace half_edge_graph_test
{
using Ardeval::NailNeighbourTriangulator::HalfEdgeGra;
using Ardeval::NailNeighbourTriangulator::HalfEdgePair;

// Converts character by character to char, so text comes through intact where each character fits
// in a char, as in the messages compared here.
std::string Narrow(const misc::qnstring& s)
{
    return std::string(s.begin(), s.end());
}

class HalfEdgeGraphLog : public stocktest::StockLogTest
{
};

TEST(HalfEdgeGraph, ANewGraphIsEmptyAndRefusesEdges)
{
    HalfEdgeGra g;
    EXPECT_EQ(0, g.GetNumberOfVertices());
    EXPECT_EQ(0, g.GetNumberOfHalfEdgeIds());
    EXPECT_EQ(0, g.GetNumberOfValidHalfEdges());
    EXPECT_EQ(0, g.GetNumberOfEdges());
    // Caught by hand rather than with EXPECT_THROW because the message text is checked as well as
    // the type.
    try
    {
        g.AddHalfEdge(0, 1);
        FAIL() << "no range error";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ("invalid vector<T> subscript", e.what());
    }
    // The refused edge must leave no ids behind, so the count is still 0 after the throw.
    EXPECT_EQ(0, g.GetNumberOfHalfEdgeIds());
}

TEST(HalfEdgeGraph, AnAddedEdgeIsAPairOfOppositeHalfEdges)
{
    HalfEdgeGra g;
    EXPECT_TRUE(g.ReserveVertices(3));
    // The first pair gets ids 0 and 1. Half-edge 0 runs from vertex 0 to vertex 1 and its twin
    // runs back, so the start of one is the end of the other.
    const HalfEdgePair pair = g.AddHalfEdge(0, 1);
    EXPECT_EQ(0, pair.first);
    EXPECT_EQ(1, pair.second);
    EXPECT_EQ(0, g.GetHalfEdgeStart(0));
    EXPECT_EQ(1, g.GetHalfEdgeEnd(0));
    EXPECT_EQ(1, g.GetHalfEdgeStart(1));
    EXPECT_EQ(0, g.GetHalfEdgeEnd(1));
    // A reserved vertex starts with eight empty slots, and AddHalfEdge appends behind them instead
    // of filling one. The half-edge therefore lands in slot 8 and the list holds nine.
    ASSERT_EQ(9, g.GetNumberOfSlots(0));
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(-1, g.GetHalfEdgeFromSlot(0, s));
    EXPECT_EQ(0, g.GetHalfEdgeFromSlot(0, 8));
    EXPECT_EQ(0, g.GetHalfEdge(0, 1));
    EXPECT_EQ(1, g.GetHalfEdge(1, 0));
    EXPECT_EQ(1, g.GetNumberOfAttachedEdges(0));
    EXPECT_EQ(1, g.GetNumberOfEdges());
}

TEST_F(HalfEdgeGraphLog, ReservationsGrowOnlyAndSayWhenTheyDo)
{
    ShowDebugMessages();
    HalfEdgeGra g;
    EXPECT_TRUE(g.ReserveVertices(7));
    EXPECT_TRUE(g.ReserveHalfEdges(40));
    EXPECT_EQ((std::vector<std::string>{"HalfEdgeGra-FromPoints: Reserved space for 7",
                                        "HalfEdgeGra-HalfEdges: Reserved space for 40"}),
              LogLines());
    // Cleared so that the check for an empty log covers just the refused requests that follow.
    ClearLog();
    // A request is refused when it does not exceed what is already reserved: 7 equals the reserved
    // 7, and 3 is below it.
    EXPECT_FALSE(g.ReserveVertices(7));
    EXPECT_FALSE(g.ReserveVertices(3));
    EXPECT_FALSE(g.ReserveHalfEdges(40));
    EXPECT_TRUE(LogLines().empty());
    // Reserving room for 40 half-edges creates no ids, whereas reserving vertices makes them
    // usable at once.
    EXPECT_EQ(0, g.GetNumberOfHalfEdgeIds());
    // With 7 vertices the valid indices are 0 to 6, so 7 is the first one outside. The graph grows
    // to 7 + 500 = 507 vertices, and index 100 then needs no further growth.
    g.AssureValidVertex(7);
    EXPECT_EQ(507, g.GetNumberOfVertices());
    g.AssureValidVertex(100);
    EXPECT_EQ(507, g.GetNumberOfVertices());
    try
    {
        // A negative index cannot be reached by growing, so it is an error instead.
        g.AssureValidVertex(-1);
        FAIL() << "no error";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(0, e.GetCode());
        EXPECT_EQ("Ardeval::NailNeighbourTriangulator::HalfEdgeGra::AssureValidVertex: HalfEdgeGraph: "
                  "Invalid Vertex",
                  Narrow(e.GetMessage()));
    }
}

TEST(HalfEdgeGraph, AssignedSlotsRefuseTakenOnes)
{
    HalfEdgeGra g;
    g.ReserveVertices(3);
    // The arguments are start, end, slot at the start and slot at the end. Half-edge 0 goes to
    // slot 2 of vertex 0, and its twin 1 to slot 0 of vertex 1.
    const HalfEdgePair first = g.AddHalfEdgeWithAssignedSlotNumber(0, 1, 2, 0);
    EXPECT_EQ((HalfEdgePair{0, 1}), first);
    EXPECT_EQ(0, g.GetHalfEdgeFromSlot(0, 2));
    EXPECT_EQ(1, g.GetHalfEdgeFromSlot(1, 0));
    // Either slot taken: nothing changes.
    EXPECT_EQ((HalfEdgePair{-1, -1}), g.AddHalfEdgeWithAssignedSlotNumber(0, 2, 2, 1));
    // Here the start slot is free and the end slot is the taken one, the reverse of the call
    // before. Both slots have to be tested before either is written, which the empty slot 1 of
    // vertex 2 confirms below.
    EXPECT_EQ((HalfEdgePair{-1, -1}), g.AddHalfEdgeWithAssignedSlotNumber(2, 1, 1, 0));
    EXPECT_EQ(2, g.GetNumberOfHalfEdgeIds());
    EXPECT_EQ(-1, g.GetHalfEdgeFromSlot(2, 1));
    // A default-built pair equals the refusal result {-1, -1}, so callers can test both with the
    // same function.
    EXPECT_FALSE(HalfEdgeGra::AddHalfEdgeSucceeded(HalfEdgePair{}));
    // A slot beyond the list grows it.
    const HalfEdgePair far = g.AddHalfEdgeWithAssignedSlotNumber(2, 0, 20, 3);
    // Slot 20 needs indices 0 to 20, so the list grows from 8 to 21 entries.
    EXPECT_EQ(21, g.GetNumberOfSlots(2));
    EXPECT_EQ(far.first, g.GetHalfEdgeFromSlot(2, 20));
    EXPECT_EQ(20u, g.GetSlotNumberDEBUG(far.first));
    EXPECT_EQ(far.first, g.GetHalfEdge(2, 0));
}

TEST(HalfEdgeGraph, RemovedPairsAreReusedLastInFirstOut)
{
    // The three edges take ids 0/1, 2/3 and 4/5. Removing 3 and then 4 frees the pairs {3, 2} and
    // {4, 5} in that order.
    HalfEdgeGra g;
    g.ReserveVertices(4);
    g.AddHalfEdge(0, 1);
    g.AddHalfEdge(1, 2);
    g.AddHalfEdge(2, 3);
    // Removed by its odd id: that id comes back as first.
    g.RemoveHalfEdge(3);
    g.RemoveHalfEdge(4);
    // Six ids exist and two pairs are free, which leaves 6 - 4 = 2 valid half-edges, or one edge.
    EXPECT_EQ(2, g.GetNumberOfValidHalfEdges());
    EXPECT_EQ(1, g.GetNumberOfEdges());
    EXPECT_FALSE(g.IsValidHalfEdge(3));
    EXPECT_FALSE(g.IsValidHalfEdge(-1));
    // A removed id is still within range, so asking for its end yields -1 rather than a throw.
    EXPECT_EQ(-1, g.GetHalfEdgeEnd(3));
    // Vertex 2 was the start of half-edges 3 and 4, and both are gone.
    EXPECT_EQ(0, g.GetNumberOfAttachedEdges(2));
    // Pair {4, 5} was freed last and is handed out first. The next edge gets {3, 2}, so id 3 now
    // starts at vertex 1, and the id count stays at 6.
    const HalfEdgePair a = g.AddHalfEdge(3, 0);
    EXPECT_EQ((HalfEdgePair{4, 5}), a);
    const HalfEdgePair b = g.AddHalfEdge(1, 3);
    EXPECT_EQ((HalfEdgePair{3, 2}), b);
    EXPECT_EQ(6, g.GetNumberOfHalfEdgeIds());
    EXPECT_EQ(1, g.GetHalfEdgeStart(3));
    EXPECT_EQ(3, g.GetHalfEdgeEnd(3));
    EXPECT_EQ(6, g.GetNumberOfValidHalfEdges());
}

TEST(HalfEdgeGraph, TheNextOccupiedSlotIsFoundCyclically)
{
    HalfEdgeGra g;
    g.ReserveVertices(6);
    const HalfEdgePair only = g.AddHalfEdgeWithAssignedSlotNumber(0, 1, 2, 0);
    // The starting slot itself is not part of the search. The sole half-edge sits in slot 2, so a
    // search from slot 2 finds nothing in either direction.
    EXPECT_EQ(-1, g.GetHalfEdgeFromNextSlotForVertex(0, 2, true));
    EXPECT_EQ(-1, g.GetHalfEdgeFromNextSlotForVertex(0, 2, false));
    // Forward from 5 the search passes 6 and 7, wraps to 0 and reaches 2. Backward from 0 it wraps
    // to 7 and comes down to 2.
    EXPECT_EQ(only.first, g.GetHalfEdgeFromNextSlotForVertex(0, 5, true));
    EXPECT_EQ(only.first, g.GetHalfEdgeFromNextSlotForVertex(0, 0, false));
    // Fills slots 0 to 3 of vertex 2. Vertex 3 is the end for both s = 0 and s = 3, but the end
    // slots 4 and 7 differ, so no assignment is refused.
    HalfEdgePair q[4];
    for (int s = 0; s < 4; ++s)
        q[s] = g.AddHalfEdgeWithAssignedSlotNumber(2, 3 + (s % 3), s, 4 + s);
    // Slots 4 to 7 of vertex 2 are empty and have to be skipped, both forward from 3 to 0 and
    // backward from 0 to 3.
    EXPECT_EQ(q[0].first, g.GetHalfEdgeFromNextSlotForVertex(2, 3, true));
    EXPECT_EQ(q[3].first, g.GetHalfEdgeFromNextSlotForVertex(2, 0, false));
    EXPECT_EQ(q[2].first, g.GetHalfEdgeFromNextSlotForVertex(2, 1, true));
}

TEST(HalfEdgeGraph, LookupsOfMissingEdgesFailEachInItsWay)
{
    HalfEdgeGra g;
    g.ReserveVertices(3);
    g.AddHalfEdge(0, 1);
    try
    {
        g.GetHalfEdge(0, 2);
        FAIL() << "no error";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(0, e.GetCode());
        EXPECT_EQ("Ardeval::NailNeighbourTriangulator::HalfEdgeGra::GetHalfEdge: Wanted vertex not found",
                  Narrow(e.GetMessage()));
    }
    // The same missing edge fails here with a type of its own and the generic text, so callers can
    // catch it separately from the error of GetHalfEdge.
    try
    {
        g.GetHalfEdgeId(0, 2);
        FAIL() << "no error";
    }
    catch (const HalfEdgeGra::ExceptionInvalidHalfEdge& e)
    {
        EXPECT_EQ(0, e.GetCode());
        EXPECT_EQ("Unknown error.", Narrow(e.GetMessage()));
        // The clone is held through the base type, yet Throw must raise the derived type. A plain
        // throw of the base reference would lose it.
        misc::qnAutoPointer<misc::qnException> copy = e.Clone();
        EXPECT_THROW(copy->Throw(), HalfEdgeGra::ExceptionInvalidHalfEdge);
    }
    // 77 is a marker: a failed lookup must leave the output argument untouched.
    Ardeval::NailNeighbourTriangulator::HalfEdgeId he = 77;
    EXPECT_FALSE(g.GetHalfEdgeExistsDEBUG(0, 2, &he));
    EXPECT_EQ(77, he);
    EXPECT_TRUE(g.GetHalfEdgeExistsDEBUG(1, 0, &he));
    EXPECT_EQ(1, he);
    EXPECT_EQ(0, g.GetHalfEdgeId(0, 1));
    // Ids 0 and 1 and vertices 0 to 2 exist, so 2 and 3 are the first values out of range. These
    // give a range error, unlike a removed id.
    EXPECT_THROW(g.GetHalfEdgeStart(2), std::out_of_range);
    EXPECT_THROW(g.GetHalfEdgesOfVertex(3), std::out_of_range);
}

TEST(HalfEdgeGraph, ShiftingASlotMovesTheSlotsBehindIt)
{
    HalfEdgeGra g;
    g.ReserveVertices(4);
    const HalfEdgePair a = g.AddHalfEdgeWithAssignedSlotNumber(0, 1, 0, 0);
    const HalfEdgePair b = g.AddHalfEdgeWithAssignedSlotNumber(0, 2, 1, 0);
    const HalfEdgePair c = g.AddHalfEdgeWithAssignedSlotNumber(0, 3, 3, 0);
    std::vector<Ardeval::NailNeighbourTriangulator::HalfEdgeId> affected;
    // An empty slot is inserted at 1, so a, b, -, c becomes a, -, b, -, c. The gap between b and c
    // moves along instead of absorbing the shift, and the list grows from 8 to 9 slots.
    g.ShiftBackBeginningAtSlot(0, 1, affected);
    // The output lists the half-edges whose slot changed, in slot order and without the empty
    // slots. Half-edge a lies before the shift and is not among them.
    EXPECT_EQ((std::vector<int>{b.first, c.first}), affected);
    EXPECT_EQ(9, g.GetNumberOfSlots(0));
    EXPECT_EQ(a.first, g.GetHalfEdgeFromSlot(0, 0));
    EXPECT_EQ(-1, g.GetHalfEdgeFromSlot(0, 1));
    EXPECT_EQ(b.first, g.GetHalfEdgeFromSlot(0, 2));
    EXPECT_EQ(-1, g.GetHalfEdgeFromSlot(0, 3));
    EXPECT_EQ(c.first, g.GetHalfEdgeFromSlot(0, 4));
    EXPECT_EQ(2u, g.GetSlotNumberDEBUG(b.first));
    EXPECT_EQ((std::vector<int>{a.first, b.first, c.first}), g.GetHalfEdgesOfVertex(0));
}

TEST(HalfEdgeGraph, AHalfEdgeMissingFromItsStartsListIsAnInconsistency)
{
    HalfEdgeGra g;
    g.ReserveVertices(3);
    const HalfEdgePair a = g.AddHalfEdgeWithAssignedSlotNumber(0, 1, 0, 0);
    EXPECT_EQ(0u, g.GetSlotNumberDEBUG(a.second));
    // A removed half-edge is in no slot list.
    g.RemoveHalfEdge(a.first);
    try
    {
        g.GetSlotNumberDEBUG(a.first);
        FAIL() << "no error";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(0, e.GetCode());
        EXPECT_EQ(
            "Internal failure: HalfEdge not existent at expected location - Graph is inconsistent (should "
            "never happen)",
            Narrow(e.GetMessage()));
    }
}

TEST(HalfEdgeGraph, APolygonsVertexListClosesOnItsFirstVertex)
{
    HalfEdgeGra g;
    g.ReserveVertices(5);
    std::vector<Ardeval::NailNeighbourTriangulator::HalfEdgeId> polygon;
    for (int v = 0; v < 5; ++v)
        polygon.push_back(g.AddHalfEdge(v, (v + 1) % 5).first);
    // Five edges give six entries, because the first vertex is repeated at the end. An empty
    // polygon has no vertex to repeat and gives an empty list.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 0}), g.GetPolygonVertexIds(polygon));
    EXPECT_TRUE(g.GetPolygonVertexIds({}).empty());
}
TEST(HalfEdgeGraph, TheSlotViewReadsEverySlotInPlace)
{
    HalfEdgeGra g;
    g.ReserveVertices(2);
    // Nine appended edges spill vertex 0 past its inline slots.
    std::vector<int> expected(8, -1);
    // The half-edges land in slots 8 to 16, behind the eight empty ones. Repeated edges between
    // the same two vertices are accepted.
    for (int k = 0; k < 9; ++k)
        expected.push_back(g.AddHalfEdge(0, 1).first);
    // The id must be read from the expected list before its entry is set to -1. Detaching empties
    // slot 10 but does not shorten the list.
    g.DetachHalfEdgePair(expected[10]);
    expected[10] = -1;
    const std::vector<int> seen(g.GetSlotsBegin(0), g.GetSlotsEnd(0));
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(std::size_t(g.GetNumberOfSlots(1)),
              std::size_t(std::distance(g.GetSlotsBegin(1), g.GetSlotsEnd(1))));
    // With two vertices, -1 and 2 lie just outside either end of the valid range.
    for (const int v : {-1, 2})
    {
        EXPECT_THROW(g.GetSlotsBegin(v), std::out_of_range);
        EXPECT_THROW(g.GetSlotsEnd(v), std::out_of_range);
    }
}
// The unchecked fill of empty link slots against the checked assignment:
// the same ids (fresh and reused), slots and ends after every step.
TEST(HalfEdgeGraph, FillingEmptyLinkSlotsUncheckedMatchesTheCheckedAssignment)
{
    for (unsigned seed : {1u, 7u, 42u})
    {
        std::mt19937 random(seed);
        // Both graphs receive the same edits in the same order. Ids depend on that history, so an
        // edit applied to just one of them would make later pairs differ.
        HalfEdgeGra checked, unchecked;
        const int vertices = 40;
        checked.ReserveVertices(vertices);
        unchecked.ReserveVertices(vertices);
        for (int step = 0; step < 2000; ++step)
        {
            const int a = int(random() % vertices), b = int(random() % vertices);
            const int slotA = int(random() % 4), slotB = int(random() % 4);
            if (random() % 5 == 0 && checked.GetNumberOfHalfEdgeIds() > 0)
            {
                // The id is drawn from all ids ever handed out, including removed ones, so it has
                // to be tested for validity before removal.
                const int h = int(random() % std::uint32_t(checked.GetNumberOfHalfEdgeIds()));
                if (checked.IsValidHalfEdge(h))
                {
                    checked.RemoveHalfEdge(h);
                    unchecked.RemoveHalfEdge(h);
                }
                continue;
            }
            // These are the conditions for the unchecked call: two different vertices with both
            // slots empty. Slots 0 to 3 exist from the start, so reading them cannot run past a
            // list.
            if (a == b || checked.GetHalfEdgeFromSlot(a, slotA) != -1 || checked.GetHalfEdgeFromSlot(b, slotB) != -1)
                continue;
            const HalfEdgePair want = checked.AddHalfEdgeWithAssignedSlotNumber(a, b, slotA, slotB);
            const HalfEdgePair got = unchecked.AddHalfEdgeInEmptyInlineSlotsUNCHECKED(a, b, slotA, slotB);
            ASSERT_EQ(want, got) << "seed " << seed << " step " << step;
        }
        ASSERT_EQ(checked.GetNumberOfHalfEdgeIds(), unchecked.GetNumberOfHalfEdgeIds());
        ASSERT_EQ(checked.GetNumberOfEdges(), unchecked.GetNumberOfEdges());
        // Many steps are skipped or remove an edge, so this makes sure that the graphs compared
        // are not nearly empty.
        EXPECT_GT(checked.GetNumberOfEdges(), 20) << "seed " << seed;
        for (int h = 0; h < checked.GetNumberOfHalfEdgeIds(); ++h)
            EXPECT_EQ(checked.GetHalfEdgeEnd(h), unchecked.GetHalfEdgeEnd(h)) << "seed " << seed << " id " << h;
        for (int v = 0; v < vertices; ++v)
        {
            // The lengths must agree first, since the three-iterator std::equal reads as many
            // elements from the second list as the first one has.
            ASSERT_EQ(checked.GetNumberOfSlots(v), unchecked.GetNumberOfSlots(v));
            EXPECT_TRUE(std::equal(checked.GetSlotsBegin(v), checked.GetSlotsEnd(v), unchecked.GetSlotsBegin(v)))
                << "seed " << seed << " vertex " << v;
        }
    }
}
} // namespace half_edge_graph_test

namespace half_edge_graph_model_test
{
using Ardeval::NailNeighbourTriangulator::HalfEdgeGra;
using Ardeval::NailNeighbourTriangulator::HalfEdgePair;

// The graph as plain lists: every vertex's slots, every id's end, the free
// pairs last in, first out.
struct Model
{
    // An entry of -1 is an empty slot. A removal writes -1 in place, so the later half-edges keep
    // their slot numbers.
    std::vector<std::vector<int>> slots;
    // Indexed by half-edge id, with -1 for a removed one. Starts are not stored: the start of a
    // half-edge is the end of its twin.
    std::vector<int> ends;
    std::vector<HalfEdgePair> freePairs;

    // Lists are added but not dropped, and each new vertex begins with eight empty slots, as in
    // the graph.
    void Grow(std::size_t n)
    {
        while (slots.size() < n)
            slots.push_back(std::vector<int>(8, -1));
    }
    // Reuses the pair freed last, or else adds two ids: with four ids present the result is {4,
    // 5}. The ends are left at -1, and the caller must set both.
    HalfEdgePair Allocate()
    {
        if (!freePairs.empty())
        {
            const HalfEdgePair p = freePairs.back();
            freePairs.pop_back();
            return p;
        }
        const int n = int(ends.size());
        ends.push_back(-1);
        ends.push_back(-1);
        return {n, n + 1};
    }
    // Extends the list with empty slots when needed, so passing the current length as the slot
    // appends. It overwrites without asking, so callers writing to a chosen slot test Taken first.
    void Put(int v, int s, int h)
    {
        if (int(slots[std::size_t(v)].size()) <= s)
            slots[std::size_t(v)].resize(std::size_t(s) + 1u, -1);
        slots[std::size_t(v)][std::size_t(s)] = h;
    }
    // A slot behind the end of the list counts as free. The length test comes first and keeps the
    // second operand from reading past the list.
    bool Taken(int v, int s) const
    {
        return s < int(slots[std::size_t(v)].size()) && slots[std::size_t(v)][std::size_t(s)] != -1;
    }
    // Returns the list length when the half-edge is not there, so it may be asked only for one
    // that the vertex holds.
    int SlotOf(int v, int h) const
    {
        const std::vector<int>& list = slots[std::size_t(v)];
        return int(std::find(list.begin(), list.end(), h) - list.begin());
    }
};

// Random edits, weighted to a few vertices with long lists and to slots 4
// to 7, against the model after every step: lengths, every slot, every end,
// the counts, the cyclic slot search and the slot of each half-edge.
TEST(HalfEdgeGraph, RandomEditsAgreeWithPlainSlotLists)
{
    for (unsigned seed : {3u, 11u, 29u, 64u})
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The standard fixes the sequence of mt19937 for a given seed, so a failure can be
        // repeated from the seed and step shown in the trace.
        std::mt19937 random(seed);
        HalfEdgeGra g;
        Model m;
        g.ReserveVertices(24);
        m.Grow(24);
        std::size_t pooledGrowths = 0;
        for (int step = 0; step < 3000; ++step)
        {
            SCOPED_TRACE("step " + std::to_string(step));
            const int vertices = int(g.GetNumberOfVertices());
            // Vertices 0 to 3 take most of the edges: their lists grow long.
            auto pick = [&] { return random() % 3u == 0u ? int(random() % 4u) : int(random() % std::uint32_t(vertices)); };
            const int a = pick(), b = pick();
            // Of 16 values, five append an edge, four assign slots, two use the unchecked call,
            // three remove, one shifts, and the last occasionally adds vertices.
            const unsigned op = random() % 16u;
            if (op < 5)
            {
                if (a == b)
                    continue;
                const HalfEdgePair want = m.Allocate();
                m.Put(a, int(m.slots[std::size_t(a)].size()), want.first);
                m.Put(b, int(m.slots[std::size_t(b)].size()), want.second);
                m.ends[std::size_t(want.first)] = b;
                m.ends[std::size_t(want.second)] = a;
                // Taken after the model's append, so it includes the new slot. A list of 25 or
                // more slots therefore counts as a growth.
                const std::size_t before = m.slots[std::size_t(a)].size();
                ASSERT_EQ(want, g.AddHalfEdge(a, b));
                pooledGrowths += before > 24u ? 1u : 0u;
            }
            else if (op < 9)
            {
                if (a == b)
                    continue;
                // Link slots, slots 4 to 7, and slots far behind the list.
                const int sa = int(random() % 3u == 0u ? 4u + random() % 4u : random() % 4u == 0u ? random() % 22u : random() % 4u);
                const int sb = int(random() % 4u);
                // Stays {-1, -1} if either slot is taken, which is the refusal expected from the
                // graph. The model must not allocate in that case, or its ids would run ahead.
                HalfEdgePair want;
                if (!m.Taken(a, sa) && !m.Taken(b, sb))
                {
                    want = m.Allocate();
                    m.Put(a, sa, want.first);
                    m.Put(b, sb, want.second);
                    m.ends[std::size_t(want.first)] = b;
                    m.ends[std::size_t(want.second)] = a;
                }
                ASSERT_EQ(want, g.AddHalfEdgeWithAssignedSlotNumber(a, b, sa, sb));
            }
            else if (op < 11)
            {
                // The unchecked call needs both slots empty and the vertices distinct, so other
                // draws are skipped.
                if (a == b || m.Taken(a, 0) || m.Taken(b, 1))
                    continue;
                const HalfEdgePair want = m.Allocate();
                m.Put(a, 0, want.first);
                m.Put(b, 1, want.second);
                m.ends[std::size_t(want.first)] = b;
                m.ends[std::size_t(want.second)] = a;
                ASSERT_EQ(want, g.AddHalfEdgeInEmptyInlineSlotsUNCHECKED(a, b, 0, 1));
            }
            else if (op < 14)
            {
                if (m.ends.empty())
                    continue;
                const int h = int(random() % m.ends.size());
                if (m.ends[std::size_t(h)] == -1)
                    continue;
                const int t = HalfEdgeGra::GetTwinHalfEdge(h);
                // Both starts are read through the ends, so this has to happen before the ends are
                // cleared below.
                const int startH = m.ends[std::size_t(t)], startT = m.ends[std::size_t(h)];
                m.slots[std::size_t(startH)][std::size_t(m.SlotOf(startH, h))] = -1;
                m.slots[std::size_t(startT)][std::size_t(m.SlotOf(startT, t))] = -1;
                m.ends[std::size_t(h)] = m.ends[std::size_t(t)] = -1;
                // The removed id goes first, whichever of the two it is. Removing 3 stores {3, 2},
                // and the next allocation returns the pair in that order.
                m.freePairs.push_back({h, t});
                g.RemoveHalfEdge(h);
            }
            else if (op < 15)
            {
                std::vector<int>& list = m.slots[std::size_t(a)];
                // The position may equal the list length. The shift then just appends an empty
                // slot and moves nothing.
                const int at = int(random() % (list.size() + 1u));
                std::vector<int> want;
                list.insert(list.begin() + at, -1);
                // Starts behind the inserted slot, so it collects exactly the half-edges that
                // moved, in slot order.
                for (std::size_t s = std::size_t(at) + 1u; s < list.size(); ++s)
                    if (list[s] != -1)
                        want.push_back(list[s]);
                std::vector<int> affected;
                g.ShiftBackBeginningAtSlot(a, at, affected);
                ASSERT_EQ(want, affected);
            }
            else if (step % 700 == 0)
            {
                // The current count is the first invalid index, so the call has to grow the graph
                // by 500 vertices beyond it, and the model follows.
                g.AssureValidVertex(vertices);
                m.Grow(std::size_t(vertices) + 500u);
            }
            ASSERT_EQ(std::int64_t(m.slots.size()), g.GetNumberOfVertices());
            ASSERT_EQ(std::int64_t(m.ends.size()), g.GetNumberOfHalfEdgeIds());
            ASSERT_EQ(std::int64_t(m.ends.size() - 2u * m.freePairs.size()), g.GetNumberOfValidHalfEdges());
            // Each step compares only the two vertices drawn, which keeps 3000 steps affordable;
            // the full comparison comes after the last step.
            for (const int v : {a, b})
            {
                const std::vector<int>& list = m.slots[std::size_t(v)];
                ASSERT_EQ(std::int64_t(list.size()), g.GetNumberOfSlots(v)) << "vertex " << v;
                ASSERT_TRUE(std::equal(list.begin(), list.end(), g.GetSlotsBegin(v))) << "vertex " << v;
                const int from = int(random() % list.size());
                for (const bool forward : {true, false})
                {
                    int want = -1;
                    // k runs from 1 to the length minus 1, so the starting slot is left out. Going
                    // backward, the length is added before subtracting to avoid unsigned
                    // wraparound: from 0 with 8 slots, k = 1 gives slot 7.
                    for (std::size_t k = 1; k < list.size() && want == -1; ++k)
                    {
                        const std::size_t c = forward ? (std::size_t(from) + k) % list.size()
                                                      : (std::size_t(from) + list.size() - k) % list.size();
                        want = list[c];
                    }
                    ASSERT_EQ(want, g.GetHalfEdgeFromNextSlotForVertex(v, from, forward)) << "vertex " << v;
                }
            }
        }
        for (std::size_t h = 0; h < m.ends.size(); ++h)
        {
            ASSERT_EQ(m.ends[h], g.IsValidHalfEdge(int(h)) ? g.GetHalfEdgeEnd(int(h)) : -1);
            if (m.ends[h] != -1)
            {
                const int start = m.ends[std::size_t(HalfEdgeGra::GetTwinHalfEdge(int(h)))];
                EXPECT_EQ(std::uint64_t(m.SlotOf(start, int(h))), g.GetSlotNumberDEBUG(int(h)));
            }
        }
        // Also covers vertices that no step touched, where a stray write by an edit elsewhere
        // would show.
        for (std::size_t v = 0; v < m.slots.size(); ++v)
            ASSERT_TRUE(std::equal(m.slots[v].begin(), m.slots[v].end(), g.GetSlotsBegin(int(v)))) << "vertex " << v;
        // The edits reached lists long enough to grow a second time.
        EXPECT_GT(pooledGrowths, 0u);
    }
}
} // namespace half_edge_graph_model_test
