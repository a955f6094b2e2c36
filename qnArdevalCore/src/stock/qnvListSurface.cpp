/*
 * Stores a stock as a grid of nails along one direction, where a cell is a pointer to a list of
 * height elements. Cells without data of their own point at one of four shared lists (m_empty,
 * m_default, m_min, m_max), and raster writes swap in a private copy first, which the surface then
 * has to free. Initialize lays out the grid and the rasteriser; the shared nails get their heights
 * after it, and then triangles can be rasterised. Heights are stored relative to m_baseOffset.
 * m_generation goes up where nails are freed, reset or moved.
 */
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvMemoryFigures.h>
#include <qnArdevalCore/meshcut/qnvTriangleDepthRasterizer.h>
#include <qnArdevalCore/simulation/qnvThreadCounts.h>
#include <qnArdevalCore/stock/InterleavedIntersectionStructuresImpl.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>
#include <qnArdevalCore/stock/qnvPointTolerance.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <misc/qnException.h>

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>

namespace Ardeval
{
// Instantiates the template here, where its implementation header is included, so that other
// sources can link to its members.
template class InterleavedIntersectionStructures<qnvIntersectionStructure, qnvListSurface>;

namespace
{
// The largest signed 32-bit value: a grid of 46340 x 46340 (2147395600 cells) passes, one of 46341
// x 46341 (2147488281) is refused.
constexpr std::int64_t kMaxCells = 2147483647;

bool LogsMemorySizes()
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    return settings->m_PrintMemorySizes.value && settings->m_ShowDebugMessages.value;
}

// An index from a float coordinate quotient, kept inside [lo, hi] (NaN gives lo).
int ClampedIndex(double value, int lo, int hi)
{
    // Written as a negated comparison so that NaN, which fails every comparison, ends here.
    // Clamping comes before the cast because casting a double outside the int range is undefined.
    if (!(value >= lo))
        return lo;
    if (!(value <= hi))
        return hi;
    return static_cast<int>(value);
}

int DivideRoundingUp(int a, int b)
{
    // Holds for a >= 0 and b > 0: 102 by 32 gives 133 / 32 = 4.
    return (a + b - 1) / b;
}

// Relaxed: the flags are read after the threads that mark them have joined.
// A flag already set is only read, so that the threads marking one column
// do not take its cache line from each other.
void Mark(std::atomic<std::uint8_t>& flag)
{
    if (flag.load(std::memory_order_relaxed) == 0)
        flag.store(1, std::memory_order_relaxed);
}

// A private copy of a shared nail, in a slot of the surface's pool.
qnvSurfaceElementList* NewNailCopy(std::uint32_t pool, const qnvSurfaceElementList& shared)
{
    // The slot is raw memory, so the list is built in place. If copying the elements throws, the
    // slot goes back first, as no cell points at it yet.
    void* const slot = qnvNailSlabStore::AllocateFrom(pool);
    try
    {
        return ::new (slot) qnvSurfaceElementList(shared);
    }
    catch (...)
    {
        qnvNailSlabStore::Free(slot);
        throw;
    }
}

// Frees a private nail with the other frees of a batch.
void DeleteNail(qnvSurfaceElementList* nail, qnvNailSlabStore::FreeBatch& batch) noexcept
{
    // The list was built in place in a slot, so its destructor is called by hand and the memory is
    // returned separately.
    nail->~qnvSurfaceElementList();
    batch.Free(nail);
}
} // namespace

// The four shared nails start out empty. They are told apart by address and not by content, so
// each needs a list of its own.
qnvListSurface::qnvListSurface(const qnvCoordinateSelector& direction)
    : m_subVolumes(new std::vector<qnvStockSubVolume>()), m_structures(this), m_direction(direction),
      m_defaultShared(std::make_shared<qnvSurfaceElementList>()),
      m_emptyShared(std::make_shared<qnvSurfaceElementList>()),
      m_minShared(std::make_shared<qnvSurfaceElementList>()),
      m_maxShared(std::make_shared<qnvSurfaceElementList>()), m_default(m_defaultShared.get()),
      m_empty(m_emptyShared.get()), m_min(m_minShared.get()), m_max(m_maxShared.get()),
      m_nailPool(qnvNailSlabStore::OpenPool())
{
}

