/*
 * Works out how far chunks can move along the main axes, both ways, before another chunk's
 * material blocks them, and keeps the answers per chunk. A walk goes over the nails that run along
 * an axis, turns local chunk ids into global ones, and keeps for an asked id the smallest gap from
 * one of its faces to an element of another chunk. Update runs the two-way walk for the three axes
 * and fills the records that the getters read, so it has to run before them. The free functions
 * give clearances without touching those records.
 */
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
// Distance stored for a direction in which nothing blocks the chunk: a large finite float, so
// ordinary comparisons with real gaps still work.
constexpr float kFree = 3e38f;
// Cells between a nail's prefetch and its use.
constexpr std::size_t kAhead = 16;

[[noreturn]] void ThrowUnknownDirection()
{
    throw misc::qnException(0, L"Ardeval::qnvExtFieldWorkpiece::GetSurface: Unknown nail direction!");
}

// One chunk's walk state along one nail, and its result over all nails.
struct Tracker
{
    // faceSeen and face hold for one nail at a time, while blocking and clearance last over all
    // nails. A clearance of -1 means that no gap was recorded yet.
    bool faceSeen = false;
    float face = 0.0f;
    std::int32_t blocking = -1;
    float clearance = -1.0f;
};

// The tracker of a global id (ids are small numbers): the first place the id
// is asked at, -1 for none.
std::vector<std::int32_t> TrackerIndex(const std::vector<std::int32_t>& ids)
{
    std::int32_t largest = 0;
    for (const std::int32_t id : ids)
        largest = std::max(largest, id);
    // The size follows the largest id, not the number of ids. Ids {7, 3, 7} give 9 entries, with 7
    // at tracker 0 and 3 at tracker 1; tracker 2 stays unused. Negative ids get no tracker.
    std::vector<std::int32_t> trackerOf(static_cast<std::size_t>(largest) + 2, -1);
    for (std::size_t t = 0; t < ids.size(); ++t)
        if (ids[t] >= 0 && trackerOf[static_cast<std::size_t>(ids[t])] == -1)
            trackerOf[static_cast<std::size_t>(ids[t])] = static_cast<std::int32_t>(t);
    return trackerOf;
}

// The result of every asked id; duplicate ids share the first one's walk.
void CollectClearances(const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>& trackerOf,
                       const std::vector<Tracker>& trackers, std::vector<ChunkClearance>& result)
{
    result.clear();
    for (std::size_t t = 0; t < ids.size(); ++t)
    {
        const std::int32_t g = ids[t];
        // The second 7 of {7, 3, 7} reads tracker 0 here. A negative id has no first place and
        // falls back to the tracker at its own position, which no walk writes to, so its result
        // keeps the default values.
        const std::int32_t first =
            g >= 0 && static_cast<std::size_t>(g) < trackerOf.size() ? trackerOf[static_cast<std::size_t>(g)] : -1;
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
} // namespace

// Accepts only a component of exactly 1 or -1; the first one found wins and those after it are not
// looked at. {0, 0, -1} gives axis 2 with positive false, while {0.6, 0.8, 0} gives -1, which
// means no main axis.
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
        m_trackerOf = TrackerIndex(ids);
    }

    void Nail(const qnvSurfaceElementList& nail)
    {
        const std::size_t n = nail.size();
        for (std::size_t s = 0; s < n; ++s)
        {
            // Elements are taken in the direction of movement, from the front of the nail for
            // positive and from its back for negative, so what comes after a face lies ahead of
            // it.
            const qnvSurfaceElement& e = nail[m_positive ? s : n - 1 - s];
            const std::int32_t g = TranslateLocalChunkIdToGlobal(m_lookup.localToGlobal, m_lookup.defaultGlobalId,
                                                                 e.vertexData.chunkId);
            // A chunk that was not asked for has own -1: it can block others but gets no clearance
            // itself.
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
                // The comparison is strict, so on equal gaps the chunk met first stays, also when
                // it was met on an earlier nail. BothWaysWalk has to follow the same rule to give
                // equal results.
                if (k.clearance == -1.0f || k.clearance > gap)
                {
                    k.clearance = gap;
                    k.blocking = g;
                }
            }
            if (own >= 0)
            {
                // A normal with normal[2] at 0 counts as facing the positive way, here and in
                // BothWaysWalk.
                const bool facing = m_positive ? e.vertexData.normal[2] >= 0.0f : e.vertexData.normal[2] < 0.0f;
                Tracker& k = m_trackers[static_cast<std::size_t>(own)];
                if (facing)
                {
                    if (!k.faceSeen)
                        m_seen.push_back(static_cast<std::size_t>(own));
                    k.faceSeen = true;
                    // A later face replaces the earlier one, as it is nearer to what follows.
                    // Faces at 2 and 5 with another chunk's element at 6 give a gap of 1.
                    k.face = e.height;
                }
            }
        }
        // A face must not be measured against elements of the next nail. Only trackers listed in
        // m_seen were set, so only they need the reset.
        for (const std::size_t t : m_seen)
            m_trackers[t].faceSeen = false;
        m_seen.clear();
    }

    void Results(std::vector<ChunkClearance>& result) const
    {
        CollectClearances(m_ids, m_trackerOf, m_trackers, result);
    }

