/*
 * Adds one grid sample to the target list surface, its vector becoming the element's normal,
 * flattened first if it opposes the face.
 */
#include <qnArdevalCore/meshcut/qnvListSurfaceRasterizer.h>

#include <cmath>

namespace Ardeval
{
namespace detail
{
qnvVertexData RasterVertexData(const float (&normal)[3])
{
    qnvVertexData data;
    data.normal[0] = normal[0];
    data.normal[1] = normal[1];
    data.normal[2] = normal[2];
    data.stamp = 0;
    data.chunkId = -1;
    data.flag0 = data.flag1 = data.flag2 = 0;
    data.auxId = -1;
    return data;
}
} // namespace detail

void qnvListSurface::SmoothRasterizer::AddPointAt(std::int32_t i, std::int32_t j, float height,
                                                   const float (&sample)[3])
{
    float normal[3] = {sample[0], sample[1], sample[2]};
    // Opposite height signs: with a face height of 1, (0.3, 0.4, -0.2) becomes (0.6, 0.8, 0). A
    // zero on either side keeps the sample unchanged and unnormalised.
    if (m_faceHeight * normal[2] < 0.0f)
    {
        const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1]);
        // A purely vertical sample has length 0 and ends as the zero vector, not NaN.
        normal[0] = length > 0.0f ? normal[0] / length : 0.0f;
        normal[1] = length > 0.0f ? normal[1] / length : 0.0f;
        normal[2] = 0.0f;
    }
    const qnvVertexData data = detail::RasterVertexData(normal);
    m_target->AddElementAt(static_cast<float>(i), static_cast<float>(FieldRow(j)), height, &data);
}
} // namespace Ardeval
