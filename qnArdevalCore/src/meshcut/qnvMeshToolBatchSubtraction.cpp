// The batch of buffered mesh-tool steps: triangles in parallel over the steps,
// shared caps cancelled, the change box snapped to the nail grids, then every
// thread scans, rebuilds, clips and subtracts its own rows.
#include <qnArdevalCore/meshcut/qnvMeshToolStepBuffer.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/meshcut/IntersectBoxInPlace.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshVolumeSubtractor.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSweptVolume.h>
#include <qnArdevalCore/meshcut/qnvSegmentSubtraction.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
using Box = cadcam::qn3dBoundingBox<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

float Get(const cadcam::qnTPoint3d<float>& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

float& At(cadcam::qnTPoint3d<float>& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

// A box that is flat along one or two axes still counts as filled; only one whose corners
// coincide, or that is inverted or unset, does not.
bool IsSinglePointOrEmpty(const Box& box)
{
    return !box.IsInitialized() || box.max.x < box.min.x || box.max.y < box.min.y || box.max.z < box.min.z ||
           (box.min == box.max);
}

// The nails of the division covered by the box, as world coordinates.
Box SnapBoxToNailGrid(const Box& box, qnvExtFieldWorkpiece& stock, const FieldInterleaving& interleaving)
{
    Box result;
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    for (int d = 0; d < 3; ++d)
    {
        if (d != 2 && !stock.IsAllDirections())
            continue;
        // The two axes across the nails, in cyclic order: direction 2 gives X and Y, 0 gives Y and
        // Z, 1 gives Z and X.
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const float o = s[d].origin;
        // Only the depth along the nails is taken relative to the field origin; the two cross axes
        // stay in world coordinates.
        const qnvAlignedBox3 local(math::TVector3<float>(Get(box.min, u), Get(box.min, v), Get(box.min, d) - o),
                                   math::TVector3<float>(Get(box.max, u), Get(box.max, v), Get(box.max, d) - o));
        const qnvNailGroupField2d<AirGroup>& groups = stock.GetNailGroups(d, interleaving);
        const qnvNailRange range = groups.GetNailRange(local);
        const std::int32_t i0 = range.columns.begin, i1 = range.columns.end;
        const std::int32_t j0 = range.rows.begin, j1 = range.rows.end;
        if (i0 >= i1 || j0 >= j1)
            continue;
        const qnvNailGroupLayout& l = groups.GetLayout();
        const float u0 = l.first.spacing * static_cast<float>(i0) + l.first.origin;
        // The ranges are half open, so the last nail covered is i1 - 1, and likewise j1 - 1 for
        // the rows.
        const float u1 = l.first.spacing * static_cast<float>(i1 - 1) + l.first.origin;
        // A division holds only some of the rows, so its row number is first turned into a row of
        // the full grid. With stride 4, offset 1, spacing 0.5 and origin 0, row 2 is grid row 9 at
        // 4.5.
        const float v0 = l.second.spacing * static_cast<float>(j0 * l.rowStride + l.rowOffset) + l.second.origin;
        const float v1 = l.second.spacing * static_cast<float>((j1 - 1) * l.rowStride + l.rowOffset) + l.second.origin;
        At(result.min, u) = std::min(Get(result.min, u), u0);
        At(result.max, u) = std::max(Get(result.max, u), u1);
        At(result.min, v) = std::min(Get(result.min, v), v0);
        At(result.max, v) = std::max(Get(result.max, v), v1);
    }
    // The strict comparisons also turn away a box without extent along an axis, so a box returned
    // below has extent along all three.
    if (!(result.min.x < result.max.x) || !(result.min.y < result.max.y) || !(result.min.z < result.max.z))
        return Box();
    return result;
}

// Brings the nail groups field d of the division holds under the box up to
// date. A face test reads the groups its box covers (in the field's own
// axes), and a face box inside this box covers no other groups, so the tests
// then only read: concurrent steps need no lock.
void RefreshNailGroups(qnvExtFieldWorkpiece& stock, const Box& box, const FieldInterleaving& interleaving, int d)
{
    const int u = (d + 1) % 3, v = (d + 2) % 3;
    const qnvAlignedBox3 local(math::TVector3<float>(Get(box.min, u), Get(box.min, v), 0.0f),
                               math::TVector3<float>(Get(box.max, u), Get(box.max, v), 0.0f));
    qnvNailGroupField2d<AirGroup>& groups = stock.GetNailGroups(d, interleaving);
    const qnvNailRange range = groups.GetNailRange(local);
    if (range.IsEmpty())
        return;
    const qnvNailGroupLayout& l = groups.GetLayout();
    // The group ranges of the nail range, as the queries take them; the nail range starts at 0 or above.
    const std::int32_t g0 = range.columns.begin / l.groupWidth;
    // Taking 1 off the exclusive end before dividing keeps an end on a group border from adding
    // the next group. At width 8, columns 5 to 16 exclusive give groups 0 and 1, while an end of
    // 17 adds group 2.
    const std::int32_t g1 = std::min(l.groupsPerRow, (range.columns.end - 1) / l.groupWidth + 1);
    const std::int32_t h0 = range.rows.begin / l.groupHeight;
    const std::int32_t h1 = std::min(l.groupsPerColumn, (range.rows.end - 1) / l.groupHeight + 1);
    for (std::int32_t gj = h0; gj < h1; ++gj)
        for (std::int32_t gi = g0; gi < g1; ++gi)
            groups.GetCurrentGroup(gi, gj);
}
} // namespace

// Writes only to its own step, which lets the steps be shared out among threads. m_field and
// m_fieldAxis must be set beforehand.
void qnvMeshToolStepBuffer::CreateTrianglesOfStep(qnvMeshToolStep& step, qnvExtFieldWorkpiece& stock,
                                                  std::int32_t divisionCount)
{
    std::vector<MATH::Frame<float>> frames;
    MeshToolSweep::InterpolateStepFrames(step.start, step.end, step.subSteps, frames);
    const MeshToolSweep::RotationalStock turned{m_field, m_fieldAxis};
    MeshToolSweep::CreateStepTriangles(m_toolMesh->mesh, step.faceMask, frames, stock, turned, divisionCount,
                                       m_tolerance, step.triangles);
    MeshToolSweep::RemoveDuplicates(step.triangles);
}

cadcam::qn3dBoundingBox<float> qnvMeshToolStepBuffer::ComputeChangeBox(qnvExtFieldWorkpiece& stock,
                                                                      std::int32_t divisionCount) const
{
    Box box;
    for (const qnvMeshToolStep& step : m_steps)
    {
        Box t;
        for (const qnvMeshToolTriangle& triangle : step.triangles)
            for (const auto& p : triangle.m_p)
                t.AddPoint(p);
        // A step left without triangles adds nothing, not even its material box.
        if (!t.IsInitialized())
            continue;
        IntersectBoxInPlace(t, step.materialBox);
        box += t;
    }
    if (IsSinglePointOrEmpty(box))
        return box;
    // Snapping moves the sides inward onto nails, so the box is widened first. On a 0.5 grid from
    // 0, a box from 1.2 to 2.3 grows to about 0.7 to 2.8 and snaps to 1.0 to 2.5, which still
    // encloses it.
    const float grow = stock.GetMaxSpacing() + 1e-5f;
    box.Inflate(grow, grow, grow);
    Box snapped;
    // Each division knows only its own rows, so the full extent is the union over all of them.
    for (std::int32_t i = 0; i < divisionCount; ++i)
        snapped += SnapBoxToNailGrid(box, stock, FieldInterleaving(divisionCount, i));
    return snapped;
}

// Each thread walks through all the steps, in buffer order, and the interleaving limits it to its
// own rows.
void qnvMeshToolStepBuffer::ScanStepTriangles(const FieldInterleaving& interleaving)
{
    for (const qnvMeshToolStep& step : m_steps)
    {
        if (step.move.moveIndex > qnvVertexData::kMaxMoveIndex)
            detail::ThrowTooManyMoves();
        MeshVolumeSubtraction::RasterizeTrianglesToExtFieldSegment(*m_segments, interleaving, step.triangles,
                                                                   step.move);
    }
}

// Runs after ScanStepTriangles with the same interleaving, as it works on what that scan left in
// these rows.
void qnvMeshToolStepBuffer::FinishSegments(const FieldInterleaving& interleaving)
{
    for (int d = 0; d < 3; ++d)
        MeshVolumeSubtraction::RebuildSegmentIntervals(m_segments->GetSegment(d), interleaving, 2e-5f);
    m_segments->ClipAll(interleaving);
}

bool qnvMeshToolStepBuffer::ApplySegments(qnvExtFieldWorkpiece& stock, const FieldInterleaving& interleaving,
                                          bool track)
{
    qnvExtFieldRenderUpdateProxy proxies[3];
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(proxies, stock, m_renderUpdate);
    qnvNailCallbackDoNothing nothing;
    qnvAbstractNailCallback& callback = m_nailCallback != nullptr ? *m_nailCallback : nothing;
    // The last step's tolerance serves the whole batch, so the buffer must not be empty here.
    const float tolerance = m_steps.back().applyTolerance;
    bool changed =
        SubtractSegmentNailDir2(stock, m_segments->GetSegment(2), tolerance, interleaving, proxies[2], track, callback);
    if (stock.IsAllDirections())
    {
        // The call stands to the left of the || on purpose: with changed first, an earlier change
        // would short-circuit it and this direction would not be subtracted.
        changed = SubtractSegmentNailDir1(stock, m_segments->GetSegment(1), tolerance, interleaving, proxies[1], track,
                                          callback) ||
                  changed;
        changed = SubtractSegmentNailDir0(stock, m_segments->GetSegment(0), tolerance, interleaving, proxies[0], track,
                                          callback) ||
                  changed;
    }
    return changed;
}

// Called by every thread of the team, each with its own interleaving but the same division count,
// since the shared loops need equal bounds. Exceptions may not leave an OpenMP block, so each
// stage catches its own, hands it to Fail, and the later stages are skipped. The returned flag
// covers only the calling thread's rows.
bool qnvMeshToolStepBuffer::SubtractBufferedSteps(qnvExtFieldWorkpiece& stock, const FieldInterleaving& interleaving,
                                                  Box& box)
{
    if (m_steps.empty())
        return false;
    qnvProfileTimer timer("5xMT subtraction");
#pragma omp single
    {
        // Taken once, here: no face test of the loop creates or rebuilds it.
        m_field = nullptr;
        try
        {
            qnvUpdatedRenderable_RotationalFieldInstance& instance = stock.GetRotationalFieldInstance();
            if (instance.HasField())
            {
                m_field = &instance.GetOrCreateField();
                m_fieldAxis = instance.GetTurningAxis();
            }
        }
        catch (...)
        {
            Fail(std::current_exception(), 0);
        }
    }
    const std::int64_t count = static_cast<std::int64_t>(m_steps.size());
#pragma omp single
    {
        m_reachBox = Box();
        try
        {
            // The union of what all steps can reach, so that one refresh of the nail groups serves
            // every face test of the batch.
            std::vector<MATH::Frame<float>> frames;
            for (const qnvMeshToolStep& step : m_steps)
            {
                frames.clear();
                MeshToolSweep::InterpolateStepFrames(step.start, step.end, step.subSteps, frames);
                m_reachBox += MeshToolSweep::GetStepReachBox(m_toolMesh->mesh, step.faceMask, frames, m_tolerance);
            }
        }
        catch (...)
        {
            Fail(std::current_exception(), 0);
        }
    }
    // Every field the face tests ask: each division's Z, then Y and X groups.
    const std::int32_t divisions = interleaving.divisionCount;
    const std::int32_t directions = stock.IsAllDirections() ? 3 : 1;
    // Without a reach box there is nothing to refresh, and the loop runs zero times.
    const std::int32_t fields = m_reachBox.IsInitialized() ? divisions * directions : 0;
#pragma omp for schedule(dynamic, 1)
    for (std::int32_t f = 0; f < fields; ++f)
    {
        // An OpenMP loop cannot be left early, so after a failure the remaining iterations just
        // run through empty.
        if (Failed())
            continue;
        try
        {
            // One iteration is one division and direction, so no two threads refresh the same
            // field. With three directions, f = 4 means division 1, direction 1; with one, the
            // direction is always 2. The loop's closing barrier completes the refresh before any
            // triangle is made.
            RefreshNailGroups(stock, m_reachBox, FieldInterleaving(divisions, f / directions), 2 - f % directions);
        }
        catch (...)
        {
            Fail(std::current_exception(), 0);
        }
    }
#pragma omp for schedule(dynamic, 1)
    for (std::int64_t k = 0; k < count; ++k)
    {
        if (Failed())
            continue;
        try
        {
            CreateTrianglesOfStep(m_steps[static_cast<std::size_t>(k)], stock, interleaving.divisionCount);
        }
        catch (...)
        {
            // The second argument rises with the stage: 0 for the preparation, k + 1 for step k,
            // then size + 1 to size + 3. With 4 steps, step 2 reports 3 and the later stages 5, 6
            // and 7.
            Fail(std::current_exception(), static_cast<std::size_t>(k) + 1);
        }
    }
#pragma omp single
    {
        if (!Failed())
        {
            try
            {
                // Done by one thread in order, because an inner step belongs to two pairs. It
                // comes before the change box, which is then measured on the triangles still left.
                for (std::size_t k = 0; k + 1 < m_steps.size(); ++k)
                    MeshToolSweep::CancelSharedTriangles(m_steps[k].triangles, m_steps[k + 1].triangles);
                m_changeBox = ComputeChangeBox(stock, interleaving.divisionCount);
                if (!IsSinglePointOrEmpty(m_changeBox))
                {
                    Scaling x, y, z;
                    stock.GetFieldScaling(x, y, z);
                    // One segment object for the whole team; each thread later fills and subtracts
                    // its own rows of it.
                    m_segments.reset(new qnvExtFieldSegment(x, y, z, m_changeBox));
                }
            }
            catch (...)
            {
                m_segments.reset();
                Fail(std::current_exception(), m_steps.size() + 1);
            }
        }
        // No segments means a failure or nothing to cut. The steps are dropped here because the
        // block that otherwise clears them is then skipped.
        if (!m_segments)
            m_steps.clear();
    }
    // Read now, as the steps are gone by the time the change box is handed out.
    const bool track = !m_steps.empty() && m_steps.front().trackChanges;
    bool changed = false;
    // All threads see the same pointer after the barrier that ends the single block, so they enter
    // together, as the barriers inside require.
    if (m_segments)
    {
        if (!Failed())
        {
            try
            {
                ScanStepTriangles(interleaving);
                FinishSegments(interleaving);
            }
            catch (...)
            {
                Fail(std::current_exception(), m_steps.size() + 2);
            }
        }
        // Either every thread applies its rows or none does.
#pragma omp barrier
        if (!Failed())
        {
            try
            {
                changed = ApplySegments(stock, interleaving, track);
            }
            catch (...)
            {
                Fail(std::current_exception(), m_steps.size() + 3);
            }
        }
#pragma omp barrier
#pragma omp single
        {
            // A single block does not wait on entry, so without the barrier before it the first
            // thread here would free the segments while others still subtract from them.
            m_segments.reset();
            m_steps.clear();
        }
        // The box is that of the whole batch, even if only a few of this thread's rows changed;
        // otherwise the caller's box stays untouched.
        if (changed && track)
            box = m_changeBox;
    }
    // Comes after the last shared block, so a thread that throws here leaves no other waiting at a
    // barrier of this method.
    RethrowKept();
    return changed;
}
} // namespace Ardeval
