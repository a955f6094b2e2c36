#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>
#include <qnArdevalCore/stock/qnvStampedIntervalCut.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnThreadParams.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Ardeval
{
namespace SI
{
namespace
{
// Bytes the memory lines count per node.
constexpr std::uint64_t kNodeBytes = 80;

qnvIntermediateDexelField::GlobalNailStats g_stats;

bool ShowDebugMessages()
{
    return qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
}
bool PrintMemorySizes()
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    return settings->m_PrintMemorySizes.value && settings->m_ShowDebugMessages.value;
}

template <typename Stats> std::wstring StatsLine(const Stats& s)
{
    const std::uint32_t a = s.lowAccepted, b = s.lowRejected, c = s.highAccepted, d = s.highRejected,
                        e = s.appliedChanged, f = s.appliedUnchanged;
    std::wostringstream line;
    line << L"SetHeight_Low: " << a << L" / " << std::uint32_t(a + b) << L", SetHeight_High: " << c << L" / "
         << std::uint32_t(c + d) << L", Subtracts: " << e << L" / " << std::uint32_t(e + f);
    return line.str();
}

// A node end as the nails take it; a move index beyond the stamp's reach throws.
qnvCutEnd MakeCutEnd(const float (&normal)[3], const qnvIntermediateDexelField::TableStamp& stamp)
{
    if (stamp.beyond)
        detail::ThrowTooManyMoves();
    qnvCutEnd end;
    end.normal = normal;
    end.stamp = stamp.word;
    end.flag0 = stamp.flag0;
    return end;
}

// GetNailForWrite of a pass, out of line, so that the application's loop
// keeps its registers.
[[gnu::noinline]] qnvSurfaceElementList* NailForWrite(qnvListSurface& surface, std::int32_t i, std::int32_t j,
                                                      qnvNailSlabStore::Taker& taker)
{
    return surface.GetNailForWrite(i, j, taker);
}

// lowSet && highSet, read as the one 16-bit word the two flags make.
bool BothEndsSet(const qnvIntermediateDexelField::BufferedNail& n)
{
    using Node = qnvIntermediateDexelField::BufferedNail;
    static_assert(offsetof(Node, highSet) == offsetof(Node, lowSet) + 1, "the two flags are adjacent");
    static_assert(sizeof(bool) == 1, "a flag is one byte");
    std::uint8_t flags[2];
    std::memcpy(flags, reinterpret_cast<const unsigned char*>(&n) + offsetof(Node, lowSet), sizeof flags);
    std::uint16_t word;
    std::memcpy(&word, flags, sizeof word);
    // A bool holds 0 or 1.
    return word == 0x0101u;
}

// The stamp word of a cut end whose move is within the stamps' reach.
std::int32_t StampWord(const MoveStampInfo& stamp)
{
    const std::uint32_t move = stamp.move < 0 ? 0u : static_cast<std::uint32_t>(stamp.move) + 1u;
    return static_cast<std::int32_t>((move << 2) + static_cast<std::uint32_t>(stamp.code) - 1u);
}

// A stamp with what its cut ends write made once, not at every node.
qnvIntermediateDexelField::TableStamp MakeTableStamp(const MoveStampInfo& info)
{
    qnvIntermediateDexelField::TableStamp stamp;
    stamp.info = info;
    stamp.word = StampWord(info);
    stamp.flag0 = info.flagA ? 1 : 0;
    stamp.beyond = info.move > qnvVertexData::kMaxMoveIndex;
    return stamp;
}

// The moved end of a cut written as the cut's template would replace it:
// whole beyond the keep-stamp tolerance or over an end no move made, else
// only its normal and last flag; its chunk id stays.
[[gnu::always_inline]] inline void WriteMovedEnd(qnvSurfaceElement& element, float height,
                                                 const float* normal,
                                                 const qnvIntermediateDexelField::TableStamp& stamp,
                                                 float keepStampTolerance)
{
    qnvVertexData& target = element.vertexData;
    const float old = element.height;
    element.height = height;
    if (std::fabs(old - height) > keepStampTolerance || !target.IsStampedByMove())
    {
        target.deviation = -1;
        target.stamp = stamp.word;
        target.flag0 = stamp.flag0;
        target.flag1 = 0;
        target.auxId = -1;
    }
    target.normal[0] = normal[0];
    target.normal[1] = normal[1];
    target.normal[2] = normal[2];
    target.flag2 = 0;
}

// The cut of a node from a nail of one interval for a field that reports to
// nobody and marks no drawing, where one end moves and both ends are usable
// as they stand (no NaN, not inverted, normals facing away from the cut by
// more than the flat tolerance), or from an empty nail: 1 when it changed
// the nail, 0 when it meets no material, -1 for every other case, which the
// whole cut decides.
[[gnu::always_inline]] inline int CutOneEnd(qnvSurfaceElementList& nail,
                                            const qnvIntermediateDexelField::BufferedNail& n,
                                            const qnvIntermediateDexelField::TableStamp* stamps,
                                            const qnvIntervalContext& context)
{
    using namespace interval_steps;
    const float from = n.low, to = n.high;
    if (!(from < to) || !(n.lowNormal[2] > kListFlatNormal) || !(n.highNormal[2] < -kListFlatNormal))
        return -1;
    // A nail without material has nothing to lose.
    if (nail.size() != 2)
        return nail.empty() ? 0 : -1;
    qnvSurfaceElement* e = nail.data();
    std::size_t lo, hi;
    SearchOneInterval(e, from, to, context.snapTolerance, lo, hi);
    if (lo == 0 && hi == 1)
    {
        // to lies inside the interval: its entry moves up to `to`.
        WriteMovedEnd(e[0], to, n.highNormal, stamps[n.highStamp], context.keepStampTolerance);
        return 1;
    }
    if (lo == 1 && hi == 2)
    {
        // from lies inside the interval: its exit moves down to `from`.
        WriteMovedEnd(e[1], from, n.lowNormal, stamps[n.lowStamp], context.keepStampTolerance);
        return 1;
    }
    if (lo == hi && lo != 1)
        return 0;
    return -1;
}

using Node = qnvIntermediateDexelField::BufferedNail;
using Cell = qnvIntermediateDexelField::IndexCell;
static_assert(std::is_trivially_destructible<Cell>::value && sizeof(Cell) == 16, "an index cell is 16 bytes");
static_assert(std::is_trivially_destructible<Node>::value && std::is_trivially_copyable<Node>::value,
              "a node lives in raw block memory");
static_assert(sizeof(Node) == 64, "a node fills one cache line of its 64-byte aligned block");
constexpr std::align_val_t kBlockAlignment{64};

// What gone fields leave to later ones of the same size: node blocks, cell
// indexes (every cell null) and nail caches. An entry goes only to the
// thread that first touched its pages (by ThreadTag), and is kept only while
// the nail slabs' reserve is held; the oldest go beyond kMaxSpareBytes.
class Spares
{
public:
    enum Kind
    {
        kBlock,
        kIndex,
        kCache
    };

    static Spares& Get()
    {
        // Never destroyed: fields of static objects may go during exit.
        static Spares* spares = new Spares();
        return *spares;
    }

    Node* TakeBlock(std::size_t nodes)
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            if (m_failAfter == 0)
                throw std::bad_alloc();
            if (m_failAfter > 0)
                --m_failAfter;
            if (Entry* e = Find(kBlock, nodes))
            {
                Node* block = e->block;
                e->block = nullptr;
                Remove(e);
                return block;
            }
        }
        return static_cast<Node*>(::operator new(nodes * sizeof(Node), kBlockAlignment));
    }
    void GiveBlock(Node* block, std::size_t nodes, std::uint64_t toucher) noexcept
    {
        if (block == nullptr)
            return;
        Entry e;
        e.thread = toucher;
        e.kind = kBlock;
        e.count = nodes;
        e.block = block;
        Keep(std::move(e));
    }
    // The index of `cells` cells, all without a node, into `index`.
    void TakeIndex(std::size_t cells, std::vector<Cell>& index)
    {
        if (!TakeVector(kIndex, cells, &index, nullptr))
            index.assign(cells, Cell());
    }
    void GiveIndex(std::vector<Cell>& index, std::uint64_t toucher) noexcept
    {
        Entry e;
        e.thread = toucher;
        e.kind = kIndex;
        e.count = index.size();
        e.index.swap(index);
        Keep(std::move(e));
    }
    // A cache of `cells` nails, all null, into `cache`.
    void TakeCache(std::size_t cells, std::vector<qnvSurfaceElementList*>& cache)
    {
        if (TakeVector(kCache, cells, nullptr, &cache))
            std::fill(cache.begin(), cache.end(), nullptr);
        else
            cache.assign(cells, nullptr);
    }
    void GiveCache(std::vector<qnvSurfaceElementList*>& cache, std::uint64_t toucher) noexcept
    {
        Entry e;
        e.thread = toucher;
        e.kind = kCache;
        e.count = cache.size();
        e.cache.swap(cache);
        Keep(std::move(e));
    }

    void Drain() noexcept
    {
        std::vector<Entry> gone;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            gone.swap(m_entries);
            m_bytes = 0;
        }
        for (Entry& e : gone)
            FreeBlock(e);
    }
    void FailAfter(std::int64_t count)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_failAfter = count;
    }
    std::size_t Count()
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_entries.size();
    }
    std::uint64_t Bytes()
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_bytes;
    }

