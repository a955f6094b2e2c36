// The drawing of the three-direction stock's render groups through the
// render instance's GL renderer pair, and the per sub-volume debug display.
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>

#include <qnArdevalCore/chunks/qnvChunkSubVolumeIndex.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvStockDebugDrawing.h>
#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <qnArdevalUtil/qnArdevalRendering.h>
#include <qnArdevalUtil/qnGLFunctions.h>

#include <misc/qnstring.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace Ardeval
{
namespace
{
// Shared name of these debug groups; together with the triangle group id it picks out one
// sub-volume's drawing.
const wchar_t* const kDebugGroupName = L"NailData";
constexpr float kUnbounded = 3e38f;

// [ceil((min - origin) / spacing), floor((max - origin) / spacing)] of the
// display limits, unbounded where a limit is unset.
std::int32_t ToIndex(double value)
{
    // Converting a double that does not fit into an int is undefined, so the value is clamped
    // first.
    return static_cast<std::int32_t>(std::clamp(value, -2147483647.0, 2147483647.0));
}

// With origin 0 and spacing 0.5, limits 1.2 and 3.3 give begin = ceil(2.4) = 3 and end =
// floor(6.6) = 6.
RangeI DisplayRange(const ArdevalUtil::qnFieldCoordinateScaling& s, float low, float high)
{
    RangeI r = RangeI::Full();
    if (low > -kUnbounded)
        r.begin = ToIndex(std::ceil((double(low) - s.origin) / s.spacing));
    if (high < kUnbounded)
        r.end = ToIndex(std::floor((double(high) - s.origin) / s.spacing));
    return r;
}
} // namespace

// Maps 0 to 1 onto blue, cyan, green, yellow and red, moving one channel in each quarter so that
// the colors meet at the borders. For example 0.3 gives blue (0.25 - 0.3) * 4 * 255 + 255 = 204
// with full green, and 0.6 gives red 102 with full green.
void MaterialValueToColor(float x, unsigned char (&rgb)[3])
{
    float r, g, b;
    if (x < 0.25f)
    {
        r = 0.0f;
        g = x * 4.0f * 255.0f;
        b = 255.0f;
    }
    else if (x < 0.5f)
    {
        r = 0.0f;
        g = 255.0f;
        b = (0.25f - x) * 4.0f * 255.0f + 255.0f;
    }
    else if (x < 0.75f)
    {
        r = (x - 0.5f) * 4.0f * 255.0f;
        g = 255.0f;
        b = 0.0f;
    }
    else
    {
        r = 255.0f;
        g = (0.75f - x) * 4.0f * 255.0f + 255.0f;
        b = 0.0f;
    }
    // Input below 0 or above 1 pushes green below 0; clamping turns it into pure blue or pure red
    // and keeps the cast to unsigned char defined.
    const float values[3] = {r, g, b};
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<unsigned char>(std::clamp(values[c], 0.0f, 255.0f));
}

// Copies the debug switches into the instance. UpdateSubVolumeDebugGroup and DrawSubVolumeDebug
// give up early when any is false, so a new switch has to join that expression too, or it has no
// effect alone.
void qnvExtFieldRenderManager::ReadRenderSettings(RenderInstance& instance)
{
    const qnvEngineDebug& s = *qnvEngineDebug::GetInstance();
    RenderInstance::DebugSwitches& d = instance.debug;
    d.segments = s.m_ShowSegments.value;
    d.points = s.m_ShowPoints.value;
    d.crossSections = s.m_ShowCrossSections.value;
    d.normals = s.m_ShowNormals.value;
    d.cubes = s.m_DrawCubes.value;
    d.subVolumes = s.m_ShowSubVolumes.value;
    d.subVolumesForTurning = s.m_ShowSubVolumesForTurning.value;
    d.indices = s.m_ShowSubVolumesIndices.value;
    d.material = s.m_ShowSubVolumesMaterial.value;
    d.materialValue = s.m_ShowSubVolumesMaterialValue.value;
    d.defects = s.m_ShowDefects.value;
    d.undercuts = s.m_ShowUndercuts.value;
    d.any = d.segments || d.points || d.crossSections || d.normals || d.cubes || d.subVolumes ||
            d.subVolumesForTurning || d.indices || d.material || d.materialValue || d.defects || d.undercuts;
}

// CreateInstance runs even when filled triangles are switched off and nothing is drawn; disabled
// GL calls skip that as well.
void qnvExtFieldRenderManager::Render(bool triangles, bool polygonOffset)
{
    if (!m_glCallsEnabled)
        return;
    const qnvEngineDebug& s = *qnvEngineDebug::GetInstance();
    triangles = triangles && s.m_ShowTriangles.value;
    CreateInstance(false);
    if (!s.m_ShowFilledTriangles.value)
        return;
    RenderInstance& instance = *m_instance;
    ReadRenderSettings(instance);
    using GL = ArdevalUtil::qnGLFunctions;
    // The result of blending depends on the drawing order, so with blending on the group ids are
    // passed sorted along the view direction. Otherwise the list passed is empty.
    GL::GLboolean blending = 0;
    GL::glGetBooleanv(GL::GL_BLEND, &blending);
    static const std::vector<std::int32_t> kNoOrder;
    const std::vector<std::int32_t>* order = &kNoOrder;
    if (blending)
    {
        const RenderInstance::Grid& grid = instance.subVolumes;
        const std::int32_t dims[3] = {grid.GetCountX(), grid.GetCountY(), grid.GetCountZ()};
        DrawOrder& d = m_drawOrder;
        bool rebuilt = false;
        if (!std::equal(dims, dims + 3, d.dimensions))
        {
            d.triples.clear();
            for (std::int32_t i = 0; i < dims[0]; ++i)
                for (std::int32_t j = 0; j < dims[1]; ++j)
                    for (std::int32_t k = 0; k < dims[2]; ++k)
                        d.triples.push_back({i, j, k});
            std::copy(dims, dims + 3, d.dimensions);
            rebuilt = true;
        }
        // Sorting is repeated when the triples, the group ids or the view direction changed. The
        // direction is compared exactly, so the slightest turn sorts again.
        const cadcam::qnTPoint3d<float> view = ArdevalUtil::GetViewDirection();
        // A new instance of the same grid reserved other group ids.
        if (rebuilt || d.groupBase != instance.triangleGroupBase || view.x != d.view[0] || view.y != d.view[1] ||
            view.z != d.view[2])
        {
            d.view[0] = view.x;
            d.view[1] = view.y;
            d.view[2] = view.z;
            d.groupBase = instance.triangleGroupBase;
            auto dot = [&](const std::array<std::int32_t, 3>& t) {
                return static_cast<float>(t[0]) * view.x + static_cast<float>(t[1]) * view.y +
                       static_cast<float>(t[2]) * view.z;
            };
            // Largest product first: with view (0, 0, 1) and two layers, the cells with k = 1 come
            // before those with k = 0. Cells with equal products keep the order of the previous
            // sort.
            std::stable_sort(d.triples.begin(), d.triples.end(),
                             [&](const std::array<std::int32_t, 3>& a, const std::array<std::int32_t, 3>& b) {
                                 return dot(a) > dot(b);
                             });
            d.groupIds.clear();
            // The first index runs fastest, then the second, then the third. In a 4 x 3 x 2 grid
            // the triple (1, 2, 1) gets base + 1 + (2 + 1 * 3) * 4 = base + 21.
            for (const auto& t : d.triples)
                d.groupIds.push_back(instance.triangleGroupBase + t[0] + (t[1] + t[2] * dims[1]) * dims[0]);
        }
        order = &d.groupIds;
    }
    instance.GetGLRenderers().Draw(triangles, polygonOffset, s.m_WireFrame.value, s.m_OpenGLShading.value == 0,
                                   static_cast<float>(s.m_PolygonOffsetFactor.value),
                                   static_cast<float>(s.m_PolygonOffsetUnits.value), *order);
    if (triangles)
    {
        // Sums over the whole grid, and just when triangles are shown; otherwise m_drawnTriangles
        // keeps its last value.
        std::int64_t sum = 0;
        for (std::size_t m = 0; m < instance.subVolumes.ElementCount(); ++m)
            sum += static_cast<std::int64_t>(instance.subVolumes[m].triangleCount);
        m_drawnTriangles = sum;
    }
}

qnvDebugDrawGroup& qnvExtFieldRenderManager::RenderInstance::GetDebugGroup(std::int32_t i, std::int32_t j,
                                                                          std::int32_t k)
{
    return GetDebugDrawGroup(kDebugGroupName, GetTriangleGroupId(i, j, k));
}

// Here index is a group id as GetTriangleGroupId returns it, not a cell position.
void qnvExtFieldRenderManager::RenderInstance::ClearDebugGroup(std::int32_t index)
{
    RemoveDebugDrawGroup(kDebugGroupName, index);
}

void qnvExtFieldRenderManager::RenderInstance::RedrawSubVolumeDebug(std::int32_t i, std::int32_t j, std::int32_t k)
{
    UpdateSubVolumeDebugGroup(GetTriangleGroupId(i, j, k), i, j, k);
}

// The index must be the group id of cell (i, j, k). The group is removed when no switch is on or
// the cell lies outside a clipping display box; otherwise it is emptied and drawn anew.
void qnvExtFieldRenderManager::RenderInstance::UpdateSubVolumeDebugGroup(std::int32_t index, std::int32_t i,
                                                                        std::int32_t j, std::int32_t k)
{
    if (!debug.any)
    {
        ClearDebugGroup(index);
        return;
    }
    const qnvDisplayBox display = GetDisplayBox();
    if (display.clip)
    {
        const std::int32_t a = subVolumes.GetEdgeLength();
        const float* low = display.min;
        const float* high = display.max;
        const std::int32_t index3[3] = {i, j, k};
        for (int axis = 0; axis < 3; ++axis)
        {
            // One axis without overlap is enough to drop the cell. With edge 8, cell 2 covers 16
            // to 23; a display range that begins at 24 gives first = 24 and behind = 24, so the
            // group is removed.
            const RangeI shown = DisplayRange(subVolumes.GetScaling(axis), low[axis], high[axis]);
            const std::int32_t first = std::max(shown.begin, index3[axis] * a);
            const std::int32_t behind = std::min(shown.end, (index3[axis] + 1) * a);
            if (first >= behind)
            {
                ClearDebugGroup(index);
                return;
            }
        }
    }
    qnvDebugDrawGroup& group = GetDebugDrawGroup(kDebugGroupName, index);
    group.Clear();
    DrawSubVolumeDebug(group, i, j, k);
}

// Average share of the box height that is filled along the nails of surface 2. With height 4 and
// two nails that hold 4 and 2 of material, the result is 6 / (2 * 4) = 0.75. A box without nails
// or without height gives 0.
float qnvExtFieldRenderManager::RenderInstance::GetMaterialValue(std::int32_t i, std::int32_t j, std::int32_t k) const
{
    const cadcam::qn3dBoundingBox<float> box = CreateSubVolumeBox(subVolumes.axes, i, j, k);
    const qnvListSurface& surface = stock->GetSurface(2);
    const auto& u = surface.GetScalingU();
    const auto& v = surface.GetScalingV();
    const float height = box.max.z - box.min.z;
    if (!(height > 0.0f))
        return 0.0f;
    double material = 0.0;
    std::int64_t nails = 0;
    // Walks the whole surface and picks nails by position, so the cost for one cell grows with the
    // field. The limits are inclusive, so a nail on a shared face can count in both cells.
    for (int a = 0; a < u.count; ++a)
    {
        const float x = static_cast<float>(a) * u.spacing + u.origin;
        if (x < box.min.x || x > box.max.x)
            continue;
        for (int b = 0; b < v.count; ++b)
        {
            const float y = static_cast<float>(b) * v.spacing + v.origin;
            if (y < box.min.y || y > box.max.y)
                continue;
            // Counted before the null test, so a missing nail lowers the average as an empty one
            // does.
            ++nails;
            const qnvSurfaceElementList* nail = surface.GetNail(a, b);
            if (nail == nullptr)
                continue;
            // Heights are read in pairs that bound a piece of material, and an unpaired last one
            // is ignored. In a box from 10 to 14 the pair 8 and 12 adds 12 - 10 = 2.
            for (std::size_t e = 0; e + 1 < nail->size(); e += 2)
            {
                const float lo = std::max((*nail)[e].height, box.min.z);
                const float hi = std::min((*nail)[e + 1].height, box.max.z);
                if (hi > lo)
                    material += hi - lo;
            }
        }
    }
    return nails == 0 ? 0.0f : static_cast<float>(material / (double(nails) * height));
}

// Records the nail group drawing in the renderers' extra list, or draws it at once when the list
// cannot be compiled. Without the switch or the stock the list stays as it is.
void qnvExtFieldRenderManager::RenderInstance::CompileNailGroupsList()
{
    const qnvEngineDebug& s = *qnvEngineDebug::GetInstance();
    if (!s.m_ShowNailGroups.value || stock == nullptr)
        return;
    using GL = ArdevalUtil::qnGLFunctions;
    ArdevalUtil::qnGLList& list = GetGLRenderers().GetExtraList();
    // An invalid list that GL still knows is compiled all the same; one GL
    // does not know draws straight through.
    const auto mayCompile = [&list] {
        if (list.IsValid())
            return true;
        list.ReportError("Error! Cannot compile invalid qnGLList");
        return GL::glIsList(list.GetName()) != GL::GL_FALSE;
    };
    const bool compile = mayCompile();
    if (compile)
        GL::glNewList(list.GetName(), GL::GL_COMPILE);
    struct Direction
    {
        bool shown;
        int surface;
        void (*rotate)();
        qnvRgbaBytes color;
    };
    const Direction directions[3] = {{s.m_ShowXNails.value, 0, &RotateGLToXNails, {255, 0, 0, 255}},
                                     {s.m_ShowYNails.value, 1, &RotateGLToYNails, {0, 255, 0, 255}},
                                     {s.m_ShowZNails.value, 2, nullptr, {0, 0, 255, 255}}};
    for (const Direction& d : directions)
    {
        if (!d.shown)
            continue;
        if (d.rotate != nullptr)
        {
            // Saves the matrix so that the rotation ends with this direction; the pop below tests
            // the same condition to stay balanced.
            GL::glPushMatrix();
            d.rotate();
        }
        SetGLColorBytes(d.color);
        const qnvListSurface::IntersectionStructures& structures = stock->GetSurface(d.surface).GetIntersectionStructures();
        // The divisions, then the single-core structure when there is one.
        const std::size_t count = structures.GetDivisionCount() + (structures.GetSingle() != nullptr ? 1 : 0);
        for (std::size_t n = 0; n < count; ++n)
            DrawNailGroups(structures.GetByIndex(n));
        if (d.rotate != nullptr)
            GL::glPopMatrix();
    }
    // Calling glEndList without an open list is a GL error, hence the test of compile.
    if (compile && mayCompile())
        GL::glEndList();
}

// Two separate parts: the nail drawings, which need the stock, and the box with its texts. The
// index and material switches show nothing unless subVolumes is on too, as the method returns
// before them.
void qnvExtFieldRenderManager::RenderInstance::DrawSubVolumeDebug(qnvDebugDrawGroup& group, std::int32_t i,
                                                                 std::int32_t j, std::int32_t k)
{
    if (!debug.any)
        return;
    if (stock != nullptr &&
        (debug.segments || debug.points || debug.crossSections || debug.normals || debug.defects || debug.undercuts))
    {
        // The sub-volume's own nails; the shared upper layer belongs to the
        // next one, except at the field's far end. The last sub-volume may
        // reach past the grid, and the drawings refuse nails outside it.
        RangeI nails[3];
        const std::int32_t index3[3] = {i, j, k};
        ArdevalUtil::qnFieldCoordinateScaling grid[3];
        stock->GetFieldScaling(grid[0], grid[1], grid[2]);
        for (int axis = 0; axis < 3; ++axis)
        {
            const SubVolumeAxis& a = subVolumes.axes.Get(axis);
            // With edge 8 and 3 cells, cell 1 draws nails 8 to 15, and cell 2 gets [16, 25) to
            // take in the last layer. On a grid of 20 nails the intersection cuts that to [16,
            // 20).
            nails[axis] = RangeI(index3[axis] * a.edge, (index3[axis] + 1) * a.edge + (index3[axis] + 1 >= a.count ? 1 : 0));
            nails[axis].Intersect(RangeI(0, grid[axis].count));
        }
        if (debug.segments)
            DrawStockSegments(*stock, group, nails);
        if (debug.points)
            DrawStockPoints(*stock, group, nails);
        if (debug.crossSections)
            DrawStockCrossSections(*stock, group, nails);
        if (debug.normals)
            DrawStockNormals(*stock, group, nails);
        if (debug.defects)
            DrawStockDefects(*stock, group, nails);
        if (debug.undercuts)
            DrawStockUndercuts(*stock, group, nails);
    }
    if (!debug.subVolumes)
        return;
    // Yellow stays when no material switch is on; otherwise the material color replaces it before
    // the texts and edges are added.
    group.SetColor(1.0f, 1.0f, 0.0f);
    const cadcam::qn3dBoundingBox<float> box = CreateSubVolumeBox(subVolumes.axes, i, j, k);
    const cadcam::qnTPoint3d<float> middle((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                                           (box.min.z + box.max.z) * 0.5f);
    if (debug.material || debug.materialValue)
    {
        const float x = GetMaterialValue(i, j, k);
        unsigned char rgb[3];
        MaterialValueToColor(x, rgb);
        group.SetColorBytes(rgb);
        if (debug.materialValue)
        {
            std::ostringstream text;
            text.precision(0);
            text << std::fixed << x;
            group.AddText(text.str(), middle);
        }
    }
    group.AddBoxEdges(box);
    if (debug.indices)
    {
        std::ostringstream text;
        text << i << ", " << j << ", " << k;
        group.AddText(text.str(), middle);
    }
}
} // namespace Ardeval
