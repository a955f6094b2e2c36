#include <qnArdevalCore/stock/qnvNailGroupField2d.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/rendering/SubtractIntervalFromNail.h>
#include <qnArdevalCore/stock/qnvGridIndex.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvIndexRectangleUnion.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnException.h>
#include <misc/qnThreadParams.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <type_traits>

namespace Ardeval
{
namespace
{
constexpr float kFloatMax = std::numeric_limits<float>::max();
// Heights closer than this are one point for the air free test.
constexpr float kSameHeight = 1e-6f;

using gridindex::CeilDiv;
using gridindex::CeilIndex;
using gridindex::Clamp32;
using gridindex::FloorDiv;
using gridindex::FloorIndex;

double ScaledQuotient(float x, const ArdevalUtil::qnFieldCoordinateScaling& s)
{
    return gridindex::Quotient(x, s.origin, s.spacing);
}

bool PrintMemorySizes()
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    return settings->m_PrintMemorySizes.value && settings->m_ShowDebugMessages.value;
}

// ---------------------------------------------------------------- interval lists

void Reset(qnvHeightIntervals& list)
{
    list.assign(1, std::make_pair(-kFloatMax, kFloatMax));
}

bool IsAirFree(const qnvHeightIntervals& air, float a, float b)
{
    if (std::fabs(a - b) <= kSameHeight)
    {
        for (const std::pair<float, float>& p : air)
        {
            if (a <= p.second)
                return p.first <= a;
        }
        return false;
    }
    if (a > b)
        return false;
    for (const std::pair<float, float>& p : air)
    {
        if (b <= p.second)
            return p.first <= a;
    }
    return false;
}

// Narrows [lo, hi] to the part that may hold material; false when that is empty.
bool ClipByAir(const qnvHeightIntervals& air, float& lo, float& hi)
{
    if (!(lo > hi) && !air.empty())
    {
        auto p = std::find_if(air.begin(), air.end(), [lo](const std::pair<float, float>& q) { return q.second > lo; });
        if (p != air.end())
        {
            if (p->first <= lo)
                lo = p->second;
            auto q = std::find_if(p, air.end(), [hi](const std::pair<float, float>& r) { return r.second >= hi; });
            if (q != air.end() && q->first < hi)
                hi = q->first;
        }
    }
    return !(hi < lo);
}

void WarnUnevenNail()
{
    QNV_DEBUG_LINE(L"Warning: Uneven number of nail-points!");
}

// The air of one nail subtracted from the group's common air; the material of
// the nail pairs is what is subtracted.
void SubtractNailMaterial(qnvHeightIntervals& air, const qnvSurfaceElementList& nail)
{
    const std::size_t n = nail.size();
    for (std::size_t k = 0; k + 1 < n; k += 2)
        SubtractIntervalFromNail(air, nail[k].height, nail[k + 1].height);
    if (n % 2 != 0)
        WarnUnevenNail();
}

// The common material narrowed to the nail's material.
void IntersectNailMaterial(qnvHeightIntervals& material, const qnvSurfaceElementList& nail)
{
    const std::size_t n = nail.size();
    if (n == 0)
        return;
    CutIntervalsBelow(material, nail.front().height);
    for (std::size_t k = 1; k + 1 < n; k += 2)
        SubtractIntervalFromNail(material, nail[k].height, nail[k + 1].height);
    // An odd nail is reported once for the air and once for the material.
    if (n % 2 != 0)
        WarnUnevenNail();
    CutIntervalsAbove(material, nail.back().height);
}

// ---------------------------------------------------------------- per kind

// How each kind summarises its nails, answers the free test and clips.
template <typename Group> struct GroupKind;

// The free test and the clip of the kinds that keep an air list.
template <typename Group> struct AirListKind
{
    static bool IsFree(const Group& g, float a, float b) { return IsAirFree(g.air, a, b); }
    static bool Clip(const Group& g, float& lo, float& hi) { return ClipByAir(g.air, lo, hi); }
};

template <> struct GroupKind<AirGroup> : AirListKind<AirGroup>
{
    static constexpr std::uint64_t kContentBytes = 48;
    // Nails read beyond the group along each axis.
    static constexpr std::int64_t kOverlap = 0;

    static void Begin(AirGroup& g)
    {
        Reset(g.air);
        g.material.clear();
    }
    static void Add(AirGroup& g, const qnvSurfaceElementList* nail)
    {
        if (nail != nullptr)
            SubtractNailMaterial(g.air, *nail);
    }
};

template <> struct GroupKind<AirMaterialGroup> : AirListKind<AirMaterialGroup>
{
    static constexpr std::uint64_t kContentBytes = 48;
    static constexpr std::int64_t kOverlap = 1;

    static void Begin(AirMaterialGroup& g)
    {
        Reset(g.air);
        Reset(g.material);
    }
    static void Add(AirMaterialGroup& g, const qnvSurfaceElementList* nail)
    {
        if (nail == nullptr)
            return;
        SubtractNailMaterial(g.air, *nail);
        IntersectNailMaterial(g.material, *nail);
    }
};

template <> struct GroupKind<HeightGroup>
{
    static constexpr std::uint64_t kContentBytes = 8;
    static constexpr std::int64_t kOverlap = 0;

    static void Begin(HeightGroup& g)
    {
        g.highest = -3e38f;
        g.lowest = 3e38f;
    }
    static void Add(HeightGroup& g, float h)
    {
        g.highest = std::max(g.highest, h);
        g.lowest = std::min(g.lowest, h);
    }
    // A top at most 0 holds no material; only the lower end can meet it.
    static bool IsFree(const HeightGroup& g, float a, float /*b*/) { return g.highest <= 0.0f || a > g.highest; }
    static bool Clip(const HeightGroup& g, float& lo, float& hi)
    {
        if (g.highest <= 0.0f || lo > g.highest)
            return false;
        hi = std::min(hi, g.highest);
        return !(hi < lo);
    }
};

// The nail of a list-surface source at a cell index (null outside it).
const qnvSurfaceElementList* NailAt(const std::vector<qnvSurfaceElementList*>& cells, std::size_t index)
{
    return index < cells.size() ? cells[index] : nullptr;
}

// Four passes that strip edge lines of free groups off [g0, g1) x [h0, h1):
// lowest row, highest row, lowest column, highest column; each pass ends at
// the first line holding a group that may hold material.
template <typename IsFree>
void PeelGroups(std::int64_t& g0, std::int64_t& g1, std::int64_t& h0, std::int64_t& h1, IsFree&& isFree)
{
    const auto rowFree = [&](std::int64_t gj)
    {
        for (std::int64_t gi = g0; gi < g1; ++gi)
        {
            if (!isFree(gi, gj))
                return false;
        }
        return true;
    };
    const auto columnFree = [&](std::int64_t gi)
    {
        for (std::int64_t gj = h0; gj < h1; ++gj)
        {
            if (!isFree(gi, gj))
                return false;
        }
        return true;
    };
    while (g0 < g1 && h0 < h1 && rowFree(h0))
        ++h0;
    while (g0 < g1 && h0 < h1 && rowFree(h1 - 1))
        --h1;
    while (g0 < g1 && h0 < h1 && columnFree(g0))
        ++g0;
    while (g0 < g1 && h0 < h1 && columnFree(g1 - 1))
        --g1;
}
} // namespace