private:
    struct Entry
    {
        Kind kind = kBlock;
        std::size_t count = 0;
        std::uint64_t thread = 0;
        Node* block = nullptr;
        std::vector<Cell> index;
        std::vector<qnvSurfaceElementList*> cache;

        std::uint64_t Bytes() const
        {
            const std::size_t unit = kind == kBlock   ? sizeof(Node)
                                     : kind == kIndex ? sizeof(Cell)
                                                      : sizeof(qnvSurfaceElementList*);
            return std::uint64_t(count) * unit;
        }
    };

    Spares()
    {
        try
        {
            qnvNailSlabStore::AddReserveDrain([] { Spares::Get().Drain(); });
            m_drained = true;
        }
        catch (...)
        {
            // Not drained with the reserve: nothing is kept.
        }
    }

    static void FreeBlock(Entry& e) noexcept
    {
        if (e.block != nullptr)
            ::operator delete(e.block, kBlockAlignment);
        e.block = nullptr;
    }

    // The newest entry of the kind and size this thread touched first; under the lock.
    Entry* Find(Kind kind, std::size_t count)
    {
        const std::uint64_t me = misc::CallingThreadTag();
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
            if (it->kind == kind && it->count == count && it->thread == me)
                return &*it;
        return nullptr;
    }
    void Remove(Entry* e)
    {
        m_bytes -= e->Bytes();
        m_entries.erase(m_entries.begin() + (e - m_entries.data()));
    }
    bool TakeVector(Kind kind, std::size_t cells, std::vector<Cell>* index,
                    std::vector<qnvSurfaceElementList*>* cache)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        Entry* e = Find(kind, cells);
        if (e == nullptr)
            return false;
        if (index != nullptr)
            index->swap(e->index);
        else
            cache->swap(e->cache);
        Remove(e);
        return true;
    }
    // Keeps the entry, or frees it when the reserve is not held or no room
    // is left. The hold is read under the lock, so that a drain after the
    // last hold's going finds whatever was kept before.
    void Keep(Entry&& e) noexcept
    {
        const std::uint64_t bytes = e.Bytes();
        std::vector<Entry> gone;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            std::size_t oldest = 0;
            std::uint64_t left = m_bytes;
            bool keep = m_drained && bytes <= kMaxSpareBytes && qnvNailSlabStore::IsReserveHeld();
            if (keep)
            {
                while (left + bytes > kMaxSpareBytes)
                    left -= m_entries[oldest++].Bytes();
                try
                {
                    m_entries.reserve(m_entries.size() + 1);
                    gone.reserve(oldest);
                }
                catch (...)
                {
                    keep = false;
                }
            }
            if (keep)
            {
                for (std::size_t k = 0; k < oldest; ++k)
                    gone.push_back(std::move(m_entries[k]));
                m_entries.erase(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(oldest));
                m_bytes = left + bytes;
                m_entries.push_back(std::move(e));
                e.block = nullptr;
            }
        }
        // What was not kept goes outside the lock.
        FreeBlock(e);
        for (Entry& g : gone)
            FreeBlock(g);
    }

    static constexpr std::uint64_t kMaxSpareBytes = qnvIntermediateDexelField::kMaxSpareBytes;
    std::mutex m_lock;
    std::vector<Entry> m_entries;
    std::uint64_t m_bytes = 0;
    std::int64_t m_failAfter = -1;
    bool m_drained = false;
};
} // namespace

