#include "cadcam/qnPointHelpers.h"

#include <cmath>
#include <misc/qnConstants.h>

namespace cadcam
{
namespace
{

float SnapComponent(float value, float limit)
{
    if (value == 0.0f || std::fabs(value) > limit)
        return value;
    // In units of 1e-6, the nearest multiple of 0.001.
    const double micro = static_cast<double>(value) * 1e6;
    return static_cast<float>(std::round(micro * 1000.0) / 1000.0 * 1e-6);
}
} // namespace

float Atan2(float y, float x)
{
    return std::atan2(y, x);
}
double Atan2(double y, double x)
{
    return std::atan2(y, x);
}

double SignedAngle(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b)
{
    return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
}

double ClockwiseAngleDegrees(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b)
{
    return ClockwiseAngleDegrees(SignedAngle(a, b));
}

double ClockwiseAngleDegrees(double signedAngle)
{
    const double theta = signedAngle * misc::kRadToDeg;
    return -theta >= 0.0 ? -theta : 360.0 - theta;
}

double RoundToMultiple(double value, double step)
{
    if (value == 0.0)
        return 0.0;
    // Without a step there is nothing to round to.
    const double unit = std::fabs(step);
    if (unit == 0.0)
        return value;
    const double magnitude = std::fabs(value);
    // Count of steps times the step: a multiple comes back as itself (270 stays
    // 270 for a step of 0.1), which subtracting an fmod remainder does not give.
    const double rounded = std::floor(magnitude / unit + 0.5) * unit;
    return value < 0.0 ? -rounded : rounded;
}

bool IsAngleCosineAbove(const qnTPoint3d<double>& u, const qnTPoint3d<double>& v, double cosine)
{
    qnTPoint3d<double> nu = u;
    qnTPoint3d<double> nv = v;
    nu.Normalize();
    nv.Normalize();
    return nu.Dot(nv) > cosine;
}

qnTPoint3d<float> SnapNearZero(const qnTPoint3d<float>& p, float limit)
{
    return qnTPoint3d<float>(SnapComponent(p.x, limit), SnapComponent(p.y, limit), SnapComponent(p.z, limit));
}
} // namespace cadcam
