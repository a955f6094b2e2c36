// The first collision time of a tool along a move: the narrowing passes
// (with a finder whose probes touch beyond a set point), the real probes of
// every tool element against a three-direction stock, the debug drawing,
// and the analytic contact and dense sampling as oracles.
#include "../ScopedSettingSupport.h"
#include "MotionTestSupport.h"

#include <qnArdevalCore/collision/qnvCollisionTime.h>
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace collision_time_test
{
namespace ct = Ardeval::qnvCollisionTime;
using motiontest::At;
using motiontest::Frame;
using motiontest::Point;
using settingstest::ScopedSetting;
using Q = MATH::Quaternion<float>;

namespace
{
// Probes touch once a piece reaches x = contact; the intervals of every
// narrowing pass are kept.
class RecordingFinder final : public ct::FirstCollisionFinder
{
public:
    RecordingFinder(Ardeval::qnvWorkpiece& stock, const Ardeval::qnvAdditionalToolData& data, float contact)
        : FirstCollisionFinder(stock, data, nullptr), m_contact(contact)
    {
    }
    bool NarrowCollisionInterval(Interval& interval, float g, const ArdevalUtil::qnvCutInterpolator& path,
                                 const Ardeval::qnvTool& tool, const ct::FirstCollisionOptions& options) override
    {
        const bool touched = FirstCollisionFinder::NarrowCollisionInterval(interval, g, path, tool, options);
        if (touched)
            intervals.push_back(interval);
        return touched;
    }
    bool SimulateMove(const Ardeval::qnvTool&, const Ardeval::qnvGeneralLinearToolTrace& trace,
                      const ct::FirstCollisionOptions&) override
    {
        ++probes;
        return std::max(trace.GetStartFrame().position.x, trace.GetEndFrame().position.x) >= m_contact;
    }
    std::vector<Interval> intervals;
    int probes = 0;

private:
    float m_contact;
};

struct OtherMove final : ArdevalUtil::qnMove
{
};
} // namespace

class CollisionTime : public motiontest::MotionEngineTest
{
protected:
    void SetUp() override
    {
        motiontest::MotionEngineTest::SetUp();
        MakeMotionEngine();
    }
    const Ardeval::qnvTool& Tool() { return List().tools.GetToolEntry(0); }
    ct::FirstCollisionOptions Options(float tolerance)
    {
        ct::FirstCollisionOptions options;
        options.tolerance = tolerance;
        options.toolTolerance = Stock().ScaleByFieldMagnitude(1e-6f);
        options.cuttingTolerance = engine->GetCuttingTolerance();
        return options;
    }
    float Find(const ArdevalUtil::qnMove& move, float tolerance)
    {
        ct::FirstCollisionFinder finder(Stock(), List().additionalToolData,
                                        &engine->GetParameters()->experimentalSettings);
        return finder.FindCollisionTime(Tool(), move, Options(tolerance));
    }
};

TEST_F(CollisionTime, PassesNarrowTheEarliestTouchingPart)
{
    const ArdevalUtil::qnLinearMove move(At(0, 0, 0), At(100, 0, 0));
    RecordingFinder finder(Stock(), List().additionalToolData, 37.0f);
    const float t = finder.FindCollisionTime(Tool(), move, Options(0.01f));
    ASSERT_GE(finder.intervals.size(), 3u);
    const float expected[3][2] = {{0.2f, 0.4f}, {0.36f, 0.4f}, {0.368f, 0.376f}};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(finder.intervals[std::size_t(k)].lo, expected[k][0], 1e-6f);
        EXPECT_NEAR(finder.intervals[std::size_t(k)].hi, expected[k][1], 1e-6f);
    }
    EXPECT_LE(t, 0.37f);
    EXPECT_LT(0.37f - t, 1e-4f);
    EXPECT_LE(finder.probes, 51);

    // A tolerance beyond the length: one part, [0, 1] touches at once.
    RecordingFinder whole(Stock(), List().additionalToolData, 37.0f);
    EXPECT_EQ(whole.FindCollisionTime(Tool(), move, Options(500.0f)), 0.0f);
    EXPECT_EQ(whole.probes, 2);
    // Touching at the start, never, and a standing move.
    RecordingFinder start(Stock(), List().additionalToolData, -1.0f);
    EXPECT_EQ(start.FindCollisionTime(Tool(), move, Options(0.01f)), 0.0f);
    EXPECT_EQ(start.probes, 1);
    RecordingFinder never(Stock(), List().additionalToolData, 1000.0f);
    EXPECT_EQ(never.FindCollisionTime(Tool(), move, Options(0.01f)), ct::kNoCollision);
    RecordingFinder standing(Stock(), List().additionalToolData, 37.0f);
    EXPECT_EQ(standing.FindCollisionTime(Tool(), ArdevalUtil::qnLinearMove(At(5, 0, 0), At(5, 0, 0)), Options(0.01f)),
              ct::kNoCollision);
}

