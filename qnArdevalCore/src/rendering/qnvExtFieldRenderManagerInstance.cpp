/*
 * Keeps the render instance of a three-direction stock: a grid of cubic sub-volumes with their
 * flags, and for each nail direction a tiling of air and material summaries. A box of nails that
 * changed is turned into marks on sub-volumes and tiles; the refresh after a cut brings the marked
 * tiles up to date and then derives the sub-volume flags from them. CreateInstance makes the
 * instance on demand and replaces it when the stock's layout or the sub-volume size no longer
 * fits, so a reference into it may be stale after a call that leads there. The refined triangles
 * lie in a second grid with the same indices, made and dropped together with the instance.
 */
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvRuntime.h>
#include <qnArdevalCore/rendering/SubtractIntervalFromNail.h>
#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvThreadCounts.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <Brenvik/qnvAbstractRendererGroupAllocator.h>
#include <qnArdevalUtil/qnGLFunctions.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace Ardeval
{
namespace
{
// The marked groups of a tiling on a thread team, before the serial walk
// over the sub-volumes reads them: each group reads its own nails and
// writes only its own summary, the same one the walk would compute.
void UpdateChangedGroups(qnvNailGroupField2d<AirMaterialGroup>& tiling)
{
    const std::int32_t perRow = tiling.GetLayout().groupsPerRow;
    const std::int64_t count = static_cast<std::int64_t>(tiling.GetGroupCount());
    // The flat index is split by perRow below, so a tiling without columns leaves here before a
    // division by zero.
    if (perRow <= 0)
        return;
    // A few dozen groups are not worth a team.
    const int n = omp_in_parallel() || count < 64 ? 1 : std::max(1, GetNumberOfProcessors());
#pragma omp parallel for schedule(dynamic, 8) num_threads(n) if (n > 1)
    for (std::int64_t k = 0; k < count; ++k)
    {
        // Row by row: with perRow 10, k = 23 is gi = 3, gj = 2.
        const auto gi = static_cast<std::int32_t>(k % perRow);
        const auto gj = static_cast<std::int32_t>(k / perRow);
        // The returned summary is not used here; the call is made so that the tiling holds a
        // current one when the team in RefreshAfterCut reads it.
        if (tiling.IsGroupChanged(gi, gj))
            tiling.GetCurrentGroup(gi, gj);
    }
}

using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// The grid axes of each nail direction's surface: (d + 1) % 3 and (d + 2) % 3.
int FirstAxis(int d)
{
    // X nails (0) stand on the grid Y, Z, Y nails (1) on Z, X and Z nails (2) on X, Y. Tile
    // lookups and marks must keep this order: swapped indices address another tile without any
    // error.
    return (d + 1) % 3;
}
int SecondAxis(int d)
{
    return (d + 2) % 3;
}

// Tiles of size by size nails, so tile (u, v) covers exactly the nails that pass through the
// sub-volumes with those two indices. The flag update and the marking rely on this match.
qnvNailGroupLayout TilingLayout(const qnvListSurface& surface, std::int32_t size)
{
    return qnvNailGroupLayout::Make(surface.GetScalingU(), surface.GetScalingV(), 1, 0, size, size);
}

bool IsThreeDirectionStock(const qnvExtFieldWorkpiece& stock)
{
    return stock.IsAllDirections();
}

std::int32_t ClampedCount(std::int64_t n)
{
    // Saturates instead of wrapping: -5 gives 0 and 3,000,000,000 gives 2,147,483,647.
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(n, INT_MAX)));
}
} // namespace

// ---------------------------------------------------------------- instance

