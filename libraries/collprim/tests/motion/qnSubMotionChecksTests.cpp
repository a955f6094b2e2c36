/*
 * Checks how the point and triangle checks over a list of sub-motions merge the sub-results into
 * one interval over the whole motion. SubMotions builds a path of unit steps along x, and ScriptOf
 * makes a primitive answer by the start of the step it is asked about, so a test picks the answer
 * of each step. The script also counts checks and clones, which shows where a loop stops and that
 * the work is done on a copy.
 */
#include <collprim/core/qnDynamicPosVector.h>
#include <collprim/motion/qnSubMotionChecks.h>

#include "ScriptedPrimitive.h"

#include <gtest/gtest.h>

#include <map>

namespace qn_sub_motion_checks_tests
{
namespace
{
using cadcam::qnTPoint3d;
using cc::qnCheckRes;

// Sub-motion i starts at x = i; the script answers by that index.
struct SubMotionCase
{
    int count;
    std::map<int, qnCheckRes> answers;
};

cc::qnDynamicPosVector SubMotions(int count)
{
    cc::qnDynamicPosVector list;
    for (int i = 0; i < count; ++i)
        list.Add(qnTPoint3d<double>(i, 0, 0), qnTPoint3d<double>(i + 1, 0, 0), qnTPoint3d<double>(0, 0, 1),
                 qnTPoint3d<double>(0, 0, 1));
    return list;
}

std::shared_ptr<testprim::Script> ScriptOf(const std::map<int, qnCheckRes>& answers)
{
    auto script = std::make_shared<testprim::Script>();
    // The map is copied into the lambda because the script can outlive the caller's argument. A
    // step without an entry answers free but with interval [0, 1], so a merge that took in the
    // interval of a free step would show up.
    script->answer = [answers](const cc::qnCollMotion& m, bool, const cc::qnCollPosition&)
    {
        const auto it = answers.find(static_cast<int>(m.startPoint.x));
        return it == answers.end() ? qnCheckRes(false, 0, 1) : it->second;
    };
    return script;
}

qnCheckRes WithError(qnCheckRes r)
{
    r.SetException(cc::CollError::IntervalNotSetSphere);
    return r;
}

TEST(SubMotionChecks, MergeTable)
{
    const double tri[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const cc::CollTriangle triangle(tri[0], tri[1], tri[2]);
    // Step i of n maps its own t to (i + t) / n: a hit [0.5, 1] on step 2 of 4 gives 2.5 / 4 =
    // 0.625 to 3 / 4 = 0.75. A free result is expected as the reversed interval [1, 0].
    const struct
    {
        const char* name;
        SubMotionCase c;
        bool collides;
        double start, end;
    } cases[] = {
        {"empty list", {0, {}}, false, 1, 0},
        {"nothing collides", {4, {}}, false, 1, 0},
        {"only sub-motion 2", {4, {{2, {true, 0.5, 1}}}}, true, 0.625, 0.75},
        {"first and last", {4, {{0, {true, 0.25, 1}}, {3, {true, 0, 0.5}}}}, true, 0.0625, 0.875},
        {"one of three at rest", {3, {{1, {true, 0, 1}}}}, true, 1.0 / 3, 2.0 / 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (bool triangles : {false, true})
        {
            SCOPED_TRACE(triangles ? "triangle" : "point");
            auto script = ScriptOf(c.c.answers);
            const testprim::ScriptedPrimitive primitive(script);
            const cc::qnDynamicPosVector list = SubMotions(c.c.count);
            // Starts as a hit, so that anything left of the old result fails the free cases.
            qnCheckRes result(true, 0.3, 0.4);
            if (triangles)
                cc::CheckTriangleOverSubMotions(list, result, primitive, triangle);
            else
                cc::CheckPointOverSubMotions(list, result, primitive, qnTPoint3d<double>(0, 0, 0));
            EXPECT_EQ(result.collides, c.collides);
            EXPECT_DOUBLE_EQ(result.start, c.start);
            EXPECT_DOUBLE_EQ(result.end, c.end);
            EXPECT_EQ(script->checks, c.c.count);
            EXPECT_EQ(script->clones, c.c.count > 0 ? 1 : 0) << "one private copy";
            EXPECT_FALSE(primitive.IsMoving()) << "the primitive itself is not placed";
        }
    }
}

TEST(SubMotionChecks, TriangleErrorEndsTheLoop)
{
    const double tri[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const cc::CollTriangle triangle(tri[0], tri[1], tri[2]);
    auto script = ScriptOf({{0, {true, 0.5, 1}}, {1, WithError({false, 0.2, 0.3})}, {2, {true, 0, 1}}});
    const testprim::ScriptedPrimitive primitive(script);
    qnCheckRes result;
    // Step 0 has already hit, yet the error of step 1 replaces that hit: collides is false, and
    // 0.2 to 0.3 is not scaled to the four steps.
    cc::CheckTriangleOverSubMotions(SubMotions(4), result, primitive, triangle);
    ASSERT_TRUE(result.HasException());
    EXPECT_EQ(result.exception->GetMessage(), L"betw points exception , interval could not be set Sphere");
    EXPECT_FALSE(result.collides);
    EXPECT_EQ(result.start, 0.2) << "the sub-result's own interval";
    EXPECT_EQ(result.end, 0.3);
    EXPECT_EQ(script->checks, 2) << "later sub-motions are not checked";
}

TEST(SubMotionChecks, PointDropsErrors)
{
    auto script = ScriptOf({{1, WithError({true, 0, 0.5})}, {3, WithError({false, 0, 1})}});
    const testprim::ScriptedPrimitive primitive(script);
    qnCheckRes result;
    // The hit of step 1 counts although it carries an error: (1 + 0) / 4 = 0.25 to (1 + 0.5) / 4 =
    // 0.375.
    cc::CheckPointOverSubMotions(SubMotions(4), result, primitive, qnTPoint3d<double>(0, 0, 0));
    EXPECT_FALSE(result.HasException());
    EXPECT_TRUE(result.collides);
    EXPECT_EQ(result.start, 0.25);
    EXPECT_EQ(result.end, 0.375);
    EXPECT_EQ(script->checks, 4);
}
} // namespace
} // namespace qn_sub_motion_checks_tests
