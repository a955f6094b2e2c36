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
    return x - kTolerance > 0.0 && x <= 90.000000000001;
}

bool IsInUpTo360(double x)
{
    return x + kTolerance >= 0.0 && x <= 360.000000000001;
}

void CheckGreater(double a, double b, std::int32_t code)
{
    FailUnless(!(a <= b + kTolerance), code);
}
} // namespace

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
        throw qncadcamException(2264);
    }
}

void CheckInsertKind(std::uint32_t first, std::uint32_t second)
{
    FailUnless(IsValidInsertKind(first, second), 2267);
}

void CheckShank(std::int32_t shank)
{
    if (shank == 1)
        throw qncadcamException(2259);
    FailUnless(shank == 0, 2265);
}

void CheckHand(std::uint32_t hand)
{
    FailUnless(hand <= 1, 2266);
}

void CheckHeight(double x)
{
    FailUnless(!(x <= kTolerance), 2036);
}

void CheckLinearParameter(double x)
{
    FailUnless(!(x <= kTolerance), 2268);
}

double CheckDefaultParameter(double x)
{
    FailUnless(!(std::fabs(x) > kTolerance), 2040);
    return std::fabs(x);
}

void CheckAngleDUpTo90(double x)
{
    FailUnless(IsInUpTo90(x), 2275);
}

void CheckAngleEUpTo90(double x)
{
    FailUnless(IsInUpTo90(x), 2269);
}

void CheckAngleIUpTo90(double x)
{
    FailUnless(IsInUpTo90(x), 2054);
}

void CheckAngleDUpTo360(double x)
{
    FailUnless(IsInUpTo360(x), 2055);
}

void CheckAngleFUpTo360(double x)
{
    FailUnless(IsInUpTo360(x), 2270);
}

void CheckAngleFUpTo360Second(double x)
{
    FailUnless(IsInUpTo360(x), 2056);
}

void CheckAGreaterThanB(double a, double b)
{
    CheckGreater(a, b, 2271);
}

void CheckAGreaterThanD(double a, double d)
{
    CheckGreater(a, d, 2273);
}

void CheckBGreaterThanE(double b, double e)
{
    CheckGreater(b, e, 2274);
}

void CheckCGreaterThanD(double c, double d)
{
    CheckGreater(c, d, 2272);
}

void CheckCGreaterThanF(double c, double f)
{
    CheckGreater(c, f, 2044);
}

void CheckDGreaterThanC(double d, double c)
{
    CheckGreater(d, c, 2046);
}

void CheckELessThanAMinusB(double e, double a, double b)
{
    FailUnless(!(e >= a - b - kTolerance), 2047);
}

void CheckGLessThanAMinusB(double g, double a, double b)
{
    FailUnless(!(g >= a - b - kTolerance), 2048);
}

void CheckFBetweenDAndC(double f, double d, double c)
{
    FailUnless(d < f - kTolerance && f < c - kTolerance, 2049);
}

void CheckGAndHBelowHalfDiameter(double g, double h, double diameter)
{
    const double m = diameter * 0.5 - kTolerance;
    FailUnless(!(g >= m), 2050);
    FailUnless(!(h >= m), 2051);
}
} // namespace TurningParameterChecks
} // namespace cadcam
