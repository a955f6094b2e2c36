#include <qnArdevalCore/meshcut/qnvDiscrete5xBridgeRun.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIterative5xIntersector.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace discrete5x_bridge_run_test
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using P = cadcam::qnTPoint3d<float>;

namespace
{
// The factory's side, recorded.
struct FakeRange
{
    std::int32_t first;
    std::int32_t end;
};
struct FakeStamp
{
    int code;
};
struct FakeRequest
{
    const FakeRange* ranges = nullptr;
    const float* box = nullptr;
    const FakeStamp* stamp = nullptr;
    FieldInterleaving interleaving;
    qnvExtFieldWorkpiece* stock = nullptr;
};
struct FakeMove
{
    int index;
};
struct FakeToolData
{
};

struct FakeBridge
{
    void SetTrace(const FakeMove& move) { calls.push_back("trace " + std::to_string(move.index)); }
    bool IntersectNails(const FakeRequest& request)
    {
        calls.push_back("run");
        for (int k = 0; k < 3; ++k)
            ranges[k] = request.ranges[k];
        for (int k = 0; k < 6; ++k)
            box[k] = request.box[k];
        stamp = request.stamp;
        interleaving = request.interleaving;
        stock = request.stock;
        return changes;
    }
    bool changes = false;
    std::vector<std::string> calls;
    FakeRange ranges[3] = {};
    float box[6] = {};
    const FakeStamp* stamp = nullptr;
    FieldInterleaving interleaving;
    qnvExtFieldWorkpiece* stock = nullptr;
};

struct FakeFactory
{
    FakeBridge& GetIntersector(int key, const FakeToolData&)
    {
        std::unique_ptr<FakeBridge>& bridge = bridges[key];
        if (!bridge)
        {
            bridge = std::make_unique<FakeBridge>();
            ++created;
        }
        return *bridge;
    }
    std::map<int, std::unique_ptr<FakeBridge>> bridges;
    int created = 0;
};

struct Stock
{
    Stock()
    {
        cadcam::qn3dBoundingBox<float> world;
        stock.SetDirectionMode(true);
        // x: 11 nails from 0 by 1; y: 9 from -2 by 0.5; z: 5 from 1 by 2.
        stock.InitializeWorldFromScaling(Scaling(11, 1.0f, 10.0f, 0.0f), Scaling(9, 0.5f, 4.0f, -2.0f),
                                         Scaling(5, 2.0f, 8.0f, 1.0f), world, 1.0f);
    }
    qnvExtFieldWorkpiece stock;
};
} // namespace

TEST(Discrete5xBridgeRun, RangesOfTheBoxOnEachAxisReachTheBridge)
{
    Stock s;
    ASSERT_EQ(s.stock.GetSurface(2).GetScalingU().count, 11);
    ASSERT_EQ(s.stock.GetSurface(0).GetScalingU().count, 9);
    ASSERT_EQ(s.stock.GetSurface(1).GetScalingU().count, 5);
    struct Case
    {
        const char* name;
        P min, max;
        FakeRange expected[3];
    };
    const Case cases[] = {
        {"inside", P(2.5f, -1.2f, 3.5f), P(6.2f, 0.7f, 6.0f), {{2, 7}, {1, 6}, {1, 3}}},
        {"corners below the origin start at 0",
         P(-5, -9, -3),
         P(0.5f, -2.0f, 1.0f),
         {{0, 1}, {0, 1}, {0, 1}}},
        {"corners beyond the field end at the count",
         P(9.5f, 1.9f, 8.5f),
         P(40, 30, 20),
         {{9, 11}, {7, 9}, {3, 5}}},
        {"on nails: the upper one is in", P(3, -1, 5), P(3, -1, 5), {{3, 4}, {2, 3}, {2, 3}}},
    };
    const FakeStamp stamp{42};
    for (const Case& c : cases)
    {
        FakeFactory factory;
        const qnSweepBBox::Box box(c.min, c.max);
        EXPECT_FALSE((RunDiscrete5xBridge<FakeRequest>(factory, 3, FakeToolData(), box, FakeMove{7}, &stamp,
                                                       FieldInterleaving(1, 0), s.stock)))
            << c.name;
        const FakeBridge& bridge = *factory.bridges.at(3);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(bridge.ranges[k].first, c.expected[k].first) << c.name << " axis " << k;
            EXPECT_EQ(bridge.ranges[k].end, c.expected[k].end) << c.name << " axis " << k;
        }
        const float corners[6] = {c.min.x, c.min.y, c.min.z, c.max.x, c.max.y, c.max.z};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(bridge.box[k], corners[k]) << c.name;
        EXPECT_EQ(bridge.stamp, &stamp);
        EXPECT_EQ(bridge.stock, &s.stock);
    }
}

