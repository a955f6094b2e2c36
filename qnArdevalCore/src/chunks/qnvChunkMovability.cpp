#include <qnArdevalCore/chunks/qnvChunkMovability.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
constexpr float kFree = 3e38f;

[[noreturn]] void ThrowUnknownDirection()
{
    throw misc::qnException(0, L"Ardeval::qnvExtFieldWorkpiece::GetSurface: Unknown nail direction!");
}

// One chunk's walk state along one nail, and its result over all nails.
struct Tracker
{
    bool faceSeen = false;
    float face = 0.0f;
    std::int32_t blocking = -1;
    float clearance = -1.0f;
};
} // namespace

std::int32_t GetMainAxisDirection(const float direction[3], bool& positive)
{
    for (std::int32_t axis = 0; axis < 3; ++axis)
    {
        if (direction[axis] == 1.0f)
        {
            positive = true;
            return axis;
        }
        if (direction[axis] == -1.0f)
        {
            positive = false;
            return axis;
        }
    }
    positive = false;
    return -1;
}

void CalculateChunkClearancesOnSurface(const qnvListSurface& surface, const GlobalChunkIdLookup& lookup,
                                       const std::vector<std::int32_t>& ids, bool positive,
                                       std::vector<ChunkClearance>& result)
{
    result.clear();
    std::vector<Tracker> trackers(ids.size());
    // The tracker of a global id (ids are small numbers), -1 for none.
    std::int32_t largest = 0;
    for (const std::int32_t id : ids)
        largest = std::max(largest, id);
    std::vector<std::int32_t> trackerOf(static_cast<std::size_t>(largest) + 2, -1);
    for (std::size_t t = 0; t < ids.size(); ++t)
        if (ids[t] >= 0 && trackerOf[static_cast<std::size_t>(ids[t])] == -1)
            trackerOf[static_cast<std::size_t>(ids[t])] = static_cast<std::int32_t>(t);
    // Duplicate ids share the first one's walk.
    std::vector<std::size_t> seen;
    for (const qnvListSurface::Cell nail : surface.GetCells())
    {
        const std::size_t n = nail->size();
        if (n == 0)
            continue;
        for (std::size_t s = 0; s < n; ++s)
        {
            const qnvSurfaceElement& e = (*nail)[positive ? s : n - 1 - s];
            const std::int32_t g =
                TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, e.vertexData.chunkId);
            const std::int32_t own =
                g >= 0 && static_cast<std::size_t>(g) < trackerOf.size() ? trackerOf[static_cast<std::size_t>(g)] : -1;
            // Every chunk whose face was seen meets this element, unless it is its own.
            for (const std::size_t t : seen)
            {
                if (static_cast<std::int32_t>(t) == own)
                    continue;
                Tracker& k = trackers[t];
                const float gap = std::fabs(e.height - k.face);
                if (k.clearance == -1.0f || k.clearance > gap)
                {
                    k.clearance = gap;
                    k.blocking = g;
                }
            }
            if (own >= 0)
            {
                const bool facing = positive ? e.vertexData.normal[2] >= 0.0f : e.vertexData.normal[2] < 0.0f;
                Tracker& k = trackers[static_cast<std::size_t>(own)];
                if (facing)
                {
                    if (!k.faceSeen)
                        seen.push_back(static_cast<std::size_t>(own));
                    k.faceSeen = true;
                    k.face = e.height;
                }
            }
        }
        for (const std::size_t t : seen)
            trackers[t].faceSeen = false;
        seen.clear();
    }
    for (std::size_t t = 0; t < ids.size(); ++t)
    {
        const std::int32_t first = ids[t] >= 0 ? trackerOf[static_cast<std::size_t>(ids[t])] : -1;
        const Tracker& k = first >= 0 ? trackers[static_cast<std::size_t>(first)] : trackers[t];
        ChunkClearance c;
        if (k.blocking != -1)
        {
            c.blockingId = k.blocking;
            c.clearance = k.clearance;
        }
        result.push_back(c);
    }
}

void CalculateChunkClearanceInDirection(qnvWorkpiece& stock, const std::vector<std::int32_t>& ids,
                                        const float direction[3], std::vector<ChunkClearance>& result)
{
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    if (ext == nullptr)
        throw misc::qnException(0, L"Ardeval::CalculateChunkClearanceInDirection: GetChunkClearanceInDirection not "
                                   L"implemented for current workpiece type");
    bool positive = false;
    const std::int32_t axis = GetMainAxisDirection(direction, positive);
    const qnvListSurface& surface = ext->GetSurface(axis);
    CalculateChunkClearancesOnSurface(surface, lookup, ids, positive, result);
}

void ChunkMovabilityProcessorWithCaching::Update(std::int32_t stamp, qnvWorkpiece& stock)
{
    qnvChunkDetection& detection = stock.GetChunkDetection();
    if (!detection.IsUpToDate())
        throw misc::qnException(0, L"Ardeval::ChunkMovabilityProcessorWithCaching::Update: ChunkDetection needs to be "
                                   L"up to date");
    m_computed = false;
    const std::vector<std::int32_t> ids = detection.GetGlobalChunkIds();
    m_records.clear();
    for (const std::int32_t id : ids)
    {
        ChunkMovability record;
        record.chunkId = id;
        m_records.emplace(id, record);
    }
    std::vector<ChunkClearance> result;
    for (int axis = 0; axis < 3; ++axis)
        for (const bool positive : {true, false})
        {
            const int slot = positive ? axis : axis + 3;
            float direction[3] = {0.0f, 0.0f, 0.0f};
            direction[axis] = positive ? 1.0f : -1.0f;
            CalculateChunkClearanceInDirection(stock, ids, direction, result);
            for (std::size_t j = 0; j < ids.size(); ++j)
            {
                ChunkMovability& record = m_records[ids[j]];
                ChunkMovabilityEntry& entry = record.entries[slot];
                if (result[j].blockingId == -1)
                {
                    entry.distance = kFree;
                    entry.blockingChunk = -1;
                }
                else
                {
                    entry.distance = result[j].clearance;
                    entry.blockingChunk = result[j].blockingId;
                }
            }
        }
    m_stamp = stamp;
    m_computed = true;
    ++m_computations;
}

void ChunkMovabilityProcessorWithCaching::GetAllMovabilities(std::vector<ChunkMovability>& result) const
{
    result.clear();
    for (const auto& r : m_records)
        result.push_back(r.second);
}

ChunkMovabilityEntry ChunkMovabilityProcessorWithCaching::GetMovabilityInDirection(std::int32_t chunkId,
                                                                                   const float direction[3]) const
{
    bool positive = false;
    const std::int32_t axis = GetMainAxisDirection(direction, positive);
    if (axis < 0)
        ThrowUnknownDirection();
    const auto found = m_records.find(chunkId);
    if (found == m_records.end())
        return ChunkMovabilityEntry();
    return found->second.entries[positive ? axis : axis + 3];
}
} // namespace Ardeval
