#include <qnArdevalCore/triangulation/qnvROAMLandscape.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace Roam
{
qnvROAMThread::~qnvROAMThread() { Join(); }

void qnvROAMThread::Start()
{
    if (!m_threaded)
    {
        Run();
        return;
    }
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
    m_changedMarkers.assign(count, 0);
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
    for (const std::unique_ptr<Roam::qnvROAMPatchSmooth>& patch : m_patches)
        patch->Release();
    m_patches.clear();
    m_pool->Reset();
}

void qnvROAMLandscape::SetVarianceThreshold(float threshold)
{
    if (threshold == m_threshold)
        return;
    m_threshold = threshold;
    for (const std::unique_ptr<Roam::qnvROAMPatchSmooth>& patch : m_patches)
        patch->SetVarianceThreshold(threshold);
    m_fullRebuildPending = true;
}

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
    if (x0 > 0 && x0 % cells == 0)
        --c0;
    if (y0 > 0 && y0 % cells == 0)
        --r0;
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
            const std::int32_t k = PatchIndex(c, r);
            if (m_isTop || rebuild || m_holeMarkers[k] != 0)
                job.patches.push_back(k);
        }
    }
    Roam::RunWorkers<Roam::qnvROAMThreadVariance>(job);
    std::fill(m_changedMarkers.begin(), m_changedMarkers.end(), std::uint8_t(rebuild ? 1 : 0));
    if (rebuild && m_isTop)
        std::fill(m_holeMarkers, m_holeMarkers + m_patches.size(), std::uint8_t(0));
    for (const std::int32_t k : job.patches)
        GetPatch(k).Tessellate();
    for (std::int32_t r = 0; r < m_geometry.patchesY; ++r)
    {
        for (std::int32_t c = 0; c < m_geometry.patchesX; ++c)
        {
            const bool inside = r >= r0 && r <= r1 && c >= c0 && c <= c1;
            const std::int32_t k = PatchIndex(c, r);
            if (!inside && m_changedMarkers[static_cast<std::size_t>(k)] != 0)
                job.patches.push_back(k);
        }
    }
    Roam::RunWorkers<Roam::qnvROAMThreadBuildPrimitive>(job);
    m_lastJob = std::move(job.patches);
}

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
