/*
 * Checks what the rasterizers of two stock models write into a nail when triangles are scanned
 * over it. In the field, a nail holds one height with its vertex data, and a later triangle
 * replaces both when it wins the comparison. In the list surface, a nail is reached through a
 * pointer: caps make it point to nails shared by the surface, while an ordinary triangle adds an
 * element to a list. The last part follows a smoothed normal that may oppose the face it belongs
 * to.
 */
#include "StockTestSupport.h"

#include <qnArdevalCore/meshcut/qnvFieldWorkpieceRasterizer.h>
#include <qnArdevalCore/meshcut/qnvListSurfaceRasterizer.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace surface_rasterizers_test
{
using namespace Ardeval;
using P = cadcam::qnTPoint3d<double>;
using PF = cadcam::qnTPoint3d<float>;

TEST(SurfaceRasterizers, FieldRasterizersKeepTheLowestOrHighest)
{
    qnvFieldWorkpiece field;
    field.Initialize(cadcam::qn3dBoundingBox<float>(PF(0, 0, 0), PF(8, 8, 20)), 1.0f, false);
    struct Case
    {
        const char* name;
        int mode;
        float start;
        float heights[2];
        // In mode 1 a height above the limit is lowered to it: with limit 2, heights 5 and 3 both
        // become 2. The second is then not lower than the stored 2, so the first triangle's normal
        // stays. In mode 2 the limit of 10 lies above both heights and changes nothing.
        float limit;
        float expected;
        int normalOfSecond;  // which triangle's normal stays, negated for mode 2
    };
    const Case cases[] = {
        {"lowest", 1, 10.0f, {5.0f, 3.0f}, 20.0f, 3.0f, 1},
        {"lowest, limited: the second no longer lower", 1, 10.0f, {5.0f, 3.0f}, 2.0f, 2.0f, 0},
        {"highest", 2, -1.0f, {3.0f, 5.0f}, 10.0f, 5.0f, 1},
        {"highest, first stays", 2, -1.0f, {5.0f, 3.0f}, 10.0f, 5.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The nail still holds the previous case's result, so it restarts from a height that the
        // first triangle beats: 10 is above the heights of the lowest cases, -1 below those of the
        // highest cases.
        field.GetNail(2, 3).height = c.start;
        field.SetChanged(false);
        const float normals[2][3] = {{0.0f, 0.6f, 0.8f}, {0.6f, 0.0f, 0.8f}};
        for (int t = 0; t < 2; ++t)
        {
            const float h = c.heights[t];
            if (c.mode == 1)
            {
                // Each triangle gets its own rasterizer, so the second one can compare only with
                // what the first left in the field.
                qnvFieldWorkpiece::Rasterizer<1> r(field);
                EXPECT_FLOAT_EQ(20.0f, r.GetHeightLimit()) << "the field box's height";
                r.SetHeightLimit(c.limit);
                r.SetTriangleNormal(normals[t][0], normals[t][1], normals[t][2]);
                // Node (2, 3) is strictly inside, as 2 > 1, 3 > 2 and 2 + 3 < 7, so no edge rule
                // decides whether it is covered.
                r.Rasterize(P(1, 2, h), P(5, 2, h), P(1, 6, h));
            }
            else
            {
                qnvFieldWorkpiece::Rasterizer<2> r(field);
                r.SetHeightLimit(c.limit);
                r.SetTriangleNormal(normals[t][0], normals[t][1], normals[t][2]);
                r.Rasterize(P(1, 2, h), P(5, 2, h), P(1, 6, h));
            }
        }
        const qnvSurfaceElement& e = field.GetNail(2, 3);
        EXPECT_FLOAT_EQ(c.expected, e.height);
        const float sign = c.mode == 1 ? 1.0f : -1.0f;
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(sign * normals[c.normalOfSecond][k], e.vertexData.normal[k]);
        EXPECT_EQ(-1, e.vertexData.deviation);
        EXPECT_EQ(0, e.vertexData.stamp);
        EXPECT_EQ(-1, e.vertexData.auxId);
        EXPECT_TRUE(field.IsChanged());
    }
}

TEST(SurfaceRasterizers, ListSurfaceRasterizers)
{
    qnvListSurface surface(qnvCoordinateSelector(2u));
    surface.Initialize(stocktest::Axis(8), stocktest::Axis(8), 0.0f, 10.0f);
    surface.InitDefaultNail(1.0f, 6.0f);
    surface.InitMinNail(1.0f);
    surface.InitMaxNail(6.0f);

    // A cap scanned as lower then as upper bound leaves the default nail.
    qnvListSurface::Rasterizer caps(surface, false, 0.0);
    caps.RasterizeMinNails(P(0, 0, 1), P(4, 0, 1), P(0, 4, 1));
    // This compares pointers, not contents: the covered nail has to be the shared minimum nail
    // itself.
    EXPECT_EQ(surface.GetMinNail(), surface.GetNail(1, 1));
    caps.RasterizeMaxNails(P(0, 0, 6), P(4, 0, 6), P(0, 4, 6));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; i + j < 4; ++j)
            EXPECT_EQ(surface.GetDefaultNail(), surface.GetNail(i, j)) << i << "," << j;
    // Node (4, 0) lies on the slanted edge x + y = 4, which the scan leaves out, so neither cap
    // touched it.
    EXPECT_EQ(surface.GetEmptyNail(), surface.GetNail(4, 0));

    // The normal must be non-zero here, or the check that the copy below has dropped it would
    // prove nothing.
    caps.SetTriangleNormal(0.0f, 0.0f, 1.0f);
    caps.Rasterize(P(5, 5, 3), P(7, 5, 3), P(5, 7, 3));
    ASSERT_EQ(1u, surface.GetNail(5, 5)->size());
    EXPECT_FLOAT_EQ(3.0f, surface.GetNail(5, 5)->front().height);
    EXPECT_EQ(-1, surface.GetNail(5, 5)->front().vertexData.auxId);

    // A copy keeps grid and target, not the triangle.
    const qnvListSurface::Rasterizer copy(caps);
    EXPECT_EQ(&surface, &copy.GetTarget());
    EXPECT_EQ(caps.GetColumnCount(), copy.GetColumnCount());
    EXPECT_EQ(caps.GetRowsPerUnit(), copy.GetRowsPerUnit());
    EXPECT_EQ(0.0f, copy.GetTriangleNormal()[2]);
    EXPECT_EQ(0.0, copy.GetPlaneNormal()[2]);

    struct Case
    {
        const char* name;
        PF normal;
        float expected[3];
    };
    // The face's height component is +1. A normal with a negative z opposes it and loses that
    // component: (0.6, 0, -0.8) becomes (0.6, 0, 0) and is scaled to (1, 0, 0). From (0, 0, -1)
    // nothing is left to scale, so the result is the zero vector rather than a division by zero.
    const Case cases[] = {{"against the face, tilted", PF(0.6f, 0, -0.8f), {1, 0, 0}},
                          {"against the face, along the nail", PF(0, 0, -1), {0, 0, 0}},
                          {"with the face", PF(0, 0.6f, 0.8f), {0, 0.6f, 0.8f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvListSurface target(qnvCoordinateSelector(2u));
        target.Initialize(stocktest::Axis(8), stocktest::Axis(8), 0.0f, 10.0f);
        qnvListSurface::SmoothRasterizer smooth(target, FieldInterleaving());
        smooth.SetFaceHeightComponent(1.0f);
        smooth.RasterizeTriangle(PF(1, 1, 2), PF(4, 1, 2), PF(1, 4, 2), c.normal, c.normal, c.normal);
        const qnvSurfaceElementList& nail = *target.GetNail(2, 2);
        ASSERT_EQ(1u, nail.size());
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.expected[k], nail[0].vertexData.normal[k], 1e-6) << k;
    }
}
} // namespace surface_rasterizers_test
