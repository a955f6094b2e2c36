/*
 * Supplies the visitor hooks and empty default bodies of the renderer classes, and the storage for
 * six optional attribute arrays. Each Accept passes *this with its own class type, so overload
 * resolution picks the Visit for that class. For the arrays, Reset sizes them from a bit mask and
 * Get then hands out raw pointers to them.
 */
#include <qnArdevalUtil/qnvAbstractRenderer.h>

namespace ArdevalUtil
{
qnvAbstractRendererBase::~qnvAbstractRendererBase() = default;

void qnvAbstractRendererBase::Accept(qnvAbstractRendererVisitor& visitor)
{
    visitor.Visit(*this);
}

void qnvAbstractRenderer::Accept(qnvAbstractRendererVisitor& visitor)
{
    visitor.Visit(*this);
}

void qnvAbstractRenderer::SetTriangles(std::int32_t, const qnvRenderTriangle*, std::size_t) {}

void qnvIndexedAbstractRenderer::Accept(qnvAbstractRendererVisitor& visitor)
{
    visitor.Visit(*this);
}

void qnvIndexedAbstractRenderer::SetTriangles(std::int32_t, const qnvTriangleVertex*, std::size_t, bool,
                                              const std::uint32_t*, std::size_t)
{
}

void qnvTriangleAttributeArrays::Reset(std::uint32_t mask, std::uint32_t entryCount)
{
    m_mask = mask & AllBits;
    // Clearing the count with an empty mask keeps the record from announcing entries that no array
    // holds.
    m_count = m_mask != 0 ? entryCount : 0;
    const auto size = [this](std::uint32_t bit) { return (m_mask & bit) != 0 ? std::size_t(m_count) : 0; };
    m_attribute0.assign(size(0x01), 0.0f);
    m_attribute1.assign(size(0x02), 0);
    m_attribute2.assign(size(0x04), 0);
    m_attribute3.assign(size(0x08), 0);
    m_attribute4.assign(size(0x10), 0);
    m_attribute5.assign(size(0x20), 0);
}

qnvTriangleAttributes qnvTriangleAttributeArrays::Get()
{
    // A null pointer marks an attribute whose bit is off. The others point into the member
    // vectors, so the next Reset can invalidate them.
    qnvTriangleAttributes record{};
    record.count = m_count;
    record.attribute0 = (m_mask & 0x01) != 0 ? m_attribute0.data() : nullptr;
    record.attribute1 = (m_mask & 0x02) != 0 ? m_attribute1.data() : nullptr;
    record.attribute2 = (m_mask & 0x04) != 0 ? m_attribute2.data() : nullptr;
    record.attribute3 = (m_mask & 0x08) != 0 ? m_attribute3.data() : nullptr;
    record.attribute4 = (m_mask & 0x10) != 0 ? m_attribute4.data() : nullptr;
    record.attribute5 = (m_mask & 0x20) != 0 ? m_attribute5.data() : nullptr;
    return record;
}
} // namespace ArdevalUtil
