// A collision mesh moving through frames of a motion against a
// three-direction stock: the range and its last free frame, the swept-box
// early out (also for uneven, overshooting and turning motions), the cache,
// the refusals, the debug output, and the frame-by-frame loop as oracle.
#include "../ScopedSettingSupport.h"
#include "../StockLogTestSupport.h"
#include "../TargetMeshTestSupport.h"
#include "MotionTestSupport.h"
#include "TriangleCheckTestSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <qnArdevalUtil/qnMotion.h>

#include <misc/qnException.h>
#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace mesh_motion_check_test
{
using Ardeval::MeshCollisionRecord;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvMeshCollisionChecker;
using ArdevalUtil::qnMotion;
using motiontest::Cube;
using settingstest::ScopedSetting;
using targetmeshtest::MeshF;
using targetmeshtest::P3d;
using targetmeshtest::P3f;
using Frame = MATH::Frame<float>;
using Q = MATH::Quaternion<float>;

namespace
{
Q AboutX(float degrees)
{
    const float h = degrees * 3.14159265f / 360.0f;
    return Q(std::cos(h), std::sin(h), 0, 0);
}

// Frames along x at y = 5, z = 1 (the stock's middle height).
qnMotion AlongX(std::initializer_list<float> xs)
{
    std::vector<Frame> frames;
    for (const float x : xs)
        frames.emplace_back(P3f(x, 5.0f, 1.0f), Q(1, 0, 0, 0));
    return qnMotion(frames, false);
}

Ardeval::qnvCollisionQuery Query()
{
    Ardeval::qnvCollisionQuery::Request request;
    request.wantsCollisionPoint = true;
    return Ardeval::qnvCollisionQuery(request, nullptr, nullptr);
}

bool SameRecords(const std::vector<MeshCollisionRecord>& a, const std::vector<MeshCollisionRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].meshId != b[k].meshId || a[k].safetyDistance != b[k].safetyDistance ||
            a[k].levelIndex != b[k].levelIndex || a[k].chunkId != b[k].chunkId || a[k].point[0] != b[k].point[0] ||
            a[k].point[1] != b[k].point[1] || a[k].point[2] != b[k].point[2])
            return false;
    return true;
}
} // namespace

class MeshMotionCheck : public stocktest::StockLogTest
{
protected:
    triangle_check_test_support::Stock s;
    qnvMeshCollisionChecker checker;
    std::vector<MeshCollisionRecord> records;

    // The last free frame over the range, or -100 when nothing violated.
    std::int32_t Run(std::int32_t id, const qnMotion& motion, std::int32_t first, std::int32_t last,
                     bool* violated = nullptr)
    {
        std::int32_t lastFree = -100;
        Ardeval::qnvCollisionQuery query = Query();
        const bool v = checker.CheckMeshMotion(s.stock, id, motion, lastFree, records, first, last, query);
        if (violated != nullptr)
            *violated = v;
        return lastFree;
    }
};

TEST_F(MeshMotionCheck, RangesGiveTheLastFreeFrameAndAppendTheRecords)
{
    const std::int32_t id = checker.AddMesh(Cube(), {1.0f});
    // Frames 0..3 far left of the stock, 4 and later inside it.
    const qnMotion motion = AlongX({-20, -19, -18, -17, 3, 4, 5, 6});
    bool violated = false;
    EXPECT_EQ(Run(id, motion, 1, 1, &violated), 1);
    EXPECT_FALSE(violated);
    EXPECT_EQ(Run(id, motion, 5, 5, &violated), 4);
    EXPECT_TRUE(violated);
    ASSERT_EQ(records.size(), 1u);

    records.assign(2, MeshCollisionRecord{99, 0.0f, 0, {0, 0, 0}, -1});
    EXPECT_EQ(Run(id, motion, 0, 7, &violated), 3);
    EXPECT_TRUE(violated);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].meshId, id);
    EXPECT_EQ(records[2].safetyDistance, 1.0f);
    // The record stands at the violating frame.
    EXPECT_EQ(checker.FindMesh(id)->frame.position.x, 3.0f);
    EXPECT_TRUE(checker.FindMesh(id)->colliding);
}

