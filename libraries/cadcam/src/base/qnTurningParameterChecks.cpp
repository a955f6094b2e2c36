/*
 * Guards the numbers that describe a turning solid: each failed check throws qncadcamException
 * with a code for the broken rule. The checks share no state, so a caller may run them in whatever
 * order decides which error should surface first. Comparisons carry a slack of 1e-12, and in the
 * strict ones it works against the value, so equal operands fail. A NaN passes the checks written
 * as a negated comparison, whereas the angle ranges and CheckFBetweenDAndC reject it.
 */
#include "cadcam/qnTurningParameterChecks.h"

#include "cadcam/qncadcamException.h"

#include <cmath>

namespace cadcam
{
namespace TurningParameterChecks
{
namespace
{
constexpr double kTolerance = 1e-12;

void FailUnless(bool condition, std::int32_t code)
{
    if (!condition)
        throw qncadcamException(code);
}

bool IsInUpTo90(double x)
{
    // Zero is excluded, since x must exceed 1e-12, while the upper end reaches a hair past 90 so
    // that a rounded right angle passes.
    return x - kTolerance > 0.0 && x <= 90.000000000001;
}

bool IsInUpTo360(double x)
{
    // Accepts 0 and even -1e-12, because here the slack is added to x instead of subtracted.
    return x + kTolerance >= 0.0 && x <= 360.000000000001;
}

void CheckGreater(double a, double b, std::int32_t code)
{
    // With b = 5, a = 5 fails and a = 5.001 passes.
    FailUnless(!(a <= b + kTolerance), code);
}
} // namespace

// The values allowed for second depend on first: for first = 2, both 6 and 8 are valid but 7 is
// not. A first above 8 throws instead of returning false, so even a plain query can raise an
// exception.
bool IsValidInsertKind(std::uint32_t first, std::uint32_t second)
{
    switch (first)
    {
    case 0:
        return second <= 3 || second == 8;
    case 1:
    case 2:
    case 3:
        return second <= 6 || (second >= 8 && second <= 10);
    case 4:
    case 5:
    case 6:
    case 7:
        return second <= 1 || second == 8;
    case 8:
        return second <= 2;
    default:
        throw qncadcamException(kInvalidQnTurningSolidDefinitionInsertType);
    }
}

void CheckInsertKind(std::uint32_t first, std::uint32_t second)
{
    FailUnless(IsValidInsertKind(first, second), kInvalidQnTurningSolidDefinitionType);
}

void CheckShank(std::int32_t shank)
{
    // Tested ahead of the general rule, which would otherwise report 1 with the same code as any
    // other bad shank.
    if (shank == 1)
        throw qncadcamException(kQnTurningSolidDefinitionSKCylindricalIsReservedAndNotSupported);
    FailUnless(shank == 0, kInvalidQnTurningSolidDefinitionShankMustBeRectangularOrCylindrical);
}

void CheckHand(std::uint32_t hand)
{
    FailUnless(hand <= 1, kInvalidQnTurningSolidDefinitionHandMustBeLeftOrRight);
}

void CheckHeight(double x)
{
    FailUnless(!(x <= kTolerance), kInvalidQnTurningSolidDefinitionHeightMustBeGreaterThan0);
}

void CheckLinearParameter(double x)
{
    FailUnless(!(x <= kTolerance), kInvalidQnTurningSolidDefinitionLinearParameterMustBeGreaterThan0);
}

double CheckDefaultParameter(double x)
{
    FailUnless(!(std::fabs(x) > kTolerance), kInvalidQnTurningSolidDefinitionDefaultParameterMustBe0);
    // The magnitude is returned, so a residue of -1e-13 comes back as 1e-13 and a negative zero as
    // plain zero.
    return std::fabs(x);
}

void CheckAngleDUpTo90(double x)
{
    FailUnless(IsInUpTo90(x), kInvalidQnTurningSolidDefinitionAngleParameterDMustBeBetween0And90Degrees);
}

void CheckAngleEUpTo90(double x)
{
    FailUnless(IsInUpTo90(x), kInvalidQnTurningSolidDefinitionAngleParameterEMustBeBetween0And90Degrees);
}

void CheckAngleIUpTo90(double x)
{
    FailUnless(IsInUpTo90(x), kInvalidQnTurningSolidDefinitionAngleParameterIMustBeBetween0And90Degrees);
}

void CheckAngleDUpTo360(double x)
{
    FailUnless(IsInUpTo360(x), kInvalidQnTurningSolidDefinitionAngleParameterDMustBeBetween0And360Degrees);
}

void CheckAngleFUpTo360(double x)
{
    FailUnless(IsInUpTo360(x),
               kInvalidQnTurningSolidDefinitionAngleParameterFMustBeBetween0And360Degrees2270);
}

// Same range as CheckAngleFUpTo360 but a different code, so swapping the two changes what a caller
// sees.
void CheckAngleFUpTo360Second(double x)
{
    FailUnless(IsInUpTo360(x),
               kInvalidQnTurningSolidDefinitionAngleParameterFMustBeBetween0And360Degrees2056);
}

void CheckAGreaterThanB(double a, double b)
{
    CheckGreater(a, b, kInvalidQnTurningSolidDefinitionLinearParameterAMustBeGreaterThanB);
}

void CheckAGreaterThanD(double a, double d)
{
    CheckGreater(a, d, kInvalidQnTurningSolidDefinitionLinearParameterAMustBeGreaterThanD);
}

void CheckBGreaterThanE(double b, double e)
{
    CheckGreater(b, e, kInvalidQnTurningSolidDefinitionLinearParameterBMustBeGreaterThanE);
}

void CheckCGreaterThanD(double c, double d)
{
    CheckGreater(c, d, kInvalidQnTurningSolidDefinitionLinearParameterCMustBeGreaterThanD);
}

void CheckCGreaterThanF(double c, double f)
{
    CheckGreater(c, f, kInvalidQnTurningSolidDefinitionLinearParameterCMustBeGreaterThanF);
}

void CheckDGreaterThanC(double d, double c)
{
    CheckGreater(d, c, kInvalidQnTurningSolidDefinitionLinearParameterDMustBeGreaterThanC);
}

void CheckELessThanAMinusB(double e, double a, double b)
{
    // With a = 10 and b = 4 the limit is 6: e = 5.9 passes and e = 6 fails.
    FailUnless(!(e >= a - b - kTolerance),
               kInvalidQnTurningSolidDefinitionLinearParameterEMustBeLessThanAMinusB);
}

void CheckGLessThanAMinusB(double g, double a, double b)
{
    FailUnless(!(g >= a - b - kTolerance),
               kInvalidQnTurningSolidDefinitionLinearParameterGMustBeLessThanAMinusB);
}

void CheckFBetweenDAndC(double f, double d, double c)
{
    FailUnless(d < f - kTolerance && f < c - kTolerance,
               kInvalidQnTurningSolidDefinitionLinearParameterFMustBeGreaterThanDAndLess);
}

void CheckGAndHBelowHalfDiameter(double g, double h, double diameter)
{
    // For a diameter of 10 both values must stay below 5. g is tested first, so its code is the
    // one reported when both are too large.
    const double m = diameter * 0.5 - kTolerance;
    FailUnless(!(g >= m), kInvalidQnTurningSolidDefinitionLinearParameterGMustBeLessThanHalfOfInserts);
    FailUnless(!(h >= m), kInvalidQnTurningSolidDefinitionLinearParameterHMustBeLessThanHalfOfInserts);
}
} // namespace TurningParameterChecks
} // namespace cadcam
