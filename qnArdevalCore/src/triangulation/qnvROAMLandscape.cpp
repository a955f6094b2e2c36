/*
 * Keeps a field of square patches triangulated to a variance threshold and refreshes the patches
 * that a changed rectangle touches. UpdateRegion is the centre: it turns the rectangle into patch
 * indices, has worker threads compute variances, tessellates on the calling thread, and has
 * workers collect the triangles again. The output methods then walk the patches. All patches draw
 * tree nodes from one pool and share the marker and event arrays, so a split in one patch can make
 * a neighbour outside the rectangle due for collection. A new threshold takes effect in the next
 * UpdateRegion that gets a non-empty rectangle.
 */
#include <qnArdevalCore/triangulation/qnvROAMLandscape.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ardeval
{
namespace Roam
{
qnvROAMThread::~qnvROAMThread() { Join(); }

void qnvROAMThread::Start()
{
    // Without threading the work is finished when Start returns, and Join then finds no thread to
    // wait for.
    if (!m_threaded)
    {
        Run();
        return;
    }
    // The lambda holds a bare this, so the object must stay alive and in place until Join has
    // returned.
    m_thread = std::make_shared<boost::thread>([this] { Run(); });
}

void qnvROAMThread::Join()
{
    if (m_thread && m_thread->joinable())
        m_thread->join();
    m_thread.reset();
}

void qnvROAMThreadVariance::Run()
{
    // A variance pass reads heights and writes the two variance arrays of its own patch, so
    // entries can run side by side as long as no patch is listed twice.
    ForEachOwnEntry([this](std::int32_t patch) { m_job.landscape->GetPatch(patch).ComputeVariance(); });
}

void qnvROAMThreadBuildPrimitive::Run()
{
    ForEachOwnEntry([this](std::int32_t patch) { m_job.landscape->GetPatch(patch).CollectTriangles(); });
}
} // namespace Roam

qnvROAMLandscape::qnvROAMLandscape(qnvROAMTerrain& terrain, const qnvROAMGeometry& geometry,
                                   const qnvROAMNodeTemplates& templates, const qnvROAMParameters& parameters,
                                   const qnvROAMHeightLookup& lookup, bool isTop, std::uint8_t* holeMarkers)
    : m_terrain(terrain), m_geometry(geometry), m_templates(templates), m_parameters(parameters), m_lookup(lookup),
      m_isTop(isTop)
{
    if (!IsValidPatchSize(parameters.patchVertices))
        throw qnvException(0, L"Invalid ROAM patch size");
    if (!IsValidFieldSize(parameters.fieldSize, parameters.patchVertices))
        throw qnvException(0, L"Invalid field size");
    m_pool.reset(new qnvROAMTreeNodePool(parameters.arenaBytes, parameters.maxNodes));
    const std::size_t count = static_cast<std::size_t>(std::max(geometry.patchCount, 0));
    // The patches take raw pointers to these arrays when they are constructed further down, so the
    // arrays get their final size first and must not be resized afterwards.
    m_changedMarkers.assign(count, 0);
    m_treeEvents.assign(count, Roam::kAllTreeEvents);
    m_kept.assign(count, 0);
    // A top landscape always has its own hole markers. A bottom one works on the caller's array
    // when given one, which must then hold an entry per patch and outlive this object.
    if (isTop || holeMarkers == nullptr)
    {
        m_ownHoleMarkers.assign(count, 0);
        m_holeMarkers = m_ownHoleMarkers.data();
    }
    else
        m_holeMarkers = holeMarkers;
    m_patches.reserve(count);
    for (std::int32_t i = 0; i < geometry.patchesY; ++i)
    {
        for (std::int32_t j = 0; j < geometry.patchesX; ++j)
        {
            m_patches.emplace_back(new Roam::qnvROAMPatchSmooth(*this, isTop));
            m_patches.back()->Init(m_pool.get(), j, i, j + i * geometry.patchesX);
        }
    }
}

qnvROAMLandscape::~qnvROAMLandscape()
{
    // The patches let go of their buffers and are destroyed before the pool is reset, because
    // their trees point to nodes in it.
    for (const std::unique_ptr<Roam::qnvROAMPatchSmooth>& patch : m_patches)
        patch->Release();
    m_patches.clear();
    m_pool->Reset();
}

void qnvROAMLandscape::SetVarianceThreshold(float threshold)
{
    // Setting the same value again costs nothing. Any other value rebuilds the whole field at the
    // next update, since every tree was cut to the old threshold.
    if (threshold == m_threshold)
        return;
    m_threshold = threshold;
    for (const std::unique_ptr<Roam::qnvROAMPatchSmooth>& patch : m_patches)
        patch->SetVarianceThreshold(threshold);
    m_fullRebuildPending = true;
}

// Connects the two root triangles of each patch to the roots across the patch borders. The left
// root has its legs on the low x and low y borders, the right root on the high ones, so a left
// root always meets a right root. At the field's edge the link is null. The base links between the
// two roots of a patch come from Reset and stay as they are.
void qnvROAMLandscape::LinkRoots()
{
    const std::int32_t px = m_geometry.patchesX, py = m_geometry.patchesY;
    for (std::int32_t i = 0; i < py; ++i)
    {
        for (std::int32_t j = 0; j < px; ++j)
        {
            const std::int32_t k = j + i * px;
            Roam::qnvROAMPatchSmooth& patch = *m_patches[static_cast<std::size_t>(k)];
            patch.GetBaseLeft()->left = j > 0 ? GetPatch(k - 1).GetBaseRight() : nullptr;
            patch.GetBaseLeft()->right = i > 0 ? GetPatch(k - px).GetBaseRight() : nullptr;
            patch.GetBaseRight()->left = j < px - 1 ? GetPatch(k + 1).GetBaseLeft() : nullptr;
            patch.GetBaseRight()->right = i < py - 1 ? GetPatch(k + px).GetBaseLeft() : nullptr;
        }
    }
}

// Coordinates are field vertices. An empty rectangle returns before the pending flag is read, so a
// due rebuild stays due. A rebuild widens the rectangle to the whole field.
void qnvROAMLandscape::UpdateRegion(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::int32_t lastX = m_geometry.fieldSizeX - 1, lastY = m_geometry.fieldSizeY - 1;
    const std::int32_t cells = m_geometry.patchCells;
    const bool rebuild = m_fullRebuildPending;
    if (rebuild)
    {
        x0 = 0;
        y0 = 0;
        x1 = lastX;
        y1 = lastY;
        m_fullRebuildPending = false;
    }
    // Kept inside the field so that no patch outside the list is named.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, lastX);
    y1 = std::min(y1, lastY);
    if (x0 >= x1 || y0 >= y1 || m_patches.empty())
        return;
    std::int32_t c0 = x0 / cells, r0 = y0 / cells, c1 = x1 / cells, r1 = y1 / cells;
    // A vertex on a patch border belongs to both patches. With 4 cells per patch, x0 = 8 gives
    // column 2, but vertex 8 is also the last one of column 1, so the range starts there.
    if (x0 > 0 && x0 % cells == 0)
        --c0;
    if (y0 > 0 && y0 % cells == 0)
        --r0;
    // The last vertex of the field has no patch after it. With 4 cells and lastX = 16, x1 = 16
    // gives column 4, while the columns end at 3.
    if (x1 % cells == 0 && x1 >= lastX)
        --c1;
    if (y1 % cells == 0 && y1 >= lastY)
        --r1;
    c1 = std::min(c1, m_geometry.patchesX - 1);
    r1 = std::min(r1, m_geometry.patchesY - 1);
    m_range[0] = c0;
    m_range[1] = r0;
    m_range[2] = c1;
    m_range[3] = r1;
    if (rebuild)
    {
        // The order matters: the pool takes back all nodes, Reset makes the roots drop their
        // pointers to them, and as Reset also clears the links between patches, LinkRoots has to
        // come last.
        m_pool->Reset();
        for (const std::unique_ptr<Roam::qnvROAMPatchSmooth>& patch : m_patches)
            patch->Reset();
        LinkRoots();
    }
    qnvROAMThreadJob job;
    job.landscape = this;
    job.threadCount = kThreadCount;
    for (std::int32_t r = r0; r <= r1; ++r)
    {
        for (std::int32_t c = c0; c <= c1; ++c)
        {
            // After its first build a bottom landscape handles just the patches marked as having
            // holes, whereas a top one takes the whole range.
            const std::int32_t k = PatchIndex(c, r);
            if (m_isTop || rebuild || m_holeMarkers[k] != 0)
                job.patches.push_back(k);
        }
    }
    // Without a refused pair and without merging, the splits do not depend
    // on their order, so a patch with nothing new gives what it gave.
    const bool keeping =
        m_keepUnchanged && !rebuild && !m_pool->HasRefused() && !m_parameters.mergeDuringTessellation;
    std::fill(m_kept.begin(), m_kept.end(), std::uint8_t(0));
    qnvROAMThreadJob work;
    work.landscape = this;
    work.threadCount = kThreadCount;
    work.patches.reserve(job.patches.size());
    // The bottom's rebuild stores no heights: later updates take only the
    // patches with holes, each stored at its first visit.
    const bool capturing = m_keepUnchanged && (m_isTop || !rebuild);
    for (const std::int32_t k : job.patches)
    {
        std::uint8_t& events = m_treeEvents[static_cast<std::size_t>(k)];
        if (capturing)
        {
            // Called even when nothing may be kept, because it also stores the heights that the
            // next update compares with.
            const bool same = CaptureWindow(k);
            if (keeping && same && (events & Roam::kUnsettled) == 0 && GetPatch(k).EmitsTriangles())
            {
                m_kept[static_cast<std::size_t>(k)] = kKept;
                continue;
            }
            m_kept[static_cast<std::size_t>(k)] = kCaptured;
            events = std::uint8_t(events & ~Roam::kUnsettled);
        }
        work.patches.push_back(k);
    }
    Roam::RunWorkers<Roam::qnvROAMThreadVariance>(work);
    // Cleared before tessellation, so that afterwards a set marker means a split in this update.
    // After a rebuild every patch counts as changed.
    std::fill(m_changedMarkers.begin(), m_changedMarkers.end(), std::uint8_t(rebuild ? 1 : 0));
    if (rebuild && m_isTop)
        std::fill(m_holeMarkers, m_holeMarkers + m_patches.size(), std::uint8_t(0));
    // The nodes a tessellation reaches follow from the variances alone, and
    // it leaves each of them split; forced splits since then only added
    // nodes. So with the same variances it would split nothing.
    for (const std::int32_t k : job.patches)
    {
        // Done one patch after another, since a split can reach into neighbouring patches and
        // takes nodes from the common pool.
        if (m_kept[static_cast<std::size_t>(k)] != kKept)
            GetPatch(k).Tessellate();
    }
    for (std::int32_t r = 0; r < m_geometry.patchesY; ++r)
    {
        for (std::int32_t c = 0; c < m_geometry.patchesX; ++c)
        {
            const bool inside = r >= r0 && r <= r1 && c >= c0 && c <= c1;
            const std::int32_t k = PatchIndex(c, r);
            // Forced splits may have refined patches beyond the range. Their triangles are out of
            // date although their heights were not touched, so they join the list for collection.
            if (!inside && m_changedMarkers[static_cast<std::size_t>(k)] != 0)
                job.patches.push_back(k);
        }
    }
    work.patches.clear();
    std::int32_t kept = 0;
    for (const std::int32_t k : job.patches)
    {
        std::uint8_t& events = m_treeEvents[static_cast<std::size_t>(k)];
        const std::uint8_t stale = Roam::kSplitSinceCollection | Roam::kCollectedUnverified;
        const std::uint8_t state = m_kept[static_cast<std::size_t>(k)];
        // A kept patch can still have been split by a neighbour's tessellation just now. The event
        // bit shows this, and the patch is then collected again without having been tessellated
        // itself.
        if (state == kKept && (events & stale) == 0)
        {
            ++kept;
            continue;
        }
        // Heights not compared with the stored ones in this update (outside
        // the range, or not stored) may differ from them.
        events = std::uint8_t((events & ~stale) | (state != 0 ? 0 : Roam::kCollectedUnverified));
        work.patches.push_back(k);
    }
    Roam::RunWorkers<Roam::qnvROAMThreadBuildPrimitive>(work);
    m_lastKept = kept;
    // The stored list names the kept patches too, not only those collected again.
    m_lastJob = std::move(job.patches);
}

// Stores the patch's current heights and returns true if they equal those stored before. The
// windows lie one after another in a single array that is allocated at first use: with 5 vertices
// a side each takes 25 floats, so patch 3 starts at 75.
bool qnvROAMLandscape::CaptureWindow(std::int32_t patch)
{
    const std::int32_t side = m_geometry.patchVertices;
    const std::size_t size = static_cast<std::size_t>(m_geometry.patchVertexCount);
    if (m_windows.empty())
        m_windows.assign(size * m_patches.size(), 0.0f);
    float* window = m_windows.data() + size * static_cast<std::size_t>(patch);
    const Roam::qnvROAMPatchSmooth& p = GetPatch(patch);
    const std::int32_t x0 = p.GetXOffset(), y0 = p.GetYOffset();
    // The vertices inside the nails, row by row; the rest read a constant.
    const std::int32_t inX = std::max(0, std::min(side, m_lookup.GetNailCountX() - x0));
    const std::int32_t inY = std::max(0, std::min(side, m_lookup.GetNailCountY() - y0));
    const qnvHeightField2d& field = *m_lookup.GetField();
    // Collects the differing bits of all vertices, so it stays zero only if every height matches
    // bit for bit. Comparing bits makes a NaN equal to itself, while 0 and -0 count as different.
    std::uint32_t difference = 0;
    const auto take = [&](float h, float& stored)
    {
        std::uint32_t a, b;
        std::memcpy(&a, &h, sizeof a);
        std::memcpy(&b, &stored, sizeof b);
        difference |= a ^ b;
        stored = h;
    };
    for (std::int32_t y = 0; y < side; ++y)
    {
        float* row = window + static_cast<std::size_t>(y) * static_cast<std::size_t>(side);
        std::int32_t x = 0;
        if (y < inY && inX > 0)
        {
            const qnvSurfaceElement* e = &field.At(x0, y0 + y);
            // The next row's nails, fetched ahead without temporal locality:
            // one read each, which should not push the mesh's lists out.
            if (y + 1 < inY)
            {
                const char* next = reinterpret_cast<const char*>(&field.At(x0, y0 + y + 1));
                for (std::size_t b = 0; b < static_cast<std::size_t>(inX) * sizeof(qnvSurfaceElement); b += 64)
                    __builtin_prefetch(next + b, 0, 0);
            }
            for (; x < inX; ++x)
                take(e[x].height, row[x]);
        }
        for (; x < side; ++x)
            take(qnvROAMHeightLookup::kOutsideHeight, row[x]);
    }
    return difference == 0;
}

void qnvROAMLandscape::SetKeepUnchangedPatches(bool keep)
{
    // No heights were stored while off.
    if (keep && !m_keepUnchanged)
        std::fill(m_treeEvents.begin(), m_treeEvents.end(), std::uint8_t(Roam::kAllTreeEvents));
    m_keepUnchanged = keep;
}

// A vertex on an inner border selects the patch that starts there. The last vertex line of the
// field selects none: with 4 columns of 4 cells, x = 16 gives column 4 and returns false. On
// failure index is left untouched.
bool qnvROAMLandscape::SelectPatch(std::int32_t x, std::int32_t y, std::int32_t& index) const
{
    const std::int32_t cells = m_geometry.patchCells;
    if (x < 0 || y < 0)
        return false;
    const std::int32_t c = x / cells, r = y / cells;
    if (c >= m_geometry.patchesX || r >= m_geometry.patchesY)
        return false;
    index = PatchIndex(c, r);
    return true;
}

template <typename F> void qnvROAMLandscape::ForSelected(std::int32_t x, std::int32_t y, F&& f)
{
    // An x of -1 stands for all patches, whatever y is. Other positions outside the field call f
    // for nothing.
    if (x == -1)
    {
        for (const std::unique_ptr<Roam::qnvROAMPatchSmooth>& patch : m_patches)
            f(*patch);
        return;
    }
    std::int32_t k = 0;
    if (SelectPatch(x, y, k))
        f(GetPatch(k));
}

void qnvROAMLandscape::AddToMesh(qnvROAMMeshCollector& collector, std::int32_t x, std::int32_t y)
{
    ForSelected(x, y, [&](Roam::qnvROAMPatchSmooth& patch) { patch.AddToMesh(collector); });
}

void qnvROAMLandscape::FillBuffers(qnvLightMesh& mesh, std::int32_t x, std::int32_t y)
{
    ForSelected(x, y, [&](Roam::qnvROAMPatchSmooth& patch) { patch.FillBuffers(mesh); });
}

void qnvROAMLandscape::WriteTriangles(qnvSTLExport& writer)
{
    for (const std::unique_ptr<Roam::qnvROAMPatchSmooth>& patch : m_patches)
        patch->WriteTriangles(writer);
}
} // namespace Ardeval
