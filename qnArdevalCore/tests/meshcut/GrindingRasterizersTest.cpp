// The rasterisers from world triangles into one intermediate nail buffer:
// the window, flat triangles, the normal each kind stores, the interleaved
// rows, and which rasteriser the grinding simulation picks per triangle.
#include <qnArdevalCore/meshcut/IntermediateNailBufferRasterizers.h>
#include <qnArdevalCore/meshcut/qnvGrindingSimulation.h>
#include <qnArdevalCore/stock/IntermediateNailBuffer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace GrindingRasterizersTest
{
using namespace Ardeval;
using P = cadcam::qnTPoint3d<float>;

// [0, 10]^3 at 0.5: nodes 0 .. 20 in every direction.
std::unique_ptr<qnvExtFieldWorkpiece> Stock()
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    // Ten units at spacing 0.5 give 21 nodes per axis, so node i lies at i / 2; the tests below
    // use this to turn indices into positions.
    stock->InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(10, 10, 10)), 0.0f, qnvExtFieldWorkpiece::Box(),
                                  0.5f, qnvExtFieldWorkpiece::Box());
    return stock;
}

// The point most recently added to a nail, or null when the nail is absent or has no points. The
// pointer leads into the buffer's own storage, so read it before rasterizing the next triangle.
const qnvSurfaceElement* Last(const IntermediateNailBuffer& buffer, int i, int row)
{
    const IntermediateNailBuffer::BufferedNail* nail = buffer.GetBufferedNail(i, row);
    return nail == nullptr || nail->points.empty() ? nullptr : &nail->points.back();
}

void ExpectNormal(const P& expected, const qnvSurfaceElement* e)
{
    // A failed ASSERT in a helper leaves only the helper. Callers that go on to use the element
    // need a check of their own.
    ASSERT_NE(nullptr, e);
    EXPECT_NEAR(expected.x, e->vertexData.normal[0], 1e-5f);
    EXPECT_NEAR(expected.y, e->vertexData.normal[1], 1e-5f);
    EXPECT_NEAR(expected.z, e->vertexData.normal[2], 1e-5f);
}

