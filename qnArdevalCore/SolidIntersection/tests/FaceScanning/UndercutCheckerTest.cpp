/*
 * Feeds hand-built moves to the undercut checker and its criteria and compares their verdicts,
 * counters and debug output with worked values. The checker's bookkeeping is mostly tested with a
 * scripted criterion, so its results don't depend on geometry; the criteria are then driven
 * directly, with a Reset that gives the starting move and Check calls for the moves after it.
 * Order matters in nearly every test, because a verdict depends on what earlier Reset and Check
 * calls stored. Settings and captured messages come from a capture object that has to be alive
 * while the tested code runs.
 */
#include "DebugMessageCapture.h"

#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/FaceScanning/qnvUndercutChecker.h"
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace undercut_checker_test
{
namespace
{
using namespace Ardeval;
using namespace Ardeval::SI;
using P3 = cadcam::qnTPoint3d<float>;
using P2 = cadcam::qnTPoint2d<double>;

// One move: its start, its vector and the tool axis, with the records the
// criteria read.
struct Move
{
    // The axis may have any length except zero, which would divide by zero: (0, 1, 1) becomes
    // about (0, 0.707, 0.707). The travel vector is passed on unscaled, because its length is the
    // distance moved and the height tests depend on it.
    Move(const P3& start, const P3& vector, const P3& axis)
    {
        const float l = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        const P3 unitAxis(axis.x / l, axis.y / l, axis.z / l);
        position = std::make_unique<qnvSolidPosition>(start, unitAxis);
        directions = std::make_unique<qnvSweepDirections>(qnvVectorDirections(vector),
                                                          qnvUnitVectorDirections(unitAxis));
        // These are plain pointers into the two owned objects, so the Move has to outlive each use
        // of params. A temporary in a call such as Check(Move(...).params, false) lives until the
        // full expression ends, which covers that call.
        params.position = position.get();
        params.directions = directions.get();
    }
    std::unique_ptr<qnvSolidPosition> position;
    std::unique_ptr<qnvSweepDirections> directions;
    qnvUndercutMoveParams_3Plus2 params;
};

const P3 kUp(0, 0, 1);
const P3 kSideways(1, 0, 0);

// Answers a script of results, one per Check, and records its resets.
class Scripted : public UndercutCriterion<qnvUndercutMoveParams_3Plus2>
{
public:
    explicit Scripted(std::vector<bool> script_) : script(std::move(script_)) {}
    // Ignores the move and the flag. Using at() makes a check beyond the script throw
    // std::out_of_range, so an empty script also proves that the criterion was not asked.
    bool Check(const qnvUndercutMoveParams_3Plus2&, bool) override { return script.at(checks++); }
    void Reset(const qnvUndercutMoveParams_3Plus2&) override { ++resets; }
    std::wstring GetName() const override { return L"scripted"; }

    std::vector<bool> script;
    std::size_t checks = 0;
    int resets = 0;
};

TEST(UndercutChecker, FirstCheckOnlyStartsTheRun)
{
    qnvUndercutChecker<qnvUndercutMoveParams_3Plus2> checker;
    // The test never deletes the criterion but keeps reading its counters through this pointer, so
    // it relies on the checker holding the same object, not a copy, for as long as the checker
    // lives.
    auto* a = new Scripted({});
    checker.Add(a);
    Move m(P3(0, 0, 0), P3(1, 0, 0), kUp);
    EXPECT_TRUE(checker.IsResetPending());
    // A new checker has a reset pending. The first Check spends it on resetting the criteria with
    // this move and returns false without asking them.
    EXPECT_FALSE(checker.Check(m.params, false));
    EXPECT_EQ(0u, a->checks);
    EXPECT_EQ(1, a->resets);
    EXPECT_TRUE(a->wasReset);
    EXPECT_FALSE(checker.IsResetPending());
}

TEST(UndercutChecker, RunEndsWhenEveryCriterionHasFailedOnce)
{
    struct Case
    {
        std::vector<bool> a, b;
        std::vector<bool> expected;
    };
    // Each row holds the answers of a, the answers of b and the checker's result per move. In the
    // second row a fails on move 1 and b on move 3, so the result turns true at move 3. It stays
    // true on move 4 although both pass there, because past failures are remembered until the
    // checker is reset.
    const Case cases[] = {
        // a fails on move 2, b on move 3.
        {{false, true, true}, {true, false, true}, {false, true, true}},
        // a failed earlier and passes again: it keeps nothing alive.
        {{false, true, true, true}, {true, true, false, true}, {false, false, true, true}},
        // Both fail at once.
        {{false}, {false}, {true}},
        {{true, true, true}, {true, true, true}, {false, false, false}},
    };
    for (const Case& c : cases)
    {
        qnvUndercutChecker<qnvUndercutMoveParams_3Plus2> checker;
        auto* a = new Scripted(c.a);
        auto* b = new Scripted(c.b);
        checker.Add(a);
        checker.Add(b);
        Move m(P3(0, 0, 0), P3(1, 0, 0), kUp);
        // Uses up the pending reset, so that the first scripted answer belongs to the first
        // expected result.
        checker.Check(m.params, false);
        std::vector<bool> got;
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            got.push_back(checker.Check(m.params, false));
        EXPECT_EQ(c.expected, got);
        // Every criterion is asked on every move, and restarts when it fails.
        EXPECT_EQ(c.expected.size(), a->checks);
        EXPECT_EQ(c.expected.size(), b->checks);
        // One reset comes from the starting call and one from each failure. In the first row a
        // fails once, which makes two.
        EXPECT_EQ(1 + int(std::count(c.a.begin(), c.a.end(), false)), a->resets);
    }
}

TEST(UndercutChecker, FailureNumbersAndRequestedReset)
{
    qnvUndercutChecker<qnvUndercutMoveParams_3Plus2> checker;
    auto* a = new Scripted({true, false, true});
    checker.Add(a);
    Move m(P3(0, 0, 0), P3(1, 0, 0), kUp);
    checker.Check(m.params, false);
    checker.Check(m.params, false);
    // Zero stands for no failure yet. Failures are numbered from 1 and the starting call is not
    // counted, so the second scripted answer gives lastFailure 2.
    EXPECT_EQ(0, a->lastFailure);
    EXPECT_TRUE(checker.Check(m.params, false));
    EXPECT_EQ(2, a->lastFailure);
    checker.Reset(m.params);
    EXPECT_EQ(0, a->lastFailure);
    EXPECT_EQ(0, checker.GetCheckCount());
    // The next Check becomes a starting call again: it returns false and leaves the third scripted
    // answer unread, so checks stays at 2. The success and failure totals also survive both
    // resets, unlike lastFailure and the check count.
    checker.RequestReset();
    EXPECT_FALSE(checker.Check(m.params, false));
    EXPECT_EQ(2u, a->checks);
    EXPECT_EQ(1, a->successCount);
    EXPECT_EQ(1, a->failureCount);
}

TEST(UndercutChecker, WarnsAboutCriteriaThatWereNeverReset)
{
    sitest::DebugMessageCapture capture(true);
    qnvUndercutChecker<qnvUndercutMoveParams_3Plus2> checker;
    Move m(P3(0, 0, 0), P3(1, 0, 0), kUp);
    // With no criteria added, this call still uses up the pending reset. The criterion added
    // afterwards therefore meets a Check without having been reset, which is what triggers the
    // warning.
    checker.Check(m.params, false);
    checker.Add(new Scripted({true}));
    checker.Check(m.params, false);
    const std::vector<std::string> lines = capture.Lines();
    EXPECT_TRUE(std::any_of(
        lines.begin(), lines.end(),
        [](const std::string& l)
        {
            return l.find(
                       "WARNING: Undercut-detection was not resetted! This leads to undefined behaviour!") !=
                   std::string::npos;
        }));
}

TEST(UndercutChecker, PrintsOneLinePerCriterion)
{
    sitest::DebugMessageCapture capture(true);
    {
        qnvUndercutChecker<qnvUndercutMoveParams_3Plus2> checker;
        auto* z = new ZOrientationCriterion(10.0f);
        z->successCount = 7;
        z->failureCount = 2;
        checker.Add(z);
        checker.PrintStatistics();
    }
    // Read after the checker is destroyed, so a line printed during destruction would also break
    // the count of one.
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("qnvUndercutChecker"));
    // The compared text starts two characters after the tab, so the character right behind the tab
    // is skipped.
    EXPECT_EQ("7 successfull / 2 failed checks (Undercut criterion 'Z-Orientation')",
              lines[0].substr(lines[0].find('\t') + 2));
}

TEST(UndercutCriteria, SameDirectionKeepsTheFirstXYDirection)
{
    SameDirectionUndercutCriterion c;
    Move plunge(P3(0, 0, 5), P3(0, 0, -2), kUp);
    Move east(P3(0, 0, 3), P3(4, 0, 0), kUp);
    Move eastDown(P3(4, 0, 3), P3(2, 0, -1), kUp);
    Move west(P3(6, 0, 2), P3(-1, 0, 0), kUp);
    Move north(P3(6, 0, 2), P3(0, 1, 0), kUp);
    // The plunge has no XY part, so this Reset leaves the direction open.
    c.Reset(plunge.params);
    // No direction yet: the next move is accepted and gives it.
    EXPECT_TRUE(c.Check(east.params, false));
    EXPECT_FLOAT_EQ(1.0f, c.dirX);
    // Only the XY part is compared: (2, 0, -1) still points along +x. The same move fails below
    // once the flag is true.
    EXPECT_TRUE(c.Check(eastDown.params, false));
    EXPECT_FALSE(c.Check(eastDown.params, true));
    EXPECT_FALSE(c.Check(west.params, false));
    EXPECT_FALSE(c.Check(north.params, false));
}

TEST(UndercutCriteria, ZOrientationHoldsWithinTheHeightBand)
{
    ZOrientationCriterion c(10.0f);
    c.Reset(Move(P3(0, 0, 0), P3(1, 0, 0), kUp).params);
    EXPECT_TRUE(c.Check(Move(P3(1, 0, 0), P3(0, 0, 6), kUp).params, false));
    EXPECT_TRUE(c.Check(Move(P3(1, 0, 6), P3(2, 0, 4), kUp).params, false));
    EXPECT_FLOAT_EQ(10.0f, c.zMax);
    // The band already spans 0 to 10, exactly the allowed height, so climbing to 10.5 is too much.
    EXPECT_FALSE(c.Check(Move(P3(3, 0, 10), P3(0, 0, 0.5f), kUp).params, false));
    // A tilted tool fails at once and leaves the band empty.
    ZOrientationCriterion t(10.0f);
    t.Reset(Move(P3(0, 0, 0), P3(1, 0, 0), kUp).params);
    EXPECT_FALSE(t.Check(Move(P3(0, 0, 0), P3(1, 0, 0), P3(0, 1, 1)).params, false));
    EXPECT_GT(t.zMin, t.zMax);
    // Going down counts as well.
    ZOrientationCriterion d(10.0f);
    // The reset move itself counts: it covers 0 to -4 and the next one reaches -10, a span of
    // exactly 10. Were it left out, the last move would span only 6.1 and pass.
    d.Reset(Move(P3(0, 0, 0), P3(0, 0, -4), kUp).params);
    EXPECT_TRUE(d.Check(Move(P3(0, 0, -4), P3(0, 0, -6), kUp).params, false));
    EXPECT_FALSE(d.Check(Move(P3(0, 0, -10), P3(0, 0, -0.1f), kUp).params, false));
}

TEST(UndercutCriteria, XYOrientationCountsFromTheSecondHorizontalMove)
{
    XYOrientationZConstCriterion c;
    EXPECT_EQ(L"XY-Orientation and Z const", c.GetName());
    Move slope(P3(0, 0, 5), P3(1, 0, -1), kSideways);
    Move flat(P3(0, 0, 5), P3(0, 3, 0), kSideways);
    Move flatVertical(P3(0, 0, 5), P3(0, 3, 0), kUp);
    // A sloped move does not count as horizontal, so the first flat move below only starts the
    // series and the second one passes.
    c.Reset(slope.params);
    EXPECT_FALSE(c.Check(flat.params, false));
    EXPECT_TRUE(c.Check(flat.params, false));
    EXPECT_TRUE(c.Check(flat.params, false));
    EXPECT_FALSE(c.Check(flat.params, true));
    // The flag failed the move before, yet the series goes on. The upright tool below does break
    // it, and one flat move has to fail before flat moves can pass again.
    EXPECT_TRUE(c.Check(flat.params, false));
    EXPECT_FALSE(c.Check(flatVertical.params, false));
    EXPECT_FALSE(c.Check(flat.params, false));
    // Resetting with a flat move already counts as the first of the series, so the next one passes
    // at once.
    c.Reset(flat.params);
    EXPECT_TRUE(c.Check(flat.params, false));
}

TEST(UndercutCriteria, MonotoneCurvatureTurnsOneWayOnOneSide)
{
    // Tool axis along +x; the moves turn from +y towards +x.
    const P3 axis(1, 0, 0);
    // Angles in radians from +y towards +x. The reset move stands at 0.1, so 0.05 turns back and
    // fails, while the others each turn further and pass.
    const float turn[] = {0.05f, 0.3f, 0.6f, 0.9f};
    MonotoneCurvatureCriterion c;
    c.Reset(Move(P3(0, 0, 0), P3(std::sin(0.1f), std::cos(0.1f), 0), axis).params);
    for (float a : turn)
    {
        const bool expected = a > 0.1f;
        EXPECT_EQ(expected, c.Check(Move(P3(0, 0, 0), P3(std::sin(a), std::cos(a), 0), axis).params, false))
            << a;
    }
    // Crossing to the other side of the axis fails.
    EXPECT_FALSE(c.Check(Move(P3(0, 0, 0), P3(1.0f, -0.1f, 0), axis).params, false));
    EXPECT_FALSE(c.Check(Move(P3(0, 0, 0), P3(0, 1, 0), kUp).params, false));
}

// Outline of a turned tool, radius in x and height in y: flat bottom, widening cone, cylinder,
// narrowing cone and flat top. Only the two cones are neither horizontal nor vertical.
cadcam::qn2dContour<double> ChamferedProfile()
{
    using L = cadcam::qn2dLine<double>;
    cadcam::qn2dContour<double> c;
    auto add = [&c](P2 a, P2 b)
    { c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new L(a, b))); };
    add(P2(0, 0), P2(2, 0));
    add(P2(2, 0), P2(4, 2));
    add(P2(4, 2), P2(4, 10));
    add(P2(4, 10), P2(3, 12));
    add(P2(3, 12), P2(0, 12));
    return c;
}

