// The pull-down mesh creator on the named samples, counted by the direction
// of each stored normal; the restriction of a mesh to chosen triangles and
// the removal of hidden ones; and the curtain keeper on plain vertex values.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnvPullDownTestHelpers.h>
#include <qnvTestingMeshSamples.h>

#include <qnArdevalCore/engine/qnvPullDownMesh.h>
#include <qnArdevalCore/meshproc/qnvHiddenTriangles.h>
#include <qnArdevalCore/meshproc/qnvOpenMeshTools.h>
#include <qnArdevalCore/meshproc/qnvPullDownMeshCreator.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ArdevalMeshTesting
{
using PullDownMeshCreator = Ardeval::qnvPullDownMeshCreator<cadcam::qnTMesh<float>>;
using CurtainKeeper = Ardeval::CurtainKeeper<std::uint64_t>;
using namespace CompleteMeshes;

// Each test loads a sample into meshSrc, builds meshRes from it and compares the two. Where a test
// checks three numbers, they are the upward, downward and vertical triangles, in that order.
class PullDownMeshCreatorTest : public qnvTestingMeshCreationHelper
{
protected:
    int ResultingMeshGetNumAdditionalTriangles()
    {
        // Both sizes are unsigned, so they are cast before subtracting; a result with fewer
        // triangles than the source then gives a negative number and not a huge one.
        return static_cast<int>(meshRes->GetTriangles().size()) - static_cast<int>(meshSrc->GetTriangles().size());
    }

    void CreateResultingMesh(PullDownMeshCreator::Parameters parameters)
    {
        const Mesh& source = *meshSrc;
        meshRes = Ardeval::CreatePullDownMesh(source, parameters);
        // The checks sort triangles by their stored normals, so these must be brought up to date
        // for the new mesh before anything is counted.
        meshRes->RecalculateNormals();
    }

    void RemoveHiddenTrianglesToResult() { meshRes = Ardeval::OpenMeshTools::RemoveHiddenTriangles(meshSrc); }
};

// A curtain takes one triangle under an edge with one end on the level where curtains stop, two
// under an edge with both ends above it, and none under an edge lying on it. Here that is 1 + 1 +
// 0 = 2.
TEST_F(PullDownMeshCreatorTest, CreatesTwoCurtainsOnSingleTriangleWithTwoLowestPoints)
{
    LoadSample<TriangleWithTwoLowestPoints>();
    CreateResultingMesh(PullDownMeshCreator::ReadEngineSettings());
    EXPECT_EQ(2, ResultingMeshGetNumAdditionalTriangles());
}

// With a single lowest point, two edges touch the level and the third is wholly above it: 1 + 1 +
// 2 = 4.
TEST_F(PullDownMeshCreatorTest, CreatesFourCurtainsOnTriangleWithOneLowestPoint)
{
    LoadSample<TriangleWithOneLowestPoint>();
    CreateResultingMesh(PullDownMeshCreator::ReadEngineSettings());
    EXPECT_EQ(4, ResultingMeshGetNumAdditionalTriangles());
}

TEST_F(PullDownMeshCreatorTest, LeavesSingleBaseplateTriangleIntact)
{
    LoadSample<SingleTriangleUpParallelToGround>();
    std::uint64_t up = 0, down = 0, vertical = 0;
    GetNumTrianglesUpDownVertical(meshSrc, up, down, vertical);
    // Either orientation is accepted, so the test depends only on there being one triangle that is
    // not vertical, before and after.
    EXPECT_TRUE((up == 1 || down == 1) && (vertical == 0));
    CreateResultingMesh(PullDownMeshCreator::ReadEngineSettings());
    GetNumTrianglesUpDownVertical(meshRes, up, down, vertical);
    EXPECT_TRUE((up == 1 || down == 1) && (vertical == 0));
}

// The one vertical triangle must come out as the only one: hanging a curtain from it would raise
// the vertical count above 1.
TEST_F(PullDownMeshCreatorTest, LeavesSingleVerticalTriangleIntactWithoutAdditionalCurtain)
{
    LoadSample<SingleVerticalTriangle>();
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc,0,0,1));
    CreateResultingMesh(PullDownMeshCreator::ReadEngineSettings());
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshRes,0,0,1));
}

