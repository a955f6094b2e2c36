// The building blocks of the nail-neighbour triangulator one by one: the
// bare half-edge graph, its section-direction slots, the triangulator data
// with its successor links, the polygon builder, and a whole stock.
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvHalfEdgeGraph.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvHalfEdgeToTrianglesBuilder.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvTriangulatorData.h>
#include <qnArdevalUtil/qnvMeshStatistics.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
using Components::BasicHalfEdgeToTrianglesBuilder;
using Triangulator::CreateMeshFromTriangulatorData;
using Triangulator::TriangulatorData;

// The fixture is empty: every test builds its own graph, since the amount of reserved space is
// part of what is being tested.
class PureHalfEdgeDataStructureTest : public testing::Test
{
};

TEST_F(PureHalfEdgeDataStructureTest, CanInitializeDatastructure)
{
    ASSERT_NO_THROW(HalfEdgeGra());
}

TEST_F(PureHalfEdgeDataStructureTest, AddingHalfedgesCrashesIfSpaceIsNotReserved)
{
    HalfEdgeGra heg;
    // Reserving vertices is a precondition of AddHalfEdge, even for vertex 0. The macro accepts an
    // exception of any type, so the test fixes that the call throws but not what it throws.
    ASSERT_ANY_THROW(heg.AddHalfEdge(0, 1));
}

TEST_F(PureHalfEdgeDataStructureTest, AddingHalfedges)
{
    HalfEdgeGra heg;
    const VertexId v1 = 0;
    const VertexId v2 = 1;
    heg.ReserveVertices(3);
    // One call creates both directions. The first id of the pair runs from the first argument to
    // the second (0 to 1), the second id runs back (1 to 0), and later tests rely on that order.
    const HalfEdgePair hes = heg.AddHalfEdge(0, 1);
    ASSERT_EQ(v1, heg.GetHalfEdgeStart(hes.first));
    ASSERT_EQ(v2, heg.GetHalfEdgeEnd(hes.first));
    ASSERT_EQ(v2, heg.GetHalfEdgeStart(hes.second));
    ASSERT_EQ(v1, heg.GetHalfEdgeEnd(hes.second));
}

// The six edges put twelve half-edges on the vertices, one at each end: 3 + 3 + 3 + 1 + 2 = 12.
// Vertex 1, for example, is an end of 0-1, 1-2 and 1-4, whichever side of the call it stood on.
TEST_F(PureHalfEdgeDataStructureTest, MultipleHalfedges)
{
    HalfEdgeGra heg;
    const VertexId v[5] = {0, 1, 2, 3, 4};
    heg.ReserveVertices(5);
    heg.AddHalfEdge(0, 1);
    heg.AddHalfEdge(0, 2);
    heg.AddHalfEdge(0, 3);
    heg.AddHalfEdge(1, 2);
    heg.AddHalfEdge(1, 4);
    heg.AddHalfEdge(2, 4);
    ASSERT_EQ(3, heg.GetNumberOfAttachedEdges(v[0]));
    ASSERT_EQ(3, heg.GetNumberOfAttachedEdges(v[1]));
    ASSERT_EQ(3, heg.GetNumberOfAttachedEdges(v[2]));
    ASSERT_EQ(1, heg.GetNumberOfAttachedEdges(v[3]));
    ASSERT_EQ(2, heg.GetNumberOfAttachedEdges(v[4]));
    // The expected neighbours of vertex 1, each with a flag saying whether the walk has met it
    // already.
    std::vector<std::pair<VertexId, bool>> v1ok = {{0, false}, {2, false}, {4, false}};
    std::size_t total = 0;
    // The slot range of a vertex may hold empty slots, so a walk over it has to test each entry
    // with IsValidHalfEdge before using it. The order of the neighbours is left open.
    for (auto slot = heg.GetSlotsBegin(v[1]); slot != heg.GetSlotsEnd(v[1]); ++slot)
    {
        const HalfEdgeId he = *slot;
        if (!heg.IsValidHalfEdge(he))
            continue;
        ++total;
        ASSERT_EQ(v[1], heg.GetHalfEdgeStart(he));
        // An entry matches only while its flag is unset, so a neighbour that turned up twice would
        // find no match and fail. Together with the total of 3 this proves that the neighbours are
        // exactly 0, 2 and 4.
        const auto it = std::find_if(v1ok.begin(), v1ok.end(), [&](const std::pair<VertexId, bool>& entry)
                                     { return entry.first == heg.GetHalfEdgeEnd(he) && !entry.second; });
        ASSERT_TRUE(it != v1ok.end());
        it->second = true;
    }
    ASSERT_EQ(3, total);
}

// GoogleTest compiles a test with the DISABLED_ prefix but skips it unless disabled tests are
// requested. When run, it throws unconditionally without touching a graph, so it reports a failure
// whatever AddHalfEdge does.
TEST_F(PureHalfEdgeDataStructureTest, DISABLED_AddHalfEdgeOnSameVerticesTwiceFails)
{
    // The graph does not refuse a second pair; the test states the rule.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // Rebuilds the qualified name of the running test body, suite_test_Test::TestBody, from the
    // names GoogleTest holds at run time, so the message follows a renaming of the test.
    const std::string body = std::string(info->test_suite_name()) + "_" + info->name() + "_Test::" + __func__;
    throw misc::qnException(0, misc::MakeErrorMessage(body.c_str(),
                                                      L"Adding a half-edge twice if already existent constitutes a "
                                                      L"programming error"));
}