private:
    // This and m_ids refer to the caller's objects, which must outlive the walk.
    const GlobalChunkIdLookup& m_lookup;
    const std::vector<std::int32_t>& m_ids;
    const bool m_positive;
    std::vector<Tracker> m_trackers;
    std::vector<std::int32_t> m_trackerOf;
    std::vector<std::size_t> m_seen;
};

// Both directions of one axis in one pass over each nail. A nail is sorted
// by height, so after a face of a chunk looking up the nearest blocking
// element is the first element of another chunk met after it, and below a
// face looking down the last one met before it: each element is looked at
// once, and results and ties come out as the two separate walks give them.
class BothWaysWalk
{
public:
    BothWaysWalk(const GlobalChunkIdLookup& lookup, const std::vector<std::int32_t>& ids)
        : m_ids(ids), m_up(ids.size()), m_down(ids.size()), m_face(ids.size(), 0.0f), m_armedFlag(ids.size(), 0),
          m_nailBest(ids.size()), m_touchedFlag(ids.size(), 0)
    {
        m_trackerOf = TrackerIndex(ids);
        // Global id and tracker of every local id the lookup knows, 0 the default.
        const std::size_t n = lookup.localToGlobal != nullptr ? lookup.localToGlobal->size() : 0;
        // Translating each known local id once leaves Nail with a single table read per element.
        // There is one entry more than in localToGlobal, for index 0; with a null localToGlobal
        // that is the only entry.
        m_local.resize(n + 1);
        for (std::size_t c = 0; c <= n; ++c)
        {
            const std::int32_t g = TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId,
                                                                 static_cast<std::int32_t>(c));
            m_local[c] = {g, TrackerOf(g)};
        }
        m_armed.reserve(ids.size());
        m_touched.reserve(ids.size());
    }

    void Nail(const qnvSurfaceElementList& nail)
    {
        // A nail of one local id holds no other chunk's material: nothing
        // can block along it (most nails are one chunk's).
        const std::size_t n = nail.size();
        const qnvSurfaceElement* const e0 = nail.data();
        // An empty nail skips the loop and returns, as 1 >= 0. The test is on local ids, so two
        // that map to one global id still go through the full pass, which then finds no block
        // between them.
        std::size_t same = 1;
        while (same < n && e0[same].vertexData.chunkId == e0[0].vertexData.chunkId)
            ++same;
        if (same >= n)
            return;
        const Owner none = {-1, -1};
        // The last element, and the last one of another tracker than it.
        Below last = {-1, -1, 0.0f}, beforeLast = {-1, -1, 0.0f};
        bool haveLast = false, haveBeforeLast = false;
        for (const qnvSurfaceElement& e : nail)
        {
            const std::int32_t c = e.vertexData.chunkId;
            const Owner o = c >= 0 && static_cast<std::size_t>(c) < m_local.size() ? m_local[static_cast<std::size_t>(c)]
                                                                                     : none;
            const float h = e.height;
            if (!m_armed.empty())
            {
                // Upward faces waiting for another chunk's material.
                std::size_t keep = 0;
                // Packs the list in place. The first element of another chunk disarms a face,
                // since later ones lie at least as high and an equal gap would not win anyway.
                // Only the current element's own tracker can stay armed, so the list holds at most
                // one entry after each element.
                for (const std::int32_t t : m_armed)
                {
                    if (t == o.tracker)
                    {
                        m_armed[keep++] = t;
                        continue;
                    }
                    Tracker& k = m_up[static_cast<std::size_t>(t)];
                    const float gap = std::fabs(h - m_face[static_cast<std::size_t>(t)]);
                    if (k.clearance == -1.0f || k.clearance > gap)
                    {
                        k.clearance = gap;
                        k.blocking = o.global;
                    }
                    m_armedFlag[static_cast<std::size_t>(t)] = 0;
                }
                m_armed.resize(keep);
            }
            if (o.tracker >= 0)
            {
                const std::size_t t = static_cast<std::size_t>(o.tracker);
                if (e.vertexData.normal[2] >= 0.0f)
                {
                    // Renewed even when the tracker is already armed, so that the gap is measured
                    // from the last upward face before the other chunk's material.
                    m_face[t] = h;
                    if (m_armedFlag[t] == 0)
                    {
                        m_armedFlag[t] = 1;
                        m_armed.push_back(o.tracker);
                    }
                }
                else
                {
                    // The nearest element of another chunk below this face: last, or beforeLast
                    // when last belongs to this chunk. With B at 4 and A at 6, 7 and 9, where 6
                    // and 9 look down, 6 measures 2 against last and 9 measures 5 against
                    // beforeLast, so 2 stays.
                    const Below* below = haveLast && last.tracker != o.tracker ? &last
                                         : haveBeforeLast                       ? &beforeLast
                                                                                : nullptr;
                    if (below != nullptr)
                    {
                        // The downward walk meets the higher faces first: a
                        // later face of this nail wins a tie.
                        Tracker& b = m_nailBest[t];
                        const float gap = std::fabs(h - below->height);
                        if (b.clearance == -1.0f || gap <= b.clearance)
                        {
                            b.clearance = gap;
                            b.blocking = below->global;
                            if (m_touchedFlag[t] == 0)
                            {
                                m_touchedFlag[t] = 1;
                                m_touched.push_back(o.tracker);
                            }
                        }
                    }
                }
            }
            // beforeLast moves only when the tracker changes, so it stays on the element just
            // under the current run. Chunks not asked for share tracker -1 and form one run; that
            // is enough, as beforeLast is read only when last belongs to an asked chunk.
            if (!haveLast || o.tracker != last.tracker)
            {
                beforeLast = last;
                haveBeforeLast = haveLast;
            }
            last = {o.tracker, o.global, h};
            haveLast = true;
        }
        // Faces still armed have nothing of another chunk above them on this nail. List and flags
        // must both be empty before the next nail, or a face would be measured against the wrong
        // elements.
        for (const std::int32_t t : m_armed)
            m_armedFlag[static_cast<std::size_t>(t)] = 0;
        m_armed.clear();
        for (const std::int32_t t : m_touched)
        {
            Tracker& b = m_nailBest[static_cast<std::size_t>(t)];
            Tracker& k = m_down[static_cast<std::size_t>(t)];
            // Within a nail a tie goes to the later, higher face, but between nails to the earlier
            // nail. That is why the nail's best is kept apart and merged with a strict test.
            if (k.clearance == -1.0f || k.clearance > b.clearance)
            {
                k.clearance = b.clearance;
                k.blocking = b.blocking;
            }
            // Only touched trackers are reset, so the cost of a nail does not grow with the number
            // of asked ids.
            b = Tracker();
            m_touchedFlag[static_cast<std::size_t>(t)] = 0;
        }
        m_touched.clear();
    }

    void Results(std::vector<ChunkClearance>& positive, std::vector<ChunkClearance>& negative) const
    {
        Results(m_up, positive);
        Results(m_down, negative);
    }

