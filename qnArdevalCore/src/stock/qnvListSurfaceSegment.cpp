#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
// The field index of the first nail at or below m.
std::int32_t FirstIndexBelow(float m, const ArdevalUtil::qnFieldCoordinateScaling& s)
{
    return static_cast<std::int32_t>(std::floor((static_cast<double>(m) - static_cast<double>(s.origin)) /
                                                static_cast<double>(s.spacing)));
}
} // namespace

qnvListSurfaceSegment::Scaling qnvListSurfaceSegment::MakeSegmentScaling(float m, float b, const Scaling& s)
{
    const std::int32_t e = FirstIndexBelow(m, s);
    const float origin = static_cast<float>(e - 1) * s.spacing + s.origin;
    const float upper = (m + b) - s.origin;
    const std::int32_t f =
        static_cast<std::int32_t>(std::ceil(static_cast<double>(upper) / static_cast<double>(s.spacing)));
    const std::int32_t count =
        qnvWorkpiece::NailCount(static_cast<float>(f + 2) * s.spacing + s.origin - origin, s.spacing);
    return Scaling(count, s.spacing, static_cast<float>(count - 1) * s.spacing, origin);
}

qnvListSurfaceSegment::qnvListSurfaceSegment(const Scaling (&scalings)[3],
                                             const cadcam::qn3dBoundingBox<float>& box)
{
    box.CheckInitialized();
    m_segmentU = MakeSegmentScaling(box.min.x, box.max.x - box.min.x, scalings[0]);
    m_segmentV = MakeSegmentScaling(box.min.y, box.max.y - box.min.y, scalings[1]);
    m_fieldU = scalings[0];
    m_fieldV = scalings[1];
    m_baseOffset = scalings[2].origin;
    m_lowerClip = 0.0f;
    m_range = scalings[2].length;
    m_box = box;
    m_iOffset = FirstIndexBelow(box.min.x, scalings[0]) - 1;
    m_jOffset = FirstIndexBelow(box.min.y, scalings[1]) - 1;
    m_nailPool = qnvNailSlabStore::OpenPool();
    try
    {
        m_empty = new qnvSurfaceElementList();
        m_cells.assign(
            static_cast<std::size_t>(m_segmentU.count) * static_cast<std::size_t>(m_segmentV.count), m_empty);
    }
    catch (...)
    {
        delete m_empty;
        qnvNailSlabStore::ClosePool(m_nailPool);
        throw;
    }
}

qnvListSurfaceSegment::~qnvListSurfaceSegment()
{
    {
        qnvNailSlabStore::FreeBatch batch;
        for (qnvSurfaceElementList* nail : m_cells)
            if (nail != m_empty)
            {
                nail->~qnvSurfaceElementList();
                batch.Free(nail);
            }
    }
    delete m_empty;
    qnvNailSlabStore::ClosePool(m_nailPool);
}

std::size_t qnvListSurfaceSegment::CellIndex(std::int32_t i, std::int32_t j) const
{
    // Both indices against the segment's own ranges: a column beyond the
    // last would otherwise reach the next row's cell.
    const std::int64_t u = static_cast<std::int64_t>(i) - m_iOffset;
    const std::int64_t v = static_cast<std::int64_t>(j) - m_jOffset;
    if (u < 0 || v < 0 || u >= m_segmentU.count || v >= m_segmentV.count)
    {
        QNV_DEBUG_LINE(L"array index out of bounds! x:" << i << L" y:" << j);
        QNV_DEBUG_LINE(L"scaling allows: " << m_iOffset << L"--" << (m_iOffset + m_segmentU.count - 1)
                                           << L", " << m_jOffset << L"--"
                                           << (m_jOffset + m_segmentV.count - 1));
        throw misc::qnException(0, L"Access out of bounds!");
    }
    return static_cast<std::size_t>(u) +
           static_cast<std::size_t>(v) * static_cast<std::size_t>(m_segmentU.count);
}

const qnvSurfaceElementList* qnvListSurfaceSegment::GetNail(std::int32_t i, std::int32_t j) const
{
    return m_cells[CellIndex(i, j)];
}

qnvSurfaceElementList* qnvListSurfaceSegment::GetNailForWrite(std::int32_t i, std::int32_t j)
{
    qnvSurfaceElementList*& cell = m_cells[CellIndex(i, j)];
    if (cell == m_empty)
        cell = ::new (qnvNailSlabStore::AllocateFrom(m_nailPool)) qnvSurfaceElementList();
    return cell;
}

void qnvListSurfaceSegment::ClipAll(const FieldInterleaving& interleaving)
{
    const std::int32_t c = interleaving.divisionCount;
    std::int32_t g = interleaving.divisionNumber + m_jOffset - (m_jOffset % c);
    if (g < m_jOffset)
        g += c;
    const std::int32_t jEnd = m_jOffset + m_segmentV.count;
    for (std::int32_t j = g; j < jEnd; j += c)
    {
        qnvSurfaceElementList** row = m_cells.data() + static_cast<std::size_t>(j - m_jOffset) *
                                                           static_cast<std::size_t>(m_segmentU.count);
        for (std::int32_t u = 0; u < m_segmentU.count; ++u)
            if (row[u] != m_empty)
                row[u]->ClipToRange(m_lowerClip, m_range);
    }
}

namespace
{
// Per local axis the smaller and the larger of the two world bounds.
cadcam::qn3dBoundingBox<float> PermutedBox(const cadcam::qn3dBoundingBox<float>& box, int a, int b, int c)
{
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    cadcam::qn3dBoundingBox<float> out;
    out.min.x = std::min(lo[a], hi[a]);
    out.max.x = std::max(lo[a], hi[a]);
    out.min.y = std::min(lo[b], hi[b]);
    out.max.y = std::max(lo[b], hi[b]);
    out.min.z = std::min(lo[c], hi[c]);
    out.max.z = std::max(lo[c], hi[c]);
    return out;
}
} // namespace

qnvExtFieldSegment::qnvExtFieldSegment(const Scaling& x, const Scaling& y, const Scaling& z,
                                       const cadcam::qn3dBoundingBox<float>& worldBox)
    : m_scalings{x, y, z}
{
    worldBox.CheckInitialized();
    const Scaling sx[3] = {y, z, x};
    const Scaling sy[3] = {z, x, y};
    const Scaling sz[3] = {x, y, z};
    m_segments.emplace_back(new qnvListSurfaceSegment(sx, PermutedBox(worldBox, 1, 2, 0)));
    m_segments.emplace_back(new qnvListSurfaceSegment(sy, PermutedBox(worldBox, 2, 0, 1)));
    m_segments.emplace_back(new qnvListSurfaceSegment(sz, worldBox));
}

void qnvExtFieldSegment::ClipAll(const FieldInterleaving& interleaving)
{
    for (auto& segment : m_segments)
        segment->ClipAll(interleaving);
}
} // namespace Ardeval
