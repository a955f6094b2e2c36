/*
 * Measures the volume of each chunk along three directions and stores the results in the local
 * chunk records. For each container, a processor walks the sectors of the box, sums nail intervals
 * by chunk id and adds the sums to one container shared by the three passes. Each interval counts
 * for a third, so the three partial volumes of a chunk add up to the mean of three measurements.
 * Pending cuts must be flushed before the surfaces are read, and the records are written only
 * after the last pass.
 */
#include <qnArdevalCore/chunks/qnvChunkVolumes.h>

#include <qnArdevalCore/collision/qnvVolumeComputation.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include "qnvChunkDebugLine.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
[[noreturn]] void ThrowInvalid(const wchar_t* method, const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(method) + L": " + text);
}

// The surface direction of a container: Z, X, Y.
int SurfaceOf(std::int32_t container)
{
    return static_cast<int>((container + 2) % 3);
}
} // namespace

// Container c lies in world axes c and c + 1, wrapping after 2. Index (4, 5, 6) in container 2
// therefore gives first 6 and second 4.
ChunkSector GetSectorFromSubvolumeIndex(std::int32_t container, const ChunkSubVolumeIndex& index)
{
    if (container < 0 || container > 2)
        ThrowInvalid(L"Ardeval::GetSectorFromSubvolumeIndex", L"Invalid container id");
    const std::size_t a = static_cast<std::size_t>(container), b = static_cast<std::size_t>((container + 1) % 3);
    return {container, index[a], index[b]};
}

// Pairs the axes exactly as GetSectorFromSubvolumeIndex does; the two must stay in step, or
// sectors would be walked with the ranges of the wrong axes.
ChunkSectorRange GetSectorRangeForContainer(std::int32_t container, const std::array<RangeI, 3>& ranges)
{
    if (container < 0 || container > 2)
        ThrowInvalid(L"Ardeval::GetSectorRangeForContainer", L"Invalid containerId");
    const std::size_t a = static_cast<std::size_t>(container), b = static_cast<std::size_t>((container + 1) % 3);
    return {container, ranges[a], ranges[b]};
}

// Inverse of GetSectorFromSubvolumeIndex, with k filling the axis the sector lacks: container 2
// with first 6, second 4 and k 5 gives (4, 5, 6).
ChunkSubVolumeIndex ToSvIndexInWorldCoordinates(const ChunkSector& sector, std::int32_t k)
{
    switch (sector.container)
    {
    case 0:
        return {sector.first, sector.second, k};
    case 1:
        return {k, sector.first, sector.second};
    case 2:
        return {sector.second, k, sector.first};
    default:
        ThrowInvalid(L"Ardeval::ToSvIndexInWorldCoordinates", L"Invalid containerId");
    }
}

cadcam::qn2dBoundingBox<float> GetSectorBox(const ChunkSector& sector, const SubVolumeAxis& x,
                                            const SubVolumeAxis& y, const SubVolumeAxis& z)
{
    cadcam::qn2dBoundingBox<float> box;
    // A bad container gives the box as constructed here, where the index functions above throw.
    if (sector.container < 0 || sector.container > 2)
        return box;
    const SubVolumeAxis* axes[3] = {&x, &y, &z};
    const SubVolumeAxis& p = *axes[sector.container];
    const SubVolumeAxis& q = *axes[(sector.container + 1) % 3];
    const auto at = [](const SubVolumeAxis& a, std::int32_t t)
    { return static_cast<float>(t * a.edge) * a.scaling.spacing + a.scaling.origin; };
    // A sector runs from its first nail to the first nail of the next one. Sorting the ends below
    // keeps the box upright when a spacing is negative.
    const float p0 = at(p, sector.first), p1 = at(p, sector.first + 1);
    const float q0 = at(q, sector.second), q1 = at(q, sector.second + 1);
    box.min = cadcam::qnTPoint2d<float>(std::min(p0, p1), std::min(q0, q1));
    box.max = cadcam::qnTPoint2d<float>(std::max(p0, p1), std::max(q0, q1));
    return box;
}

std::array<SubVolumeAxis, 2> CreateSectorScaling(const qnvListSurface& surface, std::int32_t n)
{
    std::array<SubVolumeAxis, 2> out;
    const ArdevalUtil::qnFieldCoordinateScaling* s[2] = {&surface.GetScalingU(), &surface.GetScalingV()};
    for (int a = 0; a < 2; ++a)
    {
        SubVolumeAxis& axis = out[static_cast<std::size_t>(a)];
        axis.scaling = *s[a];
        axis.edge = n;
        // Rounds up so that a partly filled last sector is counted: 17 nails with n = 8 give (17 +
        // 7) / 8 = 3. A negative nail count gives no sectors, and n must not be zero.
        axis.count = s[a]->count >= 0 ? (s[a]->count + n - 1) / n : 0;
        axis.size = static_cast<float>(n) * s[a]->spacing;
        axis.extent = static_cast<float>(axis.count) * axis.size;
    }
    return out;
}