private:
    struct Owner
    {
        std::int32_t global;
        std::int32_t tracker;
    };
    struct Below
    {
        std::int32_t tracker;
        std::int32_t global;
        float height;
    };

    std::int32_t TrackerOf(std::int32_t g) const
    {
        return g >= 0 && static_cast<std::size_t>(g) < m_trackerOf.size() ? m_trackerOf[static_cast<std::size_t>(g)]
                                                                            : -1;
    }
    void Results(const std::vector<Tracker>& trackers, std::vector<ChunkClearance>& result) const
    {
        CollectClearances(m_ids, m_trackerOf, trackers, result);
    }

    const std::vector<std::int32_t>& m_ids;
    std::vector<std::int32_t> m_trackerOf;
    std::vector<Owner> m_local;
    // m_up and m_down hold the results over all nails, indexed by tracker; m_face holds the height
    // of a tracker's latest upward face and counts only while that tracker is armed.
    std::vector<Tracker> m_up;
    std::vector<Tracker> m_down;
    std::vector<float> m_face;
    // Tells whether a tracker is in m_armed, as m_touchedFlag does for m_touched, so that neither
    // list takes a tracker twice.
    std::vector<std::uint8_t> m_armedFlag;
    std::vector<std::int32_t> m_armed;
    std::vector<Tracker> m_nailBest;
    std::vector<std::uint8_t> m_touchedFlag;
    std::vector<std::int32_t> m_touched;
};

