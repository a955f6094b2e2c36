#include <collprim/motion/qnStaticPosVector.h>

#include "ScriptedPrimitive.h"

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qn_static_pos_vector_tests
{
namespace
{
using cadcam::qnTPoint3d;
using cc::qnCheckRes;

TEST(StaticPosVector, OwnsNormalisedPositions)
{
    cc::qnStaticPosVector list;
    EXPECT_EQ(list.Get(0), nullptr);
    list.Add(qnTPoint3d<double>(1, 2, 3), qnTPoint3d<double>(0, 0, 2));
    list.Add(qnTPoint3d<double>(4, 5, 6), qnTPoint3d<double>(3, 0, 4));
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.Get(0)->axis, qnTPoint3d<double>(0, 0, 1));
    EXPECT_DOUBLE_EQ(list.Get(1)->axis.x, 0.6);
    EXPECT_EQ(list.Get(2), nullptr);
    EXPECT_THROW(list.Add(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0)), qncadcamException);
    EXPECT_EQ(list.GetSize(), 2);
}

TEST(StaticPosVector, CountMotionSteps)
{
    const struct
    {
        double length, step;
        int steps;
    } cases[] = {{0.5, 1, 1}, {0, 1, 1}, {10, 1, 11}, {10, 3, 4}, {9.99, 1, 10}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.length << " / " << c.step);
        // Axes do not count.
        const cc::qnCollMotion m(qnTPoint3d<double>(1, 1, 1), qnTPoint3d<double>(1, 1, 1 + c.length),
                                 qnTPoint3d<double>(0, 0, 1), qnTPoint3d<double>(1, 0, 0));
        EXPECT_EQ(cc::CountMotionSteps(m, c.step), c.steps);
    }
}

// The scripted primitive collides where its position's x lies in one of the runs.
TEST(StaticPosVector, FirstRunOfCollidingPositions)
{
    const double tri[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const cc::CollTriangle triangle(tri[0], tri[1], tri[2]);
    const struct
    {
        const char* name;
        double length;
        std::vector<std::pair<double, double>> runs;
        bool collides;
        double start, end;
        int checks;
    } cases[] = {
        {"shorter than the step", 0.5, {}, false, 1, 0, 2},
        {"at the end only", 0.5, {{0.4, 1}}, true, 1, 1, 2},
        {"at the start only", 0.5, {{-1, 0.1}}, true, 0, 0, 2},
        // n = 10 steps of 0.95: positions at x = 0.95 t / 0.1.
        {"two runs", 9.5, {{1.8, 3.9}, {7.5, 7.7}}, true, 0.2, 0.4, 6},
        {"nowhere", 8, {}, false, 1, 0, 10},
        {"everywhere", 8, {{-1, 9}}, true, 0, 1, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<testprim::Script>();
        script->answer = [runs = c.runs](const cc::qnCollMotion&, bool moving, const cc::qnCollPosition& p)
        {
            EXPECT_FALSE(moving);
            for (const auto& run : runs)
                if (p.point.x >= run.first && p.point.x <= run.second)
                    return qnCheckRes(true, 0, 1);
            return qnCheckRes(false, 0, 1);
        };
        testprim::ScriptedPrimitive primitive(script);
        const cc::qnCollMotion motion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(c.length, 0, 0),
                                      qnTPoint3d<double>(0, 0, 1), qnTPoint3d<double>(0, 1, 1));
        const qnCheckRes r = cc::CheckMainByPositions(primitive, triangle, motion, 1.0);
        EXPECT_EQ(r.collides, c.collides);
        EXPECT_NEAR(r.start, c.start, 1e-12);
        EXPECT_NEAR(r.end, c.end, 1e-12);
        EXPECT_FALSE(r.HasException());
        EXPECT_EQ(script->checks, c.checks);
        // The axis is interpolated and normalised; the primitive stays where it was checked last.
        EXPECT_NEAR(script->positions.back().axis.GetLength(), 1, 1e-15);
        EXPECT_EQ(primitive.GetPosition().point, script->positions.back().point);
    }
}
} // namespace
} // namespace qn_static_pos_vector_tests