// ---------------------------------------------------------------- layout

qnvNailGroupLayout qnvNailGroupLayout::Make(const Scaling& first, const Scaling& second, std::int32_t rowStride,
                                            std::int32_t rowOffset, std::int32_t groupWidth,
                                            std::int32_t groupHeight)
{
    if (first.count < 0 || second.count < 0)
        throw misc::qnException(0, L"Negative nail count in qnvNailGroupLayout!");
    if (rowStride < 1 || rowOffset < 0 || rowOffset >= rowStride)
        throw misc::qnException(0, L"Invalid row interleaving in qnvNailGroupLayout!");
    if (groupWidth < 1 || groupHeight < 1)
        throw misc::qnException(0, L"Group size smaller 1 in qnvNailGroupLayout!");
    qnvNailGroupLayout l;
    l.first = first;
    l.groupWidth = groupWidth;
    l.groupsPerRow = static_cast<std::int32_t>(CeilDiv(first.count, groupWidth));
    l.groupExtent = static_cast<float>(groupWidth) * first.spacing;
    l.rowOfGroupsExtent = static_cast<float>(l.groupsPerRow) * l.groupExtent;
    l.second = second;
    l.rowStride = rowStride;
    l.rowOffset = rowOffset;
    l.rows = second.count / rowStride + (rowOffset < second.count % rowStride ? 1 : 0);
    l.rowSpacing = static_cast<float>(rowStride) * second.spacing;
    l.rowsLength = static_cast<float>(l.rows) * l.rowSpacing;
    l.rowsOrigin = static_cast<float>(rowOffset) * second.spacing + second.origin;
    l.groupHeight = groupHeight;
    l.groupsPerColumn = static_cast<std::int32_t>(CeilDiv(l.rows, groupHeight));
    l.groupHeightExtent = static_cast<float>(groupHeight) * l.rowSpacing;
    l.columnOfGroupsExtent = static_cast<float>(l.groupsPerColumn) * l.groupHeightExtent;
    return l;
}

qnvNailGroupLayout qnvNailGroupLayout::ForInterleaving(const Scaling& first, const Scaling& second,
                                                       const FieldInterleaving& interleaving)
{
    return Make(first, second, interleaving.divisionCount, interleaving.divisionNumber, GetGroupSize(),
                GetGroupSizeForInterleaving(interleaving));
}

std::int32_t qnvNailGroupLayout::GetGroupSize()
{
    return std::max(qnvEngineDebug::GetInstance()->m_GroupSize.value, 1);
}

std::int32_t qnvNailGroupLayout::GetGroupSizeForInterleaving(const FieldInterleaving& interleaving)
{
    return std::max(qnvEngineDebug::GetInstance()->m_GroupSize.value / interleaving.divisionCount, 1);
}

// ---------------------------------------------------------------- prepared oriented box

qnvPreparedOrientedBox qnvPreparedOrientedBox::Prepare(const qnvBox3& box)
{
    qnvPreparedOrientedBox p;
    p.box = box;
    const float e[3] = {box.extent.x, box.extent.y, box.extent.z};
    math::TVector3<float> v = box.centre;
    math::TVector3<float> w = box.centre;
    for (int k = 0; k < 3; ++k)
    {
        math::TVector3<float> axis = box.GetAxis(k);
        if (!(axis.z < 0.0f))
            axis = -axis;
        p.down[k][0] = axis.x;
        p.down[k][1] = axis.y;
        p.down[k][2] = axis.z;
        v += axis * e[k];
        w -= axis * e[k];
    }
    p.lowest[0] = v.x;
    p.lowest[1] = v.y;
    p.lowest[2] = v.z;
    p.highest[0] = w.x;
    p.highest[1] = w.y;
    p.highest[2] = w.z;
    for (int k = 0; k < 3; ++k)
    {
        const float* d = p.down[k];
        p.lowerConstant[k] = d[0] * v.x + d[1] * v.y + d[2] * v.z;
        p.upperConstant[k] = -d[0] * w.x - d[1] * w.y - d[2] * w.z;
        p.lowerCorner[k] = (d[0] < 0.0f ? 2 : 0) + (d[1] < 0.0f ? 1 : 0);
        p.upperCorner[k] = 3 - p.lowerCorner[k];
    }
    return p;
}

namespace
{
// Corners of the rectangle and, by the opposite corner o, its two neighbours.
constexpr int kNeighbourA[4] = {1, 3, 0, 2};
constexpr int kNeighbourB[4] = {2, 0, 3, 1};

// Walks the box edge that leaves the extreme vertex P along (a, b, c) to the
// rectangle corner row or column of corner o; the edge's height where it
// reaches it, or false when the edge does not head between o's neighbours.
bool EdgeHeightAtCorner(const float (&corner)[4][2], const float* P, float a, float b, float c, int i,
                        float& z)
{
    const int o = 3 - i;
    if (!((corner[i][0] - P[0]) * a + (corner[i][1] - P[1]) * b > 0.0f))
        return false;
    const float* n1 = corner[kNeighbourA[o]];
    const float* n2 = corner[kNeighbourB[o]];
    if (!(a * (n1[1] - P[1]) - b * (n1[0] - P[0]) > 0.0f))
        return false;
    if (!(a * (n2[1] - P[1]) - b * (n2[0] - P[0]) < 0.0f))
        return false;
    const float s1 = std::fabs(a) <= 1e-6f ? -1.0f : (corner[o][0] - P[0]) / a;
    const float s2 = std::fabs(b) <= 1e-6f ? -1.0f : (corner[o][1] - P[1]) / b;
    const float s = std::max(s1, s2);
    if (s < 0.0f)
        return false;
    z = P[2] + s * c;
    return true;
}
} // namespace

