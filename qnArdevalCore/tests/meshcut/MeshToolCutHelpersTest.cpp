#include "Oracles/SweptShapeSampler.h"

#include <qnArdevalCore/meshcut/qnvMeshToolCutHelpers.h>
#include <qnArdevalCore/stock/qnMeshToolSweepBox.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

namespace mesh_tool_cut_helpers_test
{
using namespace Ardeval;
using qnSweepBBox::Box;
using qnSweepBBox::Point;
using Quaternion = MATH::Quaternion<float>;

namespace
{
oracle::Quat Qd(const Quaternion& q)
{
    return {q.w, q.x, q.y, q.z};
}

// The placed vertices' box at steps + 1 placements between the two.
oracle::SampledBox SampleMesh(const std::vector<Point>& vertices, const qnvMeshPlacement& a,
                              const qnvMeshPlacement& b, int steps)
{
    oracle::SampledBox box;
    for (int k = 0; k <= steps; ++k)
    {
        const double t = double(k) / steps;
        const oracle::Quat q = oracle::ShortArc(Qd(a.rotation), Qd(b.rotation), t);
        for (const Point& v : vertices)
        {
            const oracle::Vec3 r = oracle::Rotate(q, {v.x, v.y, v.z});
            box.Add({r[0] + a.translation.x + t * (b.translation.x - a.translation.x),
                     r[1] + a.translation.y + t * (b.translation.y - a.translation.y),
                     r[2] + a.translation.z + t * (b.translation.z - a.translation.z)});
        }
    }
    return box;
}

qnvMeshPlacement RandomPlacement(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    qnvMeshPlacement p;
    p.translation = Point(5 * u(rng), 5 * u(rng), 5 * u(rng));
    p.rotation = Quaternion::FromAxisAngle(180.0f * u(rng), u(rng), u(rng), u(rng) + 0.01f);
    return p;
}

class FakeStock : public qnvMeshToolStockQueries
{
public:
    Box GetFieldBox() const override { return field; }
    bool IsBoxFreeOfMaterial(const Box& box, std::int32_t key) const override
    {
        asked.push_back(box);
        lastKey = key;
        return !(box.max.x >= material.min.x && box.min.x <= material.max.x && box.max.y >= material.min.y &&
                 box.min.y <= material.max.y && box.max.z >= material.min.z && box.min.z <= material.max.z);
    }
    bool ProfileMissesRotationalField(const qnvMeshToolMesh&, const qnvMeshPlacement&) const override
    {
        return rotationalMiss;
    }