qnvIntermediateDexelField::qnvIntermediateDexelField(qnvListSurface& surface, qnvIntersectionStructure* owner,
                                                     const Geometry& geometry)
    : m_surface(&surface), m_geometry(geometry), m_owner(owner), m_countI(geometry.xScaling.count),
      m_rowCount(geometry.yScaling.divisionScaling.count), m_pointTolerance(surface.GetPointTolerance())
{
    const std::int64_t nails = std::int64_t(m_countI) * m_rowCount;
    m_blockSize = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(kMinBlockSize, nails / 256), nails));
    m_toucher = misc::CallingThreadTag();
    m_stamps.reserve(64);
    m_stamps.push_back(MakeTableStamp(MoveStampInfo()));
    Spares& spares = Spares::Get();
    spares.TakeIndex(static_cast<std::size_t>(nails), m_index);
    m_columnMarks.assign(static_cast<std::size_t>(std::max(m_countI, 0)), 0u);
    m_rowMarks.assign(static_cast<std::size_t>(std::max(m_rowCount, 0)), 0u);
    if (nails <= kMaxCachedCells)
        spares.TakeCache(static_cast<std::size_t>(nails), m_nailCache);
    m_cacheGeneration = surface.GetGeneration();
    if (PrintMemorySizes())
    {
        const std::uint64_t bytes = 8 * (std::uint64_t(m_index.capacity()) + m_nailCache.capacity());
        // A field without cells has no block to count.
        const std::uint64_t blocks = m_blockSize > 0 ? std::uint64_t((nails - 1) / m_blockSize + 1) : 0;
        QNV_LOG_LINE(L"Allocating intermediate-field of size "
                     << m_countI << L" x " << m_rowCount << L" = " << bytes << L" bytes, maximum "
                     << bytes + blocks * std::uint64_t(m_blockSize) * kNodeBytes << L" bytes");
    }
}