namespace
{
// The lower end of the box over the rectangle, kept at or above `limit`, or
// its mirror image: the upper end kept at or below it. The upper faces are
// the lower faces with the normals turned round (n_k = -d_k).
float BoxEnd(const qnvPreparedOrientedBox& p, const float (&corner)[4][2], bool lowerEnd, float limit)
{
    const float s = lowerEnd ? 1.0f : -1.0f;
    const float* P = lowerEnd ? p.lowest : p.highest;
    const float* constant = lowerEnd ? p.lowerConstant : p.upperConstant;
    const int* faceCorner = lowerEnd ? p.lowerCorner : p.upperCorner;
    const auto keep = [lowerEnd](float a, float b) { return lowerEnd ? std::max(a, b) : std::min(a, b); };
    if (corner[0][0] <= P[0] && P[0] <= corner[3][0] && corner[0][1] <= P[1] && P[1] <= corner[3][1])
        return keep(limit, P[2]);
    for (int k = 0; k < 3; ++k)
    {
        const float* d = p.down[k];
        float z;
        if (!EdgeHeightAtCorner(corner, P, -s * d[0], -s * d[1], -s * d[2], faceCorner[k], z))
            continue;
        if (s * z <= s * limit)
            return limit;
        const float* C = corner[3 - faceCorner[k]];
        for (int step = 1; step <= 2; ++step)
        {
            const float* dj = p.down[(k + step) % 3];
            if (s * dj[0] * C[0] + s * dj[1] * C[1] + s * dj[2] * z >= constant[(k + step) % 3])
                return z;
        }
    }
    float end = limit;
    for (int k = 0; k < 3; ++k)
    {
        const float n[3] = {s * p.down[k][0], s * p.down[k][1], s * p.down[k][2]};
        if (!(std::fabs(n[2]) > 1e-6f))
            continue;
        const float* C = corner[faceCorner[k]];
        end = keep(end, (constant[k] - n[0] * C[0] - n[1] * C[1]) / n[2]);
    }
    return end;
}
} // namespace

std::pair<float, float> GetOrientedBoxHeightRange(const qnvPreparedOrientedBox& p, const qnvAlignedBox3& box)
{
    const float corner[4][2] = {
        {box.min.x, box.min.y}, {box.min.x, box.max.y}, {box.max.x, box.min.y}, {box.max.x, box.max.y}};
    const float lower = BoxEnd(p, corner, true, box.min.z);
    if (lower > box.max.z)
        return std::make_pair(lower, box.min.z);
    return std::make_pair(lower, BoxEnd(p, corner, false, box.max.z));
}

// ---------------------------------------------------------------- spare height groups

namespace
{
// The height-group arrays of gone fields, for later fields of the same size
// on the thread that built them: a new stock's divisions would otherwise
// fault fresh pages in every run, where a freed array went back to the
// system. Kept only while the nail slabs' reserve is held; the oldest go
// beyond kMaxBytes.
class HeightGroupSpares
{
    static_assert(std::is_trivially_copyable_v<HeightGroup>, "kept arrays are reset by copies");

public:
    static HeightGroupSpares& TheSpares()
    {
        // Never destroyed: fields of static objects may go during exit.
        static HeightGroupSpares* spares = new HeightGroupSpares();
        return *spares;
    }

    // A kept array of `count` groups built by this thread into `groups`,
    // every group as a new one; false when there is none.
    bool Take(std::size_t count, std::uint64_t thread, std::vector<HeightGroup>& groups)
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            auto it = m_entries.rbegin();
            while (it != m_entries.rend() && (it->thread != thread || it->groups.size() != count))
                ++it;
            if (it == m_entries.rend())
                return false;
            groups.swap(it->groups);
            m_bytes -= Bytes(groups);
            m_entries.erase(std::next(it).base());
        }
        // Four new groups at a time: a store per member and group costs several times as much.
        const HeightGroup fresh[4];
        HeightGroup* const data = groups.data();
        const std::size_t count4 = groups.size() / 4 * 4;
        for (std::size_t k = 0; k < count4; k += 4)
            std::memcpy(static_cast<void*>(data + k), fresh, sizeof fresh);
        for (std::size_t k = count4; k < groups.size(); ++k)
            data[k] = HeightGroup();
        return true;
    }

    // Keeps the array, or leaves it to its owner to free when the reserve is
    // not held or there is no room. The hold is read under the lock, so that
    // a drain after the last hold's going finds whatever was kept before.
    void Keep(std::vector<HeightGroup>& groups, std::uint64_t thread) noexcept
    {
        const std::uint64_t bytes = Bytes(groups);
        if (!m_drained || groups.empty() || bytes > kMaxBytes)
            return;
        std::vector<Entry> gone;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            if (!qnvNailSlabStore::IsReserveHeld())
                return;
            std::size_t oldest = 0;
            std::uint64_t left = m_bytes;
            while (left + bytes > kMaxBytes)
                left -= Bytes(m_entries[oldest++].groups);
            try
            {
                m_entries.reserve(m_entries.size() + 1);
                gone.reserve(oldest);
            }
            catch (...)
            {
                return;
            }
            std::move(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(oldest),
                      std::back_inserter(gone));
            m_entries.erase(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(oldest));
            m_bytes = left + bytes;
            m_entries.emplace_back();
            m_entries.back().thread = thread;
            m_entries.back().groups.swap(groups);
        }
    }

    void Drain() noexcept
    {
        std::vector<Entry> gone;
        const std::lock_guard<std::mutex> hold(m_lock);
        gone.swap(m_entries);
        m_bytes = 0;
    }

    std::size_t Count()
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_entries.size();
    }