namespace
{
// The square 0-1-2-3 with the diagonal 1-3.
void AddSquareWithDiagonal(HalfEdgeGra& heg)
{
    // Five edges give ten half-edges. The diagonal ends at 1 and 3, which therefore start with
    // three edges each, while 0 and 2 have two. The remove and detach tests count from these
    // numbers.
    heg.ReserveVertices(4);
    heg.AddHalfEdge(0, 1);
    heg.AddHalfEdge(1, 2);
    heg.AddHalfEdge(2, 3);
    heg.AddHalfEdge(3, 0);
    heg.AddHalfEdge(1, 3);
}
} // namespace

TEST_F(PureHalfEdgeDataStructureTest, RemoveHalfEdges)
{
    HalfEdgeGra heg;
    AddSquareWithDiagonal(heg);
    // The starting state is checked with ASSERT, which ends the test at once, because the later
    // counts mean nothing if the square is wrong. The results use EXPECT, so one run shows all
    // deviations.
    ASSERT_EQ(10, heg.GetNumberOfValidHalfEdges());
    ASSERT_EQ(3, heg.GetNumberOfHalfEdgesConnectedToDEBUG(1));
    ASSERT_EQ(3, heg.GetNumberOfHalfEdgesConnectedToDEBUG(3));
    // Passing one half removes both: the count falls from 10 to 8, and vertices 1 and 3 each lose
    // one edge.
    heg.RemoveHalfEdge(heg.GetHalfEdge(1, 3));
    EXPECT_EQ(8, heg.GetNumberOfValidHalfEdges());
    EXPECT_FALSE(heg.GetHalfEdgeExistsDEBUG(1, 3));
    EXPECT_EQ(2, heg.GetNumberOfHalfEdgesConnectedToDEBUG(1));
    EXPECT_EQ(2, heg.GetNumberOfHalfEdgesConnectedToDEBUG(3));
    // Adding the other diagonal after a removal must not bring the old one back, whatever ids the
    // new pair receives. The count returns to 10, but now 0 and 2 have three edges and 1 and 3
    // keep two.
    heg.AddHalfEdge(0, 2);
    EXPECT_EQ(10, heg.GetNumberOfValidHalfEdges());
    EXPECT_FALSE(heg.GetHalfEdgeExistsDEBUG(1, 3));
    EXPECT_TRUE(heg.GetHalfEdgeExistsDEBUG(0, 2));
    EXPECT_EQ(2, heg.GetNumberOfHalfEdgesConnectedToDEBUG(1));
    EXPECT_EQ(2, heg.GetNumberOfHalfEdgesConnectedToDEBUG(3));
    EXPECT_EQ(3, heg.GetNumberOfHalfEdgesConnectedToDEBUG(0));
    EXPECT_EQ(3, heg.GetNumberOfHalfEdgesConnectedToDEBUG(2));
}

TEST_F(PureHalfEdgeDataStructureTest, AttachAndDetachHalfEdges)
{
    HalfEdgeGra heg;
    AddSquareWithDiagonal(heg);
    ASSERT_EQ(10, heg.GetNumberOfValidHalfEdges());
    ASSERT_EQ(3, heg.GetNumberOfHalfEdgesConnectedToDEBUG(1));
    ASSERT_EQ(3, heg.GetNumberOfHalfEdgesConnectedToDEBUG(3));
    // Detaching differs from removing: the pair leaves the slots of its end vertices but its ids
    // stay valid. Hence the total stays at 10 where RemoveHalfEdge gives 8, although 1-3 can no
    // longer be found.
    const HalfEdgePair pair = heg.DetachHalfEdgePair(heg.GetHalfEdge(1, 3));
    EXPECT_EQ(10, heg.GetNumberOfValidHalfEdges());
    EXPECT_FALSE(heg.GetHalfEdgeExistsDEBUG(0, 2));
    EXPECT_FALSE(heg.GetHalfEdgeExistsDEBUG(1, 3));
    EXPECT_EQ(2, heg.GetNumberOfHalfEdgesConnectedToDEBUG(1));
    EXPECT_EQ(2, heg.GetNumberOfHalfEdgesConnectedToDEBUG(3));
    // The same two ids are hung between new end vertices, so the total is still 10. This turns the
    // diagonal without giving up the ids.
    heg.AttachHalfEdgePair(pair, 0, 2);
    EXPECT_EQ(10, heg.GetNumberOfValidHalfEdges());
    EXPECT_TRUE(heg.GetHalfEdgeExistsDEBUG(0, 2));
    EXPECT_FALSE(heg.GetHalfEdgeExistsDEBUG(1, 3));
    EXPECT_EQ(3, heg.GetNumberOfHalfEdgesConnectedToDEBUG(0));
    EXPECT_EQ(3, heg.GetNumberOfHalfEdgesConnectedToDEBUG(2));
}

namespace
{
// Has to match the number of edges added in SectionDirectionTest::SetUp; the collision test
// compares the graph against it before and after the refused calls.
const std::size_t numEdges = 6;
} // namespace