qnvIntermediateDexelField::~qnvIntermediateDexelField()
{
    if (PrintMemorySizes())
    {
        const std::uint64_t bytes = 8 * (std::uint64_t(m_index.capacity()) + m_nailCache.capacity()) +
                                    std::uint64_t(m_blockSize) * m_blocks.size() * kNodeBytes;
        QNV_LOG_LINE(L"Freeing intermediate-field of size " << m_countI << L" x " << m_rowCount << L" = "
                                                            << bytes << L" bytes");
    }
    g_stats.lowAccepted += m_stats.lowAccepted;
    g_stats.lowRejected += m_stats.lowRejected;
    g_stats.highAccepted += m_stats.highAccepted;
    g_stats.highRejected += m_stats.highRejected;
    g_stats.appliedChanged += m_stats.appliedChanged;
    g_stats.appliedUnchanged += m_stats.appliedUnchanged;
    Spares& spares = Spares::Get();
    // Nodes still in use leave their cells set; a later field takes a clean index.
    if (m_inUse != 0)
        std::fill(m_index.begin(), m_index.end(), Cell());
    spares.GiveIndex(m_index, m_toucher);
    if (!m_nailCache.empty())
        spares.GiveCache(m_nailCache, m_toucher);
    // The last first: the next field takes the newest first, so its blocks
    // come in this field's order, the most touched first.
    for (auto block = m_blocks.rbegin(); block != m_blocks.rend(); ++block)
        spares.GiveBlock(block->nodes, static_cast<std::size_t>(m_blockSize), block->toucher);
}

std::size_t qnvIntermediateDexelField::GetSpareCount()
{
    return Spares::Get().Count();
}

std::uint64_t qnvIntermediateDexelField::GetSpareBytes()
{
    return Spares::Get().Bytes();
}

void qnvIntermediateDexelField::FailBlocksAfter(std::int64_t count)
{
    Spares::Get().FailAfter(count);
}

void qnvIntermediateDexelField::Reset()
{
    m_changed = false;
    m_changedI = RangeI::Empty();
    m_changedJ = RangeI::Empty();
    m_lowestApplied = 3e38f;
    m_highestApplied = -3e38f;
}

