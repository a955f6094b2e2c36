#include <qnArdevalCore/meshcut/qnvTriangleDepthRasterizer.h>

#include <misc/qnException.h>

namespace Ardeval
{
namespace
{
[[noreturn]] void ThrowNotAvailable()
{
    throw misc::qnException(0, L"Triangle rasterisation is not available");
}
} // namespace

qnvTriangleDepthRasterizer::qnvTriangleDepthRasterizer(std::int32_t nI, std::int32_t nJ,
                                                       const cadcam::qnTPoint3d<float>& extent,
                                                       const std::vector<qnvSurfaceElementList*>* storage,
                                                       int /*mode*/)
    : m_nI(nI), m_nJ(nJ), m_min(0.0f, 0.0f, 0.0f), m_max(extent),
      m_scaleI(static_cast<float>(nI - 1) / (extent.x - 0.0f)),
      m_scaleJ(nJ < 2 ? 1.0f : static_cast<float>(nJ - 1) / (extent.y - 0.0f)), m_storage(storage)
{
}

void qnvTriangleDepthRasterizer::RasterizeTriangleDepth(const cadcam::qnTPoint3d<float>&,
                                                        const cadcam::qnTPoint3d<float>&,
                                                        const cadcam::qnTPoint3d<float>&,
                                                        const cadcam::qnTPoint3d<float>&)
{
    ThrowNotAvailable();
}

void qnvTriangleDepthRasterizer::RasterizeTriangleMaxNails(const cadcam::qnTPoint3d<float>&,
                                                           const cadcam::qnTPoint3d<float>&,
                                                           const cadcam::qnTPoint3d<float>&,
                                                           const cadcam::qnTPoint3d<float>&)
{
    ThrowNotAvailable();
}

void qnvTriangleDepthRasterizer::RasterizeTriangleDefaultNails(const cadcam::qnTPoint3d<float>&,
                                                               const cadcam::qnTPoint3d<float>&,
                                                               const cadcam::qnTPoint3d<float>&,
                                                               const cadcam::qnTPoint3d<float>&)
{
    ThrowNotAvailable();
}
} // namespace Ardeval