// The 6 vertical triangles already do the work of curtains, so the total stays at 7 + 6 = 13.
TEST_F(PullDownMeshCreatorTest, DoesNotCreateCurtainsOnVerticalsThatCanBeCombinedWithNonVerticalNeighbors)
{
    LoadSample<SailorsHat>();
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc,7,0,6));
    CreateResultingMesh(PullDownMeshCreator::ReadEngineSettings());
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshRes,7,0,6));
}

TEST_F(PullDownMeshCreatorTest, CreatesNecessaryCurtainsOnVerticalsEvenWhenCombiningWithVerticalNeighbors)
{
    LoadSample<PullDownMeshCreatorTestSamples::SailorsHatBroken>();
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc,5,0,4));
    CreateResultingMesh(PullDownMeshCreator::ReadEngineSettings());
    // The 4 vertical triangles of the source are kept and 8 curtain triangles are added, giving 12
    // vertical ones beside the 5 upward ones.
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshRes,5,0,4 + 8));
}

TEST_F(PullDownMeshCreatorTest, IgnoresCloseDirectlyMatchingCurtains)
{
    LoadSample<MeshWithSmallGap>();
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc,9,0,0));
    // The other parameters come from the engine settings, but the one under test is set
    // explicitly, so the expected counts do not depend on its configured value.
    PullDownMeshCreator::Parameters parameters = PullDownMeshCreator::ReadEngineSettings();
    parameters.eliminateMatchingCloseParallelCurtains = true;
    CreateResultingMesh(parameters);
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshRes,9,0,2));
}

// Same expectation as for the directly matching edges: curtains across a small gap are also
// dropped when their edges overlap only in part, leaving 2 vertical triangles.
TEST_F(PullDownMeshCreatorTest, IgnoresClosePartlyParallelCurtains)
{
    LoadSample<MeshWithSmallGapWithEdgesPartlyOverlapping>();
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc,9,0,0));
    PullDownMeshCreator::Parameters parameters = PullDownMeshCreator::ReadEngineSettings();
    parameters.eliminateMatchingCloseParallelCurtains = true;
    CreateResultingMesh(parameters);
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshRes,9,0,2));
}

TEST_F(PullDownMeshCreatorTest, IgnoringClosePartlyParallelCurtainsCanBeSwitchedOff)
{
    LoadSample<MeshWithSmallGapWithEdgesPartlyOverlapping>();
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc,9,0,0));
    PullDownMeshCreator::Parameters parameters = PullDownMeshCreator::ReadEngineSettings();
    // With the same sample and the elimination off, 10 vertical triangles remain in place of 2, so
    // the switch alone accounts for 8 of them.
    parameters.eliminateMatchingCloseParallelCurtains = false;
    CreateResultingMesh(parameters);
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshRes,9,0,10));
}

TEST_F(PullDownMeshCreatorTest, TurnsFacesRightSideUpAndCreatesRightNumberCurtains)
{
    LoadSample<TrianglesConnectedAtOneEdgeOneUpOneDown>();
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc, 1, 1, 0)) << "Initial";
    CreateResultingMesh(PullDownMeshCreator::ReadEngineSettings());
    // The downward triangle is turned over, not dropped: 1 up and 1 down become 2 up. The curtains
    // are checked twice, as 8 vertical triangles and as 8 more triangles than the source has, so
    // nothing else may have been added.
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshRes, 2, 0, 8)) << "Result";
    EXPECT_EQ(8, ResultingMeshGetNumAdditionalTriangles());
}

// Both triangles already face up here, yet the count is the same 8 as for the pair with opposite
// faces, so the number of curtains does not depend on how the source triangles are turned.
TEST_F(PullDownMeshCreatorTest, NoDuplicateCurtainsAtBoundary)
{
    LoadSample<TrianglesConnectedAtOneEdgeBothUp>();
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc, 2, 0, 0)) << "Initial";
    CreateResultingMesh(PullDownMeshCreator::ReadEngineSettings());
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshRes, 2, 0, 8)) << "Result";
    EXPECT_EQ(8, ResultingMeshGetNumAdditionalTriangles());
}

