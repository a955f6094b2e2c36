// The duplicate removal of the mesh-tool simulation's triangle lists: two
// coincident triangles of opposite orientation cancel, and the survivor comes
// back with its corners in ascending order.
#include <qnArdevalCore/meshcut/qnvMeshToolSweptVolume.h>
#include <qnArdevalCore/meshcut/qnvMeshToolTriangle.h>

#include <gtest/gtest.h>

#include <vector>

namespace Ardeval
{
TEST(GeneralMeshToolTest, RemoveDuplicates1)
{
    using P = qnvMeshToolTriangle::Point;
    const qnvMeshToolTriangle first(P(0, 1, 0), P(0, 0, 0), P(0, 0, 1));
    const qnvMeshToolTriangle second(P(0, 0, 1), P(0, 0, 0), P(0, 1, 0));
    const qnvMeshToolTriangle third(P(0, 0, 1), P(1, 0, 0), P(0, 1, 0));
    const qnvMeshToolTriangle result(P(0, 0, 1), P(0, 1, 0), P(1, 0, 0));

    std::vector<qnvMeshToolTriangle> triangles;
    triangles.push_back(first);
    triangles.push_back(second);
    triangles.push_back(third);
    MeshToolSweep::RemoveDuplicates(triangles);

    ASSERT_EQ(1, triangles.size());
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(result.m_p[i][k], triangles[0].m_p[i][k]);
}
} // namespace Ardeval