// Gives each test a fresh graph whose edges sit in chosen slots. GoogleTest builds a new fixture
// object and calls SetUp for every test, so edges added or shifted in one test don't reach the
// next.
class SectionDirectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 7; ++i)
            v[i] = i;
        heg.ReserveVertices(7);
        // The third argument is the slot at the first vertex, the fourth the slot at the second.
        // After all six calls, vertex 0 holds 3, 2, 1, 5 in slots 0 to 3, and vertex 1 holds 2 in
        // slot 0, 5 in slot 2 and 0 in slot 3, with slot 1 empty. Vertex 5 holds 1 in slot 0 and 0
        // in slot 3. Vertex 6 has no edges. The tests below depend on these gaps.
        heg.AddHalfEdgeWithAssignedSlotNumber(v[0], v[1], 2, 3);
        heg.AddHalfEdgeWithAssignedSlotNumber(v[0], v[2], 1, 3);
        heg.AddHalfEdgeWithAssignedSlotNumber(v[0], v[3], 0, 2);
        heg.AddHalfEdgeWithAssignedSlotNumber(v[1], v[2], 0, 2);
        heg.AddHalfEdgeWithAssignedSlotNumber(v[5], v[0], 3, 3);
        heg.AddHalfEdgeWithAssignedSlotNumber(v[5], v[1], 0, 2);
    }

    HalfEdgeGra heg;
    // Each id equals its index, which is why some tests can write plain numbers such as
    // GetHalfEdge(1, 5) instead.
    VertexId v[7];
};

TEST_F(SectionDirectionTest, SetMultipleEdgesWithOrientation)
{
    ASSERT_EQ(12, heg.GetNumberOfValidHalfEdges());
    ASSERT_EQ(0, heg.GetSlotNumberDEBUG(heg.GetHalfEdge(v[0], v[3])));
    ASSERT_EQ(2, heg.GetSlotNumberDEBUG(heg.GetHalfEdge(v[0], v[1])));
    ASSERT_EQ(1, heg.GetSlotNumberDEBUG(heg.GetHalfEdge(v[0], v[2])));
    // This edge was added as 5 to 0. Its half leaving vertex 0 takes the slot given for vertex 0,
    // so the direction of the call doesn't matter, only which slot belongs to which end.
    ASSERT_EQ(3, heg.GetSlotNumberDEBUG(heg.GetHalfEdge(v[0], v[5])));
    ASSERT_EQ(2, heg.GetSlotNumberDEBUG(heg.GetHalfEdge(v[3], v[0])));
    ASSERT_EQ(3, heg.GetSlotNumberDEBUG(heg.GetHalfEdge(v[1], v[0])));
    ASSERT_EQ(0, heg.GetSlotNumberDEBUG(heg.GetHalfEdge(v[1], v[2])));
    ASSERT_EQ(4, heg.GetNumberOfAttachedEdges(v[0]));
    ASSERT_EQ(2, heg.GetNumberOfAttachedEdges(v[5]));
}

// The search starts beside the given slot and goes up for true, down for false. It skips empty
// slots and wraps around at the ends.
TEST_F(SectionDirectionTest, GetHalfEdgeFromNextSlotForVertex)
{
    // Slot 2 is the only one in use at vertex 3. The search reports no half-edge in either
    // direction instead of coming round to the one it started from.
    EXPECT_EQ(INVALID_HALF_EDGE, heg.GetHalfEdgeFromNextSlotForVertex(v[3], 2, true));
    EXPECT_EQ(INVALID_HALF_EDGE, heg.GetHalfEdgeFromNextSlotForVertex(v[3], 2, false));
    // Wraps: after slot 3 of vertex 1 the next one in use is slot 0. Going up from 0, the
    // following line skips the empty slot 1 and lands on 2.
    EXPECT_EQ(heg.GetHalfEdgeFromSlot(v[1], 0), heg.GetHalfEdgeFromNextSlotForVertex(v[1], 3, true));
    EXPECT_EQ(heg.GetHalfEdgeFromSlot(v[1], 2), heg.GetHalfEdgeFromNextSlotForVertex(v[1], 0, true));
    EXPECT_EQ(heg.GetHalfEdgeFromSlot(v[1], 3), heg.GetHalfEdgeFromNextSlotForVertex(v[1], 2, true));
    EXPECT_EQ(heg.GetHalfEdgeFromSlot(v[1], 2), heg.GetHalfEdgeFromNextSlotForVertex(v[1], 3, false));
    EXPECT_EQ(heg.GetHalfEdgeFromSlot(v[1], 0), heg.GetHalfEdgeFromNextSlotForVertex(v[1], 2, false));
    EXPECT_EQ(heg.GetHalfEdgeFromSlot(v[1], 3), heg.GetHalfEdgeFromNextSlotForVertex(v[1], 0, false));
    // Vertex 0 has slots 0 to 3 all filled, so here only the wrap between 3 and 0 and the plain
    // steps to a direct neighbour are checked.
    EXPECT_EQ(heg.GetHalfEdgeFromSlot(v[0], 0), heg.GetHalfEdgeFromNextSlotForVertex(v[0], 3, true));
    EXPECT_EQ(heg.GetHalfEdgeFromSlot(v[0], 3), heg.GetHalfEdgeFromNextSlotForVertex(v[0], 0, false));
    EXPECT_EQ(heg.GetHalfEdgeFromSlot(v[0], 1), heg.GetHalfEdgeFromNextSlotForVertex(v[0], 0, true));
    EXPECT_EQ(heg.GetHalfEdgeFromSlot(v[0], 2), heg.GetHalfEdgeFromNextSlotForVertex(v[0], 3, false));
}