TEST_F(MeshMotionCheck, ASweptBoxClearOfTheStockRunsNoSearch)
{
    const std::int32_t id = checker.AddMesh(Cube(), {1.0f});
    // 5 mm clear of the stock's side at x = 0: the cube's far face at -6.
    const qnMotion motion = AlongX({-7, -8, -9, -10, -11, -12});
    const std::uint64_t before = checker.GetTriangleTestCount();
    EXPECT_EQ(Run(id, motion, 0, 3), 3);
    EXPECT_EQ(checker.GetTriangleTestCount(), before);
    // Placed at the motion's final frame, not at the range's last.
    EXPECT_EQ(checker.FindMesh(id)->frame.position.x, -12.0f);
    EXPECT_TRUE(checker.FindMesh(id)->resultValid);
    EXPECT_FALSE(checker.FindMesh(id)->dirty);
    EXPECT_TRUE(records.empty());
}

TEST_F(MeshMotionCheck, FramesAtTheCachedFreeFrameAreSkipped)
{
    // Diagonally off the stock's top corner (10, 10, 2): the grown box
    // overlaps the stock box, the cube is 0.8 sqrt(3) away.
    const std::int32_t id = checker.AddMesh(Cube(), {1.0f});
    std::vector<Frame> frames(3, Frame(P3f(11.8f, 11.8f, 3.8f), Q(1, 0, 0, 0)));
    const qnMotion motion(frames, false);
    EXPECT_EQ(Run(id, motion, 0, 0), 0);
    const std::uint64_t tested = checker.GetTriangleTestCount();
    ASSERT_GT(tested, 0u);
    EXPECT_EQ(Run(id, motion, 0, 2), 2);
    EXPECT_EQ(checker.GetTriangleTestCount(), tested);
}

TEST_F(MeshMotionCheck, RefusalsLeaveTheRecordAlone)
{
    const qnMotion motion = AlongX({-20, -19});
    EXPECT_EQ(testsupport::ThrownText([&] { Run(7, motion, 0, 1); }),
              "Cannot check motion of mesh with id 7, because there was no mesh added with this id!");
    const std::int32_t removed = checker.AddMesh(Cube(), {1.0f});
    checker.RemoveMesh(removed);
    EXPECT_EQ(testsupport::ThrownText([&] { Run(removed, motion, 0, 1); }),
              "Cannot check motion of mesh with id " + std::to_string(removed) +
                  ", because there was no mesh added with this id!");
    // Checking off as a loaded record may have it, while the switch is on.
    std::int32_t id = 0;
    while (id != 4)
        id = checker.AddMesh(Cube(), {1.0f});
    checker.GetMeshes().at(4)->checkingEnabled = false;
    ASSERT_TRUE(checker.FindMesh(4)->enabled);
    EXPECT_EQ(testsupport::ThrownText([&] { Run(4, motion, 0, 1); }), "Collision checking for mesh with id 4 is disabled!");
    Ardeval::qnvFieldWorkpiece threeAxis;
    std::int32_t lastFree = -100;
    Ardeval::qnvCollisionQuery query = Query();
    checker.GetMeshes().at(4)->checkingEnabled = true;
    EXPECT_EQ(testsupport::ThrownText([&] { checker.CheckMeshMotion(threeAxis, 4, motion, lastFree, records, 0, 1, query); }),
              "Cannot check collisions of meshes against 3x-model yet!");
    EXPECT_EQ(lastFree, -100);
}

TEST_F(MeshMotionCheck, DebugLineAndCollisionPoint)
{
    ShowDebugMessages(false, "DebugCollisionMesh=1\n");
    ASSERT_TRUE(qnvEngineDebug::GetInstance()->m_DebugCollisionMesh.value);
    std::int32_t id = 0;
    while (id != 7)
        id = checker.AddMesh(Cube(), {1.0f});
    EXPECT_EQ(Run(7, AlongX({-20, 3}), 0, 1), 0);
    bool line = false;
    for (const std::string& text : LogLines())
        line |= text.find("CheckMeshMotion meshId: 7") != std::string::npos;
    EXPECT_TRUE(line);
    const auto points = Ardeval::GetDebugDrawGroup(L"qnvMeshCollisionChecker").GetPoints();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].color[0], 1.0f);
    EXPECT_NEAR(points[0].color[1], 0.68f, 1e-6f);
    EXPECT_NEAR(points[0].color[2], 0.79f, 1e-6f);
    EXPECT_EQ(points[0].size, 10.0f);
    Ardeval::RemoveDebugDrawGroup(L"qnvMeshCollisionChecker");
}