// Copies the cell pointers, not the nails, and shares the four sentinels, so both surfaces then
// point at the same private nails. One of them has to forget its cells with DropCells before it is
// destroyed, or both destructors would free those nails. New nails of the copy come from a pool of
// its own.
qnvListSurface::qnvListSurface(const qnvListSurface& source, RasterCopy)
    : detail::qnvRasterizerDepth(source), m_cells(source.m_cells), m_rasterScalingU(source.m_rasterScalingU),
      m_rasterScalingV(source.m_rasterScalingV), m_lengthU(source.m_lengthU), m_lengthV(source.m_lengthV),
      m_lengthW(source.m_lengthW), m_scalingU(source.m_scalingU), m_scalingV(source.m_scalingV),
      m_countU(source.m_countU), m_countV(source.m_countV), m_originU(source.m_originU),
      m_originV(source.m_originV), m_baseOffset(source.m_baseOffset), m_precision(source.m_precision),
      m_extent(source.m_extent), m_subVolumes(new std::vector<qnvStockSubVolume>()), m_structures(this),
      m_direction(source.m_direction), m_defaultShared(source.m_defaultShared),
      m_emptyShared(source.m_emptyShared), m_minShared(source.m_minShared), m_maxShared(source.m_maxShared),
      m_default(source.m_default), m_empty(source.m_empty), m_min(source.m_min), m_max(source.m_max),
      m_nailPool(qnvNailSlabStore::OpenPool())
{
    // A rasteriser of its own, because it is given the address of this object's m_cells and this
    // object as callback.
    CreateRasterizer();
}

qnvListSurface::~qnvListSurface()
{
    // The nails live in the pool's slots, so they are freed before the pool is closed.
    FreePrivateNails();
    qnvNailSlabStore::ClosePool(m_nailPool);
}

void qnvListSurface::FreePrivateNails()
{
    // Leaves the grid at its size with every cell on m_empty, unlike ReleaseCells, which removes
    // the cells as well.
    ++m_generation;
    const std::int64_t count = static_cast<std::int64_t>(m_cells.size());
    // A large field frees in the rasteriser's static blocks: each thread
    // returns the nails it made to its own heap, without a lock to share.
    const int n = omp_in_parallel() || count < 8192 ? 1 : std::max(1, GetNumberOfProcessors());
#pragma omp parallel num_threads(n) if (n > 1)
    {
        // One batch per thread, destroyed at the end of the parallel block and so before GiveBack
        // runs.
        qnvNailSlabStore::FreeBatch batch;
#pragma omp for schedule(static)
        for (std::int64_t k = 0; k < count; ++k)
        {
            Cell& cell = m_cells[static_cast<std::size_t>(k)];
            if (IsPrivate(cell))
                DeleteNail(cell, batch);
            cell = m_empty;
        }
    }
    qnvNailSlabStore::GiveBack(m_nailPool);
}

void qnvListSurface::ReleaseCells()
{
    // The cells go, so they are not pointed back at the empty nail first.
    ++m_generation;
    {
        // The inner block destroys the batch before GiveBack below is called.
        qnvNailSlabStore::FreeBatch batch;
        for (Cell cell : m_cells)
        {
            if (IsPrivate(cell))
                DeleteNail(cell, batch);
        }
    }
    m_cells.clear();
    qnvNailSlabStore::GiveBack(m_nailPool);
}

// Forgets the cells without freeing their nails. It is meant for cells whose nails another owner
// will free; anywhere else the private nails would leak.
void qnvListSurface::DropCells()
{
    ++m_generation;
    m_cells.clear();
}

void qnvListSurface::CreateRasterizer()
{
    // Passes the address of the vector and not of its data, so the cells may be resized later.
    // Initialize relies on this, as it creates the rasteriser before it allocates the cells.
    m_rasterizer = misc::qnAutoPointer<qnvTriangleDepthRasterizer>(new qnvTriangleDepthRasterizer(
        m_scalingU.count, m_scalingV.count, cadcam::qnTPoint3d<float>(m_lengthU, m_lengthV, m_lengthW),
        &m_cells, 0));
    m_rasterizer->SetCallback(this);
}