qnvExtFieldRenderManager::RenderInstance::RenderInstance(qnvExtFieldWorkpiece& stock_, std::int32_t size,
                                                         ArdevalUtil::qnGLResourceManager* resources,
                                                         bool forceLists)
    : stock(&stock_),
      subVolumes(stock_.GetSurface(2).GetScalingU(), stock_.GetSurface(0).GetScalingU(),
                 stock_.GetSurface(1).GetScalingU(), size),
      resourceManager(resources), forceDisplayLists(forceLists)
{
    if (!IsThreeDirectionStock(stock_))
        throw misc::qnException(0, L"Can't create render-instance for simple dexel-field. Please use 3-ortho-field!");
    for (int d = 2; d >= 0; --d)
    {
        const qnvListSurface& surface = stock_.GetSurface(d);
        tilings[d] = std::make_unique<Tiling>(TilingLayout(surface, size), &surface.GetCells(),
                                              surface.GetBaseOffset());
    }
    // Nothing has been drawn yet, so the whole grid counts as changed and HasChangedRegion is true
    // from the start.
    for (RangeI& r : changedRanges)
        r.SetInfinite();
    const std::size_t n = subVolumes.elements.size();
    const std::int32_t count = ClampedCount(static_cast<std::int64_t>(n));
    // One block of ids serves both kinds of group. With 8 sub-volumes and base 100, the triangle
    // groups take 100 to 107 and the edge groups 108 to 115.
    triangleGroupBase = qnvAbstractRendererGroupAllocator::GetNewOffset(2 * count);
    wholeMeshGroup = qnvAbstractRendererGroupAllocator::GetNewOffset(1);
    trianglePool = std::make_unique<qnvCollectTrianglePool>(subVolumes);
}

qnvExtFieldRenderManager::RenderInstance::~RenderInstance()
{
    LogHealStatistics();
    // The pool was made over subVolumes, so it is released here, while that grid still exists,
    // whatever the order of the members.
    trianglePool.reset();
    glRenderers.reset();
}

// Makes the target on first use. The choice between buffers and display lists is fixed at that
// moment, so changing it takes a new instance, as UpdateColouringKind does for texturing.
qnvGLRenderTarget& qnvExtFieldRenderManager::RenderInstance::GetGLRenderers()
{
    if (glRenderers == nullptr)
    {
        const bool buffers = !forceDisplayLists && qnvEngineDebug::GetInstance()->m_UseVBOs5Axis.value &&
                             ArdevalUtil::qnGLFunctions::GetVersionLevel() > 1;
        glRenderers = std::make_unique<qnvGLRenderTarget>(resourceManager, buffers);
    }
    return *glRenderers;
}

ArdevalUtil::qnvAbstractRendererBase& qnvExtFieldRenderManager::RenderInstance::GetRenderer()
{
    return GetGLRenderers().GetRenderer();
}

// Tells whether this instance can go on serving the stock. The address alone does not decide it,
// because the same object may have been given new scalings or offsets; grid and tile layouts are
// therefore compared as well.
bool qnvExtFieldRenderManager::RenderInstance::Fits(const qnvExtFieldWorkpiece& s, std::int32_t size) const
{
    if (&s != stock || subVolumes.GetEdgeLength() != size)
        return false;
    // The surface whose first grid axis is a: Z nails begin with X, X nails with Y, Y nails with
    // Z. The constructor takes the grid's scalings from the same surfaces, so like is compared
    // with like.
    const int surfaceOfAxis[3] = {2, 0, 1};
    for (int a = 0; a < 3; ++a)
        if (!(subVolumes.GetScaling(a) == s.GetSurface(surfaceOfAxis[a]).GetScalingU()))
            return false;
    for (int d = 0; d < 3; ++d)
    {
        const qnvNailGroupLayout& l = tilings[d]->GetLayout();
        const qnvListSurface& surface = s.GetSurface(d);
        // Tile intervals are heights without the base offset, so a shifted offset alone already
        // calls for a new instance.
        if (!(l.first == surface.GetScalingU()) || !(l.second == surface.GetScalingV()) ||
            tilings[d]->GetBaseOffset() != surface.GetBaseOffset())
            return false;
    }
    return true;
}

