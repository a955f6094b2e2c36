/*
 * Keeps an ordered list of separately allocated motion records, which are appended by Add and read
 * by index through Get.
 */
#include "collprim/core/qnDynamicPosVector.h"

#include <algorithm>

namespace cc
{
qnDynamicPosVector::qnDynamicPosVector(const qnDynamicPosVector& other)
{
    // Each motion is rebuilt from its points and axes, so the two lists own separate records.
    for (const std::unique_ptr<qnCollMotion>& m : other.m_motions)
        Add(m->startPoint, m->endPoint, m->startAxis, m->endAxis);
}

qnDynamicPosVector::~qnDynamicPosVector() = default;

void qnDynamicPosVector::Add(const cadcam::qnTPoint3d<double>& startPoint,
                             const cadcam::qnTPoint3d<double>& endPoint,
                             const cadcam::qnTPoint3d<double>& startAxis,
                             const cadcam::qnTPoint3d<double>& endAxis)
{
    std::unique_ptr<qnCollMotion> record(new qnCollMotion(startPoint, endPoint, startAxis, endAxis));
    // Grows by half, but by at least one: capacity 0 becomes 1 and 4 becomes 6.
    if (m_motions.size() == m_motions.capacity())
        m_motions.reserve(m_motions.capacity() + std::max<std::size_t>(1, m_motions.capacity() / 2));
    m_motions.push_back(std::move(record));
}

// An index outside the list gives null. The list keeps ownership of the returned record.
const qnCollMotion* qnDynamicPosVector::Get(int index) const
{
    if (index < 0 || index >= GetSize())
        return nullptr;
    return m_motions[static_cast<std::size_t>(index)].get();
}
} // namespace cc
