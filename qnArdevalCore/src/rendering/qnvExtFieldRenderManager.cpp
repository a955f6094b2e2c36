#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>

namespace Ardeval
{
void qnvExtFieldRenderManager::InvalidateSubVolumesInBox(const cadcam::qn3dBoundingBox<float>& box, bool)
{
    m_invalidated += box;
    ++m_count;
}

void qnvExtFieldRenderManager::InvalidateRegion(const cadcam::qn3dBoundingBox<float>& box)
{
    m_invalidated += box;
}
} // namespace Ardeval
