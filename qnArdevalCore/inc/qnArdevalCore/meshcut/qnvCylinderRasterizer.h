#pragma once
// Where a nail of one nail direction enters and leaves a solid cylinder. All
// coordinates are in the direction's local order: first grid axis, second
// grid axis, nail axis. The entry and exit normals point outwards; on the
// mantle they run from the axis to the point (length radius, not
// normalised), on an end face they are the axis, signed.
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cadcam/qnTPoint.h>

namespace Ardeval
{
class qnvCylinderRasterizer
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    // The axis need not be unit; a negative height runs against the axis.
    // misc::qnException for a zero axis, radius or height.
    qnvCylinderRasterizer(const Point& axis, const Point& base, float radius, float height);

    // False when the nail at (x, y) misses the infinite cylinder. Heights are
    // absolute along the nail; only the templates' normals are written. Past
    // an end face of a horizontal cylinder the answer is +3e38 / -3e38, of a
    // tilted one an inverted interval: callers skip both.
    bool GetNailInterval(const float position[2], float& entry, float& exit, qnvVertexData& entryTemplate,
                         qnvVertexData& exitTemplate) const;
    bool IsAxisVertical() const { return m_vertical; }

private:
    void Initialize();

    Point m_axis;
    Point m_base;
    float m_radius = 0.0f;
    float m_height = 0.0f;
    bool m_vertical = false;
    bool m_horizontal = false;
    float m_planeDir[2] = {0.0f, 0.0f};
    float m_radiusSquared = 0.0f;
    float m_axisNail = 0.0f;
    float m_planeLength = 1.0f;
    float m_invAxisNail = 0.0f;
    Point m_top;
    float m_bottomPlane = 0.0f;
    float m_topPlane = 0.0f;
};
} // namespace Ardeval