// Succeeds only for a cell holding exactly one id other than -1; otherwise id keeps its old value.
// The indices are not checked here, so the caller has to keep them inside the grid.
bool GetSingleCellId(const ChunkSubVolumeGrid& grid, std::int32_t x, std::int32_t y, std::int32_t z,
                     std::int32_t& id)
{
    const std::vector<std::int32_t>& ids = grid(x, y, z).localIds;
    if (ids.size() != 1 || ids.front() == -1)
        return false;
    id = ids.front();
    return true;
}

LocalChunkVolumeContainer::LocalChunkVolumeContainer(std::size_t size)
{
    // Slots are indexed by the local id itself, slot 0 included, so size must be greater than the
    // largest id that will be added.
    for (std::vector<Entry>& v : m_entries)
        v.assign(size, Entry());
}

void LocalChunkVolumeContainer::AddIfValidId(std::int32_t container, std::int32_t localId, float volume)
{
    // The container is tested before it is used as an index. A negative id such as -1 throws as
    // well; it is not skipped, despite the method's name.
    if (container < 0 || container > 2 || localId < 0 ||
        static_cast<std::size_t>(localId) >= m_entries[container].size())
        ThrowInvalid(L"Ardeval::LocalChunkVolumeContainer::AddIfValidId", L"Implementation error");
    Entry& e = m_entries[container][static_cast<std::size_t>(localId)];
    // Set even when the volume is 0, which tells a chunk that was met apart from one that was not.
    e.valid = true;
    e.volume += volume;
}

void AccumulateIntervalLengths(const qnvSurfaceElementList* nail, std::map<std::int32_t, float>& lengths)
{
    // Elements come in entry and exit pairs, so a nail with an odd count contributes nothing.
    if (nail == nullptr || nail->empty() || nail->size() % 2 != 0)
        return;
    for (std::size_t s = 0; s + 1 < nail->size(); s += 2)
    {
        const qnvSurfaceElement& entry = (*nail)[s];
        const qnvSurfaceElement& exit = (*nail)[s + 1];
        // The whole interval is credited to the chunk of its entry, at a third of its length:
        // heights 2 and 8 add 2.
        lengths[entry.vertexData.chunkId] += (exit.height - entry.height) / 3.0f;
        // Adding zero creates the key, so the chunk at the exit is listed even if no interval
        // begins with it.
        lengths[exit.vertexData.chunkId] += 0.0f;
    }
}

void StoreChunkVolumes(const LocalChunkVolumeContainer& volumes, LocalChunkRecords& records)
{
    // The size of container 0 serves for all three, which the constructor made equally long.
    const std::size_t n = volumes.Get(0).size();
    for (std::size_t k = 0; k < n; ++k)
    {
        bool any = false;
        for (std::int32_t c = 0; c < 3; ++c)
            any = any || volumes.Get(c)[k].valid;
        if (!any)
            continue;
        const std::int64_t index = static_cast<std::int64_t>(k) - 1;
        if (k >= 1 && records.HasData(index))
        {
            // The record is changed in a local variable and written back with SetData. A direction
            // that saw nothing of this chunk keeps the partial volume it had.
            LocalChunkInfo info = records.GetData(index);
            for (std::int32_t c = 0; c < 3; ++c)
                if (volumes.Get(c)[k].valid)
                {
                    info.volumesValid = true;
                    info.partialVolumes[static_cast<std::size_t>(c)] = volumes.Get(c)[k].volume;
                }
            records.SetData(index, info);
        }
        else if (k == 0)
            QNV_CHUNK_DEBUG_LINE("qnvChunkVolumeComputation", 437,
                                 L"Invalid local id - should never happen, if lookup works - remove for release");
    }
}

// The grid and the volumes are kept by address, so both must outlive the processor.
ChunkVolumeProcessor::ChunkVolumeProcessor(std::int32_t container, const qnvListSurface& surface,
                                           const std::array<const qnvListSurface*, 2>& across,
                                           std::int32_t nailsPerSector, const ChunkSubVolumeGrid& grid,
                                           LocalChunkVolumeContainer& volumes)
    : m_container(container), m_surface(surface), m_across(across),
      m_axes(CreateSectorScaling(surface, nailsPerSector)), m_grid(&grid), m_volumes(&volumes)
{
}

