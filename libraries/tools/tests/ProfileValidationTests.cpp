// The end-shape rules of arbor and holder profiles, checked on contours
// directly (so that negative X reaches the rules) and through the part
// validators of revolved tools.
#include "ToolTestSupport.h"

#include <tools/qnToolPartProfileValidation.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <string>

namespace profile_validation_tests
{
using namespace tooltest;

namespace
{
// The cases fill this struct by position, so the order of the fields matters: swapping the two
// code lists would still compile.
struct ProfileCase
{
    // Becomes the last part of the test's name, so it must be unique and use only characters the
    // framework allows there, such as letters and digits.
    const char* name;
    // Each adjacent pair becomes one line. A point given twice in a row therefore makes a
    // zero-length line, which some cases rely on.
    std::vector<P2> points;
    // Codes are compared in order, the general error first and the more specific one after it.
    std::vector<int> holderCodes;
    std::vector<int> arborCodes;
};

class PartProfileValidation : public ::testing::TestWithParam<ProfileCase>
{
protected:
    cadcam::qn2dContour<double> Profile() const
    {
        cadcam::qn2dContour<double> contour;
        const std::vector<P2>& p = GetParam().points;
        // Writing i + 1 < size instead of i < size - 1 keeps an empty list from wrapping round the
        // unsigned size. Four points give three lines.
        for (std::size_t i = 0; i + 1 < p.size(); ++i)
            contour.AddGeometry(
                cadcam::qn2dContour<double>::GeometryPointer(new cadcam::qn2dLine<double>(p[i], p[i + 1])));
        return contour;
    }
};

// An empty list means that validation raised no error.
const std::vector<int> kValid;
} // namespace

TEST_P(PartProfileValidation, HolderAndArborRules)
{
    const cadcam::qn2dContour<double> profile = Profile();
    EXPECT_EQ(ErrorCodes([&] { cadcam::qnHolderValidation().Validate(profile); }), GetParam().holderCodes);
    EXPECT_EQ(ErrorCodes([&] { cadcam::qnArborValidation().Validate(profile); }), GetParam().arborCodes);
}

// When both end segments are horizontal, as in FirstSegmentTowardsAxis, only the first is
// reported. Horizontal ends are accepted if they lie on the axis or the profile is closed. A cap
// runs level from an end point to the axis: from (8, 5) it meets the first segment, x = 5 for y
// from 0 to 10, at (5, 5). From (4, 5) it meets the last segment, x = 1, at (1, 5). With ends at
// (5, 0) and (2, 0) the first cap merely touches the other end, which is allowed. An X of -5e-7 is
// tolerated, -0.5 is not.
INSTANTIATE_TEST_SUITE_P(
    Profiles, PartProfileValidation,
    ::testing::Values(
        ProfileCase{"FirstSegmentTowardsAxis",
                    {{5, 0}, {3, 0}, {3, 10}, {5, 10}},
                    {cadcam::kToolPartContourNotValid,
                     cadcam::kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx},
                    {cadcam::kToolPartContourNotValid,
                     cadcam::kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx}},
        ProfileCase{"LastSegmentAwayFromAxis",
                    {{3, 0}, {3, 10}, {5, 10}},
                    {cadcam::kToolPartContourNotValid,
                     cadcam::kLastSegmentOfToolPartProfileShouldNotBeParallelWithOx},
                    {cadcam::kToolPartContourNotValid,
                     cadcam::kLastSegmentOfToolPartProfileShouldNotBeParallelWithOx}},
        ProfileCase{"BothEndsOnAxis", {{0, 0}, {5, 0}, {5, 10}, {0, 10}}, kValid, kValid},
        ProfileCase{"Closed", {{2, 0}, {5, 0}, {5, 10}, {2, 10}, {2, 0}}, kValid, kValid},
        ProfileCase{"LastCapCrossesFirstSegment",
                    {{5, 0}, {5, 10}, {1, 10}, {8, 5}},
                    {cadcam::kToolPartContourNotValid,
                     cadcam::kHorizontalLinePassingThroughLastPointOfToolPartContourShouldNot},
                    {cadcam::kToolPartContourNotValid,
                     cadcam::kHorizontalLinePassingThroughLastPointOfToolPartContourShouldNot}},
        ProfileCase{"FirstCapCrossesLastSegment",
                    {{4, 5}, {4, 10}, {1, 10}, {1, 0}},
                    {cadcam::kToolPartContourNotValid,
                     cadcam::kHorizontalLinePassingThroughFirstPointOfToolPartContourShouldNot},
                    {cadcam::kToolPartContourNotValid,
                     cadcam::kHorizontalLinePassingThroughFirstPointOfToolPartContourShouldNot}},
        ProfileCase{"EndsAtOneHeight", {{5, 0}, {5, 10}, {2, 10}, {2, 0}}, kValid, kValid},
        ProfileCase{"TwoPoints", {{3, 0}, {3, 10}}, kValid, kValid},
        ProfileCase{"RepeatedPoint",
                    {{5, 0}, {3, 0}, {3, 0}, {3, 10}, {5, 10}},
                    {cadcam::kToolPartContourNotValid,
                     cadcam::kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx},
                    {cadcam::kToolPartContourNotValid,
                     cadcam::kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx}},
        ProfileCase{"RepeatedPointLeavesTwo", {{3, 0}, {3, 0}, {3, 10}}, kValid, kValid},
        // Negative X is refused before any end-shape rule is applied.
        ProfileCase{"NegativeX",
                    {{-0.5, 0}, {3, 0}, {3, 10}, {5, 10}},
                    {cadcam::kHolderProfileMustHaveOnlyPositiveXValues},
                    {cadcam::kArborProfileMustHaveOnlyPositiveXValues}},
        ProfileCase{"SlightlyNegativeX", {{-5e-7, 0}, {-5e-7, 10}, {3, 10}, {3, 0}}, kValid, kValid}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

// The plain tests from here on share a suite name with the parameterised ones, which stay separate
// because their instantiation adds the prefix "Profiles/".
TEST(PartProfileValidation, EmptyProfilePasses)
{
    EXPECT_TRUE(ErrorCodes([] { cadcam::qnHolderValidation().Validate(cadcam::qn2dContour<double>()); }).empty());
}

TEST(PartProfileValidation, PartSpecificErrors)
{
    // The cause carries code 0, which is the trailing 0 in the two lists expected below.
    const misc::qnException cause(0, misc::qnstring(L"cause"));
    // The codes run from the general error through the arbor or holder one down to the cause, so
    // the original error stays reachable.
    EXPECT_EQ(ErrorCodes([&] { cadcam::qnArborValidation().OnInvalidPartContour(cause); }),
              (std::vector<int>{cadcam::kToolPartContourNotValid, cadcam::kToolArborContourNotValid, 0}));
    EXPECT_EQ(ErrorCodes([&] { cadcam::qnHolderValidation().OnInvalidPartContour(cause); }),
              (std::vector<int>{cadcam::kToolPartContourNotValid, cadcam::kToolHolderContourNotValid, 0}));
    // A bad radius is reported with a single code that names the part, without the general contour
    // error in front.
    EXPECT_EQ(ErrorCodes([] { cadcam::qnArborValidation().OnInvalidRadius(); }),
              std::vector<int>{cadcam::kInvalidRadiusInArborProfile});
    EXPECT_EQ(ErrorCodes([] { cadcam::qnHolderValidation().OnInvalidRadius(); }),
              std::vector<int>{cadcam::kInvalidRadiusInHolderProfile});
}

TEST(PartProfileValidation, ProcessProfileRefusesDescendingSegments)
{
    // Calls ProcessProfile directly on a polyline, so the result does not depend on the end-shape
    // rules that Validate applies.
    auto walk = [](std::initializer_list<P2> points) {
        cadcam::qn2dPolyLine<double> polyLine;
        for (const P2& p : points)
            polyLine.PushBackPoint(p);
        return ErrorCodes([&] { cadcam::qnHolderValidation().ProcessProfile(polyLine); });
    };
    // The height goes 0, 5, 4, and the final drop of 1 is refused. The next case shows that a
    // straight vertical drop is refused too.
    EXPECT_EQ(walk({{1, 0}, {1, 5}, {3, 4}}), std::vector<int>{cadcam::kInvalidHeightInProfile});
    EXPECT_EQ(walk({{1, 0}, {1, 5}, {1, 4}}), std::vector<int>{cadcam::kInvalidHeightInProfile});
    EXPECT_TRUE(walk({{1, 0}, {1, 5}, {3, 5}}).empty());
    // Horizontal within the single-precision 1e-6 counts as flat.
    EXPECT_TRUE(walk({{1, 0}, {1, 5}, {3, 5 - 9e-7}}).empty());
}

TEST(PartProfileValidation, SegmentsIntersect)
{
    // The segments cross at (2, 0), inside both.
    EXPECT_TRUE(cadcam::SegmentsIntersect(P2(0, 0), P2(4, 0), P2(2, -1), P2(2, 1)));
    // Touching at an end counts.
    EXPECT_TRUE(cadcam::SegmentsIntersect(P2(0, 0), P2(4, 0), P2(4, 0), P2(4, 3)));
    // The endless lines would meet at (5, 0), but the first segment stops at x = 4, so only the
    // stretch between the end points counts.
    EXPECT_FALSE(cadcam::SegmentsIntersect(P2(0, 0), P2(4, 0), P2(5, -1), P2(5, 1)));
    // Parallel and degenerate segments never meet.
    EXPECT_FALSE(cadcam::SegmentsIntersect(P2(0, 0), P2(4, 0), P2(0, 0), P2(4, 0)));
    // The first segment is the single point (2, 0). It lies on the second one, and the answer is
    // still false, so callers cannot use this to test whether a point is on a segment.
    EXPECT_FALSE(cadcam::SegmentsIntersect(P2(2, 0), P2(2, 0), P2(2, -1), P2(2, 1)));
}
} // namespace profile_validation_tests