TEST(UndercutCriteria, TolerantCurvatureKeepsTheSlopedProfileLines)
{
    TolerantCurvatureCriterion c(ChamferedProfile(), 1e-5);
    ASSERT_EQ(2u, c.profileLines.size());
    // A kept line is stored as its extent, end minus start: (4, 2) - (2, 0) gives (2, 2) and (3,
    // 12) - (4, 10) gives (-1, 2).
    EXPECT_EQ(std::make_pair(2.0f, 2.0f), c.profileLines[0]);
    EXPECT_EQ(std::make_pair(-1.0f, 2.0f), c.profileLines[1]);

    const P3 axis(1, 0, 0);
    Move ahead(P3(0, 0, 0), P3(0.2f, 1, 0), axis);
    c.Reset(ahead.params);
    // Both frusta show a silhouette for a sideways tool.
    EXPECT_EQ(4u, c.silhouetteEdges.size());
    // Two silhouette edges for each of the two cones, and one sign per edge.
    EXPECT_EQ(4u, c.edgeSigns.size());
    EXPECT_TRUE(c.Check(ahead.params, false));
    // Turning by less than 3 degrees and rising slightly is still accepted.
    EXPECT_TRUE(c.Check(Move(P3(0, 0, 0), P3(0.25f, 1, 0.1f), axis).params, false));
    // Reversing the travel breaks every test.
    EXPECT_FALSE(c.Check(Move(P3(0, 0, 0), P3(-0.2f, -1, 0), axis).params, false));
    EXPECT_FALSE(c.Check(ahead.params, true));
    EXPECT_FALSE(c.Check(Move(P3(0, 0, 0), P3(0, 1, 0), kUp).params, false));
}