    Box field{Point(0, 0, 0), Point(10, 10, 10)};
    Box material{Point(0, 0, 0), Point(10, 10, 10)};
    bool rotationalMiss = false;
    mutable std::vector<Box> asked;
    mutable std::int32_t lastKey = -1;
};

std::vector<Point> RandomCloud(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    std::vector<Point> cloud;
    for (int k = 0; k < 12; ++k)
        cloud.emplace_back(u(rng), u(rng), 3.0f * u(rng));
    return cloud;
}
} // namespace

TEST(MeshToolSweepBox, NeverSmallerThanDenseSampling)
{
    std::mt19937 rng(47);
    for (int trial = 0; trial < 200; ++trial)
    {
        const std::vector<Point> mesh = RandomCloud(rng);
        const qnvMeshPlacement a = RandomPlacement(rng), b = RandomPlacement(rng);
        const Box swept =
            qnSweepBBox::GetMeshToolSweepBox(mesh.data(), mesh.size(), a.ToFrame(), b.ToFrame());
        const oracle::SampledBox sampled = SampleMesh(mesh, a, b, 256);
        const float lo[3] = {swept.min.x, swept.min.y, swept.min.z};
        const float hi[3] = {swept.max.x, swept.max.y, swept.max.z};
        for (int d = 0; d < 3; ++d)
        {
            EXPECT_LE(lo[d], sampled.min[d] + 1e-4) << trial;
            EXPECT_GE(hi[d], sampled.max[d] - 1e-4) << trial;
        }
    }
    EXPECT_FALSE(qnSweepBBox::GetMeshToolSweepBox(nullptr, 0, qnSweepBBox::Frame(), qnSweepBBox::Frame())
                     .IsInitialized());
}

TEST(MeshToolCutHelpers, FiveAxisMoveAgainstBruteForceBoxTest)
{
    std::mt19937 rng(7);
    FakeStock stock;
    qnvMeshToolCacheEntry entry;
    entry.mesh = misc::qnAutoPointer<qnvMeshToolMesh>(new qnvMeshToolMesh());
    int touching = 0;
    for (int trial = 0; trial < 300; ++trial)
    {
        entry.mesh->vertices = RandomCloud(rng);
        qnvMeshPlacement a = RandomPlacement(rng), b = RandomPlacement(rng);
        a.translation = a.translation + Point(13, 13, 13);
        b.translation = b.translation + Point(13, 13, 13);
        const oracle::SampledBox s = SampleMesh(entry.mesh->vertices, a, b, 128);
        const bool bruteTouches = s.max[0] >= 0 && s.min[0] <= 10 && s.max[1] >= 0 && s.min[1] <= 10 &&
                                  s.max[2] >= 0 && s.min[2] <= 10;
        const bool mayTouch = MoveMayTouchStock(entry, a, b, 0, stock, true);
        if (bruteTouches)
        {
            EXPECT_TRUE(mayTouch) << trial;
        }
        touching += mayTouch;
    }
    EXPECT_GT(touching, 0);
    EXPECT_LT(touching, 300);

    // A swept box that only touches the field box at a face counts.
    entry.mesh->vertices = {Point(-1, 0, 0), Point(0, 1, 1)};
    qnvMeshPlacement p;
    p.translation = Point(11, 5, 5);
    EXPECT_TRUE(MoveMayTouchStock(entry, p, p, 0, stock, true));
    p.translation = Point(11.01f, 5, 5);
    EXPECT_FALSE(MoveMayTouchStock(entry, p, p, 0, stock, true));

    qnvMeshToolCacheEntry noMesh;
    EXPECT_THROW(MoveMayTouchStock(noMesh, p, p, 0, stock, true), misc::qnException);
}

TEST(MeshToolCutHelpers, ThreeAxisMoveUnitesTheTranslatedToolBox)
{
    FakeStock stock;
    qnvMeshToolCacheEntry entry; // no mesh needed
    const float box[6] = {-1, -1, 0, 1, 1, 4};
    std::copy(box, box + 6, entry.box);
    qnvMeshPlacement a, b;
    a.translation = Point(-5, 2, 12);
    b.translation = Point(-3, 6, 11);
    EXPECT_FALSE(MoveMayTouchStock(entry, a, b, 9, stock, false));
    ASSERT_EQ(stock.asked.size(), 1u);
    EXPECT_EQ(stock.asked[0].min, Point(-6, 1, 11));
    EXPECT_EQ(stock.asked[0].max, Point(-2, 7, 16));
    EXPECT_EQ(stock.lastKey, 9);
    b.translation = Point(0.5f, 6, 9);
    EXPECT_TRUE(MoveMayTouchStock(entry, a, b, 9, stock, false));
}

TEST(MeshToolCutHelpers, PartsAreTestedLoopByLoop)
{
    FakeStock stock;
    qnvMeshToolMesh mesh;
    mesh.vertices = {Point(-30, 0, 0), Point(-20, 0, 0), Point(-20, 5, 0), Point(1, 1, 1), Point(2, 2, 2)};
    // Loop 0: half-edges 0 -> 1 -> 2 -> 0 over vertices 0, 1, 2; loop 1: 3 -> 4 -> -1.
    mesh.halfEdgeVertex = {0, 1, 2, 3, 4};
    mesh.halfEdgeNext = {1, 2, 0, 4, -1};
    mesh.partLoops = {0};
    qnvMeshPlacement at;
    EXPECT_FALSE(PartsMayTouchStock(mesh, at, stock, 0));
    mesh.partLoops = {0, 3};
    EXPECT_TRUE(PartsMayTouchStock(mesh, at, stock, 0));
    EXPECT_EQ(stock.asked.back().min, Point(1, 1, 1));
    // Placed: rotated half a turn about z, then moved.
    at.rotation = Quaternion::FromAxisAngle(180.0f, 0, 0, 1);
    at.translation = Point(-10, -10, 0);
    EXPECT_FALSE(PartsMayTouchStock(mesh, at, stock, 0));
    at = qnvMeshPlacement();
    stock.rotationalMiss = true;
    EXPECT_FALSE(PartsMayTouchStock(mesh, at, stock, 0));
}

namespace
{
class FakeDecomposition : public qnvMeshToolDecompositionServices
{
public:
    std::size_t FaceCount() const override { return faces; }
    void AddFaceProperty(const char* name) override
    {
        property = name;
        log += "add;";
    }
    void RemoveFaceProperty() override
    {
        property.clear();
        log += "remove;";
    }
    std::int64_t MarkFacesTouchingStock() override
    {
        log += "stock;";
        return touching;
    }
    void MarkFacesByMoveDirection(const qnvMeshPlacement&, const qnvMeshPlacement&) override
    {
        log += "direction;";
    }
    std::shared_ptr<qnvConvexMeshDecomposer>
    CreateDecomposer(const qnvMeshPlacement&, const qnvMeshPlacement&, const float (&axis)[3]) override
    {
        log += "axis" + std::to_string(axis[0] != 0 ? 0 : axis[1] != 0 ? 1 : 2) + ":" + property + ";";
        return nullptr;
    }

