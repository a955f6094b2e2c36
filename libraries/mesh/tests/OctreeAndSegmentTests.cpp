// Sparse octrees (depth limits, node paths, shared index release, zero-size
// boxes) and the segment length and end-point distance helpers.
#include "MeshTestSupport.h"

#include <mesh/qnOctree.h>
#include <mesh/qnSegmentDistances.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace octree_and_segment_tests
{
using namespace meshtest;
using cadcam::qnSharedIndex;

namespace
{
// The error texts carry the tree's type in this fixed spelling. The tests compare whole strings,
// so even the space in "> >" and the word "class" count.
const std::string kTreeIndex = "cadcam::qnSimpleOctree<unsigned __int64>";
const std::string kTreeShared = "cadcam::qnSimpleOctree<class misc::qnAutoPointer<unsigned __int64> >";
} // namespace

TEST(Octree, DepthLimits)
{
    // Depth 31 gives 2^31 cells along an axis, so the constructor cannot allocate the nodes in
    // advance. The shift is done in 64 bits because a signed 32-bit int cannot hold 2^31.
    EXPECT_EQ(cadcam::qnSimpleOctree<std::uint64_t>(31).GetSize(), std::uint64_t(1) << 31);
    for (const std::uint64_t depth : {std::uint64_t(0), std::uint64_t(32)})
    {
        EXPECT_EQ(Narrow(ExpectQnException([&] { cadcam::qnSimpleOctree<std::uint64_t> tree(depth); }).GetMessage()),
                  kTreeIndex + "::qnSimpleOctree: Cannot create Octree with Deep = 0  or Deep > 31 !!!");
        EXPECT_EQ(Narrow(ExpectQnException([&] { cadcam::qnSimpleOctree<qnSharedIndex> tree(depth); }).GetMessage()),
                  kTreeShared + "::qnSimpleOctree: Cannot create Octree with Deep = 0  or Deep > 31 !!!");
    }
}

TEST(Octree, PathsFollowTheCoordinateBits)
{
    cadcam::qnSimpleOctree<std::uint64_t> tree(3);
    using Node = cadcam::qnSimpleOctree<std::uint64_t>::qnOctreeNode;
    // At depth 3 a coordinate has three bits: x = 5 is 101, y = 3 is 011, z = 1 is 001. Each level
    // takes one bit of each, highest first, with x worth 1, y worth 2 and z worth 4. The top bits
    // 1, 0, 0 give child 1 and the next bits 0, 1, 0 give child 2.
    EXPECT_TRUE(tree.AddElementToLevel(5, 3, 1, 2, 42));
    Node* first = tree.GetRoot()->GetNextNode(1);
    ASSERT_NE(first, nullptr);
    for (std::uint64_t i = 0; i < 8; ++i)
    {
        if (i != 1)
        {
            EXPECT_EQ(tree.GetRoot()->GetNextNode(i), nullptr);
        }
    }
    Node* second = first->GetNextNode(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetElements(), std::vector<std::uint64_t>{42});
    // The lowest bit is not on the path to a level-2 node.
    EXPECT_TRUE(tree.AddElementToLevel(4, 2, 0, 2, 43));
    EXPECT_EQ(second->GetElements(), (std::vector<std::uint64_t>{42, 43}));
    // Level 0 is the root itself, so no bit of the coordinates is used.
    EXPECT_TRUE(tree.AddElementToLevel(7, 7, 7, 0, 44));
    EXPECT_EQ(tree.GetRoot()->GetElements(), std::vector<std::uint64_t>{44});

    // The grid has 8 cells a side, so 8 is the first coordinate outside. Its low three bits are
    // 000 and would lead to child 0, which must not have been created.
    EXPECT_FALSE(tree.AddElementToLevel(8, 0, 0, 2, 45));
    EXPECT_EQ(tree.GetRoot()->GetNextNode(0), nullptr) << "no node for a cell outside the grid";
    // Levels run from 0 to depth - 1. A wrong level throws, whereas a cell outside the grid only
    // returns false.
    EXPECT_EQ(Narrow(ExpectQnException([&] { tree.AddElementToLevel(0, 0, 0, 3, 1); }).GetMessage()),
              kTreeIndex + "::AddElementToLevel: Incorrect depth used");
    EXPECT_EQ(Narrow(ExpectQnException([&] { tree.GetRoot()->GetNextNode(8); }).GetMessage()),
              kTreeIndex + "::qnOctreeNode::GetNextNode: Incorrect Node Index");
    EXPECT_EQ(Narrow(ExpectQnException([&] { tree.GetRoot()->AddNextNode(nullptr, 9); }).GetMessage()),
              kTreeIndex + "::qnOctreeNode::AddNextNode: Incorrect Node Index");
}

TEST(Octree, SharedIndicesAreReleasedWithTheirLastHolder)
{
    const qnSharedIndex index(new std::uint64_t(7));
    {
        cadcam::qnLine3dOctree<float, qnSharedIndex> tree(
            cadcam::qn3dBoundingBox<float>(P3f(0, 0, 0), P3f(8, 8, 8)), 3);
        for (std::uint64_t x = 0; x < 8; ++x)
            tree.AddElementToLevel(x, 0, 0, 2, index);
        // Level 2 ignores the lowest bit, so x = 0 and x = 1 share a node, but each insertion
        // holds its own reference: 8 in the tree and 1 here.
        EXPECT_EQ(index.GetRefCount(), 9);
        // The box side of 8 is divided by 2^3 cells.
        EXPECT_EQ(tree.GetCellSize(), P3f(1, 1, 1));
    }
    // Destroying the tree has to give back all 8 references.
    EXPECT_EQ(index.GetRefCount(), 1);
}

TEST(Octree, ZeroSizedBoxIsRefusedExactly)
{
    EXPECT_EQ(Narrow(ExpectQnException([] {
                  cadcam::qnPoint3dOctree<float, std::uint64_t> tree(
                      cadcam::qn3dBoundingBox<float>(P3f(0, 0, 0), P3f(1, 1, 0)), 4);
              }).GetMessage()),
              "cadcam::qnPoint3dOctree<float,unsigned __int64>::qnPoint3dOctree: Cannot create octree with zero dimension");
    EXPECT_EQ(Narrow(ExpectQnException([] {
                  cadcam::qnPoint3dOctree<double, qnSharedIndex> tree(
                      cadcam::qn3dBoundingBox<double>(P3d(0, 0, 0), P3d(0, 1, 1)), 4);
              }).GetMessage()),
              "cadcam::qnPoint3dOctree<double,class misc::qnAutoPointer<unsigned __int64> >::qnPoint3dOctree: Cannot "
              "create octree with zero dimension");
    // Only an extent of exactly zero is refused. A z extent of 1e-30 over 4 cells gives 2.5e-31,
    // which a float still represents as more than zero.
    const cadcam::qnPoint3dOctree<float, std::uint64_t> thin(
        cadcam::qn3dBoundingBox<float>(P3f(0, 0, 0), P3f(1, 1, 1e-30f)), 2);
    EXPECT_GT(thin.GetCellSize().z, 0.0f);
}

// ---------------------------------------------------------------- segments

TEST(SegmentDistances, PairRecordsAndClampingToTheEnds)
{
    using Seg = cadcam::qnTSegment3d<double>;
    const Seg a(P3d(0, 0, 0), P3d(10, 0, 0));
    const Seg b(P3d(0, 1, 0), P3d(10, 1, 0));
    std::vector<cadcam::SegmentPointDistance<double>> records(4);
    // The first two records take the ends of a as query points against b, the last one the end of
    // b against a. This order is part of what callers rely on.
    cadcam::ComputeSegmentPairDistances(a, b, 2.0, records);
    for (const auto& r : records)
    {
        EXPECT_EQ(r.squaredDistance, 1.0);
        EXPECT_TRUE(r.withinTolerance);
    }
    EXPECT_EQ(records[0].closestPoint, P3d(0, 1, 0));
    EXPECT_EQ(records[0].queryPoint, P3d(0, 0, 0));
    EXPECT_EQ(records[3].closestPoint, P3d(10, 0, 0));

    cadcam::SegmentPointDistance<double> r;
    // The nearest point on the endless line would be (12, 0, 0) itself. Clamping to the segment
    // moves it to the end (10, 0, 0), at distance 2.
    cadcam::ComputePointSegmentDistance(P3d(12, 0, 0), a, 2.0, r);
    EXPECT_EQ(r.squaredDistance, 4.0);
    EXPECT_TRUE(r.withinTolerance) << "squared values: 4 <= 2 * 2";
    EXPECT_EQ(r.closestPoint, P3d(10, 0, 0));
    // A segment of zero length has no direction to project on, and the result is the distance to
    // its single point: 9 + 16 = 25, above 4.9 * 4.9 = 24.01.
    cadcam::ComputePointSegmentDistance(P3d(3, 4, 0), Seg(P3d(0, 0, 0), P3d(0, 0, 0)), 4.9, r);
    EXPECT_EQ(r.squaredDistance, 25.0);
    EXPECT_FALSE(r.withinTolerance);

    // Four records are needed. The first two are written before the access to the third throws.
    std::vector<cadcam::SegmentPointDistance<double>> tooFew(2);
    EXPECT_THROW(cadcam::ComputeSegmentPairDistances(a, b, 2.0, tooFew), std::out_of_range);
    EXPECT_EQ(tooFew[1].queryPoint, P3d(10, 0, 0)) << "records before the failing one stay filled";
}

TEST(SegmentDistances, Lengths)
{
    using Seg = cadcam::qnTSegment3d<float>;
    // The lengths come back in input order: a 3-4-5 triangle gives 5, and a segment whose ends
    // coincide gives 0.
    const std::vector<float> lengths =
        cadcam::ComputeSegmentLengths(std::vector<Seg>{Seg(P3f(0, 0, 0), P3f(3, 4, 0)), Seg(P3f(1, 1, 1), P3f(1, 1, 1))});
    EXPECT_EQ(lengths, (std::vector<float>{5.0f, 0.0f}));
    EXPECT_TRUE(cadcam::ComputeSegmentLengths(std::vector<Seg>()).empty());
}
} // namespace octree_and_segment_tests
