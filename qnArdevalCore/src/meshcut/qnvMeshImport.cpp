// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshcut/qnvMeshImport.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvRuntime.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/meshcut/qnvCornerNormals.h>
#include <qnArdevalCore/meshcut/qnvFieldWorkpieceRasterizer.h>
#include <qnArdevalCore/meshcut/qnvListSurfaceRasterizer.h>
#include <qnArdevalCore/meshproc/qnvOpenMeshHelpers.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvThreadCounts.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvConversionRegion.h>

#include <misc/qnException.h>
#include <misc/qnIProgressHandlerBase.h>
#include <misc/qnOmpExceptionCollector.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace Ardeval
{
namespace
{
using P3 = cadcam::qnTPoint3d<float>;
using GridPoint = cadcam::qnTPoint3d<double>;
using Cell = qnvListSurface::Cell;

// 23830 elements of 44 bytes are just under 1 MiB.
constexpr std::int32_t kMemoryCheckGrowth = 23830;

// A world point in the frame of nail direction d: grid axes first, nail last.
P3 ToFrame(const P3& p, int d)
{
    const float c[3] = {p.x, p.y, p.z};
    return P3(c[(d + 1) % 3], c[(d + 2) % 3], c[d]);
}

float Coordinate(const P3& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// A thread's working copy: the source's cells (all at the empty nail), grid
// and shared boundary nails; what it still owns goes with it. It keeps, per
// row, the span of columns its rasterisers reached: a cell outside it is
// still the source's, so the merge and the release look only inside.
class ListSurfaceCopy final : public qnvListSurface
{
public:
    explicit ListSurfaceCopy(const qnvListSurface& source)
        : qnvListSurface(source, RasterCopy()), m_countU(static_cast<float>(source.GetCountU())),
          m_countV(static_cast<float>(source.GetCountV())),
          m_rows(static_cast<std::size_t>(std::max(0, source.GetCountV())), Span{kNone, -1})
    {
    }
    ~ListSurfaceCopy() override
    {
        const std::size_t countU = static_cast<std::size_t>(GetCountU());
        // Swapped, the cells are the source's former ones.
        if (m_swapped || GetCells().empty() || GetCells().size() != countU * m_rows.size())
        {
            ReleaseCells();
            return;
        }
        if (m_handedOver)
        {
            DropCells();
            return;
        }
        Cell* const cells = GetNailSlot(0, 0);
        for (std::size_t j = 0; j < m_rows.size(); ++j)
        {
            for (std::int32_t i = m_rows[j].lo; i <= m_rows[j].hi; ++i)
            {
                Cell const cell = cells[static_cast<std::size_t>(i) + j * countU];
                if (cell != nullptr && !IsSentinel(cell))
                    delete cell;
            }
        }
        DropCells();
    }
    ListSurfaceCopy(const ListSurfaceCopy&) = delete;
    ListSurfaceCopy& operator=(const ListSurfaceCopy&) = delete;

    void AddElementAt(float x, float y, float depth, const qnvVertexData* data) override
    {
        Touch(x, y);
        qnvListSurface::AddElementAt(x, y, depth, data);
    }
    void SetDefaultNailAt(float x, float y) override
    {
        Touch(x, y);
        qnvListSurface::SetDefaultNailAt(x, y);
    }
    void SetMaxNailAt(float x, float y) override
    {
        Touch(x, y);
        qnvListSurface::SetMaxNailAt(x, y);
    }

    void AppendElement(qnvSurfaceElementList& nail, const qnvSurfaceElement& element) override
    {
        const std::size_t before = nail.capacity();
        qnvListSurface::AppendElement(nail, element);
        m_growth += static_cast<std::int32_t>(nail.capacity() - before);
        if (m_growth > kMemoryCheckGrowth)
        {
            m_growth = 0;
            CheckMemoryLoad(L"`anonymous-namespace'::ListSurfaceCopy::addElement");
        }
    }

    // The columns of row j that the rasterisers reached; lo > hi when none.
    void RowSpan(int j, int& lo, int& hi) const
    {
        const Span& span = m_rows[static_cast<std::size_t>(j)];
        lo = span.lo;
        hi = span.hi;
    }
    // The cells were swapped with the source's.
    void MarkSwapped() { m_swapped = true; }
    // A whole merge took every nail the copy made.
    void MarkHandedOver() { m_handedOver = true; }

private:
    struct Span
    {
        std::int32_t lo, hi;
    };
    static constexpr std::int32_t kNone = 2147483647;

    // The node test of the surface's own callbacks, so that every cell they
    // can reach lies inside the spans.
    void Touch(float x, float y)
    {
        if (!(x >= 0.0f && y >= 0.0f && x < m_countU && y < m_countV))
            return;
        const auto i = static_cast<std::int32_t>(x);
        Span& span = m_rows[static_cast<std::size_t>(static_cast<std::int32_t>(y))];
        span.lo = std::min(span.lo, i);
        span.hi = std::max(span.hi, i);
    }

    float m_countU, m_countV;
    std::vector<Span> m_rows;
    std::int32_t m_growth = 0;
    bool m_swapped = false;
    bool m_handedOver = false;
};

using Copies = std::vector<std::unique_ptr<ListSurfaceCopy>>;

// f(t) for t = 0 ... n - 1, slot t on thread t of a whole team, so that each
// thread builds and frees its own copies: their cell arrays are first touched
// where they are written, and no thread waits for another's page faults. The
// failure of the lowest slot is rethrown as it was thrown.
template <typename F> void ForEachThreadSlot(int n, F&& f)
{
    if (n == 1)
    {
        f(0);
        return;
    }
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(static, 1) num_threads(n)
    for (int t = 0; t < n; ++t)
    {
        try
        {
            f(t);
        }
        catch (...)
        {
            failures[static_cast<std::size_t>(t)] = std::current_exception();
        }
    }
    for (const std::exception_ptr& failure : failures)
    {
        if (failure)
            std::rethrow_exception(failure);
    }
}

void MakeCopies(const qnvListSurface& surface, Copies& copies, std::size_t t)
{
    copies[t] = std::make_unique<ListSurfaceCopy>(surface);
}

// Thread 0 counts every item at once, so that its reports and its cancel test
// are never late; the others add theirs in batches, which keeps the shared
// counter's cache line out of their loops.
constexpr std::int64_t kCountBatch = 512;

// Cells per share of the merge.
constexpr std::int64_t kMergeRun = 1024;

std::int64_t CellCount(const qnvListSurface& s)
{
    return static_cast<std::int64_t>(s.GetCountU()) * s.GetCountV();
}

std::int32_t Clamp32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::min<std::int64_t>(v, 2147483647));
}

// Steps per triangle of the progress: about 3 cells per triangle.
std::int64_t StepsPerTriangle(std::int64_t cells, std::int64_t triangles)
{
    if (triangles <= 0)
        return 1;
    return std::max<std::int64_t>(1, 3 * cells / triangles);
}

int ThreadCount(int requested)
{
    if (omp_in_parallel())
        return 1;
    return std::max(1, requested > 0 ? requested : GetNumberOfProcessors());
}

void SetBoundaryNails(qnvListSurface& surface, float lo, float hi)
{
    surface.InitDefaultNail(lo, hi);
    surface.InitMinNail(lo);
    surface.InitMaxNail(hi);
}

// The shared boundary nails of every direction from the mesh box, heights
// from the Z surface's origin.
void SetBoundaryNailsFromBox(const cadcam::qn3dBoundingBox<float>& box, qnvListSurface& z, qnvListSurface& x,
                             qnvListSurface& y)
{
    const float ox = z.GetScalingU().origin, oy = z.GetScalingV().origin, oz = z.GetBaseOffset();
    SetBoundaryNails(x, box.min.x - ox, box.max.x - ox);
    SetBoundaryNails(y, box.min.y - oy, box.max.y - oy);
    SetBoundaryNails(z, box.min.z - oz, box.max.z - oz);
}

// The sentinels a merge compares with; the cells point at them through
// non-const pointers already.
struct Sentinels
{
    explicit Sentinels(const qnvListSurface& surface)
        : empty(const_cast<Cell>(surface.GetEmptyNail())), lower(const_cast<Cell>(surface.GetMinNail())),
          upper(const_cast<Cell>(surface.GetMaxNail())), full(const_cast<Cell>(surface.GetDefaultNail()))
    {
    }
    Cell empty, lower, upper, full;
};

// Storage that a merging thread lets go of, freed afterwards by the thread
// that allocated it: a free into another thread's heap takes that heap's
// lock, and every merging thread would wait on every other's.
struct Graveyard
{
    std::vector<qnvSurfaceElementList> buffers;
    std::vector<Cell> nails;
};

// The freed nails lie scattered over the heap, and a free reads the head of
// each block: those of a few entries ahead are asked for early, so that the
// misses overlap instead of coming one after the other.
constexpr std::size_t kFreeAhead = 8;

void PrefetchBlockHead(const void* block)
{
    if (block != nullptr)
        __builtin_prefetch(static_cast<const char*>(block) - sizeof(std::size_t), 1);
}

void FreeGraveyard(Graveyard& g)
{
    const std::size_t nails = g.nails.size();
    for (std::size_t k = 0; k < nails; ++k)
    {
        if (k + 2 * kFreeAhead < nails)
            PrefetchBlockHead(g.nails[k + 2 * kFreeAhead]);
        if (k + kFreeAhead < nails)
            PrefetchBlockHead(g.nails[k + kFreeAhead]->data());
        delete g.nails[k];
    }
    const std::size_t buffers = g.buffers.size();
    for (std::size_t k = 0; k < buffers; ++k)
    {
        if (k + kFreeAhead < buffers)
            PrefetchBlockHead(g.buffers[k + kFreeAhead].data());
        qnvSurfaceElementList().swap(g.buffers[k]);
    }
    g = Graveyard();
}

// The cell being merged, with the thread whose heap holds the storage of
// its own list (copy t was rasterised on thread t) and the element count
// the cell ends with, so that its list grows once.
struct MergeCell
{
    Cell& s;
    int owner;
    const int merger;
    Graveyard* const graveyards; // the merger's row, one per owner
    std::size_t finalSize;
};

// The element count of the merged cell: the combination below on counts.
std::size_t MergedSize(const Sentinels& sentinels, Cell s, Cell* const* cells, int count)
{
    const auto isOwn = [&sentinels](Cell c)
    {
        return c != nullptr && c != sentinels.empty && c != sentinels.lower && c != sentinels.upper &&
               c != sentinels.full;
    };
    std::size_t size = isOwn(s) ? s->size() : 0;
    for (int q = 0; q < count; ++q)
    {
        Cell const c = *cells[q];
        if (c == nullptr || c == sentinels.empty)
            continue;
        const bool own = isOwn(c);
        if (s == sentinels.empty)
        {
            s = c;
            size = own ? c->size() : 0;
        }
        else if (s == sentinels.lower || s == sentinels.upper)
        {
            const Cell same = s, other = s == sentinels.lower ? sentinels.upper : sentinels.lower;
            if (c == other || c == sentinels.full)
                s = sentinels.full;
            else if (c != same)
            {
                s = nullptr;
                size = c->size() + same->size();
            }
        }
        else if (s == sentinels.full)
        {
            if (own)
            {
                s = nullptr;
                size = c->size() + sentinels.lower->size() + sentinels.upper->size();
            }
        }
        else
        {
            if (c == sentinels.lower || c == sentinels.full)
                size += sentinels.lower->size();
            if (c == sentinels.upper || c == sentinels.full)
                size += sentinels.upper->size();
            if (own)
                size += c->size();
        }
    }
    return size;
}

// Room for `extra` more elements in S's own list; its old storage goes to the
// graveyard, and the new storage belongs to the merging thread.
void MakeRoom(MergeCell& m, qnvSurfaceElementList& list, int& owner, std::size_t extra)
{
    if (list.size() + extra <= list.capacity())
        return;
    qnvSurfaceElementList bigger;
    bigger.reserve(std::max(m.finalSize, list.size() + extra));
    bigger.assign(list.begin(), list.end());
    list.swap(bigger);
    m.graveyards[owner].buffers.push_back(std::move(bigger));
    owner = m.merger;
}

void InsertFront(MergeCell& m, qnvSurfaceElementList& list, int& owner, const qnvSurfaceElementList& elements)
{
    MakeRoom(m, list, owner, elements.size());
    list.insert(list.begin(), elements.begin(), elements.end());
}

void Append(MergeCell& m, qnvSurfaceElementList& list, int& owner, const qnvSurfaceElementList& elements)
{
    MakeRoom(m, list, owner, elements.size());
    list.insert(list.end(), elements.begin(), elements.end());
}

// One copy's cell C (copy t's) into the surface's cell S; the copy's cell is null after.
void CombineCell(const Sentinels& sentinels, MergeCell& m, Cell& c, int t)
{
    Cell& s = m.s;
    Cell const empty = sentinels.empty, lower = sentinels.lower, upper = sentinels.upper, full = sentinels.full;
    const bool own = c != nullptr && c != empty && c != lower && c != upper && c != full;
    int owner = t;
    if (c == empty || c == nullptr)
    {
    }
    else if (s == empty)
    {
        s = c;
        m.owner = t;
    }
    else if (s == lower || s == upper)
    {
        const Cell same = s, other = s == lower ? upper : lower;
        if (c == other || c == full)
            s = full;
        else if (c != same)
        {
            if (same == lower)
                InsertFront(m, *c, owner, *lower);
            else
                Append(m, *c, owner, *upper);
            s = c;
            m.owner = owner;
        }
    }
    else if (s == full)
    {
        if (own)
        {
            InsertFront(m, *c, owner, *lower);
            Append(m, *c, owner, *upper);
            s = c;
            m.owner = owner;
        }
    }
    else
    {
        if (c == lower || c == full)
            InsertFront(m, *s, m.owner, *lower);
        if (c == upper || c == full)
            Append(m, *s, m.owner, *upper);
        if (own)
        {
            Append(m, *s, m.owner, *c);
            m.graveyards[t].nails.push_back(c);
        }
    }
    c = nullptr;
}

// Copy t of row j: the columns its rasterisers reached.
struct RowSource
{
    Cell* cells;
    int copy;
    std::int32_t lo, hi;
};

void MergeListSurfaceCopies(qnvListSurface& surface, Copies& copies, qnvLoopProgress& progress,
                            std::int64_t offset, std::atomic<bool>& cancel)
{
    const int n = static_cast<int>(copies.size());
    const std::int64_t cells = CellCount(surface);
    if (cells <= 0)
        return;
    // The cell arrays are the same grid, each contiguous.
    Cell* const target = surface.GetNailSlot(0, 0);
    std::vector<Cell*> sources;
    for (const auto& copy : copies)
        sources.push_back(copy->GetNailSlot(0, 0));
    if (n == 1)
    {
        std::swap_ranges(target, target + cells, sources[0]);
        copies[0]->MarkSwapped();
        return;
    }
    const Sentinels sentinels(surface);
    const std::int64_t countU = surface.GetCountU();
    misc::qnOpenMPExceptionCollector collector;
    std::atomic<bool> failed{false};
    std::atomic<std::int64_t> counter{0};
    // Row m, column t: what merging thread m freed of thread t's storage.
    std::vector<Graveyard> graveyards(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
#pragma omp parallel num_threads(n)
    {
        const int thread = omp_get_thread_num();
        Graveyard* const row = &graveyards[static_cast<std::size_t>(thread) * static_cast<std::size_t>(n)];
        std::int64_t pending = 0;
        // The copies that reached the current row, and the cell's own contributions.
        std::vector<RowSource> rowSources;
        rowSources.reserve(static_cast<std::size_t>(n));
        std::vector<Cell*> slots(static_cast<std::size_t>(n));
        std::vector<int> owners(static_cast<std::size_t>(n));
        std::int64_t next = -1, i = 0, j = -1, sourcesRow = -1;
        // Dealt out in turn: the cells that need combining lie in a few
        // bands of rows, which equal shares would give to one or two threads.
#pragma omp for schedule(static, kMergeRun)
        for (std::int64_t k = 0; k < cells; ++k)
        {
            // Cell k is (i, j); a thread's cells come in order.
            if (k != next)
            {
                j = k / countU;
                i = k - j * countU;
            }
            else if (++i == countU)
            {
                i = 0;
                ++j;
            }
            next = k + 1;
            if (j != sourcesRow)
            {
                sourcesRow = j;
                rowSources.clear();
                for (int t = 0; t < n; ++t)
                {
                    std::int32_t lo, hi;
                    copies[static_cast<std::size_t>(t)]->RowSpan(static_cast<int>(j), lo, hi);
                    if (lo <= hi)
                        rowSources.push_back({sources[static_cast<std::size_t>(t)], t, lo, hi});
                }
            }
            if (cancel.load(std::memory_order_relaxed))
                continue;
            try
            {
                int contributions = 0;
                if (target[k] == sentinels.empty)
                {
                    // An untouched cell of a copy is still at the empty nail.
                    for (const RowSource& r : rowSources)
                    {
                        if (i < r.lo || i > r.hi)
                            continue;
                        Cell& c = r.cells[k];
                        if (c == nullptr || c == sentinels.empty)
                            continue;
                        slots[static_cast<std::size_t>(contributions)] = &c;
                        owners[static_cast<std::size_t>(contributions)] = r.copy;
                        ++contributions;
                    }
                }
                else
                {
                    for (int t = 0; t < n; ++t)
                    {
                        Cell& c = sources[static_cast<std::size_t>(t)][k];
                        if (c == nullptr || c == sentinels.empty)
                            continue;
                        slots[static_cast<std::size_t>(contributions)] = &c;
                        owners[static_cast<std::size_t>(contributions)] = t;
                        ++contributions;
                    }
                }
                // Most cells have one contribution, taken over without
                // touching the list (a cold line in another thread's cache).
                if (contributions > 0)
                {
                    MergeCell m{target[k], thread, thread, row,
                                contributions > 1 ? MergedSize(sentinels, target[k], slots.data(), contributions)
                                                  : 0};
                    for (int q = 0; q < contributions; ++q)
                        CombineCell(sentinels, m, *slots[static_cast<std::size_t>(q)],
                                    owners[static_cast<std::size_t>(q)]);
                }
            }
            catch (...)
            {
                failed.store(true, std::memory_order_relaxed);
                collector.CollectCurrent();
            }
            if (++pending < kCountBatch && thread != 0)
                continue;
            const std::int64_t done = counter.fetch_add(pending, std::memory_order_relaxed) + pending;
            pending = 0;
            if (thread == 0)
            {
                progress.Update(Clamp32(done + offset));
                if (progress.IsAborted())
                    cancel.store(true);
            }
        }
    }
    if (!failed.load() && !cancel.load())
    {
        for (const auto& copy : copies)
            copy->MarkHandedOver();
    }
    ForEachThreadSlot(n,
                      [&](int t)
                      {
                          for (int m = 0; m < n; ++m)
                          {
                              Graveyard& g = graveyards[static_cast<std::size_t>(m) * static_cast<std::size_t>(n) +
                                                        static_cast<std::size_t>(t)];
                              FreeGraveyard(g);
                          }
                      });
    collector.RethrowCollected();
    if (cancel.load())
        throw misc::qnException(0, L"User canceled.");
}

// The parallel triangle loop: `raster` handles one triangle with thread t's
// rasterisers; thread 0 reports and raises the cancel flag.
template <typename Raster>
void RunTriangles(std::int64_t triangles, int n, std::int64_t steps, qnvLoopProgress& progress,
                  std::atomic<bool>& cancel, Raster&& raster)
{
    misc::qnOpenMPExceptionCollector collector;
    std::atomic<std::int64_t> counter{0};
#pragma omp parallel num_threads(n) if (n > 1)
    {
        const int t = n > 1 ? omp_get_thread_num() : 0;
        std::int64_t pending = 0;
#pragma omp for schedule(static)
        for (std::int64_t k = 0; k < triangles; ++k)
        {
            if (cancel.load(std::memory_order_relaxed))
                continue;
            try
            {
                raster(k, t);
            }
            catch (...)
            {
                collector.CollectCurrent();
                continue;
            }
            if (++pending < kCountBatch && t != 0)
                continue;
            const std::int64_t done = counter.fetch_add(pending, std::memory_order_relaxed) + pending;
            pending = 0;
            if (t == 0)
            {
                progress.Update(Clamp32(done * steps));
                if (progress.IsAborted())
                    cancel.store(true);
            }
        }
    }
    collector.RethrowCollected();
    if (progress.IsAborted() || cancel.load())
        throw misc::qnException(0, L"User canceled.");
}

// A flat triangle into the rasteriser of one direction: the normal in the
// direction's frame, normalised unless zero (a zero normal is kept).
void RasterizeFlat(qnvListSurface::Rasterizer& r, int d, const P3 (&p)[3], const P3& offset, const P3& normal)
{
    const P3 n = ToFrame(normal, d);
    const float length = std::sqrt(n.Dot(n));
    if (length > 0.0f)
        r.SetTriangleNormal(n.x / length, n.y / length, n.z / length);
    else
        r.SetTriangleNormal(0.0f, 0.0f, 0.0f);
    GridPoint g[3];
    for (int k = 0; k < 3; ++k)
    {
        const P3 q = ToFrame(p[k] + offset, d);
        g[k] = r.ToGrid(GridPoint(q.x, q.y, q.z));
    }
    r.Rasterize(g[0], g[1], g[2]);
}

void RasterizeCap(qnvListSurface::Rasterizer& r, int d, const P3 (&p)[3], const P3& offset, bool lower)
{
    GridPoint g[3];
    for (int k = 0; k < 3; ++k)
    {
        const P3 q = ToFrame(p[k] + offset, d);
        g[k] = r.ToGrid(GridPoint(q.x, q.y, q.z));
    }
    if (lower)
        r.RasterizeMinNails(g[0], g[1], g[2]);
    else
        r.RasterizeMaxNails(g[0], g[1], g[2]);
}

int EqualAxes(const P3 (&p)[3])
{
    int mask = 0;
    for (int a = 0; a < 3; ++a)
    {
        const float c = Coordinate(p[0], a);
        if (Coordinate(p[1], a) == c && Coordinate(p[2], a) == c)
            mask |= 1 << a;
    }
    return mask;
}

void Corners(const cadcam::qnTMesh<float>& mesh, std::int64_t t, P3 (&p)[3])
{
    for (int k = 0; k < 3; ++k)
        p[k] = mesh.GetTriangleCorner(static_cast<std::uint64_t>(t), k);
}

// Shared by the flat and smoothed roads: boundary nails, copies, the loop,
// the merges and the detaching of the boundary nails.
template <typename Rasterizers, typename MakeRasterizers, typename Raster>
void RasterizeThreeSurfaces(const cadcam::qnTMesh<float>& mesh, std::int64_t triangles, qnvListSurface* (&s)[3],
                            qnIProgressHandlerBase* handler, int requested, MakeRasterizers&& make, Raster&& raster)
{
    const std::int64_t cells = CellCount(*s[0]) + CellCount(*s[1]) + CellCount(*s[2]);
    const std::int64_t steps = StepsPerTriangle(cells, triangles);
    const std::int64_t total = cells + triangles * steps;
    qnvLoopProgress progress(handler, Clamp32(std::max<std::int64_t>(10, total / 1000)), Clamp32(total), 0);
    const int n = ThreadCount(requested);
    SetBoundaryNailsFromBox(mesh.GetBoundingBox(), *s[2], *s[0], *s[1]);
    Copies copies[3];
    for (Copies& c : copies)
        c.resize(static_cast<std::size_t>(n));
    std::vector<Rasterizers> rasterizers(static_cast<std::size_t>(n));
    ForEachThreadSlot(n,
                      [&](int t)
                      {
                          const std::size_t k = static_cast<std::size_t>(t);
                          for (int d = 0; d < 3; ++d)
                              MakeCopies(*s[d], copies[d], k);
                          rasterizers[k] = make(*copies[0][k], *copies[1][k], *copies[2][k]);
                      });
    std::atomic<bool> cancel{false};
    RunTriangles(triangles, n, steps, progress, cancel,
                 [&](std::int64_t k, int t) { raster(k, rasterizers[static_cast<std::size_t>(t)]); });
    std::int64_t offset = triangles * steps;
    for (int d = 0; d < 3; ++d)
    {
        MergeListSurfaceCopies(*s[d], copies[d], progress, offset, cancel);
        offset += CellCount(*s[d]);
    }
    ForEachThreadSlot(n,
                      [&](int t)
                      {
                          const std::size_t k = static_cast<std::size_t>(t);
                          rasterizers[k] = Rasterizers();
                          for (Copies& c : copies)
                              c[k].reset();
                      });
    for (qnvListSurface* surface : s)
        surface->MaterializeHalfNails();
    progress.Finish();
}

// Max: the rasteriser stores the negated normal, so it gets the downward one;
// Min keeps an upward one.
template <int Variant>
bool RasterizeMeshToField(const cadcam::qnTMesh<float>& mesh, qnvFieldWorkpiece& stock, qnIProgressHandlerBase* handler)
{
    stock.FlushPendingCuts();
    qnvFieldWorkpiece::Rasterizer<Variant> rasterizer(stock);
    stock.SetChanged(false);
    const P3 offset = -stock.GetFieldOrigin();
    const auto& triangles = mesh.GetTriangles();
    const std::int64_t count = static_cast<std::int64_t>(triangles.size());
    std::unique_ptr<qnvLoopProgress> progress;
    if (handler != nullptr)
    {
        if (auto* engineHandler = dynamic_cast<qnDravikArdevalProgressHandler*>(handler))
            engineHandler->SetJobType(2);
        progress = std::make_unique<qnvLoopProgress>(handler, Clamp32(std::max<std::int64_t>(10, count / 100)),
                                                     Clamp32(count), 0);
    }
    for (std::int64_t t = 0; t < count; ++t)
    {
        P3 p[3];
        Corners(mesh, t, p);
        // Upright in an axis plane: edge-on to every nail.
        if ((EqualAxes(p) & 3) != 0)
            continue;
        P3 n = triangles[static_cast<std::size_t>(t)].normal;
        const bool down = n.z < 0.0f;
        if (Variant == 1 ? down : !down)
            n = -n;
        const float length = std::sqrt(n.Dot(n));
        if (length > 0.0f)
            n = n * (1.0f / length);
        rasterizer.SetTriangleNormal(n.x, n.y, n.z);
        GridPoint g[3];
        for (int k = 0; k < 3; ++k)
        {
            const P3 q = p[k] + offset;
            g[k] = rasterizer.ToGrid(GridPoint(q.x, q.y, q.z));
        }
        rasterizer.Rasterize(g[0], g[1], g[2]);
    }
    if (stock.IsChanged())
        stock.InvalidateRegion(mesh.GetBoundingBox());
    return stock.IsChanged();
}

using FlatRasterizers = std::vector<std::unique_ptr<qnvListSurface::Rasterizer>>;
using SmoothRasterizers = std::vector<std::unique_ptr<qnvListSurface::SmoothRasterizer>>;
} // namespace

void RasterizeMeshToListSurfaces(const cadcam::qnTMesh<float>& mesh, qnvListSurface& x, qnvListSurface& y,
                                 qnvListSurface& z, qnIProgressHandlerBase* handler, int threads)
{
    qnvListSurface* s[3] = {&x, &y, &z};
    const cadcam::qn3dBoundingBox<float> box = mesh.GetBoundingBox();
    const P3 offset(-z.GetScalingU().origin, -z.GetScalingV().origin, -z.GetBaseOffset());
    const auto& triangles = mesh.GetTriangles();
    RasterizeThreeSurfaces<FlatRasterizers>(
        mesh, static_cast<std::int64_t>(triangles.size()), s, handler, threads,
        [](qnvListSurface& cx, qnvListSurface& cy, qnvListSurface& cz)
        {
            FlatRasterizers r;
            for (qnvListSurface* c : {&cx, &cy, &cz})
                r.push_back(std::make_unique<qnvListSurface::Rasterizer>(*c, false, 0.0));
            return r;
        },
        [&](std::int64_t k, FlatRasterizers& r)
        {
            P3 p[3];
            Corners(mesh, k, p);
            const P3& normal = triangles[static_cast<std::size_t>(k)].normal;
            const int mask = EqualAxes(p);
            if (mask == 0)
            {
                for (int d = 0; d < 3; ++d)
                    RasterizeFlat(*r[static_cast<std::size_t>(d)], d, p, offset, normal);
                return;
            }
            // In a plane a = const: only the nails across it see the triangle.
            const int a = (mask & 1) != 0 ? 0 : (mask & 2) != 0 ? 1 : 2;
            qnvListSurface::Rasterizer& ra = *r[static_cast<std::size_t>(a)];
            const float c = Coordinate(p[0], a);
            if (c == Coordinate(box.min, a))
                RasterizeCap(ra, a, p, offset, true);
            else if (c == Coordinate(box.max, a))
                RasterizeCap(ra, a, p, offset, false);
            else
                RasterizeFlat(ra, a, p, offset, normal);
        });
}

void RasterizeMeshToListSurfacesSmoothed(const cadcam::qnTMesh<float>& mesh, qnvListSurface& x, qnvListSurface& y,
                                         qnvListSurface& z, qnIProgressHandlerBase* handler, int threads)
{
    qnvListSurface* s[3] = {&x, &y, &z};
    qnvOpenMesh om;
    ConvertToOpenMesh(mesh, om);
    UpdateCornerNormals(om, 0.5f, ThreadCount(threads));
    RasterizeThreeSurfaces<SmoothRasterizers>(
        mesh, static_cast<std::int64_t>(om.n_faces()), s, handler, threads,
        [](qnvListSurface& cx, qnvListSurface& cy, qnvListSurface& cz)
        {
            SmoothRasterizers r;
            for (qnvListSurface* c : {&cx, &cy, &cz})
                r.push_back(std::make_unique<qnvListSurface::SmoothRasterizer>(*c, FieldInterleaving()));
            return r;
        },
        [&](std::int64_t k, SmoothRasterizers& r)
        {
            const TriangleWithNormals f = GetTriangleWithNormals(om, static_cast<int>(k));
            const P3 face(f.faceNormal[0], f.faceNormal[1], f.faceNormal[2]);
            // The smoothed rasteriser takes world positions: it subtracts the grid origins itself.
            for (int d = 0; d < 3; ++d)
            {
                P3 p[3], n[3];
                for (int c = 0; c < 3; ++c)
                {
                    p[c] = ToFrame(P3(f.corners[c][0], f.corners[c][1], f.corners[c][2]), d);
                    n[c] = ToFrame(P3(f.normals[c][0], f.normals[c][1], f.normals[c][2]), d);
                }
                qnvListSurface::SmoothRasterizer& rd = *r[static_cast<std::size_t>(d)];
                rd.SetFaceHeightComponent(Coordinate(face, d));
                rd.RasterizeTriangle(p, n);
            }
        });
}

void RasterizeMeshToListSurface(const cadcam::qnTMesh<float>& mesh, qnvListSurface& z,
                                qnIProgressHandlerBase* handler, int threads)
{
    const auto& triangles = mesh.GetTriangles();
    const std::int64_t count = static_cast<std::int64_t>(triangles.size());
    const std::int64_t cells = CellCount(z);
    const std::int64_t steps = StepsPerTriangle(cells, count);
    const std::int64_t total = cells + count * steps;
    qnvLoopProgress progress(handler, Clamp32(std::max<std::int64_t>(10, total / 1000)), Clamp32(total), 0);
    const int n = ThreadCount(threads);
    const cadcam::qn3dBoundingBox<float> box = mesh.GetBoundingBox();
    const P3 offset(-z.GetScalingU().origin, -z.GetScalingV().origin, -z.GetBaseOffset());
    SetBoundaryNails(z, box.min.z + offset.z, box.max.z + offset.z);
    Copies copies(static_cast<std::size_t>(n));
    ForEachThreadSlot(n, [&](int t) { MakeCopies(z, copies, static_cast<std::size_t>(t)); });
    std::atomic<bool> cancel{false};
    RunTriangles(count, n, steps, progress, cancel,
                 [&](std::int64_t k, int t)
                 {
                     P3 p[3];
                     Corners(mesh, k, p);
                     const P3& normal = triangles[static_cast<std::size_t>(k)].normal;
                     qnvListSurface& c = *copies[static_cast<std::size_t>(t)];
                     const int mask = EqualAxes(p);
                     const P3 a = p[0] + offset, b = p[1] + offset, d = p[2] + offset;
                     if (mask == 0)
                         c.RasterizeTriangle(a, b, d, normal);
                     else if ((mask & 4) != 0)
                     {
                         if (p[0].z == box.min.z)
                             c.RasterizeMinNailTriangle(a, b, d, normal);
                         else if (p[0].z == box.max.z)
                             c.RasterizeMaxNailTriangle(a, b, d, normal);
                         else
                             c.RasterizeTriangle(a, b, d, normal);
                     }
                 });
    MergeListSurfaceCopies(z, copies, progress, count * steps, cancel);
    ForEachThreadSlot(n, [&](int t) { copies[static_cast<std::size_t>(t)].reset(); });
    z.MaterializeHalfNails();
}

bool RasterizeMeshToFieldMax(const cadcam::qnTMesh<float>& mesh, qnvFieldWorkpiece& stock,
                             qnIProgressHandlerBase* handler)
{
    return RasterizeMeshToField<2>(mesh, stock, handler);
}

bool RasterizeMeshToFieldMin(const cadcam::qnTMesh<float>& mesh, qnvFieldWorkpiece& stock,
                             qnIProgressHandlerBase* handler)
{
    return RasterizeMeshToField<1>(mesh, stock, handler);
}

bool qnvMeshImport::AddMeshToFieldWorkpiece(const cadcam::qnTMesh<float>& mesh, qnvFieldWorkpiece& workpiece, bool add,
                                            qnIProgressHandlerBase* handler)
{
    return add ? RasterizeMeshToFieldMax(mesh, workpiece, handler) : RasterizeMeshToFieldMin(mesh, workpiece, handler);
}

void qnvMeshImport::RasterizeMeshIntoExtWorkpiece(const cadcam::qnTMesh<float>& mesh, qnvExtFieldWorkpiece& workpiece,
                                                  qnIProgressHandlerBase* handler)
{
    if (auto* engineHandler = dynamic_cast<qnDravikArdevalProgressHandler*>(handler))
        engineHandler->SetJobType(2);
    if (!workpiece.IsAllDirections())
        RasterizeMeshToListSurface(mesh, workpiece.GetSurface(2), handler);
    else if (workpiece.GetSmoothing())
        RasterizeMeshToListSurfacesSmoothed(mesh, workpiece.GetSurface(0), workpiece.GetSurface(1),
                                            workpiece.GetSurface(2), handler);
    else
        RasterizeMeshToListSurfaces(mesh, workpiece.GetSurface(0), workpiece.GetSurface(1), workpiece.GetSurface(2),
                                    handler);
    if (handler != nullptr && handler->IsAborted())
        throw misc::qnException(0, L"User canceled.");
}

void qnvMeshImport::AddMeshToWorkpiece(const cadcam::qnTMesh<float>& mesh, qnvExtFieldWorkpiece& workpiece,
                                       bool closeOpenBottom, qnIProgressHandlerBase* handler)
{
    RasterizeMeshIntoExtWorkpiece(mesh, workpiece, handler);
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    qnvListSurface& z = workpiece.GetSurface(2);
    if (closeOpenBottom && z.HasOpenBottom())
    {
        if (settings->m_ShowDebugMessages.value)
            QNV_LOG_LINE(L"Detected open Z-bottom => closing.");
        z.CloseOpenBottom(mesh.GetBoundingBox().min.z);
    }
    const int mode = settings->m_ElementListRepairMode.value;
    z.RepairNails(mode);
    if (workpiece.IsAllDirections())
    {
        workpiece.GetSurface(0).RepairNails(mode);
        workpiece.GetSurface(1).RepairNails(mode);
    }
    workpiece.InvalidateRegion(mesh.GetBoundingBox());
    workpiece.GetRenderManager().UpdateAfterCut();
}
} // namespace Ardeval
