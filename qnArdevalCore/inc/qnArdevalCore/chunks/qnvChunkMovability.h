#pragma once
// How far each chunk can be pulled out along the six axis directions before
// it meets material of another chunk, measured along the nails of that
// direction (three-direction stocks only), and which chunk it meets. The
// facade's processor keeps the records until its detection changes.
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>

#include <cstdint>
#include <map>
#include <vector>

namespace Ardeval
{
class qnvListSurface;
class qnvWorkpiece;

// Blocking id -1 (nothing blocks) comes with a quiet NaN.
struct ChunkClearance
{
    std::int32_t blockingId = -1;
    float clearance = std::numeric_limits<float>::quiet_NaN();
};

// Slots +X, +Y, +Z, -X, -Y, -Z; {3e38, -1} where nothing blocks.
using ChunkMovability = ArdevalUtil::qnChunkMovability;
using ChunkMovabilityEntry = ArdevalUtil::qnChunkMovabilityEntry;

// Axis 0, 1 or 2 and the sign of an exact unit axis vector; -1 otherwise.
std::int32_t GetMainAxisDirection(const float direction[3], bool& positive);

// One entry per id, in the order of the ids. Another stock than the
// three-direction one is refused; so is a direction that is no axis vector
// ("Unknown nail direction!").
void CalculateChunkClearanceInDirection(qnvWorkpiece& stock, const std::vector<std::int32_t>& ids,
                                        const float direction[3], std::vector<ChunkClearance>& result);
void CalculateChunkClearancesOnSurface(const qnvListSurface& surface, const GlobalChunkIdLookup& lookup,
                                       const std::vector<std::int32_t>& ids, bool positive,
                                       std::vector<ChunkClearance>& result);
// The walks of both directions of the surface's axis in one pass over its nails.
void CalculateChunkClearancesBothWaysOnSurface(const qnvListSurface& surface, const GlobalChunkIdLookup& lookup,
                                               const std::vector<std::int32_t>& ids,
                                               std::vector<ChunkClearance>& positive,
                                               std::vector<ChunkClearance>& negative);

class ChunkMovabilityProcessorWithCaching
{
public:
    // Every record anew; a detection that is not up to date is refused and
    // the stamp stays.
    void Update(std::int32_t stamp, qnvWorkpiece& stock);
    bool IsUpToDate(std::int32_t stamp) const { return m_computed && m_stamp == stamp; }
    // Ascending chunk id.
    void GetAllMovabilities(std::vector<ChunkMovability>& result) const;
    // {NaN, -1} for an id without record; a direction that is no axis
    // vector throws "Unknown nail direction!".
    ChunkMovabilityEntry GetMovabilityInDirection(std::int32_t chunkId, const float direction[3]) const;
    std::int32_t GetStamp() const { return m_stamp; }
    std::uint64_t GetComputationCount() const { return m_computations; }

private:
    std::int32_t m_stamp = 0;
    bool m_computed = false;
    std::uint64_t m_computations = 0;
    std::map<std::int32_t, ChunkMovability> m_records;
};
} // namespace Ardeval