// Takes the three tiles whose nails run through the cube and asks, direction by direction, whether
// the cube's extent lies wholly inside one of the tile's air or material intervals.
void qnvExtFieldRenderManager::RenderInstance::UpdateSubVolumeUniformity(std::int32_t i, std::int32_t j,
                                                                         std::int32_t k)
{
    const std::int32_t cube[3] = {i, j, k};
    const AirMaterialGroup* tiles[3];
    for (int d : {2, 1, 0})
        tiles[d] = &tilings[d]->GetCurrentGroup(cube[FirstAxis(d)], cube[SecondAxis(d)]);
    // One tolerance for the three directions, from the longest covered length.
    float covered = 0.0f;
    for (int d = 0; d < 3; ++d)
        covered = std::max(covered, tilings[d]->GetLayout().rowOfGroupsExtent);
    // For a covered length of 200 this is 0.0002. It widens the tested range at both ends, so a
    // sub-volume that merely touches a surface is not taken for uniform because of rounding.
    const float e = 1e-6f * covered;
    bool air[3], material[3];
    for (int d = 0; d < 3; ++d)
    {
        // The tiling whose first grid axis is d gives spacing, origin and extent along d.
        const qnvNailGroupLayout& along = tilings[SecondAxis(d)]->GetLayout();
        // The lower end as a height on the nails: index 2, groupWidth 16, spacing 0.5, origin 10
        // and base offset 1 give 2 * 16 * 0.5 + 10 - 1 = 25. The offset belongs to direction d
        // itself, while spacing and origin come from the other tiling.
        const float lower = static_cast<float>(cube[d]) * static_cast<float>(along.groupWidth) *
                                along.first.spacing +
                            along.first.origin - tilings[d]->GetBaseOffset();
        const float upper = lower + along.groupExtent;
        air[d] = IsRangeInIntervals(tiles[d]->air, lower - e, upper + e);
        material[d] = IsRangeInIntervals(tiles[d]->material, lower - e, upper + e);
    }
    qnBaseRenderSubVolume& r = subVolumes(i, j, k);
    // A flag for one axis accepts either kind, air or material.
    r.zUniform = air[2] || material[2];
    r.yUniform = air[1] || material[1];
    r.xUniform = air[0] || material[0];
    const bool was = r.uniform;
    // Here the three directions must agree on the kind: air along X with material along Y sets two
    // axis flags but leaves the sub-volume mixed.
    r.uniform = (air[0] && air[1] && air[2]) || (material[0] && material[1] && material[2]);
    // A sub-volume that stops being uniform has a surface to draw from now on. The flag is only
    // raised here, so an earlier mark is kept.
    if (was && !r.uniform)
        r.changed = true;
}

// Writes nothing but its own record as long as the tiles are current. With a stale tile
// GetCurrentGroup would recompute a summary shared by a whole row of sub-volumes, so a team may
// call this only after UpdateChangedGroups.
void qnvExtFieldRenderManager::RenderInstance::RefreshSubVolumeFlags(std::int32_t i, std::int32_t j, std::int32_t k)
{
    // Has to run first: the expression for sentinelOnly reads the axis flags it sets.
    UpdateSubVolumeUniformity(i, j, k);
    const std::int32_t a = subVolumes.GetEdgeLength();
    const qnvListSurface& x = stock->GetSurface(0);
    const qnvListSurface& y = stock->GetSurface(1);
    const qnvListSurface& z = stock->GetSurface(2);
    qnBaseRenderSubVolume& r = subVolumes(i, j, k);
    // Each direction qualifies through its uniform flag, which saves the look at the cells, or
    // through its cells. The bounds are nail indices in the surface's own axis order; edge 16 and
    // i = 2 give 32 and 48.
    r.sentinelOnly = (r.zUniform || z.AllCellsShared(i * a, (i + 1) * a, j * a, (j + 1) * a)) &&
                     (r.xUniform || x.AllCellsShared(j * a, (j + 1) * a, k * a, (k + 1) * a)) &&
                     (r.yUniform || y.AllCellsShared(k * a, (k + 1) * a, i * a, (i + 1) * a));
}

void qnvExtFieldRenderManager::RenderInstance::RefreshXNailTiles()
{
    // The summaries are not used here; the calls leave the X tiles of the grid current for later
    // readers.
    Tiling& x = *tilings[0];
    for (std::int32_t j = 0; j < subVolumes.GetCountY(); ++j)
        for (std::int32_t k = 0; k < subVolumes.GetCountZ(); ++k)
            x.GetCurrentGroup(j, k);
}

std::int32_t qnvExtFieldRenderManager::RenderInstance::GetTriangleGroupId(std::int32_t i, std::int32_t j,
                                                                          std::int32_t k) const
{
    return triangleGroupBase + static_cast<std::int32_t>(subVolumes.IndexOf(i, j, k));
}

std::int32_t qnvExtFieldRenderManager::RenderInstance::GetEdgeGroupId(std::int32_t i, std::int32_t j,
                                                                      std::int32_t k) const
{
    return triangleGroupBase + static_cast<std::int32_t>(subVolumes.elements.size()) +
           static_cast<std::int32_t>(subVolumes.IndexOf(i, j, k));
}