// Resets the element to its defaults, then sets the height and a normal along the nail: -1 where
// the nail enters material, +1 where it leaves it.
void qnvListSurface::MakeSentinelElement(qnvSurfaceElement& element, float height, bool entry)
{
    element = qnvSurfaceElement();
    element.height = height;
    element.vertexData.normal[2] = entry ? -1.0f : 1.0f;
}

// ---------------------------------------------------------------- set-up

void qnvListSurface::Initialize(const Scaling& scalingU, const Scaling& scalingV, float baseOffset,
                                float range)
{
    // After Free the same grid has no cells left: it is laid out anew.
    const bool same = scalingU == m_scalingU && scalingV == m_scalingV &&
                      m_cells.size() == static_cast<std::size_t>(m_scalingU.count) * m_scalingV.count;
    // The size test in same also catches a grid whose allocation failed: the scalings are already
    // stored by then, but the cells are empty, so a retry lays it out again.
    if (!same)
    {
        // Refused before anything is laid out for the grid, so that an
        // oversized request costs no allocation at all.
        const std::int64_t cells = static_cast<std::int64_t>(scalingU.count) * scalingV.count;
        // Each count is tested by itself, since two negative counts have a positive product.
        if (scalingU.count < 0 || scalingV.count < 0 || cells > kMaxCells)
        {
            QNV_DEBUG_LINE(L" Attempted size: " << cells << L", max_size: " << m_cells.max_size());
            ReleaseCells();
            throw misc::qnException(0, L"Precision is too high.\nPlease reduce the precision.\n");
        }
    }

    m_lengthU = scalingU.length;
    m_lengthV = scalingV.length;
    m_lengthW = range;
    m_originU = scalingU.origin;
    m_originV = scalingV.origin;
    m_baseOffset = baseOffset;
    // The largest absolute coordinate at either end of the three ranges: length 100 with origin
    // -30 contributes 70 and 30. GetPointTolerance derives its tolerance from it.
    m_extent = std::max({std::fabs(m_lengthU + m_originU), std::fabs(m_lengthV + m_originV),
                         std::fabs(range + baseOffset), std::fabs(m_originU), std::fabs(m_originV),
                         std::fabs(baseOffset)});
    if (!same)
    {
        m_scalingU = scalingU;
        m_scalingV = scalingV;
        m_countU = static_cast<float>(scalingU.count);
        m_countV = static_cast<float>(scalingV.count);
        m_changedColumns = ChangedFlags(static_cast<std::size_t>(scalingU.count));
        m_changedRows = ChangedFlags(static_cast<std::size_t>(scalingV.count));
    }
    // Done for an unchanged grid too, because its nails are emptied below.
    SetAllChanged(true);
    ResetIntersectionStructures();
    m_rasterScalingU = scalingU;
    m_rasterScalingV = scalingV;
    CreateRasterizer();
    SetSubVolumes(kDefaultSubVolumeEdge, scalingU, scalingV);
    if (!same)
    {
        ReleaseCells();
        const std::size_t cells =
            static_cast<std::size_t>(scalingU.count) * static_cast<std::size_t>(scalingV.count);
        try
        {
            // The null pointers last only until ClearSentinelsAndReset points every cell at
            // m_empty.
            m_cells.resize(cells, nullptr);
        }
        catch (const std::bad_alloc&)
        {
            const qnvMemoryStatus status = ReadMemoryStatus();
            QNV_DEBUG_LINE(L"Out of Memory! Attempted to allocate: "
                           << cells * sizeof(Cell) << L"bytes.  Avail total mem: " << status.ullAvailPageFile
                           << L" bytes. " << L" Avail phys mem: " << status.ullAvailPhys << L" bytes. ");
            throw misc::qnException(0, L"Out of Memory\n");
        }
    }
    // With an unchanged grid this is the step that frees the old nails. It also empties the
    // sentinels, which the Init...Nail methods require.
    ClearSentinelsAndReset();
    m_vertexIds.Reset();
    if (!same)
    {
        m_precision = std::min(scalingU.spacing, scalingV.spacing);
        m_initialized = true;
        if (LogsMemorySizes())
            QNV_LOG_LINE(L"Allocated qnvListSurface of size " << (GetMemoryUsage() >> 20) << L" Mbytes");
    }
}