private:
    struct Entry
    {
        std::uint64_t thread = 0;
        std::vector<HeightGroup> groups;
    };

    static constexpr std::uint64_t kMaxBytes = std::uint64_t(32) << 20;

    static std::uint64_t Bytes(const std::vector<HeightGroup>& groups)
    {
        return std::uint64_t(groups.capacity()) * sizeof(HeightGroup);
    }

    HeightGroupSpares()
    {
        try
        {
            qnvNailSlabStore::AddReserveDrain([] { HeightGroupSpares::TheSpares().Drain(); });
            m_drained = true;
        }
        catch (...)
        {
            // Not drained with the reserve: nothing is kept.
        }
    }

    std::mutex m_lock;
    std::vector<Entry> m_entries;
    std::uint64_t m_bytes = 0;
    bool m_drained = false;
};
} // namespace

// ---------------------------------------------------------------- 2D field

template <typename Group> struct qnvNailGroupField2d<Group>::BoxRanges
{
    // Nails [i0, i1) x [r0, r1) and groups [g0, g1) x [h0, h1).
    std::int64_t i0, i1, r0, r1;
    std::int64_t g0, g1, h0, h1;
    float z0, z1;

    bool IsEmpty() const { return i0 >= i1 || r0 >= r1; }
};

template <typename Group>
qnvNailGroupField2d<Group>::qnvNailGroupField2d(const qnvNailGroupLayout& layout, Source* source,
                                                float baseOffset)
    : m_layout(layout), m_baseOffset(baseOffset), m_source(source), m_rowLength(layout.first.count)
{
    const std::size_t count =
        static_cast<std::size_t>(layout.groupsPerRow) * static_cast<std::size_t>(layout.groupsPerColumn);
    bool taken = false;
    if constexpr (std::is_same_v<Group, HeightGroup>)
    {
        m_builder = misc::CallingThreadTag();
        taken = HeightGroupSpares::TheSpares().Take(count, m_builder, m_groups);
    }
    if (!taken)
        m_groups.resize(count);
    if (PrintMemorySizes())
        QNV_LOG_LINE(L"Allocating nailgroup with " << layout.groupsPerRow << L" x " << layout.groupsPerColumn
                                                   << L" groups = " << GetContentBytes() << L" bytes");
}

template <typename Group> qnvNailGroupField2d<Group>::~qnvNailGroupField2d()
{
    if (PrintMemorySizes())
        QNV_LOG_LINE(L"Freeing nailgroup with " << GetContentBytes() << L" bytes");
    if constexpr (std::is_same_v<Group, HeightGroup>)
        HeightGroupSpares::TheSpares().Keep(m_groups, m_builder);
}

template <typename Group> std::size_t qnvNailGroupField2d<Group>::GetSpareArrayCount()
{
    if constexpr (std::is_same_v<Group, HeightGroup>)
        return HeightGroupSpares::TheSpares().Count();
    return 0;
}

template <typename Group> std::uint64_t qnvNailGroupField2d<Group>::GetContentBytes() const
{
    return std::uint64_t(m_layout.groupsPerRow) * std::uint64_t(m_layout.groupsPerColumn) *
           GroupKind<Group>::kContentBytes;
}

template <typename Group> void qnvNailGroupField2d<Group>::MarkGroupChanged(std::int32_t i, std::int32_t r)
{
    if (i < 0 || r < 0 || i >= m_layout.first.count || r >= m_layout.rows)
        return;
    m_groups[Index(i / m_layout.groupWidth, r / m_layout.groupHeight)].changed = true;
}

template <typename Group> void qnvNailGroupField2d<Group>::MarkAllGroupsChanged()
{
    for (Group& g : m_groups)
        g.changed = true;
}

template <typename Group> void qnvNailGroupField2d<Group>::MarkGroupsChanged(const GroupRange& range)
{
    const std::int32_t gi0 = std::max(range.gi0, 0), gi1 = std::min(range.gi1, m_layout.groupsPerRow);
    const std::int32_t gj0 = std::max(range.gj0, 0), gj1 = std::min(range.gj1, m_layout.groupsPerColumn);
    for (std::int32_t gj = gj0; gj < gj1; ++gj)
        for (std::int32_t gi = gi0; gi < gi1; ++gi)
            m_groups[Index(gi, gj)].changed = true;
}

template <typename Group>
void qnvNailGroupField2d<Group>::MarkRectangleChanged(float x0, float y0, float x1, float y1)
{
    GroupRange range = GetGroupRange(x0, y0, x1, y1);
    // A group that reads one nail into its neighbours holds the first nails
    // of the range too.
    if (GroupKind<Group>::kOverlap > 0)
    {
        range.gi0 = std::max(range.gi0 - 1, 0);
        range.gj0 = std::max(range.gj0 - 1, 0);
    }
    MarkGroupsChanged(range);
}

template <typename Group>
template <typename RangeOf>
void qnvNailGroupField2d<Group>::MarkGroupRangesChanged(std::size_t count, const RangeOf& rangeOf)
{
    const auto mark = [this](std::int32_t gi0, std::int32_t gi1, std::int32_t gj0, std::int32_t gj1)
    {
        for (std::int32_t gj = gj0; gj < gj1; ++gj)
            for (std::int32_t gi = gi0; gi < gi1; ++gi)
                m_groups[Index(gi, gj)].changed = true;
    };
    qnvIndexRectangleUnion<decltype(mark)> groups(mark);
    for (std::size_t k = 0; k < count; ++k)
    {
        GroupRange range = rangeOf(k);
        // As MarkRectangleChanged, then MarkGroupsChanged's clamping.
        if (GroupKind<Group>::kOverlap > 0)
        {
            range.gi0 = std::max(range.gi0 - 1, 0);
            range.gj0 = std::max(range.gj0 - 1, 0);
        }
        groups.Add(std::max(range.gi0, 0), std::min(range.gi1, m_layout.groupsPerRow), std::max(range.gj0, 0),
                   std::min(range.gj1, m_layout.groupsPerColumn));
    }
    groups.Finish();
}