void qnvExtFieldRenderManager::RenderInstance::DropSubVolume(std::int32_t i, std::int32_t j, std::int32_t k)
{
    qnBaseRenderSubVolume& r = subVolumes(i, j, k);
    r.triangleCount = 0;
    r.listedCount = 0;
    // With a factor of 1 HasRefinedTriangles answers false, even while triangles are still stored
    // for this sub-volume.
    r.refineFactor = 1;
}

void qnvExtFieldRenderManager::RenderInstance::LogHealStatistics() const
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (settings.m_ShowHealStats.value && settings.m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"Healed Subvolumes: local: " << healStatistics.local.load() << L", long: "
                                                   << healStatistics.longHeals.load() << L", failed: "
                                                   << healStatistics.failed.load() << L" from "
                                                   << healStatistics.triangulated.load());
}

// ---------------------------------------------------------------- manager

void qnvExtFieldRenderManager::ApplyExperimentalSettings(const ArdevalUtil::qnvExperimentalSettings& settings)
{
    std::int32_t size = settings.m_subVolumeSize;
    const std::int32_t setting = qnvEngineDebug::GetInstance()->m_SubVolumeSize.value;
    // INT_MAX in the debug setting means no override. Any other value replaces the given size and
    // must pass the test in SetSubVolumeSize; if that throws, the sharp-edge setting below stays
    // as it was.
    if (setting != INT_MAX)
        size = setting;
    SetSubVolumeSize(size);
    m_enableSharpEdges = settings.m_enableSharpEdges;
}

// Accepts 16, since 16 & 15 is 0, and throws for 12, since 12 & 11 is 8. The throw comes before
// any change, and an unchanged size keeps the instance and its groups.
void qnvExtFieldRenderManager::SetSubVolumeSize(std::int32_t size)
{
    // A power of two is positive with a single bit.
    if (size <= 0 || (size & (size - 1)) != 0)
        throw misc::qnException(0, L"Velmor: Invalid sub-volume size! Please set sub-volume size to 2^x.");
    if (size == m_subVolumeSize)
        return;
    m_subVolumeSize = size;
    RebuildSubVolumes();
}

// Takes the size as it is, without the power-of-two test, and drops the instance even when the
// size is the same. The caller answers for a valid value.
void qnvExtFieldRenderManager::LoadSubVolumeSize(std::int32_t size)
{
    m_subVolumeSize = size;
    RebuildSubVolumes();
}

qnvExtFieldRenderManager::RenderInstance& qnvExtFieldRenderManager::GetRenderSubVolumes()
{
    CreateInstance(false);
    return *m_instance;
}

void qnvExtFieldRenderManager::SetGLResourceManager(ArdevalUtil::qnGLResourceManager* resources)
{
    m_resources = resources;
    // An instance that already has a resource manager keeps it; the new one then serves instances
    // made later.
    if (m_instance && m_instance->resourceManager == nullptr)
    {
        m_instance->resourceManager = resources;
        // Without a target there is nothing to tell: GetGLRenderers passes on the stored manager
        // when it makes one.
        if (m_instance->glRenderers != nullptr)
            m_instance->glRenderers->SetResourceManager(resources);
    }
}

void qnvExtFieldRenderManager::SetCommandList(const misc::qnAutoPointer<qnvDeferredRenderOperations>& list)
{
    m_commandList = list;
    if (m_instance)
        m_instance->commandList = list;
}

// Null when there is no workpiece, when it is of another type and when its field lacks the three
// directions. Callers here take null as nothing to do, whereas CreateInstance throws in those
// cases.
qnvExtFieldWorkpiece* qnvExtFieldRenderManager::GetThreeDirectionStock() const
{
    auto* stock = dynamic_cast<qnvExtFieldWorkpiece*>(m_workpiece);
    return stock != nullptr && IsThreeDirectionStock(*stock) ? stock : nullptr;
}

