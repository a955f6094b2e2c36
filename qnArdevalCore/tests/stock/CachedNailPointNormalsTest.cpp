// Nail points read from the three fields carry their unit normals in world
// order, like their positions, whichever field they come from: a box cut
// into a block shows walls facing along every axis, and a slanted normal
// written into a nail comes back with its grid and nail parts on the
// field's own axes.
#include "ExtFieldTestSupport.h"

#include <qnArdevalCore/stock/qnCachedSubvolume.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace cached_nail_point_normals_test
{

namespace CachedNailPointNormalsTest
{
using namespace Ardeval;
using Box = qnvExtFieldWorkpiece::Box;
using P = qnvExtFieldWorkpiece::Point;
using Scaling = qnvExtFieldWorkpiece::Scaling;

std::unique_ptr<qnvExtFieldWorkpiece> Block()
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.0f, Box(), 0.5f, Box());
    return stock;
}

TEST(CachedNailPointNormals, TheWallsOfACutFaceAlongTheirNails)
{
    const auto stock = Block();
    stocktest::CutBox(*stock, P(2, 2, 2), P(5, 5, 4));
    Scaling s[3];
    stock->GetFieldScaling(s[0], s[1], s[2]);
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const int i = Scaling::GetFloorIndex(3.1f, s[u].spacing, s[u].origin);
        const int j = Scaling::GetFloorIndex(3.1f, s[v].spacing, s[v].origin);
        std::vector<qnvNailPoint> points;
        std::atomic<std::uint64_t> counter{0};
        stock->CollectNailPoints(d, i, j, 0, s[d].count, points, counter);
        ASSERT_EQ(4u, points.size()) << "the block's two ends and the cut's two walls";
        for (const qnvNailPoint& p : points)
        {
            EXPECT_FLOAT_EQ(p.entry ? -1.0f : 1.0f, p.normal[d]) << "along the nail, out of the material";
            EXPECT_EQ(0.0f, p.normal[u]);
            EXPECT_EQ(0.0f, p.normal[v]);
            EXPECT_FLOAT_EQ(s[u].GetCoordinate(i), p.position[u]);
            EXPECT_FLOAT_EQ(s[v].GetCoordinate(j), p.position[v]);
        }
    }
}

TEST(CachedNailPointNormals, SlantedNormalsKeepTheirPartsOnTheFieldsAxes)
{
    const auto stock = Block();
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        qnvListSurface& surface = stock->GetSurface(d);
        qnvSurfaceElementList* nail = surface.GetNailForWrite(2, 3);
        ASSERT_NE(nullptr, nail);
        ASSERT_EQ(2u, nail->size());
        // Grid parts 0.3 and 0.4 (axes u and v), nail part -1.2; length 1.3.
        float* n = (*nail)[0].vertexData.normal;
        n[0] = 0.3f;
        n[1] = 0.4f;
        n[2] = -1.2f;
        const std::shared_ptr<qnCachedSubvolume> cached = stock->CreateCachedSubvolume(0, 0, 0, 4);
        const int blocks[3] = {1, 2, 0};
        const qnCachedSubvolume::Points& points = cached->GetBlock(blocks[d]).nails[2 + 3 * 5];
        ASSERT_FALSE(points.empty());
        const qnvNailPoint& p = points.front();
        EXPECT_NEAR(0.3f / 1.3f, p.normal[u], 1e-6f);
        EXPECT_NEAR(0.4f / 1.3f, p.normal[v], 1e-6f);
        EXPECT_NEAR(-1.2f / 1.3f, p.normal[d], 1e-6f);
    }
}
} // namespace CachedNailPointNormalsTest
} // namespace cached_nail_point_normals_test
