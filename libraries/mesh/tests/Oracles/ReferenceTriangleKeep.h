#pragma once
// The calculator's keep test of one triangle as first written: finite
// corners, edges and area above 1e-6 measured in float, and in double where
// the float area overflows.
#include <cadcam/qnTPoint.h>

#include <cmath>

namespace meshtest
{
inline bool ReferenceKeepsTriangle(const cadcam::qnTPoint3d<float>& c0, const cadcam::qnTPoint3d<float>& c1,
                                   const cadcam::qnTPoint3d<float>& c2)
{
    using P = cadcam::qnTPoint3d<float>;
    const auto finite = [](const P& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    if (!finite(c0) || !finite(c1) || !finite(c2))
        return false;
    const P e01 = c1 - c0;
    const P e12 = c2 - c1;
    const P e02 = c2 - c0;
    if (!(e01.GetLength() > 1e-6f && e12.GetLength() > 1e-6f && e02.GetLength() > 1e-6f))
        return false;
    const float area = 0.5f * e01.Cross(e02).GetLength();
    if (std::isfinite(area))
        return area > 1e-6f;
    using D = cadcam::qnTPoint3d<double>;
    const D a(c0.x, c0.y, c0.z);
    const D b(c1.x, c1.y, c1.z);
    const D c(c2.x, c2.y, c2.z);
    return 0.5 * (b - a).Cross(c - a).GetLength() > 1e-6;
}
} // namespace meshtest
