/*
 * Computes in float where a vertical nail enters and leaves a finite cylinder. Construction first
 * brings the cylinder into one form, with unit axis, positive height and the axis not pointing
 * down, and prepares the values that do not depend on the nail. A query then intersects the
 * infinite mantle and replaces a bound by a cap where the mantle point lies beyond that end.
 * Because of the common form, entry can only switch to the base cap and exit to the top cap.
 */
#include <qnArdevalCore/meshcut/qnvCylinderRasterizer.h>

#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
namespace
{
constexpr float kSmall = 1e-6f;
constexpr float kFar = 3e38f;

void SetNormal(qnvVertexData& data, float x, float y, float z)
{
    data.normal[0] = x;
    data.normal[1] = y;
    data.normal[2] = z;
}
} // namespace

qnvCylinderRasterizer::qnvCylinderRasterizer(const Point& axis, const Point& base, float radius, float height)
    : m_axis(axis), m_base(base), m_radius(radius), m_height(height)
{
    Initialize();
}

void qnvCylinderRasterizer::Initialize()
{
    const float length2 = m_axis.Dot(m_axis);
    // The limit applies to the squared length, so an axis of about 0.001 or shorter is refused.
    if (length2 <= kSmall)
        throw misc::qnException(0, L"Cannot rasterize cylinder with zero cylinder-axis!");
    m_axis = m_axis * (1.0f / std::sqrt(length2));
    if (std::fabs(m_radius) <= kSmall)
        throw misc::qnException(0, L"Cannot rasterize cylinder with zero radius!");
    if (std::fabs(m_height) <= kSmall)
        throw misc::qnException(0, L"Cannot rasterize cylinder with zero height!");
    m_radiusSquared = m_radius * m_radius;
    // Reversing the axis while the base stays keeps the same solid. This has to come before the
    // next test, which looks at the final sign of the axis.
    if (m_height < 0.0f)
    {
        m_height = -m_height;
        m_axis = -m_axis;
    }
    // The same solid with the axis up the nail.
    if (m_axis.z < 0.0f)
    {
        // The base moves to the other end before the axis turns: base z 10, axis down and height 5
        // become base z 5 with the axis up.
        m_base = m_base + m_axis * m_height;
        m_axis = -m_axis;
    }
    // Has to follow both reversals, as it uses the final base, axis and height.
    m_top = m_base + m_axis * m_height;
    m_vertical = std::fabs(m_axis.x) <= kSmall && std::fabs(m_axis.y) <= kSmall;
    m_horizontal = std::fabs(m_axis.z) <= kSmall;
    if (!m_vertical)
    {
        m_planeLength = std::sqrt(m_axis.x * m_axis.x + m_axis.y * m_axis.y);
        m_planeDir[0] = m_axis.x / m_planeLength;
        m_planeDir[1] = m_axis.y / m_planeLength;
        m_axisNail = m_axis.z;
    }
    m_bottomPlane = m_axis.Dot(m_base);
    m_topPlane = m_axis.Dot(m_top);
    if (!m_horizontal)
        m_invAxisNail = 1.0f / m_axis.z;
}

// On false, entry and exit hold the widest interval, not an empty one, so the return value has to
// be tested. True means the nail is within the mantle's width; entry may still lie above exit when
// the nail misses the solid past an end.
bool qnvCylinderRasterizer::GetNailInterval(const float position[2], float& entry, float& exit,
                                            qnvVertexData& entryTemplate, qnvVertexData& exitTemplate) const
{
    const float x = position[0], y = position[1];
    entry = -kFar;
    exit = kFar;
    const float dx = x - m_base.x, dy = y - m_base.y;
    // Splits the offset in plan into f along the axis and a rest across it; w2 is the squared
    // distance from the axis as seen from above.
    const float f = dx * m_planeDir[0] + dy * m_planeDir[1];
    const float px = dx - f * m_planeDir[0], py = dy - f * m_planeDir[1];
    const float w2 = px * px + py * py;
    if (w2 > m_radiusSquared)
        return false;
    if (m_vertical)
    {
        entry = m_base.z;
        exit = m_base.z + m_height;
        SetNormal(entryTemplate, 0.0f, 0.0f, -1.0f);
        SetNormal(exitTemplate, 0.0f, 0.0f, 1.0f);
        return true;
    }
    // Half the chord across the mantle at this distance: radius 5 and distance 3 give sqrt(1 - 9 /
    // 25) * 5 = 4. For a horizontal axis the bounds are then base z minus and plus 4.
    const float g = std::sqrt(1.0f - w2 / m_radiusSquared) * m_radius;
    entry = (f * m_axisNail - g) / m_planeLength + m_base.z;
    exit = (f * m_axisNail + g) / m_planeLength + m_base.z;
    const float w = px * m_planeDir[1] - py * m_planeDir[0];
    // The mantle normals are as long as the radius, because g squared plus w squared is the radius
    // squared. The cap normals set below have unit length.
    SetNormal(entryTemplate, g * m_axisNail * m_planeDir[0] + m_planeDir[1] * w,
              g * m_axisNail * m_planeDir[1] - m_planeDir[0] * w, -g * m_planeLength);
    SetNormal(exitTemplate, m_planeDir[1] * w - m_axisNail * g * m_planeDir[0],
              -m_axisNail * g * m_planeDir[1] - m_planeDir[0] * w, m_planeLength * g);
    const Point atEntry(x, y, entry), atExit(x, y, exit);
    if (m_axis.Dot(atEntry - m_base) < -kSmall)
    {
        // A horizontal axis has upright end planes that the nail cannot cross, so a nail past the
        // end gets an empty interval instead of a cap height.
        if (m_horizontal)
            entry = kFar;
        else
        {
            entry = (m_bottomPlane - m_axis.x * x - m_axis.y * y) * m_invAxisNail;
            SetNormal(entryTemplate, -m_axis.x, -m_axis.y, -m_axis.z);
        }
    }
    if (m_axis.Dot(atExit - m_top) > kSmall)
    {
        if (m_horizontal)
            exit = -kFar;
        else
        {
            exit = (m_topPlane - m_axis.x * x - m_axis.y * y) * m_invAxisNail;
            SetNormal(exitTemplate, m_axis.x, m_axis.y, m_axis.z);
        }
    }
    return true;
}
} // namespace Ardeval
