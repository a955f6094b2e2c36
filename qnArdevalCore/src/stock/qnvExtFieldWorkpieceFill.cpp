// Adding the initial material to the three-direction stock and clipping it
// to the world box.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <qnArdevalCore/collision/qnTFractedMesh.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/meshcut/qnvCylinderRasterizer.h>
#include <qnArdevalCore/meshcut/qnvMeshImport.h>
#include <qnArdevalCore/meshcut/qnvRevolvedStockRasterizer.h>
#include <qnArdevalCore/meshcut/qnvSolidRasterizationOffsettedMesh.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnIProgressHandlerBase.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Ardeval
{
namespace
{
using P3 = cadcam::qnTPoint3d<float>;

// A world point in the local frame of nail direction d: grid axes first, nail axis last.
P3 ToLocal(const P3& p, int d)
{
    // The cyclic shift keeps the axes right-handed: d = 2 leaves (x, y, z) as it is, d = 0 gives
    // (y, z, x) and d = 1 gives (z, x, y).
    const float c[3] = {p.x, p.y, p.z};
    return P3(c[(d + 1) % 3], c[(d + 2) % 3], c[d]);
}

float Coordinate(const P3& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

// Adds the heights (world, along the nail) to nail (i, j); the caller's
// context (one per thread) notifies nobody.
void AddToNail(qnvListSurface& surface, int i, int j, float entry, float exit, const qnvVertexData& entryData,
               const qnvVertexData& exitData, const qnvIntervalContext& quiet)
{
    // A null nail is turned into an exception, so a position off the grid ends the fill instead of
    // being skipped.
    qnvSurfaceElementList* nail = surface.GetNailForWrite(i, j);
    if (nail == nullptr)
        throw std::out_of_range("invalid vector<T> subscript");
    // Nails store heights relative to the surface's base offset: with a base of 10, a world
    // interval from 12 to 15 is stored as 2 to 5.
    const float base = surface.GetBaseOffset();
    nail->AddInterval(entry - base, exit - base, entryData, exitData, quiet);
}

// The nail-by-nail fill of a cylinder (axis and base point in world
// coordinates; a negative length runs against the axis).
void FillCylinder(qnvListSurface& surface, const P3& axis, const P3& basePoint, float radius, float length)
{
    const int d = static_cast<int>(surface.GetDirection().GetIndex());
    const qnvCylinderRasterizer cylinder(ToLocal(axis, d), ToLocal(basePoint, d), radius, length);
    // Earlier content is dropped first, so a nail that the loop skips ends up empty and does not
    // keep old material.
    surface.ResetAllToEmpty();
    const qnvDexelFieldView view = qnvDexelFieldView::Create(surface);
    const qnvIntervalContext quiet;
    qnvVertexData entryData, exitData;
    for (int i = 0; i < view.first.count; ++i)
    {
        for (int j = 0; j < view.second.count; ++j)
        {
            const float position[2] = {view.first.GetCoordinate(i), view.second.GetCoordinate(j)};
            float entry = 0.0f, exit = 0.0f;
            // A miss and an interval with an end at plus or minus 3e38 are treated alike: no
            // finite height exists to store, so the nail stays empty.
            if (!cylinder.GetNailInterval(position, entry, exit, entryData, exitData) || std::fabs(entry) == 3e38f ||
                std::fabs(exit) == 3e38f)
                continue;
            AddToNail(surface, i, j, entry, exit, entryData, exitData, quiet);
        }
    }
}

// Fills a box without visiting nails one by one. The corners must already be ordered, lo not above
// hi on any axis; ToLocal only permutes the components, so that order survives in the local frame.
void FillBox(qnvListSurface& surface, const P3& lo, const P3& hi)
{
    const int d = static_cast<int>(surface.GetDirection().GetIndex());
    const P3 l = ToLocal(lo, d), h = ToLocal(hi, d);
    surface.ClearSentinelsAndReset();
    // Each nail first gets the full height range, and the grid rectangle is cut out afterwards. In
    // the reverse order this call would refill the nails just reset outside the box.
    surface.SetAllToDefault(l.z, h.z);
    surface.ResetOutside(l.x, l.y, h.x, h.y);
}

// Trims existing material to a box in both senses: the z components limit the heights along the
// nails, the x and y components limit which nails may hold material at all.
void ClipSurface(qnvListSurface& surface, const P3& lo, const P3& hi)
{
    const int d = static_cast<int>(surface.GetDirection().GetIndex());
    const P3 l = ToLocal(lo, d), h = ToLocal(hi, d);
    surface.ClipAllNails(l.z, h.z);
    surface.ResetOutside(l.x, l.y, h.x, h.y);
}

// Shared by the sections of one offsetted-mesh fill. Any section may raise cancel and all of them
// poll it; percentage is written only by the thread that reports progress and is read after the
// sections have joined.
struct CancelState
{
    volatile bool cancel = false;
    double percentage = 0.0;
};

// One section of the offsetted-mesh fill.
void FillOffsetted(qnvListSurface& surface, const cadcam::qnTFractedMesh<float>& mesh,
                   qnIProgressHandlerBase* handler, CancelState& state)
{
    const int d = static_cast<int>(surface.GetDirection().GetIndex());
    // Planes 0, 1, 2 are the grids of the Z, X and Y nails.
    const qnvSolidRasterizationOffsettedMesh<float> body(mesh, (d + 1) % 3);
    const qnvDexelFieldView view = qnvDexelFieldView::Create(surface);
    const auto& box = body.GetBox();
    // Turns a coordinate range into a half-open index range, rounded outwards and limited to the
    // grid. With origin 0, spacing 0.5 and enough nails, 1.2 to 3.1 gives floor(2.4) = 2 and
    // ceil(6.2) = 7, so indices 2 to 6 are visited.
    const auto range =
        [](float lo, float hi, const ArdevalUtil::qnFieldCoordinateScaling& s, int& first, int& end)
    {
        first = static_cast<int>(std::max(0.0, std::floor((double(lo) - s.origin) / s.spacing)));
        end = static_cast<int>(std::min(double(s.count), std::ceil((double(hi) - s.origin) / s.spacing)));
    };
    int i0, i1, j0, j1;
    range(box.minU, box.maxU, view.first, i0, i1);
    range(box.minV, box.maxV, view.second, j0, j1);
    // A body beside the grid leaves the surface untouched. The return also guarantees that rows
    // and total are above zero for the divisions below.
    if (i1 <= i0 || j1 <= j0)
        return;
    const std::uint64_t rows = std::uint64_t(i1 - i0), total = rows * std::uint64_t(j1 - j0);
    // The abort question is asked about a thousand times per surface, never more often than every
    // second nail: 200 rows of 300 nails make 60000, so every 60th nail asks.
    const std::uint64_t interval = std::max<std::uint64_t>(2, total / 1000);
    // Only thread 0 of the team talks to the progress handler, which keeps its calls on one
    // thread. The other sections learn of an abort through state.cancel.
    const bool owner = omp_get_thread_num() == 0;
    const std::uint64_t reportEvery = std::max<std::uint64_t>(2, rows / 10);
    bool reporterAborted = false;
    if (owner && handler != nullptr)
        handler->SetStepCount(static_cast<std::uint32_t>(rows));
    // Both are reused for each interval; the loop overwrites just the normals, and the remaining
    // vertex data keeps its initial values.
    qnvVertexData entryData, exitData;
    const qnvIntervalContext quiet;
    std::uint64_t m = 0;
    for (int i = i0; i < i1; ++i)
    {
#pragma omp flush
        // The flag may have been raised by another section, so it is read again before each row
        // and each nail.
        if (state.cancel)
            break;
        for (int j = j0; j < j1 && !state.cancel; ++j, ++m)
        {
            const auto intervals = body.GetNailIntervals(view.first.GetCoordinate(i), view.second.GetCoordinate(j));
            // A nail can cross the body several times; each crossing is added as an interval of
            // its own.
            for (const auto& v : intervals->nails)
            {
                for (int k = 0; k < 3; ++k)
                {
                    entryData.normal[k] = v.lower.normal[k];
                    exitData.normal[k] = v.upper.normal[k];
                }
                AddToNail(surface, i, j, v.lower.height, v.upper.height, entryData, exitData, quiet);
            }
            if (owner && m % interval == 0 &&
                (reporterAborted || (handler != nullptr && handler->IsAborted())))
            {
                state.percentage =
                    qnvExtFieldWorkpiece::RoundToDecimals(100.0 * double(m) / double(total), 0);
                state.cancel = true;
            }
        }
        if (owner && handler != nullptr)
        {
            // Rows are counted from i0 and not from the grid's edge, to match the step count set
            // above: with i0 = 40, finishing row 40 reports 1.
            const std::uint64_t done = std::uint64_t(i - i0 + 1);
            handler->SetPos(static_cast<std::uint32_t>(done));
            if (done % reportEvery == 0 && handler->IsAborted())
                reporterAborted = true;
            if (reporterAborted)
            {
                state.cancel = true;
#pragma omp flush
            }
        }
    }
}
} // namespace

// Rounds halves away from zero by keeping one extra digit, adding 5 to it and truncating. For n =
// 0, 2.5 becomes 25 + 5 = 30 and then 3, 2.4 becomes 29 and then 2, and -2.5 becomes -3.
double qnvExtFieldWorkpiece::RoundToDecimals(double x, int n)
{
    const double up = std::pow(10.0, n + 1), down = std::pow(10.0, n);
    return x >= 0.0 ? std::trunc((x * up + 5.0) / 10.0) / down : std::trunc((x * up - 5.0) / 10.0) / down;
}

qnvExtFieldWorkpiece::GeoDispatcher::GeoDispatcher(qnvExtFieldWorkpiece& workpiece)
    : m_workpiece(workpiece), m_closeOpenZBottom(workpiece.GetCloseOpenZBottom())
{
}

// Dispatches on the geometry's type through Accept, then clips, marks and heals. The order
// matters: marking follows clipping, so that summaries are rebuilt from the clipped nails, and
// healing comes last, on a stock whose flags and tolerance are already set.
void qnvExtFieldWorkpiece::AddVolume(const qnvInitStockGeometry& geometry, float tolerance)
{
    if (!m_initialized)
        throw misc::qnException(0, L"Cannot add volume to non-initialized qnvExtFieldWorkpiece!");
    GeoDispatcher dispatcher(*this);
    try
    {
        geometry.Accept(dispatcher);
    }
    catch (...)
    {
        // What was written stays; its summaries must not lie about it.
        MarkAllNailsChanged();
        NoteMaterialAdded();
        throw;
    }
    ClipToWorldBox();
    MarkAllNailsChanged();
    NoteMaterialAdded();
    // Reached only when the fill succeeded; after an exception the previous box flag stays in
    // place.
    m_isBoxStock = dispatcher.IsBoxStock();
    UpdateTolerance(tolerance);
    // An open or invalid stock mesh leaves disagreeing nails: refused here.
    if (m_healAfterAddVolume)
        HealStock(true, GetProgressHandler());
}

void qnvExtFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockCube& geometry)
{
    // The two corners may be any opposite pair, since FillBox needs them sorted: (5, 0, 2) and (1,
    // 3, 0) become lo (1, 0, 0) and hi (5, 3, 2).
    const P3& a = geometry.GetFirstCorner();
    const P3& b = geometry.GetSecondCorner();
    const P3 lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    const P3 hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    m_workpiece.ForEachActiveSurface([&](qnvListSurface& surface) { FillBox(surface, lo, hi); });
    m_isBoxStock = true;
}

void qnvExtFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockCylinder& geometry)
{
    m_workpiece.ForEachActiveSurface(
        [&](qnvListSurface& surface)
        {
            FillCylinder(surface, geometry.GetAxis(), geometry.GetBasePoint(), geometry.GetRadius(),
                         geometry.GetHeight());
        });
    m_isBoxStock = false;
}

void qnvExtFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockRevolved& geometry)
{
    // The three nail directions start from the enclosing cylinder; the
    // rotational field gets the exact profile, which reaches them with the
    // next write-back of turning changes.
    const P3 direction = qnvTurningTransformations::GetTurningAxisVector(geometry.GetTurningAxis());
    m_workpiece.ForEachActiveSurface(
        [&](qnvListSurface& surface) {
            FillCylinder(surface, direction, geometry.GetBasePoint(), geometry.GetRadius(),
                         geometry.GetLength());
        });
    m_isBoxStock = false;
    qnvUpdatedRenderable_RotationalFieldInstance& instance = m_workpiece.GetRotationalFieldInstance();
    instance.spindleState.UpdateRotaryAxis(geometry.GetTurningAxis(), m_workpiece);
    // A new field is converted from the cylinder and clears the pending
    // flag: the instance is marked only once the profile is in.
    qnvRotationalField& field = instance.GetOrCreateField();
    // This context carries the workpiece's merge tolerance, unlike the default one used for the
    // cylinder fill.
    const qnvIntervalContext quiet(m_workpiece.GetNailPointMergeTolerance(), 0.0f);
    RasterizeRevolvedStock(geometry.GetContour(), field, instance.GetChangedOrthoNails(),
                           instance.GetChangedParallelNails(), quiet);
    instance.MarkAllChanged();
}

void qnvExtFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockMesh& geometry)
{
    const cadcam::qnTMesh<float>& mesh = *geometry.GetMesh();
    // A mesh that is just a box takes the cube path, which needs no rasterizing and also sets the
    // box flag. The early return keeps the assignment at the end from clearing that flag.
    if (IsMeshABox(mesh))
    {
        QNV_DEBUG_LINE(L"Box assumed !!");
        const Box& box = mesh.GetBoundingBox();
        Visit(qnvInitStockCube(box.min, box.max));
        return;
    }
    qnvMeshImport::AddMeshToWorkpiece(mesh, m_workpiece, m_closeOpenZBottom, m_workpiece.GetProgressHandler());
    m_isBoxStock = false;
}

void qnvExtFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockOffsettedMesh& geometry)
{
    const misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> mesh = geometry.GetOffsettedMesh();
    // With one configured thread the team has one member, which runs the three sections one after
    // another.
    const int configured = omp_get_max_threads();
    QNV_DEBUG_LINE(L"Mesh offsetting has been started.");
    CancelState state;
    qnvExtFieldWorkpiece& w = m_workpiece;
    qnIProgressHandlerBase* handler = w.GetProgressHandler();
    const bool all = w.m_allDirections;
    // An exception must not leave an OpenMP region, so it is stored here and rethrown after the
    // sections have joined.
    std::exception_ptr failure;
    // One section per surface; a failure stops the others like a cancel.
    const auto section = [&](qnvListSurface& surface, bool active)
    {
        if (!active)
            return;
        QNV_DEBUG_LINE(L"omp_get_thread_num()" << L"=" << omp_get_thread_num());
        try
        {
            FillOffsetted(surface, *mesh, handler, state);
        }
        catch (...)
        {
#pragma omp critical(qnvExtFieldOffsetFailure)
            // Sections can fail at the same time, and assigning an exception_ptr is not atomic,
            // hence the critical block. The last failure stored is the one reported.
            failure = std::current_exception();
            state.cancel = true;
        }
    };
#pragma omp parallel sections num_threads(configured > 1 ? 3 : 1)
    {
#pragma omp section
        section(*w.m_surfaceZ, true);
#pragma omp section
        section(*w.m_surfaceX, all);
#pragma omp section
        section(*w.m_surfaceY, all);
    }
    QNV_DEBUG_LINE(L"After parallel sections");
    // Tested before the cancel flag, because a failure raises that flag too and would otherwise be
    // reported as a cancellation.
    if (failure)
        std::rethrow_exception(failure);
    // Nails filled before the cancellation are not undone; AddVolume catches the exception, marks
    // everything changed and passes it on.
    if (state.cancel)
    {
        char number[64];
        std::snprintf(number, sizeof number, "%f", state.percentage);
        std::wstring message =
            L"Ardeval::qnvExtFieldWorkpiece::GeoDispatcher::Visit - Mesh offsetting has been "
            L"canceled at ";
        // The text holds plain ASCII digits and a point, so it can be widened character by
        // character.
        message.append(number, number + std::char_traits<char>::length(number));
        message += L" %.";
        QNV_DEBUG_LINE(message);
        throw misc::qnException(0, message);
    }
    QNV_DEBUG_LINE(L"Mesh offsetting is done.");
    m_isBoxStock = false;
}

