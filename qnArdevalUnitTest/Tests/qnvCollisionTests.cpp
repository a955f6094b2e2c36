// The collision query's contract, built without an engine: what a default
// query and a point request need, and that the first nail given to a point
// request answers it with the segment's start.
#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qnTPoint.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace Ardeval
{
namespace
{
qnvSurfaceElement MakeCollisionElement(float nx, float ny, float nz, std::int32_t chunkId)
{
    qnvVertexData data;
    data.deviation = -1;
    data.normal[0] = nx;
    data.normal[1] = ny;
    data.normal[2] = nz;
    data.stamp = 0;
    data.chunkId = chunkId;
    return qnvSurfaceElement(0.0f, data);
}

// Two intervals of chunks 1 and 2; the point request never reads them.
qnvSurfaceElementList MakeTwoChunkNail()
{
    qnvSurfaceElementList nail;
    nail.push_back(MakeCollisionElement(0, 0, -1, 1));
    nail.push_back(MakeCollisionElement(1, 0, 1, 1));
    nail.push_back(MakeCollisionElement(3, 0, -1, 2));
    nail.push_back(MakeCollisionElement(4, 0, 11, 2));
    return nail;
}

qnvCollisionQuery::Request PointRequest()
{
    qnvCollisionQuery::Request request;
    request.wantsCollisionPoint = true;
    request.wantsCollidingChunks = false;
    return request;
}
} // namespace

TEST(qnvCollisionTests, qnvCollisionQuery)
{
    qnvCollisionQuery q;
    ASSERT_FALSE(q.NeedsFurtherNailpoints());
    ASSERT_TRUE(q.GetCollidingChunks().empty());
}

TEST(qnvCollisionTests, qnvCollisionQueryRequest)
{
    qnvCollisionQuery q(PointRequest(), nullptr, nullptr);
    ASSERT_TRUE(q.NeedsFurtherNailpoints());
}

TEST(qnvCollisionTests, qnvCollisionQueryRequestPoint)
{
    qnvCollisionQuery q(PointRequest(), nullptr, nullptr);
    EXPECT_TRUE(q.NeedsFurtherNailpoints());

    const qnvSurfaceElementList nail = MakeTwoChunkNail();
    const cadcam::qnTPoint3d<float> collisionPoint(1, 1, 1);
    const float interval[2] = {0.0f, 0.0f};
    const float start[3] = {1.0f, 1.0f, 1.0f};
    const float end[3] = {1.0f, 1.0f, 1.0f};
    qnvElementRange range;
    range.first = 0;
    range.last = 0;
    q.AddNailpoint(interval, start, end, nail, range);

    ASSERT_FALSE(q.NeedsFurtherNailpoints());
    ASSERT_EQ(q.GetCollisionPoint(), collisionPoint);
}
} // namespace Ardeval