// Ten passes that all touch end at the start of the last touching part;
// tolerances that are no positive number cut five parts every pass.
TEST_F(CollisionTime, TolerancesBeyondTenPassesAndBadTolerances)
{
    const ArdevalUtil::qnLinearMove move(At(0, 0, 0), At(100, 0, 0));
    const float fifth10 = std::pow(0.2f, 10.0f);
    for (const float tolerance : {1e-6f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(tolerance);
        RecordingFinder finder(Stock(), List().additionalToolData, 37.0f);
        const float t = finder.FindCollisionTime(Tool(), move, Options(tolerance));
        EXPECT_NE(t, ct::kNoCollision);
        EXPECT_LE(t, 0.37f);
        EXPECT_LE(0.37f - t, fifth10 + 1e-7f);
        EXPECT_EQ(finder.intervals.size(), 10u);
        EXPECT_LE(finder.probes, 51);
    }
    struct Case
    {
        float w, g;
        int parts;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{1, 0, 5}, Case{1, -1, 5}, Case{1, nan, 5}, Case{1, 1e-30f, 5}, Case{1, 0.25f, 5},
                          Case{1, 0.26f, 4}, Case{1, 0.5f, 3}, Case{1, 1, 2}, Case{1, 2, 1}, Case{0, 1, 1}})
    {
        SCOPED_TRACE(testing::Message() << c.w << " / " << c.g);
        EXPECT_EQ(ct::PartsOfPass(c.w, c.g), c.parts);
    }
}

TEST_F(CollisionTime, RealProbesLeaveTheStockAndDrawOnRequest)
{
    const auto before = motiontest::Nails(Stock());
    const char* timer = "Ardeval::qnvCollisionTime::FirstCollisionFinder::SimulateMove";
    const int calls = Ardeval::GetProfileEntry(timer).Calls;
    ScopedSetting<bool> debug(&Ardeval::qnvEngineDebug::m_DebugCollisionTimes, true);
    Ardeval::RemoveDebugDrawGroup(L"CollisionTimes");

    // Standing in the material: 0, nothing drawn.
    EXPECT_EQ(Find(ArdevalUtil::qnLinearMove(At(10, 10, 5), At(10, 10, 30)), 0.01f), 0.0f);
    EXPECT_TRUE(Ardeval::GetDebugDrawGroup(L"CollisionTimes").GetLines().empty());
    // A standing move in the air: never.
    EXPECT_EQ(Find(ArdevalUtil::qnLinearMove(At(10, 10, 30), At(10, 10, 30)), 0.01f), ct::kNoCollision);
    // Down onto the top: red path and the element meshes, layer 3.
    const float t = Find(ArdevalUtil::qnLinearMove(At(10, 10, 20), At(10, 10, 0)), 0.01f);
    EXPECT_NEAR(t, 0.5f, 0.02f);
    {
        Ardeval::qnvDebugDrawGroup& group = Ardeval::GetDebugDrawGroup(L"CollisionTimes");
        const auto lines = group.GetLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].color[0], 1.0f);
        EXPECT_EQ(lines[0].color[1], 0.0f);
        EXPECT_EQ(lines[0].layer, 3);
        EXPECT_FALSE(group.GetTriangles().empty());
    }
    Ardeval::RemoveDebugDrawGroup(L"CollisionTimes");
    // Beside the stock: the path in green, no meshes.
    EXPECT_EQ(Find(ArdevalUtil::qnLinearMove(At(-20, 10, 20), At(-20, 30, 20)), 0.01f), ct::kNoCollision);
    {
        Ardeval::qnvDebugDrawGroup& group = Ardeval::GetDebugDrawGroup(L"CollisionTimes");
        ASSERT_FALSE(group.GetLines().empty());
        EXPECT_EQ(group.GetLines()[0].color[1], 1.0f);
        EXPECT_TRUE(group.GetTriangles().empty());
    }
    Ardeval::RemoveDebugDrawGroup(L"CollisionTimes");
    EXPECT_GT(Ardeval::GetProfileEntry(timer).Calls, calls);
    EXPECT_EQ(motiontest::NailDifference(before, motiontest::Nails(Stock()), 0.0f), "");

    // A kind without interpolator: refused before any probe.
    RecordingFinder finder(Stock(), List().additionalToolData, 0.0f);
    EXPECT_EQ(enginetooltest::ErrorText([&] { finder.FindCollisionTime(Tool(), OtherMove(), Options(0.01f)); }),
              "Ardeval::qnvCollisionTime::CreateInterpolator::Dispatcher::Visit: Unknown toolmove type!");
    EXPECT_EQ(finder.probes, 0);
}