TEST_F(PullDownMeshCreatorTest, VerticalPiecesAreLeftStandingAndCombinedWithNonVerticalNeighbors)
{
    LoadSample<SailorsHat>();
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc, 7, 0, 6)) << "Initial";
    CreateResultingMesh(PullDownMeshCreator::ReadEngineSettings());
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshRes, 7, 0, 6)) << "Result";
}

TEST_F(PullDownMeshCreatorTest, BasePlateTriangleIsNotIgnored)
{
    LoadSample<TetraedarWithOneBasePlateTriangle>();
    // The sample may be oriented either way round, so three up with one down and the reverse are
    // both accepted. In the result all four triangles face up and none is vertical: the base
    // triangle is turned, kept, and gets no curtains.
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc, 3, 1, 0) || NumTrianglesUpDownVertical(meshSrc, 1, 3, 0)) << "Initial";
    CreateResultingMesh(PullDownMeshCreator::ReadEngineSettings());
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshRes, 4, 0, 0)) << "Result";
}

TEST_F(PullDownMeshCreatorTest, RemoveHiddenTrianglesDoesNotRemoveVisibleTriangles)
{
    LoadSample<TrianglesConnectedNonOverlapping>();
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc, 4, 0, 0)) << "Initial";
    RemoveHiddenTrianglesToResult();
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshSrc, 4, 0, 0)) << "Result";
}

TEST_F(PullDownMeshCreatorTest, ModifyMeshRestrictToGivenTriangles)
{
    LoadSample<TrianglesConnectedNonOverlapping>();
    ASSERT_TRUE(NumTrianglesUpDownVertical(meshSrc, 4, 0, 0)) << "Initial";
    // The list names the triangles to keep, not those to delete. Listing all four must therefore
    // change nothing.
    std::vector<std::uint64_t> triangles = {0, 1, 2, 3};
    meshSrc = Ardeval::OpenMeshTools::RestrictMeshToTriangles(meshSrc, triangles);
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshSrc, 4, 0, 0)) << "Keep All Triangles";
    triangles.clear();
    // Leaves out index 2, so three triangles remain. The indices refer to the mesh returned by the
    // first call, which still has all four and so keeps 0 to 3 valid.
    triangles = {0, 1, 3};
    meshSrc = Ardeval::OpenMeshTools::RestrictMeshToTriangles(meshSrc, triangles);
    EXPECT_TRUE(NumTrianglesUpDownVertical(meshSrc, 3, 0, 0)) << "Delete A Triangle";
}

// The keeper collects directed vertex pairs and hands back those that survive. It needs no mesh,
// so plain integers stand for the vertices. Googletest builds a new fixture per test, so both the
// keeper and the list start empty.
class CurtainKeeperTest : public testing::Test
{
protected:
    // Compares the pairs with their direction, so (0, 1) does not match (1, 0). Searching the
    // whole list keeps the tests free of any assumption about the order in which the curtains come
    // out.
    static bool InList(const std::vector<CurtainKeeper::VertexPair>& list, const CurtainKeeper::VertexPair& pair)
    {
        for (const CurtainKeeper::VertexPair& p : list)
        {
            if (p.first == pair.first && p.second == pair.second)
                return true;
        }
        return false;
    }

    static constexpr std::uint64_t v0 = 0;
    static constexpr std::uint64_t v1 = 1;
    static constexpr std::uint64_t v2 = 2;
    static constexpr std::uint64_t v3 = 3;

    CurtainKeeper keeper;
    std::vector<CurtainKeeper::VertexPair> list;
};

TEST_F(CurtainKeeperTest, NoCurtainsInMakesNoCurtainsOut)
{
    keeper.GetCurtains(list);
    EXPECT_EQ(0, list.size());
}