TEST(GrindingRasterizers, WindowAndFlatTrianglesAddNothing)
{
    auto stock = Stock();
    // Direction 2 means nails along Z, with x over the columns and y over the rows.
    IntermediateNailBuffer buffer(*stock, 2, FieldInterleaving());
    IntermediateNailBufferTriangleFlatRasterizer flat(buffer);
    IntermediateNailBufferTriangleSmoothedRasterizer smoothed(buffer);
    const P up(0, 0, 1);
    struct Case
    {
        const char* name;
        P a, b, c;
    };
    // The stock spans 0 to 10, so the first two cases miss it in x and in y. The third lies
    // between the nodes at 2.0 and 2.5 and covers neither. The last one projects onto the line
    // from (2, 2) to (6, 6) and has no area seen along the nails.
    const Case cases[] = {
        {"beyond the columns", P(12, 2, 5), P(15, 2, 5), P(12, 6, 5)},
        {"before the rows", P(2, -8, 5), P(6, -8, 5), P(2, -2, 5)},
        {"between two nodes", P(2.1f, 2.1f, 5), P(2.4f, 2.1f, 5), P(2.1f, 2.4f, 5)},
        {"parallel to the nails", P(2, 2, 1), P(6, 6, 1), P(2, 2, 8)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(flat.RasterizeTriangle(c.a, c.b, c.c));
        EXPECT_FALSE(smoothed.RasterizeTriangle(c.a, c.b, c.c, up, up, up));
        // A refused triangle must not even make the buffer take hold of a block.
        EXPECT_EQ(0u, buffer.GetHeldBlockCount());
    }
    // Inside: each node under the triangle gets the plane's height.
    EXPECT_TRUE(flat.RasterizeTriangle(P(1, 1, 4), P(6, 1, 4), P(1, 6, 4)));
    // Node (4, 4) is at x = y = 2, inside the triangle, whose long side is x + y = 7.
    const qnvSurfaceElement* e = Last(buffer, 4, 4);
    ASSERT_NE(nullptr, e);
    // Stored heights count from the nail origin; adding it gives world z.
    EXPECT_NEAR(4.0f, e->height + buffer.GetNailOrigin(), 1e-5f);
    ExpectNormal(P(0, 0, 1), e);
}

TEST(GrindingRasterizers, SmoothedNormalOnTheOtherSideGivesWayToTheFacet)
{
    auto stock = Stock();
    IntermediateNailBuffer buffer(*stock, 2, FieldInterleaving());
    IntermediateNailBufferTriangleSmoothedRasterizer smoothed(buffer);
    // Both have unit length. Against the facet's +z, the first has the positive product 0.8 and
    // the second the negative -0.8.
    const P tilted(0.6f, 0, 0.8f), under(0.6f, 0, -0.8f);
    // Counter-clockwise from above: the facet faces +z.
    ASSERT_TRUE(smoothed.RasterizeTriangle(P(1, 1, 4), P(6, 1, 4), P(1, 6, 4), tilted, tilted, tilted));
    ExpectNormal(tilted, Last(buffer, 4, 4));
    // Adds a second point to the same nails, and Last reads that newer one. Flipping the given
    // normal would yield (-0.6, 0, 0.8); the facet's own (0, 0, 1) is expected instead.
    ASSERT_TRUE(smoothed.RasterizeTriangle(P(1, 1, 6), P(6, 1, 6), P(1, 6, 6), under, under, under));
    ExpectNormal(P(0, 0, 1), Last(buffer, 4, 4));
}

TEST(GrindingRasterizers, SweepTakesTheMotionOutOfNormalsWithinTheNail)
{
    auto stock = Stock();
    IntermediateNailBuffer buffer(*stock, 2, FieldInterleaving());
    const P tilted(0.6f, 0, 0.8f);
    // Used in pairs as the linear and angular velocity of the sweep, so each block below tests one
    // kind of motion alone.
    const double alongX[3] = {1, 0, 0}, alongZ[3] = {0, 0, 1}, none[3] = {0, 0, 0};
    {
        // Inside the nail's span: the part along the motion goes.
        IntermediateNailBufferSweepTriangleRasterizer sweep(buffer, alongX, none);
        // Taking the x part out of (0.6, 0, 0.8) leaves (0, 0, 0.8), which is brought back to unit
        // length.
        ASSERT_TRUE(sweep.RasterizeTriangle(P(1, 1, 4), P(6, 1, 4), P(1, 6, 4), tilted, tilted, tilted));
        ExpectNormal(P(0, 0, 1), Last(buffer, 4, 4));
        // Beyond the nail (result 1): counted, the normal kept.
        ASSERT_TRUE(sweep.RasterizeTriangle(P(1, 1, 14), P(6, 1, 14), P(1, 6, 14), tilted, tilted, tilted));
        ExpectNormal(tilted, Last(buffer, 4, 4));
    }
    {
        // The normal along the motion: nothing left of it, so it stays.
        IntermediateNailBufferSweepTriangleRasterizer sweep(buffer, alongZ, none);
        const P up(0, 0, 1);
        // Removing the z part of (0, 0, 1) leaves a zero vector, which could not be brought to
        // unit length.
        ASSERT_TRUE(sweep.RasterizeTriangle(P(1, 1, 5), P(6, 1, 5), P(1, 6, 5), up, up, up));
        ExpectNormal(up, Last(buffer, 4, 4));
    }
    {
        // A turning field: at the node (2, 2, 3) about Z through the origin v = (-2, 2, 0).
        const double aboutZ[3] = {0, 0, 1};
        IntermediateNailBufferSweepTriangleRasterizer sweep(buffer, none, aboutZ);
        const P n(-0.6f, 0.0f, 0.8f);
        ASSERT_TRUE(sweep.RasterizeTriangle(P(1, 1, 3), P(6, 1, 3), P(1, 6, 3), n, n, n));
        // The share of the velocity in the normal, n.v / v.v: 1.2 / 8 = 0.15. Taking 0.15 of (-2,
        // 2, 0) from n leaves (-0.3, -0.3, 0.8), of length about 0.906, and dividing by that gives
        // the expected normal.
        const float f = (0.6f * 2.0f) / 8.0f;
        const P m(-0.6f + f * 2.0f, -f * 2.0f, 0.8f);
        const float l = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
        ExpectNormal(P(m.x / l, m.y / l, m.z / l), Last(buffer, 4, 4));
    }
}

TEST(GrindingRasterizers, SecondSlotOfTwoTakesTheOddRows)
{
    auto stock = Stock();
    // Slot 1 of 2: buffer row r stands for row 2r + 1 of the field, so the buffer's rows are one
    // unit apart in y and begin at 0.5.
    IntermediateNailBuffer buffer(*stock, 2, FieldInterleaving(2, 1));
    IntermediateNailBufferTriangleFlatRasterizer flat(buffer);
    // The plane z = 1 + y / 2 over the stock.
    ASSERT_TRUE(flat.RasterizeTriangle(P(-1, -1, 0.5f), P(12, -1, 0.5f), P(-1, 12, 7.0f)));
    for (int row = 0; row < buffer.GetRows(); ++row)
    {
        // The triangle's long side runs along x + y = 11, so a row near the upper edge may have no
        // point and is skipped.
        const qnvSurfaceElement* e = Last(buffer, 3, row);
        if (e == nullptr)
            continue;
        const auto& v = buffer.GetSurface().GetScalingV();
        // Buffer row 2 is field row 5, at y = 2.5 and height 2.25. Reading it as field row 2 would
        // expect a height of 1.5 and fail.
        const float y = v.origin + (2 * row + 1) * v.spacing;
        EXPECT_NEAR(1.0f + y / 2.0f, e->height + buffer.GetNailOrigin(), 1e-4f) << row;
    }
    // The loop passes over empty rows, so without this line a buffer with no points at all would
    // pass.
    EXPECT_NE(nullptr, Last(buffer, 3, 2));
}

// The grinding simulation's choice per triangle, replayed through the
// three rasterisers into a second buffer.
TEST(GrindingRasterizers, SimulationPicksTheRasteriserPerTriangle)
{
    auto stock = Stock();
    qnvGrindingSimulation simulation(*stock);
    simulation.LoadStockBox();
    using grinding::Pose;
    using grinding::Vector;
    // A disc of radius 3 turning a quarter about the stock's X edge line while it sinks into the stock.
    const grinding::Rotation turn(std::cos(0.1), std::sin(0.1), 0, 0);
    // The half angle of 0.1 makes this a turn of 0.2 rad about X. The wheel feeds 3 along X and 1
    // downwards at the same time.
    const qnvGrindingPathSegment segment(Pose(Vector(2, 5, 9), grinding::Rotation(), 1.0),
                                         Pose(Vector(5, 5, 8), turn, 1.0));
    qnvGrindingIntersector& intersector = simulation.GetIntersector();
    // The profile goes out to radius 3 and from -4 to 4 along the tool axis. At the start its
    // upper end is at z = 13, above the stock's top at 10, and that is what gives direction 2
    // triangles wholly beyond the nails.
    ASSERT_TRUE(intersector.Intersect(segment, {{0, -4}, {3, -4}, {3, 4}, {0, 4}}, 361, simulation.GetStockBox()));
    const auto& triangles = intersector.GetTriangles();
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        // Two buffers of the same direction and slot: the simulation fills one, and the loop below
        // fills the other by the rules this test states.
        IntermediateNailBuffer picked(*stock, d, FieldInterleaving()), replayed(*stock, d, FieldInterleaving());
        simulation.RasterizeTriangles(picked);

        const double lin[3] = {segment.linearVelocity.x, segment.linearVelocity.y, segment.linearVelocity.z};
        const double ang[3] = {segment.angularVelocity.x, segment.angularVelocity.y, segment.angularVelocity.z};
        IntermediateNailBufferTriangleFlatRasterizer flat(replayed);
        IntermediateNailBufferTriangleSmoothedRasterizer smoothed(replayed);
        IntermediateNailBufferSweepTriangleRasterizer sweep(replayed, lin, ang);
        // The rasterisers work on float points. The replay has to narrow the double coordinates
        // before the call, as the comparison below is exact.
        const auto f = [](const Vector& v) { return P(float(v.x), float(v.y), float(v.z)); };
        int kinds[3] = {0, 0, 0};
        for (std::size_t i = 0; i < triangles.size(); ++i)
        {
            const qnvSweepTriangle& t = triangles[i];
            // The choice depends on the triangle's extent along the nails. Wholly below 0 or above
            // 10 it goes to the flat rasteriser, whatever its kind; one that only touches 0 or 10
            // counts as within. Of the rest, those with an index below the body triangle count are
            // smoothed and those after them are swept.
            const double lo = std::min({t.position[0][d], t.position[1][d], t.position[2][d]});
            const double hi = std::max({t.position[0][d], t.position[1][d], t.position[2][d]});
            const P a = f(t.position[0]), b = f(t.position[1]), c = f(t.position[2]);
            if (hi < 0.0 || lo > 10.0)
                kinds[0] += flat.RasterizeTriangle(a, b, c) ? 1 : 0;
            else if (static_cast<int>(i) < intersector.GetBodyTriangleCount())
                kinds[1] += smoothed.RasterizeTriangle(a, b, c, f(t.normal[0]), f(t.normal[1]), f(t.normal[2])) ? 1 : 0;
            else
                kinds[2] += sweep.RasterizeTriangle(a, b, c, f(t.normal[0]), f(t.normal[1]), f(t.normal[2])) ? 1 : 0;
        }
        // Each count shows that the rasteriser took part, so the comparison says something about
        // it.
        EXPECT_GT(kinds[1], 0);
        EXPECT_GT(kinds[2], 0);
        if (d == 2)
        {
            EXPECT_GT(kinds[0], 0);
        }
        std::size_t compared = 0;
        for (int row = 0; row < picked.GetRows(); ++row)
            for (int i = 0; i < picked.GetWidth(); ++i)
            {
                const IntermediateNailBuffer::BufferedNail* x = picked.GetBufferedNail(i, row);
                const IntermediateNailBuffer::BufferedNail* y = replayed.GetBufferedNail(i, row);
                // The same nails must be filled in both buffers, and with the same number of
                // points.
                ASSERT_EQ(x == nullptr, y == nullptr);
                if (x == nullptr)
                    continue;
                ASSERT_EQ(x->points.size(), y->points.size());
                for (std::size_t k = 0; k < x->points.size(); ++k)
                {
                    // Compared for exact equality and in order. The points of a nail stand in the
                    // order of the triangles, so the replay must run through the list as the
                    // simulation does.
                    EXPECT_EQ(x->points[k].height, y->points[k].height);
                    for (int m = 0; m < 3; ++m)
                        EXPECT_EQ(x->points[k].vertexData.normal[m], y->points[k].vertexData.normal[m]);
                }
                ++compared;
            }
        // Keeps two nearly empty buffers from passing as equal.
        EXPECT_GT(compared, 10u);
    }
}
} // namespace GrindingRasterizersTest
