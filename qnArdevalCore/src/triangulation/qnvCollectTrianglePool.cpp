// The pool of collect triangles: hand-out, parking until the face
// neighbours are ready, repair, hand-back and trimming.
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <sstream>

namespace Ardeval
{
namespace
{
using Pointer = qnvCollectTrianglePool::CollectTrianglePointer;

std::wostream& operator<<(std::wostream& out, const qnvCollectTrianglePool::Cell& c)
{
    return out << L"[" << c.x << L"," << c.y << L"," << c.z << L"]";
}

qnvCollectTriangle& Deref(const Pointer& p)
{
    return *p;
}
} // namespace

// The expression is evaluated only when logging is on, so it must have no side effects. The
// do-while makes the macro a single statement, which the unbraced ifs in this file need.
#define QNV_POOL_LINE(expr)                                                                                   \
    do                                                                                                         \
    {                                                                                                          \
        if (Logging())                                                                                         \
            QNV_LOG_LINE(expr);                                                                                \
    } while (0)

// The pool keeps only the address of the grid, so the grid has to outlive it.
qnvCollectTrianglePool::qnvCollectTrianglePool(const qnvFieldRenderSubVolumes3d<>& grid)
    : m_grid(&grid), m_edgeVertexGrid(grid.GetScaling(0), grid.GetScaling(1), grid.GetScaling(2),
                                      grid.GetEdgeLength(), grid.GetEdgeLength(), grid.GetEdgeLength())
{
}

bool qnvCollectTrianglePool::Logging() const
{
    return m_debug && qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
}

bool qnvCollectTrianglePool::InGrid(const Cell& c) const
{
    return c.x >= 0 && c.y >= 0 && c.z >= 0 && c.x < m_grid->GetCountX() && c.y < m_grid->GetCountY() &&
           c.z < m_grid->GetCountZ();
}

// A negative x is the mark GetFaceNeighbourCells sets for a neighbour that does not count. The
// pointer refers to the map's own element and is dead once that cell is removed.
qnvCollectTrianglePool::PendingElement* qnvCollectTrianglePool::Find(const Cell& c)
{
    if (c.x < 0)
        return nullptr;
    const auto found = m_pendingCTs.find(c);
    return found == m_pendingCTs.end() ? nullptr : &found->second;
}

// The order is that of the face numbers in FaceOffset, so index f can be used for maps, sizes and
// levels alike.
void qnvCollectTrianglePool::GetFaceNeighbourCells(const Cell& cell, Cell (&neighbours)[6]) const
{
    static const int offsets[6][3] = {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (int f = 0; f < 6; ++f)
    {
        Cell n{cell.x + offsets[f][0], cell.y + offsets[f][1], cell.z + offsets[f][2]};
        // The bounds test has to come first, because the grid is read at n right after it. A
        // uniform cell is treated like one outside: it is not waited for.
        if (!InGrid(n) || (*m_grid)(n.x, n.y, n.z).uniform)
            n.x = -1;
        neighbours[f] = n;
    }
}

// Fills slots 0 to 5 with the face neighbours' records and 6 to 17 with those across the edges, as
// SnapVertex expects. Only the edge slots get their sizes here; RepairPendingElement sets those of
// the faces from the triangle lists.
void qnvCollectTrianglePool::CollectNeighbourRecords(const Cell& cell, RepairContext& context)
{
    static const int faces[6][3] = {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (int f = 0; f < 6; ++f)
    {
        const Cell n{cell.x + faces[f][0], cell.y + faces[f][1], cell.z + faces[f][2]};
        context.neighbourGridRecords[f] = InGrid(n) ? &m_edgeVertexGrid(n.x, n.y, n.z) : nullptr;
    }
    for (int e = 0; e < 12; ++e)
    {
        int o[3];
        qnvCollectTriangleOptimizer::EdgeNeighbourOffset(e, o);
        const Cell n{cell.x + o[0], cell.y + o[1], cell.z + o[2]};
        EdgeVertices* record = InGrid(n) ? &m_edgeVertexGrid(n.x, n.y, n.z) : nullptr;
        context.neighbourGridRecords[6 + e] = record;
        context.neighbourSizes[6 + e] = record != nullptr ? record->size : 0;
    }
}

// Hands out n collect triangles, taking free ones from the front and creating the rest. With n = 5
// and 3 free, 3 are reused and 2 are new.
void qnvCollectTrianglePool::FillWithFree(CollectTriangles& array, std::uint64_t n)
{
    array.assign(static_cast<std::size_t>(n), Pointer());
    const std::size_t reused = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_freeCTs.size()));
    std::copy(m_freeCTs.begin(), m_freeCTs.begin() + std::ptrdiff_t(reused), array.begin());
    // What was handed out leaves the free list, otherwise the next call would give the same
    // objects away again.
    m_freeCTs.erase(m_freeCTs.begin(), m_freeCTs.begin() + std::ptrdiff_t(reused));
    for (std::size_t k = reused; k < array.size(); ++k)
        array[k] = Pointer(new qnvCollectTriangle());
    QNV_POOL_LINE(L"CTPOOL::FillWithFree, reused " << reused);
    if (reused < n)
        QNV_POOL_LINE(L"CTPOOL: CREATED NEW CTs: " << (n - reused)
                                                  << L", total: " << (m_pendingCTs.size() + n));
}

// A repair against the sub-volume's own finer boxes only: the context gets no neighbours. The map
// is a member used again for each call, and it must be filled before RepairMesh searches it.
void qnvCollectTrianglePool::RepairAlone(qnvCollectTriangle& ct)
{
    RepairContext context(m_repairSideMap);
    m_optimizer.CollectCubeFaceSides(ct.builder.GetTriangleList(), m_repairSideMap);
    m_optimizer.RepairMesh(ct, context);
}

void qnvCollectTrianglePool::RepairTVertices(CollectTriangles& array, int mode)
{
    RepairTVertices(array, mode, EdgeMaps());
}

// The part of a repair that needs no neighbour, done ahead of time. The conversion has to come
// before the collecting, because the side records copy the level words.
misc::qnAutoPointer<CubeFaceSideMap> qnvCollectTrianglePool::PrepareOwnRepair(qnvCollectTriangle& ct) const
{
    ct.builder.TriangulateCycleCollection();
    m_optimizer.ConvertSubdivisionStep(ct.builder.GetTriangleList(), ct.size);
    misc::qnAutoPointer<CubeFaceSideMap> map(new CubeFaceSideMap());
    m_optimizer.CollectCubeFaceSides(ct.builder.GetTriangleList(), *map);
    return map;
}

// Mode 0 passes the triangles on unrepaired, mode 1 repairs each one by itself, and any other
// value parks them until their neighbours arrive. Prepared maps are matched by position in the
// array; a short list or a null map just means that the steps are done here.
void qnvCollectTrianglePool::RepairTVertices(CollectTriangles& array, int mode, const EdgeMaps& prepared)
{
    for (std::size_t p = 0; p < array.size(); ++p)
    {
        Pointer ct = array[p];
        qnvCollectTriangle& c = Deref(ct);
        // Nothing of a collect triangle changes between its preparation and
        // its turn here: the map is the one these steps would make now.
        const bool ready = mode == 2 && p < prepared.size() && !prepared[p].IsNull();
        if (!ready)
        {
            c.builder.TriangulateCycleCollection();
            m_optimizer.ConvertSubdivisionStep(c.builder.GetTriangleList(), c.size);
        }
        if (mode == 0)
            m_NextRenderedSubVolumes.push_back(ct);
        else if (mode == 1)
        {
            RepairAlone(c);
            m_NextRenderedSubVolumes.push_back(ct);
        }
        else
            InsertPending(ct, ready ? prepared[p] : misc::qnAutoPointer<CubeFaceSideMap>());
    }
    array.clear();
}

void qnvCollectTrianglePool::InsertNewPendingElement(const CollectTrianglePointer& pointer)
{
    InsertPending(pointer, misc::qnAutoPointer<CubeFaceSideMap>());
}

// Parks a collect triangle and runs the repairs its arrival makes possible. missingNeighbours
// counts neighbours that have not arrived, and a cell is repaired when it drops to 0.
// openNeighbours counts those not yet repaired, and a cell leaves the pool when that drops to 0,
// since until then a neighbour may still read its map and vertices.
void qnvCollectTrianglePool::InsertPending(const CollectTrianglePointer& pointer,
                                           misc::qnAutoPointer<CubeFaceSideMap> map)
{
    qnvCollectTriangle& ct = Deref(pointer);
    const Cell key = CellOf(ct);
    Cell cells[6];
    GetFaceNeighbourCells(key, cells);
    PendingElement* neighbours[6];
    std::uint16_t valid = 0, missing = 0;
    for (int f = 0; f < 6; ++f)
    {
        neighbours[f] = Find(cells[f]);
        if (cells[f].x < 0)
            continue;
        ++valid;
        if (neighbours[f] == nullptr)
            ++missing;
    }
    for (PendingElement* n : neighbours)
    {
        if (n == nullptr)
            continue;
        // A neighbour at 0 has already seen all of its own neighbours arrive, this cell included,
        // so a further arrival means the counts are broken.
        if (n->missingNeighbours == 0)
            throw misc::qnException(0, L"Unexpected 0 in qnvCollectTrianglePool::InsertNewPendingElement!");
        --n->missingNeighbours;
    }
    QNV_POOL_LINE(L"CTPOOL: insert " << key << L" " << missing << L", " << valid);
    // No neighbour to wait for and none that will read this cell, so it can be repaired and
    // finished without being parked.
    if (valid == 0)
    {
        QNV_POOL_LINE(L"CTPOOL: remove immediately! " << missing << L", " << 0);
        RepairAlone(ct);
        m_NextRenderedSubVolumes.push_back(pointer);
        return;
    }
    if (map.IsNull())
    {
        map = misc::qnAutoPointer<CubeFaceSideMap>(new CubeFaceSideMap());
        ct.builder.TriangulateCycleCollection();
        // Collected before any repair and kept with the element, so neighbours repaired later
        // still find the original sides and not the split ones.
        m_optimizer.CollectCubeFaceSides(ct.builder.GetTriangleList(), *map);
    }
    PendingElement element;
    element.cell = key;
    element.collectTriangle = pointer;
    element.edgeMap = map;
    element.missingNeighbours = missing;
    element.openNeighbours = valid;
    // The neighbour pointers were taken before this insertion and are used after it, so the map
    // must not move its elements when it grows.
    m_pendingCTs[key] = element;
    bool repaired = false;
    if (missing == 0)
    {
        QNV_POOL_LINE(L"CTPOOL: repair immediately!");
        RepairPendingElement(*Find(key), neighbours);
        repaired = true;
    }
    // This cell may have been the last one some neighbours were waiting for. They are repaired
    // now, while all elements are still present; removal starts only when these repairs are done.
    for (PendingElement* n : neighbours)
        if (n != nullptr && n->missingNeighbours == 0)
            RepairWithPresentNeighbours(*n);
    // Removals below erase elements: remember the cells first.
    Cell ready[6];
    int readyCount = 0;
    for (PendingElement* n : neighbours)
        if (n != nullptr && n->missingNeighbours == 0)
            ready[readyCount++] = n->cell;
    // Take two cells A and B that have only each other. A is parked with both counts at 1; B's
    // arrival repairs B, then A. The update for A brings B's open count to 0 and removes B, and
    // the update for B removes A. The element is looked up anew each time because an earlier
    // update may have erased it.
    for (int r = 0; r < readyCount; ++r)
        UpdateAfterGlobalRepair(Find(ready[r]), ready[r]);
    if (repaired)
        UpdateAfterGlobalRepair(Find(key), key);
}

// Looks the neighbours up afresh; one that is absent stays null and is left out of the repair.
void qnvCollectTrianglePool::RepairWithPresentNeighbours(PendingElement& element)
{
    Cell cells[6];
    GetFaceNeighbourCells(element.cell, cells);
    PendingElement* neighbours[6];
    for (int f = 0; f < 6; ++f)
        neighbours[f] = Find(cells[f]);
    RepairPendingElement(element, neighbours);
}

// Gathers all that RepairMesh reads about the surroundings. The context holds addresses of the
// neighbours' vertex tables, so none of them may leave the pool during the repair.
void qnvCollectTrianglePool::RepairPendingElement(PendingElement& element, PendingElement* const (&neighbours)[6])
{
    QNV_POOL_LINE(L"CTPOOL: repair " << element.cell << L" " << element.missingNeighbours << L", "
                                     << element.openNeighbours);
    RepairContext context(*element.edgeMap);
    qnvCollectTriangle& ct = Deref(element.collectTriangle);
    ct.builder.TriangulateCycleCollection();
    const Brenvik::BuildCubeTrianglesTriangleList& own = ct.builder.GetTriangleList();
    context.ownVertexSet = &own.GetVertexTable();
    context.ownLevel = static_cast<std::int32_t>(own.level);
    context.ownSize = static_cast<std::int32_t>(own.cubeSize);
    for (int f = 0; f < 6; ++f)
    {
        PendingElement* n = neighbours[f];
        // For a skipped neighbour the face map stays null, and FindCubeFaceSide passes over it.
        if (n == nullptr)
            continue;
        context.faceMaps[f] = n->edgeMap;
        qnvCollectTriangle& other = Deref(n->collectTriangle);
        other.builder.TriangulateCycleCollection();
        const Brenvik::BuildCubeTrianglesTriangleList& list = other.builder.GetTriangleList();
        context.faceVertexSets[f] = &list.GetVertexTable();
        context.faceLevels[f] = static_cast<std::int32_t>(list.level);
        context.neighbourSizes[f] = static_cast<std::int32_t>(list.cubeSize);
    }
    CollectNeighbourRecords(element.cell, context);
    // Must run before RepairMesh: SnapVertex moves a vertex on a sub-volume edge only if the own
    // grid record already contains it.
    StoreEdgeVertices(ct, context);
    m_optimizer.RepairMesh(ct, context);
    for (misc::qnAutoPointer<CubeFaceSideMap>& map : context.faceMaps)
        map = misc::qnAutoPointer<CubeFaceSideMap>();
}

// Saves the vertices on the sub-volume's twelve edges in the grid. Cells across an edge are not
// counted as neighbours and may be repaired long after this one has left the pool; the record is
// what they can still read.
void qnvCollectTrianglePool::StoreEdgeVertices(qnvCollectTriangle& ct, RepairContext& context)
{
    const Cell cell = CellOf(ct);
    if (!InGrid(cell))
        return;
    EdgeVertices& record = m_edgeVertexGrid(cell.x, cell.y, cell.z);
    record.size = context.ownSize;
    const std::int32_t s = record.size;
    if (context.ownVertexSet != nullptr)
        for (const Brenvik::EdgeVertexEntry& e : *context.ownVertexSet)
            if ((e.entryKey.c1 == 0 || e.entryKey.c1 == s) && (e.entryKey.c2 == 0 || e.entryKey.c2 == s))
                record.entries.insert(e);
    context.ownGridRecord = &record;
}

// Reports the repair of `cell` to its neighbours by lowering their open counts. The element may be
// null because an earlier update removed it; the cell is passed separately so that its neighbours
// are still counted down.
void qnvCollectTrianglePool::UpdateAfterGlobalRepair(PendingElement* element, const Cell& cell)
{
    if (element != nullptr && element->openNeighbours == 0)
        RemovePendingElement(*element);
    Cell cells[6];
    GetFaceNeighbourCells(cell, cells);
    for (const Cell& c : cells)
    {
        PendingElement* n = Find(c);
        if (n == nullptr)
            continue;
        if (n->openNeighbours == 0)
            throw misc::qnException(0, L"Unexpected 0 in qnvCollectTrianglePool::UpdateAfterGlobalRepair!");
        if (n->openNeighbours-- == 1)
            RemovePendingElement(*n);
    }
}

void qnvCollectTrianglePool::RemovePendingElement(PendingElement& element)
{
    QNV_POOL_LINE(L"CTPOOL: remove " << element.cell << L" " << element.missingNeighbours << L", "
                                     << element.openNeighbours);
    m_NextRenderedSubVolumes.push_back(element.collectTriangle);
    // Copied first, because the reference points into the element that erase destroys. The caller
    // must not use the element afterwards.
    const Cell cell = element.cell;
    m_pendingCTs.erase(cell);
}

void qnvCollectTrianglePool::FillWithFinished(CollectTriangles& array, bool lastBatch)
{
    QNV_POOL_LINE(L"CTPOOL::FillWithFinished, finished " << m_NextRenderedSubVolumes.size());
    // No more cells will arrive, so those still parked are repaired with whatever neighbours are
    // present.
    if (lastBatch)
    {
        QNV_POOL_LINE(L"Force finished: " << m_pendingCTs.size());
        for (auto& entry : m_pendingCTs)
        {
            QNV_POOL_LINE(entry.second.cell);
            RepairWithPresentNeighbours(entry.second);
            m_NextRenderedSubVolumes.push_back(entry.second.collectTriangle);
        }
        // Cleared only after the loop: a later entry may still need the side map and vertices of
        // an earlier one.
        m_pendingCTs.clear();
    }
    if (&array != &m_NextRenderedSubVolumes)
        array.swap(m_NextRenderedSubVolumes);
    // After the swap this list holds what the caller's array contained before; it is dropped here.
    m_NextRenderedSubVolumes.clear();
}

// Returned objects go to the front, where FillWithFree takes them first. The surplus is cut from
// the end, so the ones that have been free longest go: with 10 in the list and maxFree 8, the last
// two are released.
void qnvCollectTrianglePool::ShrinkFreePool(CollectTriangles& array, std::uint64_t maxFree)
{
    m_freeCTs.insert(m_freeCTs.begin(), array.begin(), array.end());
    if (m_freeCTs.size() > maxFree)
    {
        QNV_POOL_LINE(L"CTPOOL: shrink free pool from " << m_freeCTs.size() << L" to " << maxFree);
        m_freeCTs.resize(static_cast<std::size_t>(maxFree));
    }
    array.clear();
}

// Drops parked and finished triangles without repairing or handing them out; the free list is kept
// for the next run.
void qnvCollectTrianglePool::CleanUp()
{
    if (!m_pendingCTs.empty())
        QNV_POOL_LINE(L"qnqnvCollectTrianglePool::CleanUp need to clean up => m_pendingCTs.size() =="
                      << m_pendingCTs.size());
    if (!m_NextRenderedSubVolumes.empty())
        QNV_POOL_LINE(L"qnqnvCollectTrianglePool::CleanUp need to clean up => m_NextRenderedSubVolumes.size() =="
                      << m_NextRenderedSubVolumes.size());
    m_pendingCTs.clear();
    m_NextRenderedSubVolumes.clear();
    ResetSubVolumeGrid();
}

// Only the entries go, and each record's size stays behind. SnapVertex skips a record without
// entries, so such a size is not used for a match.
void qnvCollectTrianglePool::ResetSubVolumeGrid()
{
    for (EdgeVertices& record : m_edgeVertexGrid.elements)
        record.entries.clear();
}
} // namespace Ardeval