TEST_F(CurtainKeeperTest, SingleCurtainHasCorrectDirection)
{
    keeper.AddCurtain(CurtainKeeper::VertexPair(v0, v1));
    keeper.GetCurtains(list);
    // Fatal, because front() on an empty list would be undefined.
    ASSERT_EQ(1, list.size());
    const CurtainKeeper::VertexPair pair = list.front();
    EXPECT_EQ(0, pair.first);
    EXPECT_EQ(1, pair.second);
}

// Together with the test before it, this shows that a pair is returned as it was added and not
// sorted by vertex value: (1, 0) must not come back as (0, 1).
TEST_F(CurtainKeeperTest, SingleReversedCurtainHasCorrectDirection)
{
    keeper.AddCurtain(CurtainKeeper::VertexPair(v1, v0));
    keeper.GetCurtains(list);
    ASSERT_EQ(1, list.size());
    const CurtainKeeper::VertexPair pair = list.front();
    EXPECT_EQ(1, pair.first);
    EXPECT_EQ(0, pair.second);
}

// The three pairs form a closed ring. Sharing a vertex is no overlap, so all three stay, and the
// reverse of the last one, (0, 2), must not appear.
TEST_F(CurtainKeeperTest, SeveralNonoverlappingCurtainsHaveCorrectDirection)
{
    keeper.AddCurtain(CurtainKeeper::VertexPair(v0, v1));
    keeper.AddCurtain(CurtainKeeper::VertexPair(v1, v2));
    keeper.AddCurtain(CurtainKeeper::VertexPair(v2, v0));
    keeper.GetCurtains(list);
    ASSERT_EQ(3, list.size());
    EXPECT_TRUE(InList(list,CurtainKeeper::VertexPair(v0,v1)));
    EXPECT_TRUE(InList(list,CurtainKeeper::VertexPair(v1,v2)));
    EXPECT_TRUE(InList(list,CurtainKeeper::VertexPair(v2,v0)));
    EXPECT_FALSE(InList(list,CurtainKeeper::VertexPair(v0,v2)));
}

// Two curtains on the same edge in opposite directions cancel each other, and neither is returned.
TEST_F(CurtainKeeperTest, OverlappingCurtainEliminatesOut)
{
    keeper.AddCurtain(CurtainKeeper::VertexPair(v0, v1));
    keeper.AddCurtain(CurtainKeeper::VertexPair(v1, v0));
    keeper.GetCurtains(list);
    ASSERT_EQ(0, list.size());
}

// The directions are not offset against each other by number: two curtains one way and one the
// other way leave nothing, where a plain difference 2 - 1 would leave one.
TEST_F(CurtainKeeperTest, NonEqualAmountOverlappingCurtainEliminatesOut)
{
    keeper.AddCurtain(CurtainKeeper::VertexPair(v0, v1));
    keeper.AddCurtain(CurtainKeeper::VertexPair(v0, v1));
    keeper.AddCurtain(CurtainKeeper::VertexPair(v1, v0));
    keeper.GetCurtains(list);
    ASSERT_EQ(0, list.size());
}

// The edge between 0 and 1 disappears as in the test before. The two other curtains share vertices
// with it or with each other but have no opposite partner, so they survive, each in the direction
// it was added.
TEST_F(CurtainKeeperTest, EliminatingOutCurtainsDoesNotInfluenceOtherCurtains)
{
    keeper.AddCurtain(CurtainKeeper::VertexPair(v0, v1));
    keeper.AddCurtain(CurtainKeeper::VertexPair(v0, v1));
    keeper.AddCurtain(CurtainKeeper::VertexPair(v1, v0));
    keeper.AddCurtain(CurtainKeeper::VertexPair(v1, v2));
    keeper.AddCurtain(CurtainKeeper::VertexPair(v3, v2));
    keeper.GetCurtains(list);
    ASSERT_EQ(2, list.size());
    EXPECT_TRUE(InList(list,CurtainKeeper::VertexPair(v1,v2)));
    EXPECT_TRUE(InList(list,CurtainKeeper::VertexPair(v3,v2)));
    EXPECT_FALSE(InList(list,CurtainKeeper::VertexPair(v2,v1)));
    EXPECT_FALSE(InList(list,CurtainKeeper::VertexPair(v2,v3)));
}
} // namespace ArdevalMeshTesting