TEST_F(SectionDirectionTest, ResizingAndSetting)
{
    // Reserving again for the same number of vertices must keep the edges already there, which the
    // two counts after it confirm.
    heg.ReserveVertices(7);
    ASSERT_EQ(4, heg.GetNumberOfAttachedEdges(v[0]));
    ASSERT_EQ(2, heg.GetNumberOfAttachedEdges(v[5]));
    HalfEdgePair pair1, pair2;
    // Slot 4 lies past the highest slot in use at vertex 0, so a vertex isn't limited to the four
    // axis directions. The pairs are declared outside the macros because they are read again
    // below.
    EXPECT_NO_THROW(pair1 = heg.AddHalfEdgeWithAssignedSlotNumber(v[0], VertexId(6), 4, 0));
    EXPECT_NO_THROW(pair2 = heg.AddHalfEdgeWithAssignedSlotNumber(VertexId(6), v[5], 1, 2));
    EXPECT_TRUE(heg.AddHalfEdgeSucceeded(pair1));
    EXPECT_TRUE(heg.AddHalfEdgeSucceeded(pair2));
    EXPECT_EQ(2, heg.GetNumberOfAttachedEdges(VertexId(6)));
    EXPECT_EQ(5, heg.GetNumberOfAttachedEdges(v[0]));
    EXPECT_EQ(3, heg.GetNumberOfAttachedEdges(v[5]));
}

// Shifting makes room at a slot by moving it and the ones after it up by one. At vertex 1 the
// half-edge to 5 goes from slot 2 to 3 and the one to 0 from 3 to 4, while the one to 2 stays in
// slot 0.
TEST_F(SectionDirectionTest, ShiftBackBeginningAtSlot)
{
    heg.ReserveVertices(8);
    std::vector<HalfEdgeId> affected;
    const HalfEdgeId he15 = heg.GetHalfEdge(1, 5);
    const HalfEdgeId he10 = heg.GetHalfEdge(1, 0);
    const HalfEdgeId he12 = heg.GetHalfEdge(1, 2);
    ASSERT_EQ(0, heg.GetSlotNumberDEBUG(he12));
    ASSERT_EQ(2, heg.GetSlotNumberDEBUG(he15));
    ASSERT_EQ(3, heg.GetSlotNumberDEBUG(he10));
    ASSERT_EQ(INVALID_HALF_EDGE, heg.GetHalfEdgeFromSlot(VertexId(1), 1));
    heg.ShiftBackBeginningAtSlot(1, 2, affected);
    // The list receives the half-edges that moved and no others. Their ids survive the move, so
    // only slot numbers remembered elsewhere become stale.
    EXPECT_EQ(2, affected.size());
    EXPECT_TRUE(std::find(affected.begin(), affected.end(), he15) != affected.end());
    EXPECT_TRUE(std::find(affected.begin(), affected.end(), he10) != affected.end());
    EXPECT_EQ(0, heg.GetSlotNumberDEBUG(he12));
    EXPECT_EQ(3, heg.GetSlotNumberDEBUG(he15));
    EXPECT_EQ(4, heg.GetSlotNumberDEBUG(he10));
    // Slot 1 was empty before and stays so: the shift opens slot 2 and doesn't close or use up
    // gaps below it.
    EXPECT_EQ(INVALID_HALF_EDGE, heg.GetHalfEdgeFromSlot(VertexId(1), 1));
    EXPECT_EQ(INVALID_HALF_EDGE, heg.GetHalfEdgeFromSlot(VertexId(1), 2));
}

TEST_F(SectionDirectionTest, SetMultipleEdgesWithOrientationFailsOnCollidingSet)
{
    heg.ReserveVertices(7);
    ASSERT_EQ(numEdges, heg.GetNumberOfEdges());
    ASSERT_EQ(4, heg.GetNumberOfAttachedEdges(v[0]));
    ASSERT_EQ(2, heg.GetNumberOfAttachedEdges(v[5]));
    ASSERT_EQ(0, heg.GetNumberOfAttachedEdges(VertexId(6)));
    const HalfEdgePair invalidPair = {INVALID_HALF_EDGE, INVALID_HALF_EDGE};
    // Set to ids that differ from the invalid pair, so the comparisons below can only hold if the
    // call itself returned the invalid pair.
    HalfEdgePair pairA = {0, 0};
    HalfEdgePair pairB = {0, 0};
    // Slot 3 of vertex 5 already holds the edge to 0. A taken slot is reported through the
    // returned pair, not by an exception, so callers have to ask AddHalfEdgeSucceeded. The second
    // attempt swaps the arguments to cover the collision at the start vertex as well as at the
    // end.
    ASSERT_NO_THROW(pairA = heg.AddHalfEdgeWithAssignedSlotNumber(VertexId(6), v[5], 1, 3));
    EXPECT_EQ(invalidPair, pairA);
    EXPECT_FALSE(heg.AddHalfEdgeSucceeded(pairA));
    ASSERT_NO_THROW(pairB = heg.AddHalfEdgeWithAssignedSlotNumber(v[5], VertexId(6), 3, 1));
    EXPECT_EQ(invalidPair, pairB);
    EXPECT_FALSE(heg.AddHalfEdgeSucceeded(pairB));
    // A refused call must leave nothing behind, not even at the end whose slot was free: vertex 6
    // still has no edges.
    EXPECT_EQ(numEdges, heg.GetNumberOfEdges());
    EXPECT_EQ(4, heg.GetNumberOfAttachedEdges(v[0]));
    EXPECT_EQ(2, heg.GetNumberOfAttachedEdges(v[5]));
    EXPECT_EQ(0, heg.GetNumberOfAttachedEdges(VertexId(6)));
    // The same edge goes in once vertex 5 offers its free slot 2. It asks for slot 1 at vertex 6
    // again, which shows that the failed attempts did not occupy it.
    EXPECT_TRUE(heg.AddHalfEdgeSucceeded(heg.AddHalfEdgeWithAssignedSlotNumber(v[5], VertexId(6), 2, 1)));
}