    std::size_t faces = 100;
    std::int64_t touching = 0;
    std::string property;
    std::string log;
};
} // namespace

TEST(MeshToolCutHelpers, AxisDecompositionsThresholdAndFaceProperty)
{
    const std::string axes = "axis0:<fprop>;axis1:<fprop>;axis2:<fprop>;remove;";
    const struct
    {
        const char* name;
        bool force;
        std::int64_t touching;
        bool fullSubtraction;
        bool nothingToDo;
        bool decomposeAllBefore;
        bool decomposeAllAfter;
        std::string log;
    } cases[] = {
        {"forced", true, 0, false, false, false, true, "add;direction;" + axes},
        {"nothing touches", false, 0, false, true, false, false, "add;stock;remove;"},
        {"nothing touches after a full subtraction", false, 0, true, false, false, false,
         "add;stock;" + axes},
        {"below 20 %", false, 19, false, false, true, false, "add;stock;" + axes},
        {"exactly 20 %", false, 20, false, false, false, true, "add;stock;direction;" + axes},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeDecomposition services;
        services.touching = c.touching;
        qnvMeshToolCacheEntry entry;
        entry.decomposers.resize(5);
        bool decomposeAll = c.decomposeAllBefore;
        EXPECT_EQ(BuildAxisDecompositions(services, c.force, qnvMeshPlacement(), qnvMeshPlacement(),
                                          c.fullSubtraction, decomposeAll, entry),
                  c.nothingToDo);
        EXPECT_EQ(services.log, c.log);
        EXPECT_TRUE(services.property.empty());
        EXPECT_EQ(entry.decomposers.size(), c.nothingToDo ? 0u : 3u);
        EXPECT_EQ(decomposeAll, c.decomposeAllAfter);
    }
}

TEST(MeshToolCutHelpers, GridIndexRangesAreClamped)
{
    const ArdevalUtil::qnFieldCoordinateScaling axis(11, 0.5f, 5.0f, 2.0f);
    const struct
    {
        float min, max;
        std::int32_t first, last;
    } cases[] = {{-3, 1, 0, -1},
                 {-3, 2.6f, 0, 2},
                 {3.1f, 4.9f, 2, 6},
                 {6, 40, 8, 11},
                 {2, 7, 0, 11},
                 // Boxes far off the grid stay empty.
                 {-1e30f, -1e30f, 0, std::numeric_limits<std::int32_t>::min()},
                 {1e30f, 1e30f, std::numeric_limits<std::int32_t>::max(), 11}};
    for (const auto& c : cases)
    {
        const qnvIndexRange r = GridIndexRange(c.min, c.max, axis);
        EXPECT_EQ(r.first, c.first) << c.min;
        EXPECT_EQ(r.last, c.last) << c.max;
    }
}
} // namespace mesh_tool_cut_helpers_test