void qnvIntermediateDexelField::NextBlock()
{
    const std::size_t next = m_currentData == nullptr ? 0 : m_current + 1;
    if (next == m_blocks.size())
    {
        // Room first: a block taken is never lost to a failed push.
        m_blocks.reserve(m_blocks.size() + 1);
        const NodeBlock block{Spares::Get().TakeBlock(static_cast<std::size_t>(m_blockSize)),
                              misc::CallingThreadTag()};
        m_blocks.push_back(block);
    }
    m_current = next;
    m_currentData = m_blocks[next].nodes;
    m_free = m_blockSize;
}

void qnvIntermediateDexelField::Release(BufferedNail& node)
{
    m_index[static_cast<std::size_t>(node.i) + static_cast<std::size_t>(node.j) * std::size_t(m_countI)] =
        Cell();
    if (--m_inUse == 0)
        RecycleBlocks();
}

void qnvIntermediateDexelField::RecycleBlocks()
{
    if (m_blocks.size() - m_current > 5)
    {
        const NodeBlock last = m_blocks.back();
        m_blocks.pop_back();
        Spares::Get().GiveBlock(last.nodes, static_cast<std::size_t>(m_blockSize), last.toucher);
    }
    m_current = 0;
    m_currentData = m_blocks[0].nodes;
    m_free = m_blockSize;
    ResetStamps();
}

void qnvIntermediateDexelField::ResetStamps()
{
    const TableStamp current = m_stamps[m_stamp];
    m_stamps.resize(1);
    // The table held the current stamp beside the default: room for it stays.
    if (m_stamp != 0)
    {
        m_stamps.push_back(current);
        m_stamp = 1;
    }
    m_stampCompaction = kMinStampCompaction;
}

void qnvIntermediateDexelField::AddStamp(const MoveStampInfo& info)
{
    if (m_stamps.size() >= m_stampCompaction)
    {
        // Only the set ends of pending nodes name stamps (a node is pending
        // from its first end on): those stamps are kept, in the order first
        // met, and renamed; everything is allocated before a node changes.
        constexpr std::uint32_t kUnmet = UINT32_MAX;
        std::vector<std::uint32_t> renamed(m_stamps.size(), kUnmet);
        std::vector<TableStamp> kept;
        kept.reserve(m_stamps.size() + 1);
        kept.push_back(m_stamps[0]);
        renamed[0] = 0;
        const auto keep = [&](std::uint32_t stamp)
        {
            if (renamed[stamp] == kUnmet)
            {
                renamed[stamp] = static_cast<std::uint32_t>(kept.size());
                kept.push_back(m_stamps[stamp]);
            }
        };
        for (const BufferedNail* n = m_pending; n != nullptr; n = n->next)
        {
            keep(n->lowStamp);
            keep(n->highStamp);
        }
        for (BufferedNail* n = m_pending; n != nullptr; n = n->next)
        {
            n->lowStamp = renamed[n->lowStamp];
            n->highStamp = renamed[n->highStamp];
        }
        m_stamps.swap(kept);
        m_stamp = 0;
        m_stampCompaction = std::max(kMinStampCompaction, 2 * m_stamps.size());
    }
    m_stamps.push_back(MakeTableStamp(info));
    m_stamp = static_cast<std::uint32_t>(m_stamps.size() - 1);
}

void qnvIntermediateDexelField::FitGroupMarks(const qnvNailGroupLayout& layout)
{
    const std::int32_t key[4] = {layout.groupWidth, layout.groupHeight, layout.first.count, layout.rows};
    if (std::equal(key, key + 4, m_groupLayout) && !m_groupOfColumn.empty())
        return;
    const std::int32_t width = std::max(layout.groupWidth, 1), height = std::max(layout.groupHeight, 1);
    m_groupOfColumn.resize(static_cast<std::size_t>(std::max(m_countI, 0)));
    m_groupOfRow.resize(static_cast<std::size_t>(std::max(m_rowCount, 0)));
    for (std::int32_t i = 0; i < m_countI; ++i)
        m_groupOfColumn[static_cast<std::size_t>(i)] = i < layout.first.count ? i / width : -1;
    for (std::int32_t j = 0; j < m_rowCount; ++j)
        m_groupOfRow[static_cast<std::size_t>(j)] = j < layout.rows ? j / height : -1;
    const std::int64_t columns = (std::max(layout.first.count, 0) + std::int64_t(width) - 1) / width;
    const std::int64_t rows = (std::max(layout.rows, 0) + std::int64_t(height) - 1) / height;
    m_groupMarks.assign(static_cast<std::size_t>(columns * rows), 0u);
    m_groupsPerRow = static_cast<std::size_t>(columns);
    std::copy(key, key + 4, m_groupLayout);
}

