#include <qnArdevalCore/meshcut/qnvDiscrete5xBridgeRun.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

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