// Takes heights already relative to m_baseOffset. Negative lows are raised to 0 and a high below
// the low is pulled up to it: (-2, -1) becomes (0, 0). It works once per set-up, until
// ClearSentinelsAndReset empties the nail again.
void qnvListSurface::InitDefaultNail(float lo, float hi)
{
    if (!m_default->empty())
        throw misc::qnException(0, L"DefaultNail is already initialized");
    if (lo < 0.0f)
        lo = 0.0f;
    if (hi < lo)
        hi = lo;
    m_default->resize(2);
    MakeSentinelElement((*m_default)[0], lo, true);
    MakeSentinelElement((*m_default)[1], hi, false);
}

// A half nail: a single entry element without its exit. MarkCap turns a cell that receives both
// halves into a default nail.
void qnvListSurface::InitMinNail(float height)
{
    if (!m_min->empty())
        throw misc::qnException(0, L"MinNail is already initialized");
    m_min->resize(1);
    MakeSentinelElement((*m_min)[0], height, true);
}

void qnvListSurface::InitMaxNail(float height)
{
    if (!m_max->empty())
        throw misc::qnException(0, L"MaxNail is already initialized");
    m_max->resize(1);
    MakeSentinelElement((*m_max)[0], height, false);
}

// Takes absolute heights and throws if the default nail is already filled. That check comes first,
// so a refused call leaves the cells as they were.
void qnvListSurface::SetAllToDefault(float lo, float hi)
{
    InitDefaultNail(lo - m_baseOffset, hi - m_baseOffset);
    ++m_generation;
    qnvNailSlabStore::FreeBatch batch;
    for (Cell& cell : m_cells)
    {
        if (IsPrivate(cell))
            DeleteNail(cell, batch);
        cell = m_default;
    }
}

void qnvListSurface::ResetAllToEmpty()
{
    m_empty->clear();
    FreePrivateNails();
}

// Clearing the contents keeps the addresses, so cells that point at a sentinel stay valid until
// ResetAllToEmpty moves them to m_empty.
void qnvListSurface::ClearSentinelsAndReset()
{
    m_default->clear();
    m_empty->clear();
    m_min->clear();
    m_max->clear();
    ResetAllToEmpty();
}

// Cuts the grid into square tiles of the given edge, with the U index running fastest. An edge of
// 0 or less leaves no tiles.
void qnvListSurface::SetSubVolumes(int edge, const Scaling& scalingU, const Scaling& scalingV)
{
    std::vector<qnvStockSubVolume>& records = *m_subVolumes;
    records.clear();
    m_subVolumeEdge = 0;
    m_subVolumeCountU = 0;
    m_subVolumeCountV = 0;
    if (edge <= 0)
        return;
    m_subVolumeEdge = edge;
    // The 2 extra nodes widen the range by a border, and tiles start at index -1. With 100 columns
    // and edge 32 there are 4 tiles, the first from -1 to 31 and the last from 95 to 127.
    m_subVolumeCountU = DivideRoundingUp(std::max(scalingU.count, 0) + 2, edge);
    m_subVolumeCountV = DivideRoundingUp(std::max(scalingV.count, 0) + 2, edge);
    const std::size_t count = static_cast<std::size_t>(m_subVolumeCountU) * m_subVolumeCountV;
    records.resize(count);
    if (LogsMemorySizes())
        QNV_LOG_LINE(L"Allocated Subvolumes of size " << ((count * sizeof(qnvStockSubVolume)) >> 10)
                                                      << L" kbytes");
    for (std::size_t k = 0; k < count; ++k)
    {
        const int s = static_cast<int>(k % static_cast<std::size_t>(m_subVolumeCountU));
        const int t = static_cast<int>(k / static_cast<std::size_t>(m_subVolumeCountU));
        // Neighbours share their border index: one tile ends at 31 and the next begins there.
        records[k] = qnvStockSubVolume(s * edge - 1, t * edge - 1, (s + 1) * edge - 1, (t + 1) * edge - 1);
    }
}

// ---------------------------------------------------------------- nail access

const qnvSurfaceElementList* qnvListSurface::GetNail(int i, int j) const
{
    if (!InGrid(i, j))
        return nullptr;
    // Cells lie row by row, i running fastest: with 10 columns, (3, 2) is cell 23. The result may
    // be a shared nail, so it is for reading only.
    return m_cells[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * m_scalingU.count];
}