void qnvIntermediateDexelField::ReportToSurface(const qnvExtFieldRenderUpdateProxy& proxy,
                                                bool dropIncomplete)
{
    Apply(proxy, dropIncomplete, false, false);
}

void qnvIntermediateDexelField::ApplyToSurfaceAdditive(const qnvExtFieldRenderUpdateProxy& proxy,
                                                       bool dropIncomplete, bool additive)
{
    Apply(proxy, dropIncomplete, true, additive);
}

void qnvIntermediateDexelField::Apply(const qnvExtFieldRenderUpdateProxy& proxy, bool dropIncomplete,
                                      bool modify, bool additive)
{
    if (m_pending == nullptr)
        return;
    // Whatever replaced the surface's nail lists left the cached pointers dangling.
    if (m_cacheGeneration != m_surface->GetGeneration())
    {
        std::fill(m_nailCache.begin(), m_nailCache.end(), nullptr);
        m_cacheGeneration = m_surface->GetGeneration();
    }
    qnvIntervalContext context(m_pointTolerance, m_pointTolerance);
    context.nailCallback = m_caller;
    context.renderProxy = proxy;
    // A target that is a plain do-nothing callback hears nothing: the
    // context forwards into its own instead, which the cuts do not call.
    if (!context.nailCallback.TargetsDoNothing())
    {
        const qnvAbstractNailCallback& target = *context.nailCallback.GetTarget();
        if (typeid(target) == typeid(qnvNailCallbackDoNothing))
            context.nailCallback.SetTarget(nullptr);
    }

    // Cuts that report to nobody and mark no drawing take the one-end cut first.
    const bool plainCut =
        modify && !additive && context.nailCallback.TargetsDoNothing() && context.renderProxy.IsEmpty();

    const std::int32_t stride = m_geometry.yScaling.interleaving.divisionCount;
    const std::int32_t offset = m_geometry.yScaling.interleaving.divisionNumber;
    const std::int32_t surfaceCountI = m_surface->GetCountU();
    const std::int32_t surfaceCountJ = m_surface->GetCountV();

    BufferedNail* node = m_pending;
    m_pending = nullptr;
    // What the nails add to the field's changed bounds and statistics, kept
    // in locals while the nails are written (a flag store may alias a member).
    struct Changed
    {
        bool any = false;
        std::int32_t i0 = INT32_MAX, i1 = INT32_MIN, j0 = INT32_MAX, j1 = INT32_MIN;
        float lowest = 3e38f, highest = -3e38f;
        // Nodes taken up (complete ones), of them those that changed their
        // nail, and the incomplete ones released.
        std::uint32_t started = 0, changedCount = 0, dropped = 0;
    } changed;
    // Adds the locals to the field (given by value, so that they stay in
    // registers while the nails are written). On a throw the node being
    // applied (taken up, so counted unchanged) is released unchanged and the
    // rest of the detached list goes back onto the pending list; the nails
    // changed before it count as changed. Every node released before comes
    // off the count in use here: it reaches 0 only with the last node of the list.
    const auto finish = [this](const Changed c, BufferedNail* failed)
    {
        m_stats.appliedChanged += c.changedCount;
        m_stats.appliedUnchanged += c.started - c.changedCount;
        if (c.any)
        {
            m_changed = true;
            m_changedI.Unite(RangeI(c.i0, c.i1 + 1));
            m_changedJ.Unite(RangeI(c.j0, c.j1 + 1));
            m_lowestApplied = std::min(m_lowestApplied, c.lowest);
            m_highestApplied = std::max(m_highestApplied, c.highest);
        }
        const std::uint32_t released = c.started + c.dropped - (failed != nullptr ? 1u : 0u);
        if (released != 0)
        {
            m_inUse -= static_cast<std::int32_t>(released);
            if (m_inUse == 0)
                RecycleBlocks();
        }
        if (failed == nullptr)
            return;
        BufferedNail* rest = failed->next;
        Release(*failed);
        while (rest != nullptr)
        {
            BufferedNail* next = rest->next;
            Push(*rest);
            rest = next;
        }
    };
    qnvNailGroupField2d<AirGroup>* groups = m_owner != nullptr ? &m_owner->GetNailGroups() : nullptr;
    if (groups != nullptr)
        FitGroupMarks(groups->GetLayout());
    if (++m_markStamp == 0)
    {
        std::fill(m_columnMarks.begin(), m_columnMarks.end(), 0u);
        std::fill(m_rowMarks.begin(), m_rowMarks.end(), 0u);
        std::fill(m_groupMarks.begin(), m_groupMarks.end(), 0u);
        m_markStamp = 1;
    }
    const std::uint32_t markStamp = m_markStamp;
    std::uint32_t* const columnMarks = m_columnMarks.data();
    std::uint32_t* const rowMarks = m_rowMarks.data();
    // A group marked once in an application stays marked through it: only a
    // read of the groups clears a mark, and none happens here.
    std::uint32_t* const groupMarks = m_groupMarks.data();
    const std::int32_t* const groupOfColumn = m_groupOfColumn.data();
    const std::int32_t* const groupOfRow = m_groupOfRow.data();
    const std::size_t groupsPerRow = m_groupsPerRow;
    qnvSurfaceElementList** const cache = m_nailCache.empty() ? nullptr : m_nailCache.data();
    Cell* const index = m_index.data();
    const std::size_t countI = static_cast<std::size_t>(m_countI);
    qnvNailSlabStore::Taker taker = m_surface->NailTaker();
    const TableStamp* const stamps = m_stamps.data();

    try
    {
        while (node != nullptr)
        {
            BufferedNail& n = *node;
            if (!BothEndsSet(n))
            {
                BufferedNail* next = n.next;
                if (dropIncomplete)
                {
                    // Release, its count taken off at the end.
                    index[static_cast<std::size_t>(n.i) + static_cast<std::size_t>(n.j) * countI] = Cell();
                    ++changed.dropped;
                }
                else
                    Push(n);
                node = next;
                continue;
            }
            ++changed.started;
            const std::int32_t i = n.i, j = n.j;
            const std::int32_t I = i;
            const std::size_t cell = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * countI;
            qnvSurfaceElementList* nail = cache != nullptr ? cache[cell] : nullptr;
            if (nail == nullptr)
            {
                nail = NailForWrite(*m_surface, I, j * stride + offset, taker);
                if (cache != nullptr)
                    cache[cell] = nail;
            }
            bool result = false;
            int quick = -1;
            if (plainCut)
            {
                if (stamps[n.lowStamp].beyond || stamps[n.highStamp].beyond)
                    detail::ThrowTooManyMoves();
                quick = CutOneEnd(*nail, n, stamps, context);
                result = quick > 0;
            }
            // The surface row, made where it is read.
            const std::int32_t J = quick < 0 || result ? j * stride + offset : 0;
            if (quick < 0)
            {
                // The nail the whole operations report and mark.
                context.nailCallback.nailA = I;
                context.nailCallback.nailB = J;
                context.renderProxy.nailA = I;
                context.renderProxy.nailB = J;
                const qnvCutEnd lowEnd = MakeCutEnd(n.lowNormal, stamps[n.lowStamp]);
                const qnvCutEnd highEnd = MakeCutEnd(n.highNormal, stamps[n.highStamp]);
                if (!modify)
                    result = nail->ProbeInterval(n.low, n.high, n.lowNormal, n.highNormal, context);
                else if (!additive)
                    result = SubtractStampedInterval(*nail, n.low, n.high, lowEnd, highEnd, context);
                else if (I < 1 || I >= surfaceCountI - 1 || J < 1 || J >= surfaceCountJ - 1)
                    result = false;
                else
                {
                    qnvVertexData lowData = interval_steps::CutTemplate(lowEnd, lowEnd.normal[2]);
                    qnvVertexData highData = interval_steps::CutTemplate(highEnd, highEnd.normal[2]);
                    for (int k = 0; k < 3; ++k)
                    {
                        lowData.normal[k] = -lowData.normal[k];
                        highData.normal[k] = -highData.normal[k];
                    }
                    result = nail->AddInterval(n.low, n.high, lowData, highData, context);
                }
            }
            if (result)
            {
                ++changed.changedCount;
                if (groups != nullptr)
                {
                    // Nails outside the groups' layout mark none.
                    const std::int32_t gi = groupOfColumn[i], gj = groupOfRow[j];
                    if (gi >= 0 && gj >= 0)
                    {
                        std::uint32_t& mark = groupMarks[static_cast<std::size_t>(gi) +
                                                         static_cast<std::size_t>(gj) * groupsPerRow];
                        if (mark != markStamp)
                        {
                            mark = markStamp;
                            groups->MarkGroupChanged(i, j);
                        }
                    }
                }
                if (columnMarks[i] != markStamp || rowMarks[j] != markStamp)
                {
                    const bool newColumn = columnMarks[i] != markStamp;
                    const bool newRow = rowMarks[j] != markStamp;
                    m_surface->MarkCellChanged(I, J);
                    // The changed bounds move only with a column or row not marked before.
                    if (newColumn)
                    {
                        columnMarks[i] = markStamp;
                        changed.i0 = i < changed.i0 ? i : changed.i0;
                        changed.i1 = changed.i1 < i ? i : changed.i1;
                    }
                    if (newRow)
                    {
                        rowMarks[j] = markStamp;
                        changed.j0 = j < changed.j0 ? j : changed.j0;
                        changed.j1 = changed.j1 < j ? j : changed.j1;
                    }
                }
                const float low = n.low, high = n.high;
                changed.any = true;
                changed.lowest = low < changed.lowest ? low : changed.lowest;
                changed.highest = changed.highest < high ? high : changed.highest;
            }
            BufferedNail* next = n.next;
            // Release, its count taken off at the end.
            index[cell] = Cell();
            node = next;
        }
    }
    catch (...)
    {
        finish(changed, node);
        throw;
    }
    finish(changed, nullptr);
}

