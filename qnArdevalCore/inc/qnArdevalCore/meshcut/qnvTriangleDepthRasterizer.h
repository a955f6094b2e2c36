#pragma once
// The triangle rasteriser a list surface owns: a grid of nI x nJ nodes over
// the box from (0, 0, 0) to the grid's extent, with nodes per unit length
// sI = (nI - 1) / extent x and sJ = (nJ - 1) / extent y (1 when nJ < 2), and
// the callback that receives the covered nodes. A copy keeps grid and callback
// until its owner retargets it.
//
// This form holds the grid and the scales; its three entry points throw
// misc::qnException "Triangle rasterisation is not available" until the
// scan conversion of the mesh rasterisers is in place.
#include <qnArdevalCore/meshcut/qnvRasterizerDepth.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvSurfaceElementList;

class qnvTriangleDepthRasterizer
{
public:
    qnvTriangleDepthRasterizer(std::int32_t nI, std::int32_t nJ, const cadcam::qnTPoint3d<float>& extent,
                               const std::vector<qnvSurfaceElementList*>* storage, int mode);

    void SetCallback(detail::qnvRasterizerDepth* callback) { m_callback = callback; }
    detail::qnvRasterizerDepth* GetCallback() const { return m_callback; }

    std::int32_t GetCountI() const { return m_nI; }
    std::int32_t GetCountJ() const { return m_nJ; }
    float GetScaleI() const { return m_scaleI; }
    float GetScaleJ() const { return m_scaleJ; }

    void RasterizeTriangleDepth(const cadcam::qnTPoint3d<float>& p0, const cadcam::qnTPoint3d<float>& p1,
                                const cadcam::qnTPoint3d<float>& p2, const cadcam::qnTPoint3d<float>& normal);
    void RasterizeTriangleMaxNails(const cadcam::qnTPoint3d<float>& p0, const cadcam::qnTPoint3d<float>& p1,
                                   const cadcam::qnTPoint3d<float>& p2,
                                   const cadcam::qnTPoint3d<float>& normal);
    void RasterizeTriangleDefaultNails(const cadcam::qnTPoint3d<float>& p0,
                                       const cadcam::qnTPoint3d<float>& p1,
                                       const cadcam::qnTPoint3d<float>& p2,
                                       const cadcam::qnTPoint3d<float>& normal);

private:
    std::int32_t m_nI;
    std::int32_t m_nJ;
    cadcam::qnTPoint3d<float> m_min;
    cadcam::qnTPoint3d<float> m_max;
    float m_scaleI;
    float m_scaleJ;
    // The nail storage it was made over; the triangles reach the nails through the callback.
    [[maybe_unused]] const std::vector<qnvSurfaceElementList*>* m_storage;
    detail::qnvRasterizerDepth* m_callback = nullptr;
};
} // namespace Ardeval