TEST(UndercutCriteria, TolerantCurvatureRefusesSharpTurns)
{
    // Declared before the criterion so that the setting is in force while it is built, reset and
    // checked.
    sitest::DebugMessageCapture settings(false, "WeakUCDetectionValue=0.94");
    TolerantCurvatureCriterion c(ChamferedProfile(), 1e-5);
    const P3 axis(1, 0, 0);
    // This travel leans about 11 degrees from +y, and the one checked below about 42.
    c.Reset(Move(P3(0, 0, 0), P3(0.2f, 1, 0), axis).params);
    // A turn of about 40 degrees is more than the weak detection allows.
    EXPECT_FALSE(c.Check(Move(P3(0, 0, 0), P3(0.9f, 1, 0), axis).params, false));
}

TEST(UndercutCriteria, ThreadCutFromSideKeepsTravelSigns)
{
    const MATH::Frame<float> origin;
    auto frame = [](float x, float y) { return MATH::Frame<float>(P3(x, y, 0), MATH::Quaternion<float>()); };
    const MATH::Frame<float> xOnly = frame(2, 0), xy = frame(1, 1), xNeg = frame(-1, 0), yNeg = frame(1, -1);
    ThreadCutFromSideCriterion c;
    // Needs a fresh criterion. This travel has no y part, so y stays open and both y signs pass
    // below. A y travel stored by an earlier Reset would survive this one, as the end of the test
    // shows, and yNeg would then fail.
    c.Reset({&origin, &xOnly});
    EXPECT_TRUE(c.Check({&origin, &yNeg}, false));
    EXPECT_TRUE(c.Check({&origin, &xy}, true));
    EXPECT_FALSE(c.Check({&origin, &xNeg}, false));
    c.Reset({&origin, &xy});
    EXPECT_FLOAT_EQ(1.0f, c.travelX);
    EXPECT_FALSE(c.Check({&origin, &yNeg}, false));
    // A zero component keeps the stored travel.
    c.Reset({&origin, &xNeg});
    EXPECT_FLOAT_EQ(-1.0f, c.travelX);
    EXPECT_FLOAT_EQ(1.0f, c.travelY);
}

