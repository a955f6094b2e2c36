// The box merger of the render management on short hand-made lists: overlap,
// separation, a gap only in z with three and with two axes, and a gap closed
// by the tolerance.
#include <qnArdevalCore/rendering/qnvBoundingBoxMerger.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using BoundingBox3d = cadcam::qn3dBoundingBox<float>;
using float3d = cadcam::qnTPoint3d<float>;
using Ardeval::qnvBoundingBoxMerger;
} // namespace

// The boxes share the region from 1 to 2 on each axis. The result is the box around both, which
// also covers corners that neither input filled.
TEST(BoundingBoxMergerTest, SimpleCase1)
{
    std::vector<BoundingBox3d> bbs{BoundingBox3d(float3d(0, 0, 0), float3d(2, 2, 2)),
                                   BoundingBox3d(float3d(1, 1, 1), float3d(3, 3, 3))};
    qnvBoundingBoxMerger(0.0f).Merge3d(bbs);
    ASSERT_TRUE(bbs.size() == 1);
    ASSERT_TRUE(bbs[0] == BoundingBox3d(float3d(0, 0, 0), float3d(3, 3, 3)));
}

// The boxes are 2 apart on each axis, so the list must come back with the same boxes in the same
// order.
TEST(BoundingBoxMergerTest, SimpleCase2)
{
    std::vector<BoundingBox3d> bbs{BoundingBox3d(float3d(0, 0, 0), float3d(1, 1, 1)),
                                   BoundingBox3d(float3d(3, 3, 3), float3d(4, 4, 4))};
    const std::vector<BoundingBox3d> bbsCopy = bbs;
    qnvBoundingBoxMerger(0.0f).Merge3d(bbs);
    ASSERT_TRUE(bbs == bbsCopy);
}

TEST(BoundingBoxMergerTest, SimpleCase3)
{
    std::vector<BoundingBox3d> bbs{BoundingBox3d(float3d(0, 0, 0), float3d(1, 1, 1)),
                                   BoundingBox3d(float3d(0, 0, 2), float3d(1, 1, 3))};
    const std::vector<BoundingBox3d> bbsCopy = bbs;
    qnvBoundingBoxMerger(0.0f).Merge3d(bbs);
    ASSERT_TRUE(bbs == bbsCopy);

    // The list is still unmerged here, as the check above has shown. In x and y the two boxes
    // coincide, so the gap from z = 1 to z = 2 no longer separates them, yet the merged box still
    // takes its z range from both: 0 to 3.
    qnvBoundingBoxMerger(0.0f).Merge2d(bbs);
    const std::vector<BoundingBox3d> result2d{BoundingBox3d(float3d(0, 0, 0), float3d(1, 1, 3))};
    ASSERT_TRUE(bbs == result2d);
}

TEST(BoundingBoxMergerTest, MergeTolerance)
{
    std::vector<BoundingBox3d> bbs{BoundingBox3d(float3d(0, 0, 0), float3d(1, 1, 1)),
                                   BoundingBox3d(float3d(0, 0, 1.1f), float3d(1, 1, 2))};
    const std::vector<BoundingBox3d> bbsCopy = bbs;
    qnvBoundingBoxMerger(0.0f).Merge3d(bbs);
    ASSERT_TRUE(bbs == bbsCopy);

    // The gap is 1.1 - 1 = 0.1, which blocks the merge at tolerance 0 and is bridged at 0.5. The
    // tolerance decides whether to merge but does not enlarge the result, which still ends at z =
    // 2.
    qnvBoundingBoxMerger(0.5f).Merge3d(bbs);
    const std::vector<BoundingBox3d> bbsResult{BoundingBox3d(float3d(0, 0, 0), float3d(1, 1, 2))};
    ASSERT_TRUE(bbs == bbsResult);
}