namespace
{
// Numbers the 9 x 9 grid row by row: a step in i adds 1, a step in j adds 9. The centre (4, 4) is
// 4 + 36 = 40 and (5, 5) is 50.
VertexId GetPointId(int i, int j)
{
    return i + 9 * j;
}

// Builds a square with its corners counter-clockwise as seen from +z and returns the four
// half-edges along the outline in that order. Successor links are left unset, so that each test
// can set them its own way.
void CreateQuadrangle(TriangulatorData& td, std::vector<HalfEdgeId>& quadrangle)
{
    const Vector3f up = {0, 0, 1};
    const VertexId a = td.AddPoint({1, 1, 0}, up, true);
    const VertexId b = td.AddPoint({-1, 1, 0}, up, true);
    const VertexId c = td.AddPoint({-1, -1, 0}, up, true);
    const VertexId d = td.AddPoint({1, -1, 0}, up, true);
    td.ReservePoints(4);
    // Slots follow the same directions as in the parabolic grid. From a to b the edge runs towards
    // falling x, so it takes slot 2 at a and the opposite slot 0 at b.
    quadrangle = {td.AddHalfEdgePairWithSectionDirection(a, b, 2, 0).first,
                  td.AddHalfEdgePairWithSectionDirection(b, c, 3, 1).first,
                  td.AddHalfEdgePairWithSectionDirection(c, d, 0, 2).first,
                  td.AddHalfEdgePairWithSectionDirection(d, a, 1, 3).first};
}

// Follows the next links only; previous links are not looked at. A list of fewer than two
// half-edges doesn't count as closed.
bool CheckPolygonIsClosedAccordingToSuccessorInformation(const TriangulatorData& td,
                                                         const std::vector<HalfEdgeId>& polygon)
{
    const std::size_t n = polygon.size();
    if (n < 2)
        return false;
    for (std::size_t k = 0; k < n; ++k)
    {
        const HalfEdgeId here = polygon[k];
        // The remainder closes the ring: with four half-edges, k = 3 gives (3 + 1) % 4 = 0, so the
        // last must lead back to the first.
        const HalfEdgeId next = polygon[(k + 1) % n];
        // Invalid ids are rejected first, so GetNextHalfEdge is never asked about one.
        if (here == INVALID_HALF_EDGE || next == INVALID_HALF_EDGE || td.GetNextHalfEdge(here) != next)
            return false;
    }
    return true;
}
} // namespace

class TriangulatorSubpartTest : public testing::Test
{
protected:
    // A 9 x 9 grid on the paraboloid z = x^2 + y^2, linked along both axes:
    // slot 0 towards growing i, 1 growing j, 2 falling i, 3 falling j.
    void CreateParabolicGrid(TriangulatorData& td) const
    {
        td.ReservePoints(81);
        // There are 8 * 9 = 72 edges along each axis, 144 together, and two half-edges for each
        // makes 288.
        td.ReserveHalfEdges(288);
        // The arrays get their full size up front because the loops write by index out of order: j
        // runs innermost, so the ids come as 0, 9, 18 and so on.
        td.ResizePointArrays(81);
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j)
            {
                // Coordinates run from -0.5 to 0.5 in steps of 0.125, which a float holds exactly,
                // and the centre (4, 4) lies exactly on the lowest point.
                const float x = float(i - 4) * 0.125f;
                const float y = float(j - 4) * 0.125f;
                const VertexId id = GetPointId(i, j);
                td.points[std::size_t(id)] = {x, y, x * x + y * y};
                // The upward normal of z = x^2 + y^2 is (-2x, -2y, 1) before scaling. The constant
                // 1 keeps the sum at 1 or more, so the divisions below can't meet a zero length.
                const float sum = (-2 * y) * (-2 * y) + (-2 * x) * (-2 * x) + 1.0f;
                const float length = float(std::sqrt(double(sum)));
                td.normals[std::size_t(id)] = {-2 * x / length, -2 * y / length, 1 / length};
                td.orientationFlags.Set(std::uint64_t(id), true);
                // Without this bound the last point of a row would be linked to id + 1, the first
                // point of the next row. The neighbour's position may not be written yet at this
                // moment; the link needs only its id.
                if (i < 8)
                    td.AddHalfEdgePairWithSectionDirection(id, id + 1, 0, 2);
                if (j < 8)
                    td.AddHalfEdgePairWithSectionDirection(id, id + 9, 1, 3);
            }
    }
};