// Geometry that reaches this overload adds nothing and leaves the box flag alone.
void qnvExtFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockGeometry&) {}

void qnvExtFieldWorkpiece::ClipToWorldBox()
{
    const P3& lo = GetWorldBoxMin();
    const P3& hi = GetWorldBoxMax();
    ForEachActiveSurface([&](qnvListSurface& surface) { ClipSurface(surface, lo, hi); });
}

// Restores the world limits after material was added within sweptBox. Each nail direction is
// clipped only along its own axis, and only where the swept box passes the world box there: with a
// world z range of 0 to 50, a sweep up to 52 clips the Z nails but does not by itself touch X or Y
// nails.
void qnvExtFieldWorkpiece::ClipForAdditiveMove(const Box& sweptBox)
{
    const P3& lo = GetWorldBoxMin();
    const P3& hi = GetWorldBoxMax();
    bool changed = false;
    for (int a = 0; a < 3; ++a)
    {
        if (a != 2 && !m_allDirections)
            continue;
        // The comparisons are strict: a sweep that just reaches the limit needs no clipping.
        if (Coordinate(sweptBox.min, a) < Coordinate(lo, a) ||
            Coordinate(sweptBox.max, a) > Coordinate(hi, a))
        {
            GetSurface(a).ClipAllNails(Coordinate(lo, a), Coordinate(hi, a));
            changed = true;
        }
    }
    // Marking covers the whole stock, so it is done once after the loop and skipped when no
    // direction was clipped.
    if (changed)
        MarkAllNailsChanged();
}
} // namespace Ardeval