// Returns at once when the present instance fits, and then forceDisplayLists has no effect.
// Otherwise the old instance is dropped before the checks, so after an exception from them the
// manager has none.
void qnvExtFieldRenderManager::CreateInstance(bool forceDisplayLists)
{
    auto* stock = dynamic_cast<qnvExtFieldWorkpiece*>(m_workpiece);
    // An instance laid over an older field would read nails that moved.
    if (m_instance && stock != nullptr && m_instance->Fits(*stock, m_subVolumeSize))
        return;
    if (m_instance)
        RebuildSubVolumes();
    static const misc::qnstring caller = L"void qnvExtFieldRenderManager::CreateInstance()";
    CheckMemoryLoad(caller);
    if (stock == nullptr || !IsThreeDirectionStock(*stock))
        throw misc::qnException(0, L"Can't create render-instance for simple dexel-field. Please use 3-ortho-field!");
    if (!stock->IsInitialized())
        throw misc::qnException(0, L"Can't create render-instance for non initialized workpiece!");
    Scaling s[3];
    stock->GetFieldScaling(s[0], s[1], s[2]);
    auto refined = std::make_unique<RefinedTriangleGrid>(s[0], s[1], s[2], m_subVolumeSize, m_subVolumeSize,
                                                         m_subVolumeSize);
    misc::qnAutoPointer<RenderInstance> instance(
        new RenderInstance(*stock, m_subVolumeSize, m_resources, forceDisplayLists));
    // Both objects are complete before either member is set, so an exception from one of the
    // constructors cannot leave a grid without its partner.
    m_refined = std::move(refined);
    m_instance = instance;
    {
        // Border nails are kept per render cell.
        const std::lock_guard<std::mutex> hold(m_lock);
        m_borderStore.Clear();
    }
    m_instance->commandList = m_commandList;
    // RefreshAfterCut calls CreateInstance again. That ends at the first test because m_instance
    // is already set and fits, so the assignment has to stay above this line.
    RefreshAfterCut();
    // Comes after the refresh so that its marks are the last word: the first pass finds every
    // sub-volume changed and due for a full update.
    InvalidateAllSubVolumes();
    if (!m_suppressCreationLog)
        QNV_DEBUG_LINE(L"Created renderer-manager with " << m_instance->subVolumes.elements.size()
                                                          << L" 3d-subvolumes");
    CheckMemoryLoad(caller);
}

// Drops the instance and makes no new one; the next CreateInstance does that. Without a command
// list no group deletions are queued.
void qnvExtFieldRenderManager::RebuildSubVolumes()
{
    if (!m_instance)
        return;
    RenderInstance& instance = *m_instance;
    if (m_commandList)
    {
        const RenderInstance::Grid& grid = instance.subVolumes;
        for (std::int32_t i = 0; i < grid.GetCountX(); ++i)
            for (std::int32_t j = 0; j < grid.GetCountY(); ++j)
                for (std::int32_t k = 0; k < grid.GetCountZ(); ++k)
                {
                    if (grid(i, j, k).empty)
                        continue;
                    // The ids are computed from the instance, so they must be queued before the
                    // reset at the end.
                    m_commandList->QueueGroupDeletion(instance.GetTriangleGroupId(i, j, k));
                    m_commandList->QueueGroupDeletion(instance.GetEdgeGroupId(i, j, k));
                    instance.DropSubVolume(i, j, k);
                }
        m_commandList->QueueGroupDeletion(instance.GetWholeMeshGroup());
    }
    m_instance.Reset();
    // Refined triangles are addressed by the sub-volume indices of the dropped grid and would not
    // match a grid of another edge length.
    m_refined.reset();
}

void qnvExtFieldRenderManager::UpdateColouringKind(qnvWorkpieceTexture* texture, bool force)
{
    if (m_workpiece == nullptr)
        misc::ThrowNullPointerAccess();
    const qnvVertexDataVisualizer& visualizer = *m_workpiece->GetEngineSharedData();
    const std::int32_t kind = visualizer.GetColoringKind();
    const auto isTextureKind = [](std::int32_t k) {
        return k == qnvVertexDataVisualizer::kTexture || k == qnvVertexDataVisualizer::kTextureCollisions;
    };
    const bool textured = texture != nullptr && isTextureKind(kind);
    const std::int32_t previous = m_lastColouringKind;
    // Compares the kind and whether a texture is in use, not the texture itself: another texture
    // under the same kind gets through only with force.
    if (kind == previous && textured == isTextureKind(previous) && !force)
        return;
    m_lastColouringKind = kind;
    if (!textured)
    {
        // Leaving a texture kind replaces the instance, whose target was made with display lists.
        // A change between two untextured kinds keeps it.
        if (isTextureKind(previous))
        {
            RebuildSubVolumes();
            CreateInstance(false);
        }
        return;
    }
    qnvColorData uncut(0, 0, 0), cut(0, 0, 0), collision(0, 0, 0);
    visualizer.GetTextureColors(uncut, cut, collision);
    // Texturing draws through display lists only: a fresh instance whose
    // target is made with them, so no old texture pointer survives.
    RebuildSubVolumes();
    // The flag counts only because the instance was dropped just before; with a fitting one this
    // call would return without looking at it.
    CreateInstance(true);
    m_instance->GetGLRenderers().SetTexturing(texture, uncut.ToWord(), collision.ToWord(),
                                              kind == qnvVertexDataVisualizer::kTextureCollisions);
}

