#pragma once
// The numbers every library shares: pi and its multiples, the degree and
// radian factors, and the machine epsilons. Each is the nearest value of its
// type (the float forms are the float roundings, not doubles narrowed in an
// expression), so replacing a literal by its name changes no bit. Plain
// constexpr values; the header includes nothing.
namespace misc
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kInvPi = 0.3183098861837907;
constexpr double kTwoOverPi = 0.6366197723675814;
// pi / 180 and 180 / pi.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

constexpr float kPiF = 3.14159274f;
constexpr float kTwoPiF = 6.28318548f;
constexpr float kHalfPiF = 1.57079637f;

// The distance from 1 to the next representable value.
constexpr double kDoubleEpsilon = 2.220446049250313e-16;
constexpr float kFloatEpsilon = 1.1920929e-7f;
} // namespace misc