// In each of the four cells around the lowest point the diagonal must start at that point. It is
// the longer one: from (4, 4) to (5, 5) the height rises by 0.03125, while the rejected kind, such
// as (3, 4) to (4, 5), joins two points of equal height. A rule that simply took the shorter
// diagonal would fail here.
TEST_F(TriangulatorSubpartTest, QuadranglesHaveBetterDiagonalChosen)
{
    TriangulatorData data;
    CreateParabolicGrid(data);
    // Links the half-edges into cell outlines first; the builder then walks these outlines to find
    // its polygons.
    data.SetHalfEdgePolygonInformationFromSectionDirection();
    BasicHalfEdgeToTrianglesBuilder().BuildTriangles(data);
    const auto mesh = CreateMeshFromTriangulatorData(data.points, data.byTriangle.triangles);
    ASSERT_GT(mesh->GetNumberOfTriangles(), 0);
    HalfEdgeId heValue = INVALID_HALF_EDGE;
    HalfEdgeId* const he = &heValue;
    // The diagonals are looked up in the graph, not in the triangle list, so the builder has to
    // insert each chosen diagonal as an edge too.
    EXPECT_TRUE(data.heGraph.GetHalfEdgeExistsDEBUG(GetPointId(4, 4), GetPointId(3, 3), he));
    EXPECT_TRUE(data.heGraph.GetHalfEdgeExistsDEBUG(GetPointId(4, 4), GetPointId(5, 5), he));
    EXPECT_TRUE(data.heGraph.GetHalfEdgeExistsDEBUG(GetPointId(4, 4), GetPointId(3, 5), he));
    EXPECT_TRUE(data.heGraph.GetHalfEdgeExistsDEBUG(GetPointId(4, 4), GetPointId(5, 3), he));
    EXPECT_FALSE(data.heGraph.GetHalfEdgeExistsDEBUG(GetPointId(3, 4), GetPointId(4, 5), he));
    EXPECT_FALSE(data.heGraph.GetHalfEdgeExistsDEBUG(GetPointId(4, 3), GetPointId(5, 4), he));
}

TEST_F(TriangulatorSubpartTest, TriangulatePolygon)
{
    TriangulatorData td;
    std::vector<HalfEdgeId> poly;
    CreateQuadrangle(td, poly);
    BasicHalfEdgeToTrianglesBuilder triBuilder;
    // TriangulatePolygon is called directly here, so the test itself sets up the builder's record
    // of unvisited half-edges, sized by the number of ids in the graph.
    triBuilder.ResetUnvisited(std::uint64_t(td.heGraph.GetNumberOfHalfEdgeIds()));
    ASSERT_EQ(0, td.byTriangle.triangles.size());
    ASSERT_EQ(4, poly.size());
    // The polygon comes in as an explicit list; the successor links were never set. Four corners
    // give 4 - 2 = 2 triangles.
    EXPECT_TRUE(triBuilder.TriangulatePolygon(td, poly));
    EXPECT_EQ(2, td.byTriangle.triangles.size());
}

TEST_F(TriangulatorSubpartTest, SetSuccessorToHalfEdge)
{
    TriangulatorData td;
    std::vector<HalfEdgeId> quadrangle;
    CreateQuadrangle(td, quadrangle);
    // Adding half-edges does not link them: the successor stays invalid until it is set.
    for (std::size_t index = 0; index < 4; ++index)
        EXPECT_EQ(INVALID_HALF_EDGE, td.GetNextHalfEdge(quadrangle[index]));
    // One call sets both directions. The previous links checked at the end have no setter call of
    // their own.
    td.SetSuccessor(quadrangle[0], quadrangle[1]);
    td.SetSuccessor(quadrangle[1], quadrangle[2]);
    td.SetSuccessor(quadrangle[2], quadrangle[3]);
    td.SetSuccessor(quadrangle[3], quadrangle[0]);
    EXPECT_EQ(quadrangle[1], td.GetNextHalfEdge(quadrangle[0]));
    EXPECT_EQ(quadrangle[2], td.GetNextHalfEdge(quadrangle[1]));
    EXPECT_EQ(quadrangle[3], td.GetNextHalfEdge(quadrangle[2]));
    EXPECT_EQ(quadrangle[0], td.GetNextHalfEdge(quadrangle[3]));
    EXPECT_EQ(quadrangle[3], td.GetPrevHalfEdge(quadrangle[0]));
    EXPECT_EQ(quadrangle[0], td.GetPrevHalfEdge(quadrangle[1]));
    EXPECT_EQ(quadrangle[1], td.GetPrevHalfEdge(quadrangle[2]));
    EXPECT_EQ(quadrangle[2], td.GetPrevHalfEdge(quadrangle[3]));
}

