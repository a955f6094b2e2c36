#pragma once
// The volume of the chunks of the three-direction stock: the material
// intervals of every nail direction are summed per local chunk of their entry
// point, a third of each direction's estimate booked as that direction's
// partial volume, so that the three together are their mean. The work goes
// sector by sector: a sector is a column of chunk sub-volumes seen along one
// nail direction. Container 0 is the Z nails (plane x, y), 1 the X nails
// (y, z), 2 the Y nails (z, x).
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/chunks/qnvChunkSubVolume.h>

#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnBoundingBox.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace Ardeval
{
class qnvDebugDrawGroup;
class qnvListSurface;
class qnvSurfaceElementList;
class qnvWorkpiece;

struct ChunkSector
{
    std::int32_t container = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
};

struct ChunkSectorRange
{
    std::int32_t container = 0;
    RangeI first;
    RangeI second;
};

using ChunkSubVolumeIndex = std::array<std::int32_t, 3>;

// Container 0 (x, y), 1 (y, z), 2 (z, x); another id throws.
ChunkSector GetSectorFromSubvolumeIndex(std::int32_t container, const ChunkSubVolumeIndex& index);
ChunkSectorRange GetSectorRangeForContainer(std::int32_t container, const std::array<RangeI, 3>& ranges);
// The sub-volume at index k along the nails of the sector's column.
ChunkSubVolumeIndex ToSvIndexInWorldCoordinates(const ChunkSector& sector, std::int32_t k);
// The sector's plane box, without the shared layer; the empty box for an
// unknown container.
cadcam::qn2dBoundingBox<float> GetSectorBox(const ChunkSector& sector, const SubVolumeAxis& x,
                                            const SubVolumeAxis& y, const SubVolumeAxis& z);
// The surface's two grid axes divided into sectors of n nails.
std::array<SubVolumeAxis, 2> CreateSectorScaling(const qnvListSurface& surface, std::int32_t n);
// The one id of the cell, not -1.
bool GetSingleCellId(const ChunkSubVolumeGrid& grid, std::int32_t x, std::int32_t y, std::int32_t z,
                     std::int32_t& id);

// Per container, by local id (0 the default chunk): a volume, valid once booked.
class LocalChunkVolumeContainer
{
public:
    struct Entry
    {
        bool valid = false;
        float volume = 0.0f;
    };
    explicit LocalChunkVolumeContainer(std::size_t size);
    // An id outside the container throws "...AddIfValidId: Implementation error".
    void AddIfValidId(std::int32_t container, std::int32_t localId, float volume);
    const std::vector<Entry>& Get(std::int32_t container) const { return m_entries[container]; }

private:
    std::vector<Entry> m_entries[3];
};

// Adds (exit - entry) / 3 to the entry's id, 0 to the exit's; an empty or
// odd nail adds nothing.
void AccumulateIntervalLengths(const qnvSurfaceElementList* nail, std::map<std::int32_t, float>& lengths);
// Writes the booked partial volumes into the records.
void StoreChunkVolumes(const LocalChunkVolumeContainer& volumes, LocalChunkRecords& records);

// Each interval is booked by its nail's cells
// (qnvVolumeComputation::IntervalVolume), a third of it per direction. Nail cells of a fixed width would lose the layer between
// the outer material nails and the stock's faces, which the board's
// overhang puts beside them.
class ChunkVolumeProcessor
{
public:
    // across: the surfaces whose nails run along the first and the second
    // grid axis of surface.
    ChunkVolumeProcessor(std::int32_t container, const qnvListSurface& surface,
                         const std::array<const qnvListSurface*, 2>& across, std::int32_t nailsPerSector,
                         const ChunkSubVolumeGrid& grid, LocalChunkVolumeContainer& volumes);
    void ProcessSectors(const ChunkSectorRange& range);
    void ProcessSector(const ChunkSector& sector, const RangeI& first, const RangeI& second);

private:
    void AccumulateIntervalVolumes(std::int32_t f, std::int32_t s);

    std::int32_t m_container;
    const qnvListSurface& m_surface;
    std::array<const qnvListSurface*, 2> m_across;
    std::array<SubVolumeAxis, 2> m_axes;
    // Per local id, a third of its booked volume.
    std::map<std::int32_t, double> m_thirds;
    const ChunkSubVolumeGrid* m_grid;
    LocalChunkVolumeContainer* m_volumes;
};

namespace qnvChunkVolumeComputation
{
// False (nothing done) for a stock other than the three-direction one.
bool ComputeChunkVolumes(qnvWorkpiece& stock, const ChunkSubVolumeGrid& grid, LocalChunkRecords& records,
                         const std::array<RangeI, 3>& box);
} // namespace qnvChunkVolumeComputation

// The three sector boxes of the sub-volume, each in its plane.
void DrawSectorsOfSubVolume(qnvDebugDrawGroup& group, const ChunkSubVolumeGrid& grid,
                            const ChunkSubVolumeIndex& index);
} // namespace Ardeval
