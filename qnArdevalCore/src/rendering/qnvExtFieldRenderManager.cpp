#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>

namespace Ardeval
{
void qnvExtFieldRenderManager::InvalidateSubVolumesInBox(const Box& box, bool)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_invalidated += box;
    ++m_count;
    if (m_logBoxes)
        m_boxes.push_back(box);
}

void qnvExtFieldRenderManager::InvalidateRegion(const Box& box)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_invalidated += box;
    ++m_regionCount;
}

void qnvExtFieldRenderManager::Reset()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_invalidated = Box();
    m_count = m_regionCount = 0;
    m_boxes.clear();
}
} // namespace Ardeval
