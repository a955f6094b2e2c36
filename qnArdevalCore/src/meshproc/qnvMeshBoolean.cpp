/*
 * Adds a mesh to a stock or cuts it out, and reports whether the stock changed. A visitor picks
 * the route by the kind of stock: a field workpiece goes straight to the mesh importer, while an
 * extended field workpiece has the mesh rasterised into a temporary workpiece on the same grid.
 * The three surfaces of that temporary are then merged into the stock's surfaces cell by cell,
 * which works only because equal indices mean the same nail. Regions and volume data are
 * invalidated, and the rendering updated, only after a real change.
 */
#include <qnArdevalCore/meshproc/qnvMeshBoolean.h>

#include <qnArdevalCore/collision/qnvVolumeComputation.h>
#include <qnArdevalCore/meshcut/qnvMeshImport.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/simulation/qnvThreadCounts.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>

#include <misc/qnException.h>

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace Ardeval
{
namespace
{
// Below this many cells a thread team costs more than the nails.
constexpr std::int64_t kParallelCells = 8192;

// Carries mesh and mode into the double dispatch and the result back out. It holds the mesh by
// reference, so it must not outlive the call that made it.
class WorkpieceDispatcher final : public qnvWorkpieceVisitor
{
public:
    WorkpieceDispatcher(const qnvMeshBoolean::Mesh& mesh, qnvMeshBoolean::Mode mode) : m_mesh(mesh), m_mode(mode) {}

    void Visit(qnvExtFieldWorkpiece& stock) override
    {
        if (m_mode == qnvMeshBoolean::Mode::Union)
        {
            m_changed = qnvMeshBoolean::UniteWithExtFieldStock(m_mesh, stock);
            if (m_changed)
                stock.ReleaseIntersectionBuffers();
        }
        else
            m_changed = qnvMeshBoolean::SubtractFromExtFieldStock(m_mesh, stock);
    }
    void Visit(qnvFieldWorkpiece& stock) override
    {
        const bool add = m_mode == qnvMeshBoolean::Mode::Union;
        // The importer handles both modes itself here, with the flag choosing between adding and
        // removing.
        m_changed = qnvMeshImport::AddMeshToFieldWorkpiece(m_mesh, stock, add, nullptr);
        if (m_changed && add)
            stock.ReleaseIntersectionBuffers();
    }
    bool Changed() const { return m_changed; }

private:
    const qnvMeshBoolean::Mesh& m_mesh;
    qnvMeshBoolean::Mode m_mode;
    bool m_changed = false;
};

bool Dispatch(const qnvMeshBoolean::Mesh& mesh, qnvWorkpiece& stock, qnvMeshBoolean::Mode mode)
{
    WorkpieceDispatcher dispatcher(mesh, mode);
    stock.Accept(dispatcher);
    return dispatcher.Changed();
}

// Gathers the three axis scalings into one value, so that two workpieces can be compared with a
// single equality test.
qnFieldCoordinateScaling3d ScalingsOf(qnvWorkpiece& stock)
{
    const qnvWorkpiece::Scaling* s = stock.GetFieldScalings();
    return qnFieldCoordinateScaling3d{s[0], s[1], s[2]};
}

[[noreturn]] void ThrowGridMismatch()
{
    throw misc::qnException(0, L"Import wp does not match stock in qnvMeshBoolean::Combine!");
}

qnvIntervalContext MakeContext(float snap, float keepStamp)
{
    qnvIntervalContext context(snap, keepStamp);
    qnvExtFieldRenderUpdateProxy::CreateEmpty(context.renderProxy);
    return context;
}
} // namespace

bool qnvMeshBoolean::Combine(const Mesh& mesh, qnvWorkpiece& stock)
{
    return Dispatch(mesh, stock, Mode::Union);
}

bool qnvMeshBoolean::Subtract(const Mesh& mesh, qnvWorkpiece& stock)
{
    return Dispatch(mesh, stock, Mode::Subtraction);
}

bool qnvMeshBoolean::UniteWithExtFieldStock(const Mesh& mesh, qnvExtFieldWorkpiece& stock)
{
    const qnvIntervalContext context = MakeContext(stock.GetNailPointMergeTolerance(), 0.0f);
    return CombineWithExtField(mesh, stock, context, Mode::Union);
}

// Passes the merge tolerance as snap and as keepStamp, where union passes zero for the latter.
bool qnvMeshBoolean::SubtractFromExtFieldStock(const Mesh& mesh, qnvExtFieldWorkpiece& stock)
{
    const float tolerance = stock.GetNailPointMergeTolerance();
    const qnvIntervalContext context = MakeContext(tolerance, tolerance);
    return CombineWithExtField(mesh, stock, context, Mode::Subtraction);
}

bool qnvMeshBoolean::CombineWithExtField(const Mesh& mesh, qnvExtFieldWorkpiece& stock,
                                         const qnvIntervalContext& context, Mode mode)
{
    // Waiting cuts must be in the nails before the mesh is merged, or the merge would work on an
    // outdated stock.
    stock.FlushPendingCuts();
    stock.GetInitialGeometry();

    const auto imported = std::make_unique<qnvExtFieldWorkpiece>();
    imported->SetTemporary(true);
    imported->SetDirectionMode(stock.IsAllDirections());
    const qnvWorkpiece::Scaling* s = stock.GetFieldScalings();
    qnvWorkpiece::Scaling along = s[2];
    if (!stock.IsAllDirections())
    {
        // Z alone reports no Z grid: the Z surface's range along the nail serves.
        const qnvListSurface& z = stock.GetSurface(2);
        along = qnvWorkpiece::Scaling(2, z.GetRange(), z.GetRange(), z.GetBaseOffset());
    }
    qnvWorkpiece::Box world(stock.GetWorldBoxMin(), stock.GetWorldBoxMax());
    // Scalings, box and requested precision all come from the stock, so that both grids get the
    // same cells.
    imported->InitializeWorldFromScaling(s[0], s[1], along, world, stock.GetRequestedPrecision());

    for (int d = 0; d < 3; ++d)
        if (imported->GetSurface(d).GetCells().size() != stock.GetSurface(d).GetCells().size())
            ThrowGridMismatch();
    // Equal cell counts do not prove equal grids: 100 by 200 and 200 by 100 both give 20000 cells,
    // hence the second check.
    if (!(ScalingsOf(*imported) == ScalingsOf(stock)))
        ThrowGridMismatch();

    qnvMeshImport::AddMeshToWorkpiece(mesh, *imported, false, nullptr);
    // Clipping precedes the merge, so parts of the mesh outside the stock's box do not reach its
    // nails.
    imported->ClipToWorldBox();

    bool changed = false;
    // The call stands left of the || so that a change in one direction does not short-circuit the
    // remaining ones; the same order is used in the loops below.
    for (int d = 0; d < 3; ++d)
        changed = ApplyCombine(imported->GetSurface(d), stock.GetSurface(d), context, mode) || changed;
    if (changed)
    {
        // The mesh's bounding box is enough, as its nails are the only source of changes.
        const qnvWorkpiece::Box box = mesh.GetBoundingBox();
        stock.InvalidateRegion(box);
        // The nails were written behind the volume tiles' back.
        qnvVolumeComputation::Invalidate(stock, box);
        stock.GetRenderManager().UpdateAfterCut();
    }
    return changed;
}

// Merges the non-empty imported nails into the stock nails of the same index, on several threads
// for large surfaces. If a cell throws, nails already combined keep their new state.
bool qnvMeshBoolean::ApplyCombine(const qnvListSurface& imported, qnvListSurface& stockSurface,
                                  const qnvIntervalContext& context, Mode mode)
{
    const std::vector<qnvListSurface::Cell>& cells = imported.GetCells();
    if (cells.size() != stockSurface.GetCells().size())
        throw misc::qnException(0, L"Sizes of surfaces do not match in qnvMeshBoolean::ApplyCombine!");
    const std::int64_t count = static_cast<std::int64_t>(cells.size());
    // Each cell is its own nail pair. The rasteriser's merge hands out cells
    // in the same static blocks, so every thread meets the nails it made.
    const int n = omp_in_parallel() || count < kParallelCells ? 1 : std::max(1, GetNumberOfProcessors());
    // Greater than any cell index, so it can stand for no failure.
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    // One record per thread, so results and failures are stored without locks.
    struct Run
    {
        bool changed = false;
        std::int64_t failedAt = kNone;
        std::exception_ptr failure;
    };
    std::vector<Run> runs(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(static) num_threads(n) if (n > 1)
    for (std::int64_t k = 0; k < count; ++k)
    {
        // With n at 1 this is 0 even inside a caller's parallel region, because the inactive
        // region still forms its own team of one.
        Run& run = runs[static_cast<std::size_t>(omp_get_thread_num())];
        const qnvSurfaceElementList* nail = cells[static_cast<std::size_t>(k)];
        // Empty nails are skipped before write access to the stock is requested. After a failure a
        // thread passes over the rest of its cells, while the other threads carry on.
        if (nail->empty() || run.failedAt != kNone)
            continue;
        try
        {
            qnvSurfaceElementList& target = *stockSurface.GetNailForWriteByIndex(static_cast<std::size_t>(k));
            run.changed = CombineNail(context, *nail, target, mode) || run.changed;
        }
        catch (...)
        {
            // A thread's cells rise, so its first failure is its lowest.
            run.failedAt = k;
            // An exception must not leave an OpenMP loop body, so it is parked here and rethrown
            // after the loop.
            run.failure = std::current_exception();
        }
    }
    // The failure of the lowest cell, as the loop in cell order would meet it.
    const Run* first = nullptr;
    bool changed = false;
    // If one thread failed at cell 12000 and another at 9000, the exception from 9000 is the one
    // rethrown, whatever the timing.
    for (const Run& run : runs)
    {
        changed = changed || run.changed;
        if (run.failedAt != kNone && (first == nullptr || run.failedAt < first->failedAt))
            first = &run;
    }
    if (first != nullptr)
        std::rethrow_exception(first->failure);
    return changed;
}

// Reads the imported nail as consecutive pairs of interval start and end. A nail of five elements
// yields the pairs 0-1 and 2-3, and the last element is ignored; an empty nail yields none.
bool qnvMeshBoolean::CombineNail(const qnvIntervalContext& context, const qnvSurfaceElementList& importedNail,
                                 qnvSurfaceElementList& stockNail, Mode mode)
{
    bool changed = false;
    for (std::size_t k = 0; k + 1 < importedNail.size(); k += 2)
    {
        const qnvSurfaceElement& e0 = importedNail[k];
        const qnvSurfaceElement& e1 = importedNail[k + 1];
        if (mode == Mode::Union)
        {
            changed = stockNail.AddInterval(e0.height, e1.height, e0.vertexData, e1.vertexData, context) || changed;
            continue;
        }
        // Copies, because the imported nail is const. The cut surface bounds the remaining
        // material from the other side: removing 2 to 5 from a stock of 0 to 10 leaves a top at 2,
        // where the mesh's outward normal pointed down, so the normals are reversed.
        qnvVertexData lower = e0.vertexData, upper = e1.vertexData;
        for (int a = 0; a < 3; ++a)
        {
            lower.normal[a] = -lower.normal[a];
            upper.normal[a] = -upper.normal[a];
        }
        changed = stockNail.SubtractInterval(e0.height, e1.height, lower, upper, context) || changed;
    }
    return changed;
}
} // namespace Ardeval