TEST(UndercutCriteria, ProfileLinesByLengthAndSettings)
{
    using L = cadcam::qn2dLine<double>;
    cadcam::qn2dContour<double> c;
    // Laid end to end on the line x = 1. Dropping 0.05 leaves seven, and the five longest of those
    // leave out 1 and 0.125.
    const double lengths[] = {3, 0.05, 1, 7, 2, 5, 4, 0.125};
    double y = 0;
    for (double l : lengths)
    {
        c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new L(P2(1, y), P2(1, y + l))));
        y += l;
    }
    // Collects anew on each call, so that a setting changed in between takes effect.
    auto got = [&c]
    {
        std::vector<double> out;
        for (const auto& l : CollectProfileLines(c))
            out.push_back(l.GetLength());
        return out;
    };
    // Default: the five longest of those at least 0.1 long.
    std::vector<double> five = got();
    ASSERT_EQ(5u, five.size());
    const double longest[] = {7, 5, 4, 3, 2};
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(longest[k], five[k], 1e-9);
    {
        sitest::DebugMessageCapture settings(false, "MaxUndercutSplitting=0");
        EXPECT_TRUE(got().empty());
    }
    {
        // A value of -1 lifts the limit on the number of lines, but the minimum length still
        // applies: seven of the eight remain.
        sitest::DebugMessageCapture settings(false, "MaxUndercutSplitting=-1");
        const std::vector<double> all = got();
        EXPECT_EQ(7u, all.size());
        EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](double l) { return l < 0.1; }));
    }
    EXPECT_TRUE(CollectProfileLines(cadcam::qn2dContour<double>()).empty());
}
} // namespace
} // namespace undercut_checker_test