// The ball end straight down onto the top face, sideways onto the side face
// and onto the top edge: the answer lies at most one tolerance and one
// spacing before the exact contact, and on a face never after it. An edge
// is seen only where nail ends lie, which may be up to a spacing inside it.
TEST_F(CollisionTime, OracleAnalyticContact)
{
    struct Case
    {
        const char* name;
        Frame from, to;
        float exact;
        bool edge;
    };
    // Tip at z = 8 sideways: the ball (centre 13) meets the edge x = 0,
    // z = 10 at a radius of 4, so with its centre at x = -4.
    const Case cases[] = {
        {"down onto the top", At(10, 10, 20), At(10, 10, 0), 0.5f, false},
        {"sideways onto the edge", At(-20, 10, 8), At(10, 10, 8), 16.0f / 30.0f, true},
        {"sideways onto the face", At(-20, 10, 5), At(10, 10, 5), 0.5f, false},
    };
    const float tolerance = 0.01f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ArdevalUtil::qnLinearMove move(c.from, c.to);
        const float length = std::sqrt(std::pow(c.to.position.x - c.from.position.x, 2.0f) +
                                       std::pow(c.to.position.z - c.from.position.z, 2.0f));
        const float t = Find(move, tolerance);
        EXPECT_LE(t, c.exact + (c.edge ? kSpacing / length : 1e-6f));
        EXPECT_GE(t, c.exact - tolerance / length - kSpacing / length);
    }
}

// Seeded linear, arc and sweep moves against standing probes every
// tolerance along the path.
TEST_F(CollisionTime, OracleDenseSampling)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> xy(-4.0f, 24.0f), z(6.0f, 16.0f), angle(20.0f, 160.0f);
    const float tolerance = 0.2f;
    ct::FirstCollisionFinder sampler(Stock(), List().additionalToolData, &engine->GetParameters()->experimentalSettings);
    int found = 0;
    for (int m = 0; m < 200; ++m)
    {
        std::unique_ptr<ArdevalUtil::qnMove> move;
        const Frame a = At(xy(rng), xy(rng), z(rng)), b = At(xy(rng), xy(rng), z(rng));
        const int kind = m % 3;
        if (kind == 0)
            move.reset(new ArdevalUtil::qnLinearMove(a, b));
        else if (kind == 1)
        {
            const Point centre((a.position.x + b.position.x) * 0.5f + 1.0f, (a.position.y + b.position.y) * 0.5f,
                               a.position.z);
            Frame end = b;
            end.position.z = a.position.z;
            move.reset(new ArdevalUtil::qnCircularMove(a, end, centre, Point(0, 0, 1)));
        }
        else
            move.reset(new ArdevalUtil::qnCircularSweepMove(a, angle(rng), Point(10, 10, 0), Point(0, 0, 1), -2.0f,
                                                            0.0f));
        SCOPED_TRACE(testing::Message() << "move " << m << " kind " << kind);
        std::unique_ptr<ArdevalUtil::qnvCutInterpolator> path;
        ct::CreateInterpolator(*move, path);
        const float length = path->GetLength();
        const int samples = std::max(1, int(std::ceil(length / tolerance)));
        float first = ct::kNoCollision;
        for (int k = 0; k <= samples && first == ct::kNoCollision; ++k)
        {
            const float t = float(k) / float(samples);
            const Frame p = path->GetPositionAt(t);
            if (sampler.SimulateMove(Tool(), Ardeval::qnvGeneralLinearToolTrace(p, p), Options(tolerance)))
                first = t;
        }
        const float t = Find(*move, tolerance);
        if (first != ct::kNoCollision)
        {
            ++found;
            EXPECT_LE(t, first + 1e-6f);
            if (kind == 0)
            {
                EXPECT_GE(t, first - (2.0f * tolerance + kSpacing) / length);
            }
        }
    }
    EXPECT_GT(found, 40);
}
} // namespace collision_time_test
