/*
 * Holds section planes, singly and as a pair with the look of the section output. A plane is kept
 * as its normal plus the normal times the shift; the scalar shift is not stored, so GetShift
 * recovers it by division, and Read returns it together with a unit normal.
 */
#include <qnArdevalCore/rendering/qnvSectionPlane.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <cmath>

namespace Ardeval
{
namespace
{
constexpr float kTiny = 1e-5f;
} // namespace

float qnvSectionPlane::GetShift() const
{
    // Any component gives the shift, as long as its divisor is not close to zero: normal (0, -1,
    // 0) and shift 3 store (0, -3, 0), and -3 / -1 returns 3.
    if (std::fabs(normal.x) > kTiny)
        return shiftVector.x / normal.x;
    if (std::fabs(normal.y) > kTiny)
        return shiftVector.y / normal.y;
    if (std::fabs(normal.z) > kTiny)
        return shiftVector.z / normal.z;
    // A normal the facade accepted but too short for the threshold: divide by
    // its largest component, so that the plane stays where it was set.
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    if (ax >= ay && ax >= az && ax > 0.0f)
        return shiftVector.x / normal.x;
    if (ay >= az && ay > 0.0f)
        return shiftVector.y / normal.y;
    if (az > 0.0f)
        return shiftVector.z / normal.z;
    // A zero normal ends up here: no component can be divided by, so 1 is returned.
    QNV_DEBUG_LINE(L"qnvSectionPlane can't calculate shift ortho vec close to zero.");
    return 1.0f;
}

void qnvSectionPlane::Set(const Point& n, float shift, bool on)
{
    normal = n;
    shiftVector = Point(n.x * shift, n.y * shift, n.z * shift);
    enabled = on;
}

void qnvSectionPlane::Read(Point& n, float& shift, bool& on) const
{
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // A zero normal is handed out unchanged, since it cannot be scaled to unit length.
    n = length > 0.0f ? Point(normal.x / length, normal.y / length, normal.z / length) : normal;
    shift = GetShift();
    on = enabled;
}

qnvSectionPlanePair::qnvSectionPlanePair()
    : primary(Point(0, -1, 0), Point(0, 0, 0), false), secondary(Point(0, 0, -1), Point(0, 0, 0), false),
      capColor(230, 51, 51, 128)
{
}

void qnvSectionPlanePair::SetSectionOutput(float r, float g, float b, float a, bool withCaps, bool withUnion)
{
    capColor = qnvColorData::FromFloats(r, g, b, a);
    caps = withCaps;
    unite = withUnion;
}

void qnvSectionPlanePair::GetSectionOutput(float& r, float& g, float& b, float& a, bool& withCaps,
                                           bool& withUnion) const
{
    // Channels are stored on a scale up to 255: 51 reads back as 0.2.
    r = capColor.red / 255.0f;
    g = capColor.green / 255.0f;
    b = capColor.blue / 255.0f;
    a = capColor.alpha / 255.0f;
    withCaps = caps;
    withUnion = unite;
}
} // namespace Ardeval