TEST(Discrete5xBridgeRun, OneBridgePerElementGivenTheMoveBeforeEachRun)
{
    Stock s;
    FakeFactory factory;
    const qnSweepBBox::Box box(P(0, 0, 0), P(1, 1, 1));
    const FakeStamp stamp{1};
    RunDiscrete5xBridge<FakeRequest>(factory, 5, FakeToolData(), box, FakeMove{1}, &stamp,
                                     FieldInterleaving(3, 2), s.stock);
    factory.bridges.at(5)->changes = true;
    EXPECT_TRUE((RunDiscrete5xBridge<FakeRequest>(factory, 5, FakeToolData(), box, FakeMove{2}, &stamp,
                                                  FieldInterleaving(3, 2), s.stock)));
    RunDiscrete5xBridge<FakeRequest>(factory, 6, FakeToolData(), box, FakeMove{3}, &stamp,
                                     FieldInterleaving(3, 2), s.stock);
    EXPECT_EQ(factory.created, 2);
    const FakeBridge& five = *factory.bridges.at(5);
    EXPECT_EQ(five.calls, (std::vector<std::string>{"trace 1", "run", "trace 2", "run"}));
    EXPECT_EQ(five.interleaving, FieldInterleaving(3, 2));
    EXPECT_EQ(factory.bridges.at(6)->calls, (std::vector<std::string>{"trace 3", "run"}));
}

namespace
{
using Contour = cadcam::qn2dContour<double>;
using P2 = cadcam::qnTPoint2d<double>;

// A flat end mill of radius r and height h as a profile.
Contour FlatEnd(double r, double h)
{
    Contour c;
    const P2 corners[4] = {P2(0, 0), P2(r, 0), P2(r, h), P2(0, h)};
    for (int k = 0; k < 3; ++k)
        c.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dLine<double>(corners[k], corners[k + 1])));
    return c;
}

// 25 nails a side, spacing 1, full of material.
struct FullStock
{
    FullStock()
    {
        const Scaling axis(25, 1.0f, 24.0f, 0.0f);
        cadcam::qn3dBoundingBox<float> world;
        stock.SetDirectionMode(true);
        stock.InitializeWorldFromScaling(axis, axis, axis, world, 1.0f);
        for (int d = 0; d < 3; ++d)
            stock.GetSurface(d).SetAllToDefault(0.0f, 24.0f);
    }
    qnvExtFieldWorkpiece stock;
};

bool SameNail(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].height != b[k].height || a[k].vertexData.stamp != b[k].vertexData.stamp)
            return false;
    return true;
}
} // namespace

TEST(Discrete5xBridgeRun, StockFormCutsOnlyTheBoxRangesThroughItsStructuresBridge)
{
    const ToolElementUniqueId key{9, 1};
    const qnvRevolvedLinearToolTrace move(P(8, 11, 10), P(0, 0, 1), P(15, 12, 11),
                                          P(float(std::sin(0.7)), 0.1f, float(std::cos(0.7))));
    Iterative5x::MoveStampRecord stamp;
    stamp.moveIndex = 4;
    stamp.stampCode = 2;

    // Holds the swept tool inside the stock; the bridge searches nails from its sides.
    const qnSweepBBox::Box box(P(4.5f, 7.2f, 8.1f), P(30, 30, 30));
    // Its nail ranges per world axis, by hand: [4, 25), [7, 25), [8, 25).
    const int first[3] = {4, 7, 8}, end[3] = {25, 25, 25};

    // The reference: the same bridge given the same request by hand.
    FullStock whole;
    Iterative5x::IntersectorFactory direct(0.01);
    const auto reference = direct.CreateBridge(cadcam::ToolElementProfileData(FlatEnd(3, 12), 1, 0.0));
    reference->SetTrace(move);
    Iterative5x::NailIndexRange ranges[3];
    for (int k = 0; k < 3; ++k)
        ranges[k] = {first[k], end[k]};
    const float corners[6] = {4.5f, 7.2f, 8.1f, 30, 30, 30};
    Iterative5x::NailRangeRequest request;
    request.ranges = ranges;
    request.box = corners;
    request.stamp = &stamp;
    request.stock = &whole.stock;
    ASSERT_TRUE(reference->IntersectNails(request));

    FullStock part;
    Iterative5x::IntersectorFactory& factory =
        part.stock.GetExtFieldStructures().Get(FieldInterleaving()).GetIterative5xFactory();
    factory.GetIntersectors()[key] =
        factory.CreateBridge(cadcam::ToolElementProfileData(FlatEnd(3, 12), 1, 0.0));
    const qnvAdditionalToolData noProfiles;
    EXPECT_TRUE(RunDiscrete5xBridge(key, noProfiles, box, move, &stamp, FieldInterleaving(), part.stock));
    EXPECT_EQ(factory.GetCount(), 1u);

    int inside = 0, cutInside = 0;
    for (int d = 0; d < 3; ++d)
    {
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const qnvListSurface& got = part.stock.GetSurface(d);
        const qnvListSurface& full = whole.stock.GetSurface(d);
        for (int i = 0; i < 25; ++i)
            for (int j = 0; j < 25; ++j)
            {
                const bool in = i >= first[u] && i < end[u] && j >= first[v] && j < end[v];
                const qnvSurfaceElementList& expected = in ? *full.GetNail(i, j) : *got.GetDefaultNail();
                ASSERT_TRUE(SameNail(*got.GetNail(i, j), expected)) << d << " " << i << " " << j;
                inside += in;
                cutInside += in && !SameNail(*got.GetNail(i, j), *got.GetDefaultNail());
            }
    }
    EXPECT_GT(cutInside, 0);
    EXPECT_LT(cutInside, inside);

    // An element the factory cannot make a bridge for fails and caches nothing.
    EXPECT_ANY_THROW(
        RunDiscrete5xBridge({9, 2}, noProfiles, box, move, &stamp, FieldInterleaving(), part.stock));
    EXPECT_EQ(factory.GetCount(), 1u);
}
} // namespace discrete5x_bridge_run_test