// Motions the box of the first and the mid frame would not cover: the
// swept box holds every frame of the range.
TEST_F(MeshMotionCheck, UnevenOvershootingAndTurningMotionsAreNotSkipped)
{
    const std::int32_t id = checker.AddMesh(Cube(), {1.0f});
    struct Case
    {
        const char* name;
        qnMotion motion;
        std::int32_t lastFree;
    };
    // The stock's side is at x = 0; the cube at -1.5 lies 0.5 from it.
    const float o = -11.5f;
    std::vector<Frame> turning;
    for (int i = 0; i < 8; ++i)
        turning.emplace_back(P3f(5.0f, 5.0f, 12.5f), AboutX(45.0f * float(i)));
    const Case cases[] = {
        {"0 1 2 10", AlongX({o, o + 1, o + 2, o + 10}), 2},
        {"0 1 2 30 10", AlongX({o, o + 1, o + 2, o + 30, o + 10}), 3},
        {"0 15 10", AlongX({o, o + 15, o + 10}), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool violated = false;
        EXPECT_EQ(Run(id, c.motion, 0, c.motion.GetFrameCount() - 1, &violated), c.lastFree);
        EXPECT_TRUE(violated);
    }
    // A cube 10 mm from the turning axis dips into the top at half a turn.
    const std::int32_t far = checker.AddMesh(Cube(P3d(0, 0, 10)), {1.0f});
    bool violated = false;
    EXPECT_EQ(Run(far, qnMotion(turning, false), 0, 7, &violated), 3);
    EXPECT_TRUE(violated);
}

// 500 seeded motions of all kinds (a 2,028-triangle cube) around a cut stock against the loop of
// MoveMesh and CheckMeshes frame by frame.
TEST_F(MeshMotionCheck, OracleFrameByFrameLoop)
{
    std::mt19937 rng(4711);
    triangle_check_test_support::CutRandomBoxes(s.stock, rng);
    qnvMeshCollisionChecker loop;
    const std::vector<float> levels = {1.5f, 0.5f, 0.0f};
    const std::int32_t id = checker.AddMesh(Cube(P3d(0, 0, 0), 13), levels);
    ASSERT_EQ(loop.AddMesh(Cube(P3d(0, 0, 0), 13), levels), id);
    std::uniform_real_distribution<float> where(-6.0f, 16.0f), high(-1.0f, 6.0f), unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> count(2, 40), kind(0, 4);
    int violations = 0;
    for (int m = 0; m < 500; ++m)
    {
        const int n = count(rng);
        const P3f a(where(rng), where(rng), high(rng)), b(where(rng), where(rng), high(rng));
        const int k = kind(rng);
        std::vector<Frame> frames;
        for (int i = 0; i < n; ++i)
        {
            float t = float(i) / float(n - 1);
            if (k == 1)
                t = t * t;
            if (k == 2 && i == n - 2)
                t = 1.8f;
            P3f p = a + (b - a) * t;
            if (k == 4)
                p = p + P3f(0, 0, 3.0f * std::sin(3.0f * t));
            const Q q = k == 3 ? AboutX(360.0f * t) : Q(1, 0, 0, 0);
            frames.emplace_back(p, q);
        }
        const qnMotion motion(frames, false);
        SCOPED_TRACE(testing::Message() << "motion " << m << " kind " << k << " frames " << n);
        std::int32_t expectedFree = n - 1;
        std::vector<MeshCollisionRecord> expected;
        for (int i = 0; i < n; ++i)
        {
            loop.MoveMesh(id, frames[std::size_t(i)]);
            loop.CheckMeshes(s.stock, expected, Query());
            if (!expected.empty())
            {
                expectedFree = i - 1;
                break;
            }
        }
        records.clear();
        const std::int32_t lastFree = Run(id, motion, 0, n - 1);
        EXPECT_EQ(lastFree, expectedFree);
        EXPECT_TRUE(SameRecords(records, expected));
        violations += expected.empty() ? 0 : 1;
        // Both start the next motion from the same placement.
        loop.MoveMesh(id, checker.FindMesh(id)->frame);
    }
    // Both kinds of answer occur.
    EXPECT_GT(violations, 50);
    EXPECT_LT(violations, 450);
}
} // namespace mesh_motion_check_test
