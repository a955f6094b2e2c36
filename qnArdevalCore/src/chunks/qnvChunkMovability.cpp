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

namespace
{
// One direction's walk along the nails of a surface, nail by nail.
class ClearanceWalk
{
public:
    ClearanceWalk(const GlobalChunkIdLookup& lookup, const std::vector<std::int32_t>& ids, bool positive)
        : m_lookup(lookup), m_ids(ids), m_positive(positive), m_trackers(ids.size())
    {
        // The tracker of a global id (ids are small numbers), -1 for none.
        std::int32_t largest = 0;
        for (const std::int32_t id : ids)
            largest = std::max(largest, id);
        m_trackerOf.assign(static_cast<std::size_t>(largest) + 2, -1);
        for (std::size_t t = 0; t < ids.size(); ++t)
            if (ids[t] >= 0 && m_trackerOf[static_cast<std::size_t>(ids[t])] == -1)
                m_trackerOf[static_cast<std::size_t>(ids[t])] = static_cast<std::int32_t>(t);
    }

    void Nail(const qnvSurfaceElementList& nail)
    {
        const std::size_t n = nail.size();
        for (std::size_t s = 0; s < n; ++s)
        {
            const qnvSurfaceElement& e = nail[m_positive ? s : n - 1 - s];
            const std::int32_t g = TranslateLocalChunkIdToGlobal(m_lookup.localToGlobal, m_lookup.defaultGlobalId,
                                                                 e.vertexData.chunkId);
            const std::int32_t own = g >= 0 && static_cast<std::size_t>(g) < m_trackerOf.size()
                                         ? m_trackerOf[static_cast<std::size_t>(g)]
                                         : -1;
            // Every chunk whose face was seen meets this element, unless it is its own.
            for (const std::size_t t : m_seen)
            {
                if (static_cast<std::int32_t>(t) == own)
                    continue;
                Tracker& k = m_trackers[t];
                const float gap = std::fabs(e.height - k.face);
                if (k.clearance == -1.0f || k.clearance > gap)
                {
                    k.clearance = gap;
                    k.blocking = g;
                }
            }
            if (own >= 0)
            {
                const bool facing = m_positive ? e.vertexData.normal[2] >= 0.0f : e.vertexData.normal[2] < 0.0f;
                Tracker& k = m_trackers[static_cast<std::size_t>(own)];
                if (facing)
                {
                    if (!k.faceSeen)
                        m_seen.push_back(static_cast<std::size_t>(own));
                    k.faceSeen = true;
                    k.face = e.height;
                }
            }
        }
        for (const std::size_t t : m_seen)
            m_trackers[t].faceSeen = false;
        m_seen.clear();
    }

    // Duplicate ids share the first one's walk.
    void Results(std::vector<ChunkClearance>& result) const
    {
        result.clear();
        for (std::size_t t = 0; t < m_ids.size(); ++t)
        {
            const std::int32_t first = m_ids[t] >= 0 ? m_trackerOf[static_cast<std::size_t>(m_ids[t])] : -1;
            const Tracker& k = first >= 0 ? m_trackers[static_cast<std::size_t>(first)] : m_trackers[t];
            ChunkClearance c;
            if (k.blocking != -1)
            {
                c.blockingId = k.blocking;
                c.clearance = k.clearance;
            }
            result.push_back(c);
        }
    }

private:
    const GlobalChunkIdLookup& m_lookup;
    const std::vector<std::int32_t>& m_ids;
    const bool m_positive;
    std::vector<Tracker> m_trackers;
    std::vector<std::int32_t> m_trackerOf;
    std::vector<std::size_t> m_seen;
};

const qnvListSurface& ThreeDirectionSurface(qnvWorkpiece& stock, std::int32_t axis)
{
    auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    if (ext == nullptr)
        throw misc::qnException(0, L"Ardeval::CalculateChunkClearanceInDirection: GetChunkClearanceInDirection not "
                                   L"implemented for current workpiece type");
    return ext->GetSurface(axis);
}
} // namespace

void CalculateChunkClearancesOnSurface(const qnvListSurface& surface, const GlobalChunkIdLookup& lookup,
                                       const std::vector<std::int32_t>& ids, bool positive,
                                       std::vector<ChunkClearance>& result)
{
    ClearanceWalk walk(lookup, ids, positive);
    for (const qnvListSurface::Cell nail : surface.GetCells())
        if (!nail->empty())
            walk.Nail(*nail);
    walk.Results(result);
}

void CalculateChunkClearancesBothWaysOnSurface(const qnvListSurface& surface, const GlobalChunkIdLookup& lookup,
                                               const std::vector<std::int32_t>& ids,
                                               std::vector<ChunkClearance>& positive,
                                               std::vector<ChunkClearance>& negative)
{
    // Both walks on each nail while it is at hand.
    ClearanceWalk up(lookup, ids, true), down(lookup, ids, false);
    for (const qnvListSurface::Cell nail : surface.GetCells())
        if (!nail->empty())
        {
            up.Nail(*nail);
            down.Nail(*nail);
        }
    up.Results(positive);
    down.Results(negative);
}

void CalculateChunkClearanceInDirection(qnvWorkpiece& stock, const std::vector<std::int32_t>& ids,
                                        const float direction[3], std::vector<ChunkClearance>& result)
{
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    bool positive = false;
    const std::int32_t axis = GetMainAxisDirection(direction, positive);
    CalculateChunkClearancesOnSurface(ThreeDirectionSurface(stock, axis), lookup, ids, positive, result);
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
    const GlobalChunkIdLookup lookup = detection.GetGlobalChunkIdLookup();
    std::vector<ChunkClearance> both[2];
    for (int axis = 0; axis < 3; ++axis)
    {
        // The six walks of the field, two at a time over each axis' nails.
        CalculateChunkClearancesBothWaysOnSurface(ThreeDirectionSurface(stock, axis), lookup, ids, both[0], both[1]);
        for (const bool positive : {true, false})
        {
            const int slot = positive ? axis : axis + 3;
            const std::vector<ChunkClearance>& result = both[positive ? 0 : 1];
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