qnvSurfaceElementList* qnvListSurface::GetNailForWrite(int i, int j)
{
    if (!InGrid(i, j))
        return nullptr;
    return EnsurePrivateNail(CellAt(i, j));
}

qnvSurfaceElementList* qnvListSurface::GetNailForRasterWrite(int i, int j)
{
    if (!InGrid(i, j))
        return nullptr;
    Cell& cell = CellAt(i, j);
    // Copies all four sentinels, half nails included, so a height already in a half nail stays in
    // the private copy.
    if (IsSentinel(cell))
        cell = NewNailCopy(m_nailPool, *cell);
    return cell;
}

qnvSurfaceElementList* qnvListSurface::GetNailForWriteByIndex(std::size_t index)
{
    if (index >= m_cells.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return EnsurePrivateNail(m_cells[index]);
}

qnvListSurface::Cell* qnvListSurface::GetNailSlot(int i, int j)
{
    // Checks the flat index and not each axis: with 10 columns and at least two rows, (12, 0)
    // gives the cell of (2, 1).
    const std::int64_t index = static_cast<std::int64_t>(i) + static_cast<std::int64_t>(j) * m_scalingU.count;
    if (index < 0 || static_cast<std::uint64_t>(index) >= m_cells.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return &m_cells[static_cast<std::size_t>(index)];
}

qnvSurfaceElementList* qnvListSurface::GetNailUnchecked(int i, int j) const
{
    // Still throws outside the cell vector, through GetNailSlot. The nail may be a shared one, and
    // a write to that would show in every cell pointing at it.
    return *const_cast<qnvListSurface*>(this)->GetNailSlot(i, j);
}

qnvSurfaceElementList* qnvListSurface::EnsurePrivateNail(Cell& cell)
{
    // Half nails are not copied here. MaterializeHalfNails gives their cells private copies, and
    // belongs before writes that may meet them.
    if (cell == m_empty || cell == m_default)
        cell = NewNailCopy(m_nailPool, *cell);
    return cell;
}

void qnvListSurface::ResetNail(int i, int j)
{
    if (InGrid(i, j))
        ResetNailCell(CellAt(i, j));
}

// The reference has to be a cell of this surface, since sentinels are recognised by this surface's
// addresses.
void qnvListSurface::ResetNailCell(Cell& cell)
{
    ++m_generation;
    if (IsPrivate(cell))
        delete cell;
    cell = m_empty;
}

void qnvListSurface::ResetNailCellToDefault(Cell& cell)
{
    ++m_generation;
    if (IsPrivate(cell))
        delete cell;
    cell = m_default;
}

// Hands a private nail over by pointer, without copying elements; the target then owns it and the
// source cell falls back to empty. A shared nail is not handed over, because it belongs to the
// source: the target cell keeps what it had.
void qnvListSurface::MoveNail(qnvListSurface& source, Cell& sourceCell, qnvListSurface& target, Cell& targetCell)
{
    ++source.m_generation;
    ++target.m_generation;
    if (!source.IsPrivate(sourceCell))
    {
        sourceCell = source.m_empty;
        return;
    }
    if (target.IsPrivate(targetCell) && targetCell != sourceCell)
        delete targetCell;
    targetCell = sourceCell;
    sourceCell = source.m_empty;
}

void qnvListSurface::SetDefaultNailElements(const qnvSurfaceElementList& nail)
{
    ++m_generation;
    // Changes the shared list in place, so all cells on m_default show the new elements at once,
    // as do raster copies that share it.
    m_default->assign(nail.begin(), nail.end());
}

void qnvListSurface::MaterializeHalfNails()
{
    for (Cell& cell : m_cells)
    {
        if (cell == m_min || cell == m_max)
            cell = NewNailCopy(m_nailPool, *cell);
    }
}

void qnvListSurface::AppendElement(qnvSurfaceElementList& nail, const qnvSurfaceElement& element)
{
    // Crossings come in pairs: a nail's first one makes room for its partner,
    // which saves a regrowth (and a free) on nearly every nail of a raster run.
    if (nail.capacity() == 0)
        nail.reserve(2);
    nail.push_back(element);
}

void qnvListSurface::AddElementAt(float x, float y, float depth, const qnvVertexData* data)
{
    int i, j;
    // Points outside the grid are dropped silently. Past this test the node is in the grid, so the
    // nail below cannot be null.
    if (!NodeAt(x, y, i, j))
        return;
    qnvSurfaceElementList* nail = GetNailForRasterWrite(i, j);
    qnvSurfaceElement element(depth, data != nullptr ? *data : kDefaultVertexData);
    element.vertexData.deviation = -1;
    AppendElement(*nail, element);
}

bool qnvListSurface::NodeAt(float x, float y, int& i, int& j) const
{
    // Compared as floats first: a NaN or far node never reaches the int cast.
    if (!(x >= 0.0f && y >= 0.0f && x < m_countU && y < m_countV))
        return false;
    // Truncates, so 3.9 falls on node 3; the values are not negative here.
    i = static_cast<int>(x);
    j = static_cast<int>(y);
    return InGrid(i, j);
}

// Combines cap hits on one cell. An empty cell takes the cap; a cell that already has the opposite
// cap now has both ends and becomes m_default. A private nail gets the cap's element appended,
// provided the cap has been initialised. A cell on m_default or on the same cap stays as it is, so
// repeated hits do no harm.
void qnvListSurface::MarkCap(float x, float y, Cell cap, Cell oppositeCap)
{
    int i, j;
    if (!NodeAt(x, y, i, j))
        return;
    Cell& cell = CellAt(i, j);
    if (cell == m_empty)
        cell = cap;
    else if (cell == oppositeCap)
        cell = m_default;
    else if (IsPrivate(cell) && !cap->empty())
        AddElementAt(x, y, cap->front().height, &cap->front().vertexData);
}

// Puts the half nail m_min on the cell. It turns into m_default only if m_max was there before.
void qnvListSurface::SetDefaultNailAt(float x, float y)
{
    MarkCap(x, y, m_min, m_max);
}

void qnvListSurface::SetMaxNailAt(float x, float y)
{
    MarkCap(x, y, m_max, m_min);
}

void qnvListSurface::AddPointAt(int i, int j, float height, const float (&normal)[3])
{
    qnvVertexData data;
    data.normal[0] = normal[0];
    data.normal[1] = normal[1];
    data.normal[2] = normal[2];
    AddElementAt(static_cast<float>(i), static_cast<float>(j), height, &data);
}

// Returns absolute heights, with m_baseOffset added back. Without a complete pair it returns false
// and leaves lo and hi untouched.
bool qnvListSurface::GetDefaultNailRange(float& lo, float& hi) const
{
    if (m_default->size() != 2)
        return false;
    lo = m_baseOffset + (*m_default)[0].height;
    hi = m_baseOffset + (*m_default)[1].height;
    return true;
}

// Only m_empty and m_default count as shared here; a half nail makes the result false. The range
// is inclusive and cut to the grid, and an empty range gives true.
bool qnvListSurface::AllCellsShared(int iMin, int iMax, int jMin, int jMax) const
{
    iMin = std::max(iMin, 0);
    jMin = std::max(jMin, 0);
    iMax = std::min(iMax, m_scalingU.count - 1);
    jMax = std::min(jMax, m_scalingV.count - 1);
    for (int j = jMin; j <= jMax; ++j)
    {
        for (int i = iMin; i <= iMax; ++i)
        {
            const qnvSurfaceElementList* nail = GetNail(i, j);
            if (nail != nullptr && nail != m_empty && nail != m_default)
                return false;
        }
    }
    return true;
}

void qnvListSurface::ResetOutside(float minU, float minV, float maxU, float maxV)
{
    const int countU = m_scalingU.count, countV = m_scalingV.count;
    // Rounds inwards, so only nodes inside the window are kept: with origin 0 and spacing 0.5, 1.2
    // to 2.9 gives ceil(2.4) = 3 to floor(5.8) = 5. The limits -1 and count let a window beside
    // the grid select no node at all.
    const int iMin = ClampedIndex(std::ceil((double(minU) - m_originU) / m_scalingU.spacing), -1, countU);
    const int jMin = ClampedIndex(std::ceil((double(minV) - m_originV) / m_scalingV.spacing), -1, countV);
    const int iMax = ClampedIndex(std::floor((double(maxU) - m_originU) / m_scalingU.spacing), -1, countU);
    const int jMax = ClampedIndex(std::floor((double(maxV) - m_originV) / m_scalingV.spacing), -1, countV);
    for (int j = 0; j < countV; ++j)
    {
        const bool rowOutside = j < jMin || j > jMax;
        for (int i = 0; i < countU; ++i)
        {
            if (rowOutside || i < iMin || i > iMax)
                ResetNail(i, j);
        }
    }
}

void qnvListSurface::ClipAllNails(float lo, float hi)
{
    // Brings the limits into the nails' own heights: with a base offset of 2, an absolute 5
    // becomes 3.
    const float low = lo - m_baseOffset, high = hi - m_baseOffset;
    const std::int64_t count = static_cast<std::int64_t>(m_cells.size());
    // Each nail clips alone; a large field is worth a team, cut in the
    // rasteriser's static blocks so a thread meets the nails it made.
    const int n = omp_in_parallel() || count < 8192 ? 1 : std::max(1, GetNumberOfProcessors());
#pragma omp parallel for schedule(static) num_threads(n) if (n > 1)
    for (std::int64_t k = 0; k < count; ++k)
    {
        const Cell cell = m_cells[static_cast<std::size_t>(k)];
        if (IsPrivate(cell))
            cell->ClipToRange(low, high);
    }
    // Clipping is idempotent, so once per sentinel serves all its cells.
    m_default->ClipToRange(low, high);
    // The sentinels are clipped outside the parallel loop, as many cells share them and threads
    // would otherwise write to the same list.
    m_empty->ClipToRange(low, high);
    m_min->ClipToRange(low, high);
    m_max->ClipToRange(low, high);
}

// Changes are kept per column and per row, not per cell. Marking (2, 3) and (5, 7) therefore also
// covers (2, 7) and (5, 3).
void qnvListSurface::MarkCellChanged(int i, int j)
{
    if (i < 0 || static_cast<std::size_t>(i) >= m_changedColumns.size() || j < 0 ||
        static_cast<std::size_t>(j) >= m_changedRows.size())
        throw std::out_of_range("invalid vector<bool> subscript");
    Mark(m_changedColumns[static_cast<std::size_t>(i)]);
    Mark(m_changedRows[static_cast<std::size_t>(j)]);
}

void qnvListSurface::SetAllChanged(bool changed)
{
    const std::uint8_t value = changed ? 1 : 0;
    for (ChangedFlags* flags : {&m_changedColumns, &m_changedRows})
        for (std::atomic<std::uint8_t>& flag : *flags)
            flag.store(value, std::memory_order_relaxed);
}

// Axis 0 selects the columns and any other value the rows.
void qnvListSurface::SetChangedFlags(int gridAxis, bool changed)
{
    const std::uint8_t value = changed ? 1 : 0;
    for (std::atomic<std::uint8_t>& flag : gridAxis == 0 ? m_changedColumns : m_changedRows)
        flag.store(value, std::memory_order_relaxed);
}

std::vector<bool> qnvListSurface::FlagsOf(const ChangedFlags& flags)
{
    std::vector<bool> result(flags.size());
    for (std::size_t k = 0; k < flags.size(); ++k)
        result[k] = flags[k].load(std::memory_order_relaxed) != 0;
    return result;
}

// Adds the absolute positions of the nail elements to the set, leaving out row 0 and column 0. The
// result counts the elements visited, so it can exceed the number of points added when some
// coincide.
std::size_t qnvListSurface::CollectPoints(std::set<std::array<float, 3>>& points) const
{
    const std::uint32_t d = m_direction.GetIndex();
    std::size_t inserted = 0;
    for (int j = 1; j < m_scalingV.count; ++j)
    {
        for (int i = 1; i < m_scalingU.count; ++i)
        {
            const qnvSurfaceElementList* nail = GetNail(i, j);
            if (nail == nullptr)
                continue;
            const float u = m_scalingU.GetCoordinate(i), v = m_scalingV.GetCoordinate(j);
            for (const qnvSurfaceElement& e : *nail)
            {
                const float w = m_baseOffset + e.height;
                std::array<float, 3> p;
                // Rotates (u, v, w) cyclically so that the height lands on the axis of index d:
                // for d = 1 it becomes y, u becomes z and v becomes x.
                if (d == 2)
                    p = {u, v, w};
                else if (d == 1)
                    p = {v, w, u};
                else
                    p = {w, u, v};
                points.insert(p);
                ++inserted;
            }
        }
    }
    return inserted;
}

// ---------------------------------------------------------------- accounting

float qnvListSurface::GetPointTolerance() const
{
    return PointToleranceFromExtent(m_extent, m_precision);
}

void qnvListSurface::RaiseExtent(float x)
{
    // Only ever widens the extent; Initialize sets it afresh.
    m_extent = std::max(m_extent, x);
}

std::uint64_t qnvListSurface::GetMemoryUsage() const
{
    std::uint64_t bytes = sizeof(*this) + m_cells.capacity() * sizeof(Cell);
    for (const Cell cell : m_cells)
    {
        // Counts the reserved capacity of a nail rather than its size, plus a fixed amount per
        // nail.
        if (cell != nullptr && cell != m_empty && cell != m_default)
            bytes += cell->capacity() * kElementBytes + kNailBytes;
    }
    return bytes;
}

void qnvListSurface::Free()
{
    if (LogsMemorySizes())
        QNV_LOG_LINE(L"Freeing qnvListSurface of size " << (GetMemoryUsage() >> 20) << L" Mbytes");
    ReleaseCells();
    // clear() keeps the vector's capacity, so the swap with an empty vector is what releases the
    // cell memory.
    std::vector<Cell>().swap(m_cells);
}

// Frees the nails taken over from a surface. Sentinels are skipped by address, and the storage's
// own shared pointers keep them alive for that comparison even if the surface is gone.
qnvListSurface::NailStorage::~NailStorage()
{
    qnvNailSlabStore::FreeBatch batch;
    for (const Cell cell : m_cells)
    {
        if (cell == nullptr)
            continue;
        bool sentinel = false;
        for (const std::shared_ptr<qnvSurfaceElementList>& s : m_sentinels)
            sentinel = sentinel || cell == s.get();
        if (!sentinel)
            DeleteNail(cell, batch);
    }
}

// Moves all cells out in one swap, so the nails can be freed later and apart from the surface. The
// surface has no cells afterwards and needs Initialize before it is used as a grid again.
qnvListSurface::NailStorage qnvListSurface::TakeNailStorage()
{
    NailStorage storage;
    storage.m_sentinels = {m_emptyShared, m_defaultShared, m_minShared, m_maxShared};
    ++m_generation;
    storage.m_cells.swap(m_cells);
    // The nails' slabs no longer serve the surface: they go once the storage frees its nails.
    qnvNailSlabStore::GiveBack(m_nailPool);
    return storage;
}

bool qnvListSurface::FinishIntersectionStructures()
{
    return m_structures.FinishAll();
}

void qnvListSurface::ResetIntersectionStructures()
{
    m_structures.Recreate();
}

// ---------------------------------------------------------------- rasteriser

void qnvListSurface::RasterizeTriangle(const cadcam::qnTPoint3d<float>& p0,
                                       const cadcam::qnTPoint3d<float>& p1,
                                       const cadcam::qnTPoint3d<float>& p2,
                                       const cadcam::qnTPoint3d<float>& normal)
{
    // The raster calls need the rasteriser that Initialize or the raster copy creates; a newly
    // constructed surface has none yet.
    m_rasterizer->RasterizeTriangleDepth(p0, p1, p2, normal);
}

void qnvListSurface::RasterizeMaxNailTriangle(const cadcam::qnTPoint3d<float>& p0,
                                              const cadcam::qnTPoint3d<float>& p1,
                                              const cadcam::qnTPoint3d<float>& p2,
                                              const cadcam::qnTPoint3d<float>& normal)
{
    m_rasterizer->RasterizeTriangleMaxNails(p0, p1, p2, normal);
}

void qnvListSurface::RasterizeMinNailTriangle(const cadcam::qnTPoint3d<float>& p0,
                                              const cadcam::qnTPoint3d<float>& p1,
                                              const cadcam::qnTPoint3d<float>& p2,
                                              const cadcam::qnTPoint3d<float>& normal)
{
    m_rasterizer->RasterizeTriangleDefaultNails(p0, p1, p2, normal);
}

cadcam::qnTPoint3d<float> qnvListSurface::GetRasterScale() const
{
    return cadcam::qnTPoint3d<float>(m_rasterizer->GetScaleI(), m_rasterizer->GetScaleJ(), 1.0f);
}
} // namespace Ardeval