TEST_F(TriangulatorSubpartTest, InsertingHalfEdgeWithSuccessor)
{
    TriangulatorData td;
    std::vector<HalfEdgeId> quadrangle;
    CreateQuadrangle(td, quadrangle);
    td.SetPolygonSuccessors(quadrangle);
    ASSERT_TRUE(CheckPolygonIsClosedAccordingToSuccessorInformation(td, quadrangle));
    ASSERT_EQ(4, quadrangle.size());
    // These are the corners between which the diagonal will run, ids 1 and 3. The names differ
    // from those in CreateQuadrangle, where the same corners are b and d.
    const VertexId a = td.heGraph.GetHalfEdgeEnd(quadrangle[0]);
    const VertexId b = td.heGraph.GetHalfEdgeEnd(quadrangle[2]);
    ASSERT_EQ(quadrangle[1], td.GetNextHalfEdge(quadrangle[0]));
    ASSERT_EQ(quadrangle[3], td.GetNextHalfEdge(quadrangle[2]));
    ASSERT_EQ(quadrangle[0], td.GetPrevHalfEdge(quadrangle[1]));
    ASSERT_EQ(quadrangle[2], td.GetPrevHalfEdge(quadrangle[3]));
    ASSERT_FALSE(td.heGraph.GetHalfEdgeExistsDEBUG(a, b));
    // Splits the outline 0-1-2-3 into two rings. The first half starts at the end of quadrangle[0]
    // and leads on to quadrangle[3]; the second starts at the end of quadrangle[2] and leads on to
    // quadrangle[1]. Each ring has three half-edges, and the checks below follow every changed
    // link forwards and backwards.
    const HalfEdgePair pair = td.AddHalfEdgePairAsSuccessorsOf(quadrangle[0], quadrangle[2]);
    EXPECT_TRUE(td.heGraph.AddHalfEdgeSucceeded(pair));
    EXPECT_TRUE(td.heGraph.GetHalfEdgeExistsDEBUG(a, b));
    EXPECT_EQ(pair.first, td.GetNextHalfEdge(quadrangle[0]));
    EXPECT_EQ(pair.second, td.GetNextHalfEdge(quadrangle[2]));
    EXPECT_EQ(pair.first, td.GetPrevHalfEdge(quadrangle[3]));
    EXPECT_EQ(pair.second, td.GetPrevHalfEdge(quadrangle[1]));
    EXPECT_EQ(quadrangle[1], td.GetNextHalfEdge(pair.second));
    EXPECT_EQ(quadrangle[3], td.GetNextHalfEdge(pair.first));
    EXPECT_EQ(quadrangle[2], td.GetPrevHalfEdge(pair.second));
    EXPECT_EQ(quadrangle[0], td.GetPrevHalfEdge(pair.first));
}

TEST_F(TriangulatorSubpartTest, RemoveHalfEdgePair)
{
    TriangulatorData td;
    std::vector<HalfEdgeId> quadrangle;
    CreateQuadrangle(td, quadrangle);
    td.SetPolygonSuccessors(quadrangle);
    const HalfEdgePair pair = td.AddHalfEdgePairAsSuccessorsOf(quadrangle[0], quadrangle[2]);
    ASSERT_EQ(10, td.GetNumberOfHalfEdges());
    EXPECT_EQ(pair.first, td.GetNextHalfEdge(quadrangle[0]));
    EXPECT_EQ(pair.second, td.GetNextHalfEdge(quadrangle[2]));
    const VertexId a = td.heGraph.GetHalfEdgeEnd(quadrangle[0]);
    const VertexId b = td.heGraph.GetHalfEdgeEnd(quadrangle[2]);
    // Undoes the split: with either half given, both go, and the neighbours on each side are
    // joined again, so quadrangle[0] is once more followed by quadrangle[1]. The outline's eight
    // half-edges remain.
    td.RemoveHalfEdgePair(pair.first);
    EXPECT_EQ(8, td.GetNumberOfHalfEdges());
    EXPECT_FALSE(td.heGraph.GetHalfEdgeExistsDEBUG(a, b));
    EXPECT_EQ(quadrangle[1], td.GetNextHalfEdge(quadrangle[0]));
    EXPECT_EQ(quadrangle[3], td.GetNextHalfEdge(quadrangle[2]));
    EXPECT_EQ(quadrangle[0], td.GetPrevHalfEdge(quadrangle[1]));
    EXPECT_EQ(quadrangle[2], td.GetPrevHalfEdge(quadrangle[3]));
}

TEST_F(TriangulatorSubpartTest, FlipHalfEdgePair)
{
    TriangulatorData td;
    std::vector<HalfEdgeId> quadrangle;
    CreateQuadrangle(td, quadrangle);
    td.SetPolygonSuccessors(quadrangle);
    const HalfEdgePair pair = td.AddHalfEdgePairAsSuccessorsOf(quadrangle[0], quadrangle[2]);
    const VertexId a = td.heGraph.GetHalfEdgeStart(quadrangle[0]);
    const VertexId b = td.heGraph.GetHalfEdgeStart(quadrangle[1]);
    const VertexId c = td.heGraph.GetHalfEdgeStart(quadrangle[2]);
    const VertexId d = td.heGraph.GetHalfEdgeStart(quadrangle[3]);
    ASSERT_EQ(10, td.GetNumberOfHalfEdges());
    EXPECT_TRUE(td.heGraph.GetHalfEdgeExistsDEBUG(b, d));
    EXPECT_FALSE(td.heGraph.GetHalfEdgeExistsDEBUG(a, c));
    EXPECT_EQ(pair.first, td.GetNextHalfEdge(quadrangle[0]));
    EXPECT_EQ(pair.second, td.GetNextHalfEdge(quadrangle[2]));
    // Must be read before the pair is removed, because the links of the pair are the way to these
    // two. They are quadrangle[3] and quadrangle[1], whose ends are the corners a and c that the
    // new diagonal has to join.
    const HalfEdgeId afterFirst = td.GetNextHalfEdge(pair.first);
    const HalfEdgeId afterSecond = td.GetNextHalfEdge(td.heGraph.GetTwinHalfEdge(pair.first));
    td.RemoveHalfEdgePair(pair.first);
    td.AddHalfEdgePairAsSuccessorsOf(afterFirst, afterSecond);
    EXPECT_EQ(10, td.GetNumberOfHalfEdges());
    ASSERT_TRUE(td.heGraph.GetHalfEdgeExistsDEBUG(a, c));
    ASSERT_FALSE(td.heGraph.GetHalfEdgeExistsDEBUG(b, d));
    const HalfEdgeId ac = td.heGraph.GetHalfEdge(a, c);
    const HalfEdgeId ca = td.heGraph.GetTwinHalfEdge(ac);
    // After the flip the rings are quadrangle[0], quadrangle[1], ca and quadrangle[2],
    // quadrangle[3], ac. Both must close, or the triangles built from them would be wrong.
    EXPECT_EQ(quadrangle[1], td.GetNextHalfEdge(quadrangle[0]));
    EXPECT_EQ(ca, td.GetNextHalfEdge(quadrangle[1]));
    EXPECT_EQ(quadrangle[0], td.GetNextHalfEdge(ca));
    EXPECT_EQ(quadrangle[3], td.GetNextHalfEdge(quadrangle[2]));
    EXPECT_EQ(ac, td.GetNextHalfEdge(quadrangle[3]));
    EXPECT_EQ(quadrangle[2], td.GetNextHalfEdge(ac));
}