void qnvIntermediateDexelField::GetChangedBox(float (&box)[6]) const
{
    if (m_changedI.IsEmpty() || m_changedJ.IsEmpty() || m_lowestApplied == 3e38f ||
        m_highestApplied == -3e38f)
    {
        box[0] = box[1] = box[2] = 3e38f;
        box[3] = box[4] = box[5] = -3e38f;
        return;
    }
    const auto& x = m_geometry.xScaling;
    const auto& y = m_geometry.yScaling;
    const float x0 = float(m_changedI.begin) * x.spacing + x.origin;
    const float x1 = float(m_changedI.end) * x.spacing + x.origin;
    const float y0 = float(y.GetFieldRow(m_changedJ.begin)) * y.scaling.spacing + y.scaling.origin;
    const float y1 = float(y.GetFieldRow(m_changedJ.end)) * y.scaling.spacing + y.scaling.origin;
    box[0] = std::min(x0, x1);
    box[3] = std::max(x0, x1);
    box[1] = std::min(y0, y1);
    box[4] = std::max(y0, y1);
    box[2] = std::min(m_lowestApplied, m_highestApplied);
    box[5] = std::max(m_lowestApplied, m_highestApplied);
}

void qnvIntermediateDexelField::LogStatistics() const
{
    if (ShowDebugMessages())
        QNV_LOG_LINE(StatsLine(m_stats));
}

void qnvIntermediateDexelField::LogGlobalStatistics()
{
    if (!ShowDebugMessages())
        return;
    QNV_LOG_LINE(L"GLOBAL NAILSTATS:");
    QNV_LOG_LINE(StatsLine(g_stats));
}

void qnvIntermediateDexelField::ResetGlobalStatistics()
{
    g_stats.lowAccepted = 0;
    g_stats.lowRejected = 0;
    g_stats.highAccepted = 0;
    g_stats.highRejected = 0;
    g_stats.appliedChanged = 0;
    g_stats.appliedUnchanged = 0;
}

qnvIntermediateDexelField::NailStats qnvIntermediateDexelField::GetGlobalStatistics()
{
    NailStats s;
    s.lowAccepted = g_stats.lowAccepted;
    s.lowRejected = g_stats.lowRejected;
    s.highAccepted = g_stats.highAccepted;
    s.highRejected = g_stats.highRejected;
    s.appliedChanged = g_stats.appliedChanged;
    s.appliedUnchanged = g_stats.appliedUnchanged;
    return s;
}
} // namespace SI
} // namespace Ardeval