void ChunkVolumeProcessor::AccumulateIntervalVolumes(std::int32_t f, std::int32_t s)
{
    const qnvSurfaceElementList* nail = m_surface.GetNail(f, s);
    if (nail == nullptr || nail->empty() || nail->size() % 2 != 0)
        return;
    for (std::size_t e = 0; e + 1 < nail->size(); e += 2)
    {
        const qnvSurfaceElement& entry = (*nail)[e];
        const qnvSurfaceElement& exit = (*nail)[e + 1];
        // Like AccumulateIntervalLengths, but the measure is a volume that also depends on the two
        // crossing surfaces. The entry's chunk receives it and the exit's chunk is only
        // registered.
        m_thirds[entry.vertexData.chunkId] +=
            qnvVolumeComputation::IntervalVolume(m_surface, m_across, f, s, entry.height, exit.height) / 3.0;
        m_thirds[exit.vertexData.chunkId] += 0.0;
    }
}

void ChunkVolumeProcessor::ProcessSectors(const ChunkSectorRange& range)
{
    const std::int32_t e1 = m_axes[0].edge, e2 = m_axes[1].edge;
    const std::int32_t c1 = m_axes[0].scaling.count, c2 = m_axes[1].scaling.count;
    for (std::int32_t i = range.second.begin; i < range.second.end; ++i)
        for (std::int32_t j = range.first.begin; j < range.first.end; ++j)
            ProcessSector({m_container, j, i}, RangeI(std::max(0, j * e1), std::min(c1, (j + 1) * e1)),
                          RangeI(std::max(0, i * e2), std::min(c2, (i + 1) * e2)));
}

void ChunkVolumeProcessor::ProcessSector(const ChunkSector& sector, const RangeI& first, const RangeI& second)
{
    // The sums must start afresh for each sector, because id 0 is resolved below from the sector's
    // own position in the grid.
    m_thirds.clear();
    for (std::int32_t f = first.begin; f < first.end; ++f)
        for (std::int32_t s = second.begin; s < second.end; ++s)
            AccumulateIntervalVolumes(f, s);
    for (const auto& entry : m_thirds)
    {
        std::int32_t k = entry.first;
        const float v = static_cast<float>(entry.second);
        if (k == 0)
        {
            const ChunkSubVolumeIndex at = ToSvIndexInWorldCoordinates(sector, 0);
            std::int32_t single = 0;
            // The upper bounds are tested first because GetSingleCellId indexes the grid directly.
            // If no single id is found, the volume stays under id 0, which StoreChunkVolumes
            // writes to no record.
            if (at[0] < m_grid->GetCountX() && at[1] < m_grid->GetCountY() && at[2] < m_grid->GetCountZ() &&
                GetSingleCellId(*m_grid, at[0], at[1], at[2], single))
                k = single;
        }
        m_volumes->AddIfValidId(m_container, k, v);
    }
}

namespace qnvChunkVolumeComputation
{
bool ComputeChunkVolumes(qnvWorkpiece& stock, const ChunkSubVolumeGrid& grid, LocalChunkRecords& records,
                         const std::array<RangeI, 3>& box)
{
    auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    // Other kinds of stock have no three list surfaces to measure; the records are left untouched.
    if (ext == nullptr)
        return false;
    // One slot more than there are records, because ids start at 1 and slot 0 is used too.
    LocalChunkVolumeContainer volumes(records.size() + 1);
    ext->FlushPendingCuts();
    const std::int32_t e = grid.axes.Get(0).edge;
    for (std::int32_t c = 0; c < 3; ++c)
    {
        // Container c's grid axes are c and c + 1: their nails' surfaces cross it.
        const std::array<const qnvListSurface*, 2> across = {&ext->GetSurface(c), &ext->GetSurface((c + 1) % 3)};
        ChunkVolumeProcessor processor(c, ext->GetSurface(SurfaceOf(c)), across, e, grid, volumes);
        processor.ProcessSectors(GetSectorRangeForContainer(c, box));
    }
    StoreChunkVolumes(volumes, records);
    return true;
}
} // namespace qnvChunkVolumeComputation

void DrawSectorsOfSubVolume(qnvDebugDrawGroup& group, const ChunkSubVolumeGrid& grid,
                            const ChunkSubVolumeIndex& index)
{
    for (std::int32_t c = 0; c < 3; ++c)
    {
        const cadcam::qn2dBoundingBox<float> box = GetSectorBox(GetSectorFromSubvolumeIndex(c, index),
                                                                grid.axes.Get(0), grid.axes.Get(1), grid.axes.Get(2));
        // The corners of a box follow the container's axis order, so container 2 has Z first and
        // needs the ZX call.
        if (c == 0)
            group.AddRectangleXY(box);
        else if (c == 1)
            group.AddRectangleYZ(box);
        else
            group.AddRectangleZX(box);
    }
}
} // namespace Ardeval