TEST_F(TriangulatorSubpartTest, SetHalfEdgePolygonInformationFromSectionDirection)
{
    TriangulatorData td;
    CreateParabolicGrid(td);
    const VertexId vertex = GetPointId(4, 4);
    const VertexId vU = GetPointId(4, 5);
    const VertexId vUR = GetPointId(5, 5);
    const VertexId vR = GetPointId(5, 4);
    const VertexId vRD = GetPointId(5, 3);
    const VertexId vD = GetPointId(4, 3);
    const VertexId vDL = GetPointId(3, 3);
    const VertexId vL = GetPointId(3, 4);
    const VertexId vLU = GetPointId(3, 5);
    const std::vector<HalfEdgeId> edges = td.heGraph.GetHalfEdgesOfVertex(vertex);
    ASSERT_EQ(4, edges.size());
    // The grid sets slots but no successors; those exist only after the separate pass below.
    for (const HalfEdgeId he : edges)
        EXPECT_EQ(INVALID_HALF_EDGE, td.GetNextHalfEdge(he));
    td.SetHalfEdgePolygonInformationFromSectionDirection();
    // The successor is the half-edge one slot above the slot pointing back. Arriving at vU, the
    // way back is slot 3, so the next is slot 0 towards vUR; at vR the way back is 2 and the next
    // 3, towards vRD. The cells are thus walked clockwise as seen from +z, opposite to the outline
    // in CreateQuadrangle.
    EXPECT_EQ(td.heGraph.GetHalfEdgeId(vU, vUR), td.GetNextHalfEdge(td.heGraph.GetHalfEdgeId(vertex, vU)));
    EXPECT_EQ(td.heGraph.GetHalfEdgeId(vR, vRD), td.GetNextHalfEdge(td.heGraph.GetHalfEdgeId(vertex, vR)));
    EXPECT_EQ(td.heGraph.GetHalfEdgeId(vD, vDL), td.GetNextHalfEdge(td.heGraph.GetHalfEdgeId(vertex, vD)));
    EXPECT_EQ(td.heGraph.GetHalfEdgeId(vL, vLU), td.GetNextHalfEdge(td.heGraph.GetHalfEdgeId(vertex, vL)));
}

TEST_F(TriangulatorSubpartTest, AddingPoints)
{
    TriangulatorData td;
    CreateParabolicGrid(td);
    const Vector3f& p50 = td.GetPoint(50);
    const Vector3f& p40 = td.GetPoint(40);
    // The midpoint of ids 40 and 50 is (0.0625, 0.0625, 0.015625). It is computed into its own
    // vector before AddPoint, since the references may no longer hold once the point array grows.
    const Vector3f middle = {(p50[0] + p40[0]) * 0.5f, (p50[1] + p40[1]) * 0.5f, (p50[2] + p40[2]) * 0.5f};
    // Adds an 82nd point, one more than the grid reserved, with a zero normal. There is no
    // expectation, so the test passes as long as the call returns normally.
    td.AddPoint(middle, {0, 0, 0}, td.GetOrientation(40));
}

// GoogleTest gives the BROKEN_ prefix no meaning, unlike DISABLED_, so this test runs unless a
// filter leaves it out.
TEST_F(TriangulatorSubpartTest, BROKEN_CompleteTriangulation)
{
    NailNeighbourTriangulationParameters options;
    options.simulationList = nullptr;
    options.box = {3.0e38f, 3.0e38f, 3.0e38f, -3.0e38f, -3.0e38f, -3.0e38f};
    qnvEngine engine;
    // The path is relative, so the sample is found only when the test starts from the directory
    // that contains samples.
    engine.DeserializeCurrentStock(misc::qnstring(L"samples/ChunkDetectionTest/three_chunks_milling.wp"));
    // The stock is reached through the engine, which therefore has to stay in scope until the
    // triangulation is done.
    qnvWorkpiece& stock = *static_cast<qnvEngineInterface&>(engine).GetStockHolder();
    const MeshPointer mesh = TriangulateWorkpiece(stock, options);
    const SimpleChangeableMesh::MeshStatistics stats(*mesh);
    // Checked along with the two below because a mesh without triangles could count as consistent
    // and closed.
    EXPECT_GT(stats.triangles.numTriangles, 0);
    EXPECT_TRUE(stats.MeshIsConsistent());
    EXPECT_TRUE(stats.MeshIsClosed());
}
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