template <typename Group>
void qnvNailGroupField2d<Group>::MarkRectanglesChanged(const std::array<float, 4>* rectangles,
                                                       std::size_t count)
{
    MarkGroupRangesChanged(count,
                           [&](std::size_t k)
                           {
                               const std::array<float, 4>& r = rectangles[k];
                               return GetGroupRange(r[0], r[1], r[2], r[3]);
                           });
}

template <typename Group>
void qnvNailGroupField2d<Group>::MarkRectanglesChanged(const qnvNailRectangle* rectangles, std::size_t count)
{
    MarkGroupRangesChanged(count, [&](std::size_t k) { return GetGroupRange(rectangles[k]); });
}

template <typename Group> void qnvNailGroupField2d<Group>::SetActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    MarkAllGroupsChanged();
}

qnvNailRectangle GetNailRectangle(const qnvNailGroupLayout& layout, float x0, float y0, float x1, float y1)
{
    return qnvNailRectangle{FloorIndex(ScaledQuotient(x0, layout.first), INT32_MIN),
                            FloorIndex(ScaledQuotient(x1, layout.first), INT32_MAX),
                            FloorIndex(ScaledQuotient(y0, layout.second), INT32_MIN),
                            FloorIndex(ScaledQuotient(y1, layout.second), INT32_MAX)};
}

qnvBoxNails GetBoxNails(const ArdevalUtil::qnFieldCoordinateScaling& first,
                        const ArdevalUtil::qnFieldCoordinateScaling& second, float x0, float y0, float x1,
                        float y1)
{
    qnvBoxNails n;
    n.first = first;
    n.second = second;
    n.i0 = std::max<std::int64_t>(0, FloorIndex(ScaledQuotient(x0, first), INT32_MIN));
    n.i1 = std::min<std::int64_t>(first.count, CeilIndex(ScaledQuotient(x1, first), INT32_MAX));
    n.y0 = FloorIndex(ScaledQuotient(y0, second), INT32_MIN);
    n.y1 = CeilIndex(ScaledQuotient(y1, second), INT32_MAX);
    return n;
}

bool SharesNailRectangles(const qnvNailGroupLayout& a, const qnvNailGroupLayout& b)
{
    return a.first.origin == b.first.origin && a.first.spacing == b.first.spacing &&
           a.second.origin == b.second.origin && a.second.spacing == b.second.spacing;
}

template <typename Group>
typename qnvNailGroupField2d<Group>::GroupRange qnvNailGroupField2d<Group>::GetGroupRange(float x0, float y0,
                                                                                         float x1,
                                                                                         float y1) const
{
    return GetGroupRange(GetNailRectangle(m_layout, x0, y0, x1, y1));
}

template <typename Group>
typename qnvNailGroupField2d<Group>::GroupRange
qnvNailGroupField2d<Group>::GetGroupRange(const qnvNailRectangle& nails) const
{
    const qnvNailGroupLayout& l = m_layout;
    const auto groupRow = [&](std::int64_t r)
    { return FloorDiv(FloorDiv(r - l.rowOffset, l.rowStride), l.groupHeight); };
    GroupRange g;
    g.gi0 = Clamp32(FloorDiv(nails.i0, l.groupWidth), 0, INT32_MAX);
    g.gi1 = Clamp32(FloorDiv(nails.i1, l.groupWidth) + 1, INT32_MIN, l.groupsPerRow);
    g.gj0 = Clamp32(groupRow(nails.r0), 0, INT32_MAX);
    g.gj1 = Clamp32(groupRow(nails.r1) + 1, INT32_MIN, l.groupsPerColumn);
    return g;
}

template <typename Group>
void qnvNailGroupField2d<Group>::UpdateGroup(Group& group, std::int32_t gi, std::int32_t gj) const
{
    const qnvNailGroupLayout& l = m_layout;
    const std::int64_t overlap = GroupKind<Group>::kOverlap;
    const std::int64_t c0 = std::max<std::int64_t>(0, std::int64_t(gi) * l.groupWidth);
    const std::int64_t c1 = std::min<std::int64_t>(l.first.count, std::int64_t(gi) * l.groupWidth + l.groupWidth + overlap);
    const std::int64_t r0 = std::max<std::int64_t>(0, std::int64_t(gj) * l.groupHeight);
    const std::int64_t r1 = std::min<std::int64_t>(l.rows, std::int64_t(gj) * l.groupHeight + l.groupHeight + overlap);
    GroupKind<Group>::Begin(group);
    if constexpr (std::is_same<Group, HeightGroup>::value)
    {
        // The bounds kept in locals and the nails read through one pointer:
        // the group's stores cannot reach the nails, so nothing is read
        // again per nail. The same maxima and minima in the same order.
        const auto* const nails = m_source->GetElements().data();
        float highest = group.highest, lowest = group.lowest;
        for (std::int64_t r = r0; r < r1; ++r)
        {
            const auto* const row = nails + static_cast<std::size_t>(r * l.rowStride + l.rowOffset) *
                                                static_cast<std::size_t>(m_rowLength);
            for (std::int64_t c = c0; c < c1; ++c)
            {
                const float h = row[c].height;
                highest = std::max(highest, h);
                lowest = std::min(lowest, h);
            }
        }
        group.highest = highest;
        group.lowest = lowest;
        return;
    }
    else
    {
        for (std::int64_t r = r0; r < r1; ++r)
        {
            const std::size_t row = static_cast<std::size_t>(r * l.rowStride + l.rowOffset) *
                                    static_cast<std::size_t>(m_rowLength);
            for (std::int64_t c = c0; c < c1; ++c)
                GroupKind<Group>::Add(group, NailAt(*m_source, static_cast<std::size_t>(c) + row));
        }
    }
}

template <typename Group>
typename qnvNailGroupField2d<Group>::BoxRanges qnvNailGroupField2d<Group>::RangesOf(const qnvAlignedBox3& box) const
{
    return RangesOf(GetBoxNails(m_layout.first, m_layout.second, box.min.x, box.min.y, box.max.x, box.max.y),
                    box.min.z, box.max.z);
}