void qnvExtFieldRenderManager::QueueGroupVisibility(bool visible)
{
    if (!m_instance || !m_commandList)
        return;
    const RenderInstance& instance = *m_instance;
    const RenderInstance::Grid& grid = instance.subVolumes;
    for (std::int32_t i = 0; i < grid.GetCountX(); ++i)
        for (std::int32_t j = 0; j < grid.GetCountY(); ++j)
            for (std::int32_t k = 0; k < grid.GetCountZ(); ++k)
            {
                const qnBaseRenderSubVolume& r = grid(i, j, k);
                if (r.uniform || r.empty)
                    continue;
                m_commandList->QueueVisibilityChange(instance.GetTriangleGroupId(i, j, k), visible ? 1 : 0);
                m_commandList->QueueVisibilityChange(instance.GetEdgeGroupId(i, j, k), visible ? 1 : 0);
            }
}

void qnvExtFieldRenderManager::UpdateAfterCut()
{
    // Counts calls from outside. The refresh inside CreateInstance goes to RefreshAfterCut
    // directly and is not counted.
    ++m_updatesAfterCut;
    RefreshAfterCut();
}

void qnvExtFieldRenderManager::RefreshAfterCut()
{
    qnvExtFieldWorkpiece* stock = GetThreeDirectionStock();
    if (stock == nullptr)
        return;
    // Pending cuts must reach the nails before the tiles are summarised, or the flags would
    // describe the stock as it was before them.
    stock->FlushPendingCuts();
    // A new instance refreshes its flags while it is made; nothing changes
    // the stock between that and this walk, which would only repeat it.
    const bool existed = static_cast<bool>(m_instance);
    CreateInstance(false);
    if (!existed)
        return;
    RenderInstance& instance = *m_instance;
    for (int d = 0; d < 3; ++d)
        UpdateChangedGroups(instance.GetTiling(d));
    // With every group current the walk only reads groups and nails, and
    // each sub-volume writes its own flags: a team takes them in any order.
    RenderInstance::Grid& grid = instance.subVolumes;
    const std::int64_t countX = grid.GetCountX(), countY = grid.GetCountY(), countZ = grid.GetCountZ();
    const std::int64_t count = countX * countY * countZ;
    const int n = omp_in_parallel() || count < 64 ? 1 : std::max(1, GetNumberOfProcessors());
#pragma omp parallel for schedule(dynamic, 4) num_threads(n) if (n > 1)
    // The flat index runs fastest along Z: with counts 4, 3, 2, c = 17 is i = 17 / 6 = 2, j = 8 %
    // 3 = 2, k = 1.
    for (std::int64_t c = 0; c < count; ++c)
        instance.RefreshSubVolumeFlags(static_cast<std::int32_t>(c / (countY * countZ)),
                                       static_cast<std::int32_t>(c / countZ % countY),
                                       static_cast<std::int32_t>(c % countZ));
}

// Changes are recorded in three places, and all are set here: flags on the sub-volumes, marks on
// the tiles and one range per axis. Leaving one out would let a reader of that record miss the
// change.
void qnvExtFieldRenderManager::InvalidateAllSubVolumes()
{
    if (!m_instance)
        return;
    RenderInstance& instance = *m_instance;
    for (qnBaseRenderSubVolume& r : instance.subVolumes.elements)
    {
        r.changed = true;
        r.fullUpdate = true;
    }
    for (int d = 0; d < 3; ++d)
        instance.GetTiling(d).MarkAllGroupsChanged();
    for (RangeI& r : instance.changedRanges)
        r.SetInfinite();
    m_renderCount = 0;
}

