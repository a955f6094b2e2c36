// Merge of point-sorted meshes: shared seams, triangle order, and mismatched
// sources refused before the destination changes.
#include "MeshTestSupport.h"

#include <mesh/qnMergeSortedMeshes.h>
#include <mesh/qnTriangleCollector.h>

#include <gtest/gtest.h>

namespace merge_sorted_meshes_tests
{
using namespace meshtest;
using MeshPtr = misc::qnAutoPointer<cadcam::qnContainerMeshD>;

namespace
{
// A strip of squares in the plane x = const, sorted through a collector.
MeshPtr SortedStrip(double x0, double x1, int squares)
{
    // The strip lies in z = 0 and runs along y, one unit per square. Each square adds corners its
    // neighbour has already added, so the collector must join them for the counts below to hold: 3
    // squares give 2 * 4 = 8 points and 6 triangles.
    cadcam::qnTriangleCollector<double> collector(1e-12);
    for (int i = 0; i < squares; ++i)
    {
        const double y0 = i;
        const double y1 = i + 1;
        // Both triangles turn counter-clockwise seen from +z, matching the normal. The first has
        // two corners on x1 and one on x0, the second the reverse.
        collector.AddTriangle(P3d(x0, y0, 0), P3d(x1, y0, 0), P3d(x1, y1, 0), P3d(0, 0, 1));
        collector.AddTriangle(P3d(x0, y0, 0), P3d(x1, y1, 0), P3d(x0, y1, 0), P3d(0, 0, 1));
    }
    // Same precision as the collector; the merge refuses a source whose precision differs from the
    // destination's.
    MeshPtr mesh(new cadcam::qnContainerMeshD(kMm, 1e-12));
    mesh->SetFromCollector(collector);
    return mesh;
}
} // namespace

TEST(MergeSortedMeshes, SharedSeamPointsAreJoined)
{
    // Two strips meeting along x = 1: a seam of 4 points.
    std::vector<MeshPtr> sources{SortedStrip(0, 1, 3), SortedStrip(1, 2, 3)};
    cadcam::qnTMeshD destination(kMm);
    cadcam::MergeSortedMeshes(destination, sources.begin(), sources.end());
    EXPECT_EQ(destination.GetNumberOfPoints(), 8u + 8u - 4u);
    EXPECT_EQ(destination.GetNumberOfTriangles(), 12u);
    // Each square has 3 triangle corners on its seam side, so 3 squares on both sides make 9 + 9 =
    // 18 uses of only 4 points. A wrongly renumbered index would change this sum even if the point
    // count stayed right.
    std::size_t seamUses = 0;
    for (std::size_t t = 0; t < destination.GetNumberOfTriangles(); ++t)
        for (std::size_t c = 0; c < 3; ++c)
            seamUses += destination.GetTriangleVertex(t, c).x == 1.0 ? 1 : 0;
    std::size_t seamPoints = 0;
    for (const P3d& p : destination.GetPoints())
        seamPoints += p.x == 1.0 ? 1 : 0;
    EXPECT_EQ(seamPoints, 4u);
    EXPECT_EQ(seamUses, 18u);
    // The result must itself be sorted, since it serves as an input of the next merge.
    for (std::size_t i = 1; i < destination.GetNumberOfPoints(); ++i)
        EXPECT_FALSE(cadcam::qnContainerMeshD::IsLessTolerant(destination.GetPoint(i), destination.GetPoint(i - 1), 1e-12));
    EXPECT_EQ(destination.GetPoints().capacity(), destination.GetPoints().size());
    // This read also fills the cached box before the second merge, so the later check can catch a
    // box that was not renewed.
    EXPECT_EQ(destination.GetBoundingBox().max, P3d(2, 3, 0));

    // The destination's own points take part as the first input.
    std::vector<MeshPtr> third{SortedStrip(2, 3, 3)};
    cadcam::MergeSortedMeshes(destination, third.begin(), third.end());
    // 12 points plus 8 new ones, less the 4 shared along x = 2.
    EXPECT_EQ(destination.GetNumberOfPoints(), 16u);
    EXPECT_EQ(destination.GetBoundingBox().max, P3d(3, 3, 0)) << "the cached box went stale";
}

TEST(MergeSortedMeshes, TrianglesFollowWhenTheirInputIsExhausted)
{
    // The second input ends first in point order, so its triangles come first.
    std::vector<MeshPtr> sources{SortedStrip(5, 6, 1), SortedStrip(0, 1, 1)};
    cadcam::qnContainerMeshD destination(kMm, 1e-12);
    cadcam::MergeSortedMeshes(destination, sources.begin(), sources.end());
    ASSERT_EQ(destination.GetNumberOfTriangles(), 4u);
    // The strips cover x 0 to 1 and 5 to 6, so any single corner tells which source a triangle
    // came from.
    EXPECT_LT(destination.GetTriangleVertex(0, 0).x, 2.0);
    EXPECT_GT(destination.GetTriangleVertex(3, 0).x, 4.0);
}

TEST(MergeSortedMeshes, MismatchedSourceLeavesTheDestinationAsItWas)
{
    struct Case
    {
        Units units;
        double precision;
        int code;
    };
    // Each case differs from the destination in one property only, so the code shows which check
    // refused it.
    for (const Case c : {Case{kInch, 1e-12, 3512}, Case{kMm, 1e-9, 3515}})
    {
        const MeshPtr base = SortedStrip(0, 1, 2);
        // A copy, so that base still holds the state to compare with after the refused merge.
        cadcam::qnContainerMeshD destination(*base);
        // Points and triangles come from two separate but identical strips, so the indices fit the
        // points.
        MeshPtr bad(new cadcam::qnContainerMeshD(SortedStrip(1, 2, 2)->GetPoints(), SortedStrip(1, 2, 2)->GetTriangles(),
                                                 c.units, c.precision));
        // The good source comes first: nothing may be merged before the bad one is seen.
        std::vector<MeshPtr> sources{SortedStrip(3, 4, 2), bad};
        EXPECT_EQ(ExpectQnException([&] { cadcam::MergeSortedMeshes(destination, sources.begin(), sources.end()); })
                      .GetCode(),
                  c.code);
        EXPECT_EQ(destination.GetPoints(), base->GetPoints());
        EXPECT_EQ(destination.GetNumberOfTriangles(), base->GetNumberOfTriangles());
    }
    // The null entry follows a good source, so the destination stays empty only if nothing is
    // merged before the null is met.
    std::vector<MeshPtr> withEmpty{SortedStrip(0, 1, 1), MeshPtr()};
    cadcam::qnContainerMeshD destination(kMm, 1e-12);
    EXPECT_EQ(Narrow(ExpectQnException([&] {
                  cadcam::MergeSortedMeshes(destination, withEmpty.begin(), withEmpty.end());
              }).GetMessage()),
              "Accessing QN_NULL pointer");
    EXPECT_EQ(destination.GetNumberOfPoints(), 0u);
}
} // namespace merge_sorted_meshes_tests