template <typename Group>
typename qnvNailGroupField2d<Group>::BoxRanges qnvNailGroupField2d<Group>::RangesOf(const qnvBoxNails& nails,
                                                                                    float z0, float z1) const
{
    const qnvNailGroupLayout& l = m_layout;
    BoxRanges r;
    r.z0 = z0;
    r.z1 = z1;
    r.i0 = nails.i0;
    r.i1 = nails.i1;
    r.r0 = std::max<std::int64_t>(0, FloorDiv(nails.y0 - l.rowOffset, l.rowStride));
    r.r1 = std::min<std::int64_t>(l.rows, CeilDiv(nails.y1 - l.rowOffset, l.rowStride));
    if (r.IsEmpty())
    {
        r.g0 = r.g1 = r.h0 = r.h1 = 0;
        return r;
    }
    r.g0 = std::max<std::int64_t>(0, FloorDiv(r.i0, l.groupWidth));
    r.g1 = std::min<std::int64_t>(l.groupsPerRow, FloorDiv(r.i1 - 1, l.groupWidth) + 1);
    r.h0 = std::max<std::int64_t>(0, FloorDiv(r.r0, l.groupHeight));
    r.h1 = std::min<std::int64_t>(l.groupsPerColumn, FloorDiv(r.r1 - 1, l.groupHeight) + 1);
    return r;
}

template <typename Group> qnvNailRange qnvNailGroupField2d<Group>::GetNailRange(const qnvAlignedBox3& box) const
{
    const BoxRanges r = RangesOf(box);
    return qnvNailRange{RangeI(static_cast<std::int32_t>(r.i0), static_cast<std::int32_t>(r.i1)),
                        RangeI(static_cast<std::int32_t>(r.r0), static_cast<std::int32_t>(r.r1))};
}

template <typename Group>
qnvAlignedBox3 qnvNailGroupField2d<Group>::GroupRectangle(const BoxRanges& r, std::int32_t gi, std::int32_t gj) const
{
    const qnvNailGroupLayout& l = m_layout;
    const auto x = [&](std::int64_t i) { return l.first.origin + static_cast<float>(i) * l.first.spacing; };
    const auto y = [&](std::int64_t row)
    { return l.second.origin + static_cast<float>(row * l.rowStride + l.rowOffset) * l.second.spacing; };
    const std::int64_t gw = l.groupWidth, gh = l.groupHeight;
    return qnvAlignedBox3(math::TVector3<float>(x(std::max(gi * gw, r.i0)), y(std::max(gj * gh, r.r0)), r.z0),
                          math::TVector3<float>(x(std::min((gi + 1) * gw, r.i1)), y(std::min((gj + 1) * gh, r.r1)), r.z1));
}

template <typename Group>
bool qnvNailGroupField2d<Group>::IsGroupFree(const BoxRanges& r, std::int32_t gi, std::int32_t gj,
                                             const qnvPreparedOrientedBox* prepared)
{
    const Group& group = GetCurrentGroup(gi, gj);
    if (GroupKind<Group>::IsFree(group, r.z0, r.z1))
        return true;
    if (prepared == nullptr)
        return false;
    const std::pair<float, float> z = GetOrientedBoxHeightRange(*prepared, GroupRectangle(r, gi, gj));
    return z.second < z.first || GroupKind<Group>::IsFree(group, z.first, z.second);
}

template <typename Group> bool qnvNailGroupField2d<Group>::IsBoxFree(const qnvAlignedBox3& box)
{
    const BoxRanges r = RangesOf(box);
    for (std::int64_t gj = r.h0; gj < r.h1; ++gj)
    {
        for (std::int64_t gi = r.g0; gi < r.g1; ++gi)
        {
            if (!GroupKind<Group>::IsFree(GetCurrentGroup(gi, gj), r.z0, r.z1))
                return false;
        }
    }
    return true;
}

template <typename Group> bool qnvNailGroupField2d<Group>::FitsLayout(const qnvBoxNails& nails) const
{
    // What the nails were made from, bit for bit.
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const qnvNailGroupLayout& l = m_layout;
    return nails.first.count == l.first.count && same(nails.first.origin, l.first.origin) &&
           same(nails.first.spacing, l.first.spacing) && same(nails.second.origin, l.second.origin) &&
           same(nails.second.spacing, l.second.spacing);
}

template <typename Group>
bool qnvNailGroupField2d<Group>::IsBoxFree(const qnvBoxNails& nails, float z0, float z1)
{
    const BoxRanges r = RangesOf(nails, z0, z1);
    for (std::int64_t gj = r.h0; gj < r.h1; ++gj)
    {
        for (std::int64_t gi = r.g0; gi < r.g1; ++gi)
        {
            if (!GroupKind<Group>::IsFree(GetCurrentGroup(gi, gj), r.z0, r.z1))
                return false;
        }
    }
    return true;
}

template <typename Group>
bool qnvNailGroupField2d<Group>::IsBoxFree(const qnvAlignedBox3& box, const qnvBox3& orientedBox)
{
    const BoxRanges r = RangesOf(box);
    if (r.IsEmpty())
        return true;
    const qnvPreparedOrientedBox prepared = qnvPreparedOrientedBox::Prepare(orientedBox);
    for (std::int64_t gj = r.h0; gj < r.h1; ++gj)
    {
        for (std::int64_t gi = r.g0; gi < r.g1; ++gi)
        {
            if (!IsGroupFree(r, static_cast<std::int32_t>(gi), static_cast<std::int32_t>(gj), &prepared))
                return false;
        }
    }
    return true;
}

