#pragma once
// Where a line parallel to the nail direction (local z) through (x, y)
// crosses a solid cylinder: its axis (a unit vector), the centre of its base
// disc, radius and length, all in the nail direction's local frame. The line
// meets it along [entry, exit]; each end carries vertex data whose normal is
// the cylinder's outward normal there (a cap's axis direction or the mantle's
// radial direction). Without a hit the heights stay -3e38 and 3e38.
//
// This form answers analytically, in double; the rasterisers of the stock
// fills replace it.
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cadcam/qnTPoint.h>

namespace Ardeval
{
class qnvCylinderNailIntersector
{
public:
    struct LineHit
    {
        bool hit = false;
        float entry = -3e38f;
        float exit = 3e38f;
        qnvVertexData entryData;
        qnvVertexData exitData;
    };

    qnvCylinderNailIntersector(const cadcam::qnTPoint3d<float>& axis, const cadcam::qnTPoint3d<float>& basePoint,
                               float radius, float length);

    LineHit IntersectLine(float x, float y) const;

private:
    double m_axis[3];
    double m_base[3];
    double m_radius;
    double m_length;
};
} // namespace Ardeval
