#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnTurningParameterChecks.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace turning_parameter_checks_tests
{
namespace
{
using namespace geometry_test;
namespace checks = cadcam::TurningParameterChecks;

void ExpectPasses(const std::function<void()>& call, const char* what)
{
    EXPECT_NO_THROW(call()) << what;
}

TEST(TurningParameterChecks, InsertKindTable)
{
    const std::vector<std::vector<std::uint32_t>> allowed = {
        {0, 1, 2, 3, 8}, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10},
        {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}, {0, 1, 8}, {0, 1, 8}, {0, 1, 8}, {0, 1, 8}, {0, 1, 2}};
    for (std::uint32_t first = 0; first <= 8; ++first)
        for (std::uint32_t second = 0; second <= 12; ++second)
        {
            const auto& row = allowed[first];
            const bool expected = std::find(row.begin(), row.end(), second) != row.end();
            EXPECT_EQ(checks::IsValidInsertKind(first, second), expected) << first << " " << second;
            if (!expected)
                ExpectCadcamCode([=] { checks::CheckInsertKind(first, second); },
                                 cadcam::kInvalidQnTurningSolidDefinitionType);
        }
    ExpectCadcamCode([] { checks::IsValidInsertKind(9, 0); },
                     cadcam::kInvalidQnTurningSolidDefinitionInsertType);
    // An unknown first value fails before the combination is looked at.
    ExpectCadcamCode([] { checks::CheckInsertKind(9, 0); },
                     cadcam::kInvalidQnTurningSolidDefinitionInsertType);
    ExpectPasses([] { checks::CheckInsertKind(8, 2); }, "8 2");
}

TEST(TurningParameterChecks, EnumeratedShankAndHand)
{
    ExpectPasses([] { checks::CheckShank(0); }, "shank 0");
    ExpectCadcamCode([] { checks::CheckShank(1); },
                     cadcam::kQnTurningSolidDefinitionSKCylindricalIsReservedAndNotSupported);
    ExpectCadcamCode([] { checks::CheckShank(2); },
                     cadcam::kInvalidQnTurningSolidDefinitionShankMustBeRectangularOrCylindrical);
    ExpectCadcamCode([] { checks::CheckShank(-1); },
                     cadcam::kInvalidQnTurningSolidDefinitionShankMustBeRectangularOrCylindrical);
    ExpectPasses([] { checks::CheckHand(0); }, "hand 0");
    ExpectPasses([] { checks::CheckHand(1); }, "hand 1");
    ExpectCadcamCode([] { checks::CheckHand(2); },
                     cadcam::kInvalidQnTurningSolidDefinitionHandMustBeLeftOrRight);
}

struct SingleCase
{
    const char* name;
    std::function<void(double)> check;
    std::int32_t code;
    std::vector<double> passing;
    std::vector<double> failing;
};

TEST(TurningParameterChecks, SingleValueBounds)
{
    const std::vector<double> upTo90Pass = {90.0, 2e-12, 45.0, 90.000000000001};
    const std::vector<double> upTo90Fail = {90.0000000001, 1e-12, 0.0, -5.0};
    const std::vector<double> upTo360Pass = {-1e-12, 0.0, 360.0, 360.000000000001};
    const std::vector<double> upTo360Fail = {360.00000001, -2e-12, -1.0};
    const std::vector<SingleCase> cases = {
        {"height",
         checks::CheckHeight,
         cadcam::kInvalidQnTurningSolidDefinitionHeightMustBeGreaterThan0,
         {2e-12, 1.0},
         {1e-12, 0.0, -1.0}},
        {"linear",
         checks::CheckLinearParameter,
         cadcam::kInvalidQnTurningSolidDefinitionLinearParameterMustBeGreaterThan0,
         {2e-12, 5.0},
         {1e-12, -3.0}},
        {"default",
         [](double x) { checks::CheckDefaultParameter(x); },
         cadcam::kInvalidQnTurningSolidDefinitionDefaultParameterMustBe0,
         {0.0, 1e-12, -1e-12},
         {2e-12, -1.0}},
        {"D 90", checks::CheckAngleDUpTo90,
         cadcam::kInvalidQnTurningSolidDefinitionAngleParameterDMustBeBetween0And90Degrees, upTo90Pass,
         upTo90Fail},
        {"E 90", checks::CheckAngleEUpTo90,
         cadcam::kInvalidQnTurningSolidDefinitionAngleParameterEMustBeBetween0And90Degrees, upTo90Pass,
         upTo90Fail},
        {"I 90", checks::CheckAngleIUpTo90,
         cadcam::kInvalidQnTurningSolidDefinitionAngleParameterIMustBeBetween0And90Degrees, upTo90Pass,
         upTo90Fail},
        {"D 360", checks::CheckAngleDUpTo360,
         cadcam::kInvalidQnTurningSolidDefinitionAngleParameterDMustBeBetween0And360Degrees, upTo360Pass,
         upTo360Fail},
        {"F 360", checks::CheckAngleFUpTo360,
         cadcam::kInvalidQnTurningSolidDefinitionAngleParameterFMustBeBetween0And360Degrees2270, upTo360Pass,
         upTo360Fail},
        {"F 360 second", checks::CheckAngleFUpTo360Second,
         cadcam::kInvalidQnTurningSolidDefinitionAngleParameterFMustBeBetween0And360Degrees2056, upTo360Pass,
         upTo360Fail},
    };
    for (const SingleCase& c : cases)
    {
        for (const double x : c.passing)
            EXPECT_NO_THROW(c.check(x)) << c.name << " " << x;
        for (const double x : c.failing)
        {
            SCOPED_TRACE(c.name);
            ExpectCadcamCode([&] { c.check(x); }, c.code);
        }
    }
    EXPECT_EQ(checks::CheckDefaultParameter(-1e-12), 1e-12);
}

TEST(TurningParameterChecks, OrderedPairs)
{
    const std::vector<std::pair<std::function<void(double, double)>, std::int32_t>> pairs = {
        {checks::CheckAGreaterThanB,
         cadcam::kInvalidQnTurningSolidDefinitionLinearParameterAMustBeGreaterThanB},
        {checks::CheckAGreaterThanD,
         cadcam::kInvalidQnTurningSolidDefinitionLinearParameterAMustBeGreaterThanD},
        {checks::CheckBGreaterThanE,
         cadcam::kInvalidQnTurningSolidDefinitionLinearParameterBMustBeGreaterThanE},
        {checks::CheckCGreaterThanD,
         cadcam::kInvalidQnTurningSolidDefinitionLinearParameterCMustBeGreaterThanD},
        {checks::CheckCGreaterThanF,
         cadcam::kInvalidQnTurningSolidDefinitionLinearParameterCMustBeGreaterThanF},
        {checks::CheckDGreaterThanC,
         cadcam::kInvalidQnTurningSolidDefinitionLinearParameterDMustBeGreaterThanC}};
    for (const auto& pair : pairs)
    {
        // Not a structured binding: a lambda may capture one only from C++20.
        const std::function<void(double, double)>& check = pair.first;
        const std::int32_t code = pair.second;
        EXPECT_NO_THROW(check(1.0 + 2e-12, 1.0)) << code;
        EXPECT_NO_THROW(check(5.0, -5.0)) << code;
        ExpectCadcamCode([&] { check(1.0 + 1e-12, 1.0); }, code);
        ExpectCadcamCode([&] { check(1.0, 1.0); }, code);
        ExpectCadcamCode([&] { check(0.0, 1.0); }, code);
    }
}

TEST(TurningParameterChecks, ThreeValueChecks)
{
    EXPECT_NO_THROW(checks::CheckELessThanAMinusB(1.0, 5.0, 3.0));
    ExpectCadcamCode([] { checks::CheckELessThanAMinusB(2.0, 5.0, 3.0); },
                     cadcam::kInvalidQnTurningSolidDefinitionLinearParameterEMustBeLessThanAMinusB);
    ExpectCadcamCode([] { checks::CheckELessThanAMinusB(2.0 - 1e-12, 5.0, 3.0); },
                     cadcam::kInvalidQnTurningSolidDefinitionLinearParameterEMustBeLessThanAMinusB);
    EXPECT_NO_THROW(checks::CheckGLessThanAMinusB(1.9, 5.0, 3.0));
    ExpectCadcamCode([] { checks::CheckGLessThanAMinusB(3.0, 5.0, 3.0); },
                     cadcam::kInvalidQnTurningSolidDefinitionLinearParameterGMustBeLessThanAMinusB);

    EXPECT_NO_THROW(checks::CheckFBetweenDAndC(2.0, 1.0, 3.0));
    ExpectCadcamCode([] { checks::CheckFBetweenDAndC(1.0, 1.0, 3.0); },
                     cadcam::kInvalidQnTurningSolidDefinitionLinearParameterFMustBeGreaterThanDAndLess);
    ExpectCadcamCode([] { checks::CheckFBetweenDAndC(3.0, 1.0, 3.0); },
                     cadcam::kInvalidQnTurningSolidDefinitionLinearParameterFMustBeGreaterThanDAndLess);
    ExpectCadcamCode([] { checks::CheckFBetweenDAndC(2.0, 3.0, 1.0); },
                     cadcam::kInvalidQnTurningSolidDefinitionLinearParameterFMustBeGreaterThanDAndLess);

    EXPECT_NO_THROW(checks::CheckGAndHBelowHalfDiameter(4.0, 4.0, 10.0));
    // Both too large: G is reported.
    ExpectCadcamCode([] { checks::CheckGAndHBelowHalfDiameter(5.0, 6.0, 10.0); },
                     cadcam::kInvalidQnTurningSolidDefinitionLinearParameterGMustBeLessThanHalfOfInserts);
    ExpectCadcamCode([] { checks::CheckGAndHBelowHalfDiameter(1.0, 5.0 - 1e-12, 10.0); },
                     cadcam::kInvalidQnTurningSolidDefinitionLinearParameterHMustBeLessThanHalfOfInserts);
}
} // namespace
} // namespace turning_parameter_checks_tests