template <typename Group>
qnvAlignedBox3 qnvNailGroupField2d<Group>::CollectBounds(const qnvAlignedBox3& box,
                                                         const qnvPreparedOrientedBox* prepared,
                                                         qnvAlignedBox3* overlap)
{
    const qnvNailGroupLayout& l = m_layout;
    if (overlap != nullptr)
        *overlap = qnvAlignedBox3::Empty();
    const BoxRanges r = RangesOf(box);
    bool found = false;
    std::int64_t giMin = 0, giMax = 0, gjMin = 0, gjMax = 0;
    float zlo = kFloatMax, zhi = -kFloatMax;
    for (std::int64_t gj = r.h0; gj < r.h1; ++gj)
    {
        for (std::int64_t gi = r.g0; gi < r.g1; ++gi)
        {
            // Inside the groups found and the full height found: nothing to widen.
            if (found && overlap == nullptr && zlo <= r.z0 && zhi >= r.z1 && giMin <= gi && gi <= giMax &&
                gjMin <= gj && gj <= gjMax)
                continue;
            const Group& group = GetCurrentGroup(static_cast<std::int32_t>(gi), static_cast<std::int32_t>(gj));
            float lo = r.z0, hi = r.z1;
            qnvAlignedBox3 rect;
            if (prepared != nullptr)
            {
                if (GroupKind<Group>::IsFree(group, r.z0, r.z1))
                    continue;
                rect = GroupRectangle(r, static_cast<std::int32_t>(gi), static_cast<std::int32_t>(gj));
                const std::pair<float, float> z = GetOrientedBoxHeightRange(*prepared, rect);
                if (z.second < z.first)
                    continue;
                lo = z.first;
                hi = z.second;
            }
            if (!GroupKind<Group>::Clip(group, lo, hi))
                continue;
            if (!found)
            {
                giMin = giMax = gi;
                gjMin = gjMax = gj;
                found = true;
            }
            giMin = std::min(giMin, gi);
            giMax = std::max(giMax, gi);
            gjMin = std::min(gjMin, gj);
            gjMax = std::max(gjMax, gj);
            zlo = std::min(zlo, lo);
            zhi = std::max(zhi, hi);
            if (overlap != nullptr)
            {
                const qnvAlignedBox3 material(math::TVector3<float>(rect.min.x, rect.min.y, lo),
                                              math::TVector3<float>(rect.max.x, rect.max.y, hi));
                const qnvBox3 aligned(material, math::TMatrix3<float>::Identity());
                qnvAlignedBox3 inA, inB;
                if (qnvBox3::GetOverlapBounds(aligned, prepared->box, inA, inB))
                    overlap->Merge(qnvAlignedBox3(inA.min + aligned.centre, inA.max + aligned.centre));
            }
        }
    }
    if (!found)
        return qnvAlignedBox3::Empty();
    const std::int64_t gw = l.groupWidth, gh = l.groupHeight;
    const auto x = [&](std::int64_t i) { return l.first.origin + static_cast<float>(i) * l.first.spacing; };
    const auto y = [&](std::int64_t row)
    { return l.second.origin + static_cast<float>(row * l.rowStride + l.rowOffset) * l.second.spacing; };
    return qnvAlignedBox3(
        math::TVector3<float>(std::max(box.min.x, x(std::max(giMin * gw, r.i0))),
                              std::max(box.min.y, y(std::max(gjMin * gh, r.r0))), std::max(r.z0, zlo)),
        math::TVector3<float>(std::min(box.max.x, x(std::min((giMax + 1) * gw, r.i1))),
                              std::min(box.max.y, y(std::min((gjMax + 1) * gh, r.r1))), std::min(r.z1, zhi)));
}

template <typename Group> qnvAlignedBox3 qnvNailGroupField2d<Group>::GetMaterialBounds(const qnvAlignedBox3& box)
{
    return CollectBounds(box, nullptr, nullptr);
}

template <typename Group>
qnvAlignedBox3 qnvNailGroupField2d<Group>::GetMaterialBounds(const qnvAlignedBox3& box, const qnvBox3& orientedBox)
{
    const qnvPreparedOrientedBox prepared = qnvPreparedOrientedBox::Prepare(orientedBox);
    return CollectBounds(box, &prepared, nullptr);
}

template <typename Group>
typename qnvNailGroupField2d<Group>::BoxPair
qnvNailGroupField2d<Group>::GetMaterialAndOverlapBounds(const qnvAlignedBox3& box, const qnvBox3& orientedBox)
{
    const qnvPreparedOrientedBox prepared = qnvPreparedOrientedBox::Prepare(orientedBox);
    BoxPair result;
    result.first = CollectBounds(box, &prepared, &result.second);
    return result;
}

template <typename Group>
qnvNailRange qnvNailGroupField2d<Group>::Accumulate(const qnvAlignedBox3& box, const qnvPreparedOrientedBox* prepared,
                                                    const qnvNailRange& accumulated)
{
    const qnvNailGroupLayout& l = m_layout;
    BoxRanges r = RangesOf(box);
    const std::int64_t Ri0 = accumulated.columns.begin, Ri1 = accumulated.columns.end;
    const std::int64_t Rr0 = accumulated.rows.begin, Rr1 = accumulated.rows.end;
    // Leave out what the accumulated range covers when the rest stays a rectangle.
    if (r.i0 >= Ri0 && r.i1 <= Ri1)
    {
        if (r.r0 >= Rr0)
            r.r0 = std::max(r.r0, Rr1);
        if (Rr0 <= r.r1 - 1 && r.r1 - 1 < Rr1)
            r.r1 = Rr0;
    }
    else if (r.r0 >= Rr0 && r.r1 <= Rr1)
    {
        if (r.i0 >= Ri0)
            r.i0 = std::max(r.i0, Ri1);
        if (Ri0 <= r.i1 - 1 && r.i1 - 1 < Ri1)
            r.i1 = Ri0;
    }
    if (r.IsEmpty())
        return accumulated;
    std::int64_t g0 = std::max<std::int64_t>(0, FloorDiv(r.i0, l.groupWidth));
    std::int64_t g1 = std::min<std::int64_t>(l.groupsPerRow, FloorDiv(r.i1 - 1, l.groupWidth) + 1);
    std::int64_t h0 = std::max<std::int64_t>(0, FloorDiv(r.r0, l.groupHeight));
    std::int64_t h1 = std::min<std::int64_t>(l.groupsPerColumn, FloorDiv(r.r1 - 1, l.groupHeight) + 1);
    PeelGroups(g0, g1, h0, h1,
               [&](std::int64_t gi, std::int64_t gj)
               { return IsGroupFree(r, static_cast<std::int32_t>(gi), static_cast<std::int32_t>(gj), prepared); });
    const RangeI columns(static_cast<std::int32_t>(std::max(r.i0, g0 * l.groupWidth)),
                         static_cast<std::int32_t>(std::min(r.i1, g1 * l.groupWidth)));
    const RangeI rows(static_cast<std::int32_t>(std::max(r.r0, h0 * l.groupHeight)),
                      static_cast<std::int32_t>(std::min(r.r1, h1 * l.groupHeight)));
    if (columns.IsEmpty() || rows.IsEmpty())
        return accumulated;
    qnvNailRange result = accumulated;
    result.columns.Unite(columns);
    result.rows.Unite(rows);
    return result;
}