// Marking updates shared records and ranges with plain reads and writes, so threads take turns. A
// named critical section is one for the whole program, so the calls of several managers exclude
// each other too.
void qnvExtFieldRenderManager::InvalidateSubVolumes(const RangeI& x, const RangeI& y, const RangeI& z,
                                                    bool renderOnly)
{
#pragma omp critical(qnvExtFieldRenderManagerInvalidation)
    MarkSubVolumes(x, y, z, renderOnly);
}

void qnvExtFieldRenderManager::MarkSubVolumes(const RangeI& x, const RangeI& y, const RangeI& z, bool renderOnly)
{
    if (!m_instance)
        return;
    RenderInstance& instance = *m_instance;
    RenderInstance::Grid& grid = instance.subVolumes;
    const RangeI* nails[3] = {&x, &y, &z};
    RangeI range[3];
    // Turns nail indices into sub-volume indices; everything below counts in sub-volumes.
    for (int a = 0; a < 3; ++a)
        grid.GetSubVolumeIndexRange(a, nails[a]->begin, nails[a]->end, range[a].begin, range[a].end);
    if (range[0].IsEmpty() || range[1].IsEmpty() || range[2].IsEmpty())
        return;
    for (int d = 0; d < 3; ++d)
    {
        const RangeI& u = range[FirstAxis(d)];
        const RangeI& v = range[SecondAxis(d)];
        // Tile and sub-volume indices agree, so the ranges carry over once they are put in the
        // direction's own axis order.
        instance.GetTiling(d).MarkGroupsChanged({u.begin, u.end, v.begin, v.end});
    }
    for (std::int32_t k = range[2].begin; k < range[2].end; ++k)
        for (std::int32_t j = range[1].begin; j < range[1].end; ++j)
            for (std::int32_t i = range[0].begin; i < range[0].end; ++i)
            {
                qnBaseRenderSubVolume& r = grid(i, j, k);
                r.changed = true;
                r.fullUpdate = !renderOnly;
            }
    // One range per axis can describe just a box: two marks far apart also span what lies between
    // them. The changed flags tell the marked sub-volumes from the others.
    for (int a = 0; a < 3; ++a)
        instance.changedRanges[a].Unite(range[a]);
}

void qnvExtFieldRenderManager::ClearSentinelOnlyInBox(const Box& box)
{
    if (!m_instance || GetThreeDirectionStock() == nullptr || !box.IsInitialized())
        return;
    RenderInstance::Grid& grid = m_instance->subVolumes;
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    RangeI range[3];
    for (int a = 0; a < 3; ++a)
    {
        const SubVolumeAxis& axis = grid.axes.Get(a);
        const auto nail = [&axis](float v)
        {
            // The floor is taken in double and limited to plus or minus two thousand million, so a
            // very large or infinite box coordinate still converts to an integer.
            const double q = std::floor((static_cast<double>(v) - axis.scaling.origin) / axis.scaling.spacing);
            return static_cast<std::int64_t>(std::max(-2.0e9, std::min(2.0e9, q)));
        };
        const auto floorDiv = [&axis](std::int64_t n)
        {
            // Integer division rounds towards zero, which would put nail -1 into sub-volume 0.
            // With edge 16, -1 becomes -1 through the correction, while -16 divides evenly and
            // stays -1.
            std::int64_t q = n / axis.edge;
            if (n % axis.edge != 0 && n < 0)
                --q;
            return q;
        };
        range[a].begin = static_cast<std::int32_t>(std::max<std::int64_t>(0, floorDiv(nail(lo[a]))));
        // The end is exclusive, hence the added one: with edge 16 an upper nail of 32 gives 3, and
        // sub-volume 2 is still visited. For a box wholly outside the grid begin is not below end
        // and the loops do nothing.
        range[a].end = static_cast<std::int32_t>(std::min<std::int64_t>(axis.count, floorDiv(nail(hi[a])) + 1));
    }
    for (std::int32_t k = range[2].begin; k < range[2].end; ++k)
        for (std::int32_t j = range[1].begin; j < range[1].end; ++j)
            for (std::int32_t i = range[0].begin; i < range[0].end; ++i)
                grid(i, j, k).sentinelOnly = false;
}

void qnvExtFieldRenderManager::SetAllSentinelOnly(bool on)
{
    // Leaves before CreateInstance, which would throw for such a stock.
    if (GetThreeDirectionStock() == nullptr)
        return;
    CreateInstance(false);
    // Holds until the next RefreshAfterCut, which computes the flag anew for every sub-volume.
    for (qnBaseRenderSubVolume& r : m_instance->subVolumes.elements)
        r.sentinelOnly = on;
}

