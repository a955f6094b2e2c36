#pragma once
// Range checks of the turning insert definition's values. Each check returns
// normally for an acceptable value and otherwise throws qncadcamException with
// its own code; which parameter goes into which check is the caller's choice.
#include <cstdint>

namespace cadcam
{
namespace TurningParameterChecks
{
// Whether the second enumerated value is allowed with the first; a first value
// above 8 throws 2264.
bool IsValidInsertKind(std::uint32_t first, std::uint32_t second);

void CheckInsertKind(std::uint32_t first, std::uint32_t second); // 2264, 2267
void CheckShank(std::int32_t shank);                             // 1: 2259, other non-zero: 2265
void CheckHand(std::uint32_t hand);                              // above 1: 2266
void CheckHeight(double x);                                      // 2036
void CheckLinearParameter(double x);                             // 2268
// Returns |x|.
double CheckDefaultParameter(double x); // 2040

// (0, 90]
void CheckAngleDUpTo90(double x); // 2275
void CheckAngleEUpTo90(double x); // 2269
void CheckAngleIUpTo90(double x); // 2054
// [0, 360]
void CheckAngleDUpTo360(double x);       // 2055
void CheckAngleFUpTo360(double x);       // 2270
void CheckAngleFUpTo360Second(double x); // 2056

// a > b + 1e-12
void CheckAGreaterThanB(double a, double b); // 2271
void CheckAGreaterThanD(double a, double d); // 2273
void CheckBGreaterThanE(double b, double e); // 2274
void CheckCGreaterThanD(double c, double d); // 2272
void CheckCGreaterThanF(double c, double f); // 2044
void CheckDGreaterThanC(double d, double c); // 2046

void CheckELessThanAMinusB(double e, double a, double b); // 2047
void CheckGLessThanAMinusB(double g, double a, double b); // 2048
void CheckFBetweenDAndC(double f, double d, double c);    // 2049
// G is tested first (2050), then H (2051).
void CheckGAndHBelowHalfDiameter(double g, double h, double diameter);
} // namespace TurningParameterChecks
} // namespace cadcam