template <typename Group>
qnvNailRange qnvNailGroupField2d<Group>::AccumulateScanRange(const qnvAlignedBox3& box, const qnvNailRange& accumulated)
{
    return Accumulate(box, nullptr, accumulated);
}

template <typename Group>
qnvNailRange qnvNailGroupField2d<Group>::AccumulateScanRange(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                                                             const qnvNailRange& accumulated)
{
    const qnvPreparedOrientedBox prepared = qnvPreparedOrientedBox::Prepare(orientedBox);
    return Accumulate(box, &prepared, accumulated);
}

template <typename Group>
qnvNailRange qnvNailGroupField2d<Group>::ShrinkScanRange(const qnvNailRange& range, float h)
{
    const qnvNailGroupLayout& l = m_layout;
    const std::int64_t Ri0 = range.columns.begin, Ri1 = range.columns.end;
    const std::int64_t Rr0 = range.rows.begin, Rr1 = range.rows.end;
    std::int64_t g0 = std::max<std::int64_t>(0, FloorDiv(Ri0, l.groupWidth));
    std::int64_t g1 = std::min<std::int64_t>(l.groupsPerRow, FloorDiv(Ri1 - 1, l.groupWidth) + 1);
    std::int64_t h0 = std::max<std::int64_t>(0, FloorDiv(Rr0, l.groupHeight));
    std::int64_t h1 = std::min<std::int64_t>(l.groupsPerColumn, FloorDiv(Rr1 - 1, l.groupHeight) + 1);
    PeelGroups(g0, g1, h0, h1,
               [&](std::int64_t gi, std::int64_t gj)
               {
                   return GroupKind<Group>::IsFree(
                       GetCurrentGroup(static_cast<std::int32_t>(gi), static_cast<std::int32_t>(gj)), h, kFloatMax);
               });
    return qnvNailRange{RangeI(Clamp32(std::max(Ri0, g0 * l.groupWidth), 0, l.first.count),
                               Clamp32(std::min(Ri1, g1 * l.groupWidth), 0, l.first.count)),
                        RangeI(Clamp32(std::max(Rr0, h0 * l.groupHeight), 0, l.rows),
                               Clamp32(std::min(Rr1, h1 * l.groupHeight), 0, l.rows))};
}

template <typename Group>
void qnvNailGroupField2d<Group>::ShrinkScanRange(std::int32_t& firstColumn, std::int32_t& lastColumn,
                                                 std::int32_t& firstRow, std::int32_t& lastRow, float h)
{
    const qnvNailRange range{RangeI(firstColumn, Clamp32(std::int64_t(lastColumn) + 1, INT32_MIN, INT32_MAX)),
                             RangeI(firstRow, Clamp32(std::int64_t(lastRow) + 1, INT32_MIN, INT32_MAX))};
    const qnvNailRange shrunk = ShrinkScanRange(range, h);
    firstColumn = shrunk.columns.begin;
    lastColumn = shrunk.columns.end - 1;
    firstRow = shrunk.rows.begin;
    lastRow = shrunk.rows.end - 1;
}

// ---------------------------------------------------------------- 1D field

template <typename Group>
qnvNailGroupField1d<Group>::qnvNailGroupField1d(const Scaling& axis, std::int32_t groupWidth, Source* source)
    : m_axis(axis), m_groupWidth(groupWidth), m_source(source)
{
    if (axis.count < 0)
        throw misc::qnException(0, L"Negative nail count in qnvNailGroupField1d!");
    if (groupWidth < 1)
        throw misc::qnException(0, L"Group size smaller 1 in qnvNailGroupField1d!");
    m_groups.resize(static_cast<std::size_t>(CeilDiv(axis.count, groupWidth)));
}

template <typename Group> void qnvNailGroupField1d<Group>::MarkGroupChanged(std::int32_t i)
{
    if (i >= 0 && i < m_axis.count)
        m_groups[static_cast<std::size_t>(i / m_groupWidth)].changed = true;
}

template <typename Group> void qnvNailGroupField1d<Group>::MarkAllGroupsChanged()
{
    for (Group& g : m_groups)
        g.changed = true;
}

template <typename Group> void qnvNailGroupField1d<Group>::UpdateGroup(Group& group, std::int32_t g) const
{
    const std::int64_t n0 = std::max<std::int64_t>(0, std::int64_t(g) * m_groupWidth);
    const std::int64_t n1 =
        std::min<std::int64_t>(m_axis.count, std::int64_t(g) * m_groupWidth + m_groupWidth + GroupKind<Group>::kOverlap);
    GroupKind<Group>::Begin(group);
    for (std::int64_t n = n0; n < n1; ++n)
        GroupKind<Group>::Add(group, NailAt(*m_source, static_cast<std::size_t>(n)));
}

template <typename Group> const Group& qnvNailGroupField1d<Group>::GetCurrentGroup(std::int32_t g)
{
    Group& group = m_groups[static_cast<std::size_t>(g)];
    if (group.changed)
    {
        UpdateGroup(group, g);
        group.changed = false;
    }
    return group;
}

template <typename Group> bool qnvNailGroupField1d<Group>::IsRangeFree(float a0, float b0, float a1, float b1)
{
    const std::int64_t first =
        std::max<std::int64_t>(0, FloorDiv(FloorIndex(ScaledQuotient(a0, m_axis), INT32_MIN), m_groupWidth));
    const std::int64_t end =
        std::min<std::int64_t>(static_cast<std::int64_t>(m_groups.size()),
                               CeilDiv(CeilIndex(ScaledQuotient(a1, m_axis), INT32_MAX), m_groupWidth) + 1);
    for (std::int64_t g = first; g < end; ++g)
    {
        if (!GroupKind<Group>::IsFree(GetCurrentGroup(static_cast<std::int32_t>(g)), b0, b1))
            return false;
    }
    return true;
}

template class qnvNailGroupField2d<AirGroup>;
template class qnvNailGroupField2d<AirMaterialGroup>;
template class qnvNailGroupField2d<HeightGroup>;
template class qnvNailGroupField1d<AirMaterialGroup>;
} // namespace Ardeval