bool qnvExtFieldRenderManager::HasChangedRegion() const
{
    if (!m_instance)
        return false;
    // One axis that is not empty is enough.
    for (const RangeI& r : m_instance->changedRanges)
        if (r != RangeI::Empty())
            return true;
    return false;
}

void qnvExtFieldRenderManager::SetLastMove(const Frame& start, const Frame& end)
{
    m_lastMoveKnown = true;
    m_lastMoveStart = start;
    m_lastMoveEnd = end;
}

// Answers false only when the move runs square to the tool axis and the whole cube lies ahead of
// the plane through its end point. In doubt it says true. It does not look at m_lastMoveKnown, so
// SetLastMove has to come first.
bool qnvExtFieldRenderManager::IsSubVolumeReachedByLastMove(const cadcam::qnTPoint3d<float>& c, float sx, float sy,
                                                           float sz) const
{
    using P = cadcam::qnTPoint3d<float>;
    const P n = MATH::Quaternion<float>::Rotate(m_lastMoveEnd.orientation, P(0, 0, 1));
    const P& end = m_lastMoveEnd.position;
    const P v(end.x - m_lastMoveStart.position.x, end.y - m_lastMoveStart.position.y,
              end.z - m_lastMoveStart.position.z);
    // A move with a part along the axis the end orientation gives is not examined further and
    // counts as reaching the cube.
    if (std::fabs(n.x * v.x + n.y * v.y + n.z * v.z) > 1e-6f)
        return true;
    const float a = static_cast<float>(m_subVolumeSize);
    for (int p = 0; p < 2; ++p)
        for (int q = 0; q < 2; ++q)
            for (int r = 0; r < 2; ++r)
            {
                const P x(c.x + float(p) * a * sx, c.y + float(q) * a * sy, c.z + float(r) * a * sz);
                // With the end at x = 10 and v = (5, 0, 0), a corner at x = 12 gives 10 and lies
                // ahead, one at x = 8 gives -10 and is reached. A move of zero length gives 0 at
                // the first corner and so also answers true.
                if ((x.x - end.x) * v.x + (x.y - end.y) * v.y + (x.z - end.z) * v.z <= 0.0f)
                    return true;
            }
    return false;
}

void qnvExtFieldRenderManager::StoreRefinedTriangles(std::int32_t i, std::int32_t j, std::int32_t k,
                                                     RefinedTriangles& triangles,
                                                     RefinedTriangles::AuxiliaryList& auxiliary)
{
    // An empty result does not overwrite what is stored; ResetRefinedTriangles is the way to clear
    // an entry.
    if (triangles.GetTriangleCount() == 0 || m_refined == nullptr)
        return;
    RefinedTriangles& entry = (*m_refined)(i, j, k);
    // Swapping avoids a copy and leaves the entry's former contents in the caller's objects.
    entry.Swap(triangles);
    entry.GetAuxiliaryList().swap(auxiliary);
}

void qnvExtFieldRenderManager::ResetRefinedTriangles(std::int32_t i, std::int32_t j, std::int32_t k)
{
    if (m_refined == nullptr)
        return;
    RefinedTriangles empty;
    RefinedTriangles& entry = (*m_refined)(i, j, k);
    // The old triangles move into the local object and go with it on return. The sub-volume's
    // refineFactor is not touched.
    entry.Swap(empty);
    entry.GetAuxiliaryList().clear();
}

bool qnvExtFieldRenderManager::HasRefinedTriangles(std::int32_t i, std::int32_t j, std::int32_t k)
{
    // Comes first because it may replace both the instance and m_refined, which the tests below
    // read.
    CreateInstance(false);
    if (m_instance->subVolumes(i, j, k).refineFactor <= 1 || m_refined == nullptr)
        return false;
    return (*m_refined)(i, j, k).GetTriangleCount() > 0;
}

std::uint64_t qnvExtFieldRenderManager::CountRefinedTriangles() const
{
    std::uint64_t sum = 0;
    // Counts what is stored, including entries whose sub-volume has gone back to a factor of 1.
    if (m_refined != nullptr)
        for (const RefinedTriangles& entry : m_refined->elements)
            sum += entry.GetTriangleCount();
    return sum;
}
} // namespace Ardeval