// Walking needs one surface per axis, which is asked of a qnvExtFieldWorkpiece; a stock of another
// type throws.
const qnvListSurface& ThreeDirectionSurface(qnvWorkpiece& stock, std::int32_t axis)
{
    auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    if (ext == nullptr)
        throw misc::qnException(0, L"Ardeval::CalculateChunkClearanceInDirection: GetChunkClearanceInDirection not "
                                   L"implemented for current workpiece type");
    return ext->GetSurface(axis);
}
} // namespace

// result gets one entry per asked id, in the order of ids, even when all nails are empty.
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
    BothWaysWalk walk(lookup, ids);
    const std::vector<qnvListSurface::Cell>& cells = surface.GetCells();
    const std::size_t n = cells.size();
    const qnvListSurface::Cell* const cell = cells.data();
    for (std::size_t c = 0; c < n; ++c)
    {
        // Each nail and its elements lie apart on the heap: ask for the
        // nail a few cells ahead and for the elements of a nearer one, so
        // the misses overlap instead of following one another.
        if (c + 2 * kAhead < n)
            __builtin_prefetch(cell[c + 2 * kAhead]);
        if (c + kAhead < n)
        {
            // Reading the nail for its data pointer is cheap by now, because the nail itself was
            // requested kAhead cells earlier. An empty nail may give a null pointer, which a
            // prefetch tolerates as it does not fault.
            const qnvSurfaceElement* e = cell[c + kAhead]->data();
            __builtin_prefetch(e);
            __builtin_prefetch(reinterpret_cast<const char*>(e) + 64);
        }
        if (!cell[c]->empty())
            walk.Nail(*cell[c]);
    }
    walk.Results(positive, negative);
}

// Computes one direction straight from the stock, with the chunk lookup taken anew on each call.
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
    // Checked before any member changes, so a refused update leaves the earlier records and
    // m_computed as they were.
    if (!detection.IsUpToDate())
        throw misc::qnException(0, L"Ardeval::ChunkMovabilityProcessorWithCaching::Update: ChunkDetection needs to be "
                                   L"up to date");
    // Set back to true only at the end: if a walk throws, for instance because of the stock's
    // type, the records are incomplete and m_computed stays false.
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
            // Slots 0 to 2 hold the positive axes and 3 to 5 the negative ones, so -y lands in 1 +
            // 3 = 4. GetMovabilityInDirection computes the same index, and both must change
            // together.
            const int slot = positive ? axis : axis + 3;
            const std::vector<ChunkClearance>& result = both[positive ? 0 : 1];
            // result[j] belongs to ids[j], and each of these ids got its record above, so the
            // lookup below adds none.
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

// The direction is checked first, so a skewed vector throws even for an unknown chunk id. An
// unknown id with a main axis direction returns a default entry instead of throwing.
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
