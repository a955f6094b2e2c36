// The decimated drawing of the three-direction stock: its whole surface
// welded into one OpenMesh mesh, decimated within the quality and sent to
// the renderer as the render instance's whole-mesh group, in place of the
// per sub-volume groups, which are deleted there.
#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>

// OpenMesh's property arrays: see the converter's source.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <algorithm>

namespace Ardeval
{
// The mesh is filled and decimated before any renderer group is touched, so an exception in those
// stages leaves the groups already drawn in place. Only then are the sub-volume groups removed and
// the whole-mesh group sent.
void RenderDecimatedThreeDirectionStock(qnvExtFieldWorkpiece& stock, ArdevalUtil::qnvAbstractRendererBase& renderer,
                                        float quality, bool fastMode)
{
    qnvExtFieldRenderManager& manager = stock.GetRenderManager();
    qnvExtFieldRenderManager::RenderInstance& instance = manager.GetRenderSubVolumes();
    qnvVertexDataVisualizer* visualizer = stock.GetEngineSharedData().Get();
    // The stock may have no visualizer. The values read then are placeholders, because both the
    // change below and the restore test the pointer first.
    const float edges = visualizer != nullptr ? visualizer->GetEdgesThreshold() : 0.0f;
    const bool colorEdges = visualizer != nullptr && visualizer->GetShowColorEdges();
    // Puts the shared visualizer settings back when the function ends, by return or by exception.
    // It must be created after the old values are read and before the threshold is changed,
    // otherwise it would save the temporary value.
    struct Restore
    {
        qnvVertexDataVisualizer* visualizer;
        float edges;
        bool colorEdges;
        ~Restore()
        {
            if (visualizer != nullptr)
            {
                visualizer->SetEdgesThreshold(edges);
                visualizer->SetShowColorEdges(colorEdges);
            }
        }
    } restore{visualizer, edges, colorEdges};
    if (visualizer != nullptr)
    {
        const float precision = stock.GetPrecision();
        // The threshold is the quality as a fraction of the stock precision, capped at 1: quality
        // 0.05 at precision 0.1 gives 0.5, while 0.2 at 0.1 gives 1. A precision of zero or less
        // skips the division and uses 1.
        visualizer->SetEdgesThreshold(precision > 0.0f ? std::min(1.0f, quality / precision) : 1.0f);
    }

    qnvDecimationOpenMesh mesh;
    // The converter works on this mesh object, so the decimation below changes what
    // RenderTriangles later sends. The mesh must outlive it.
    qnvRenderTrianglesToOpenMeshConverter<qnvDecimationOpenMesh> converter(mesh);
    qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
    const qnTriangulationFilter filter =
        CreateStandardTriangulationFilter(stock, qnRendererSubvolumeSelector::Everything());
    manager.PrepareRender(converter, selector, filter, false);
    mesh.update_face_normals();
    DecimateOpenMesh(mesh, quality, fastMode, true, false, 1.04f, 10.0f, 16, 100, 25000, 100, 500, 150, 5);
    // Decimation changes the faces, so the normals computed before it no longer fit and are worked
    // out again before drawing.
    mesh.update_face_normals();

    const qnvExtFieldRenderManager::RenderInstance::Grid& grid = instance.subVolumes;
    for (std::int32_t i = 0; i < grid.GetCountX(); ++i)
        for (std::int32_t j = 0; j < grid.GetCountY(); ++j)
            for (std::int32_t k = 0; k < grid.GetCountZ(); ++k)
            {
                // Groups left here would be drawn together with the decimated mesh, showing the
                // same surface twice.
                renderer.DeleteGroup(instance.GetTriangleGroupId(i, j, k));
                renderer.DeleteGroup(instance.GetEdgeGroupId(i, j, k));
            }
    // The sub-volumes have just lost their groups, so the manager must not go on treating them as
    // drawn.
    manager.InvalidateAllSubVolumes();
    converter.RenderTriangles(renderer, instance.GetWholeMeshGroup(), true);
}
} // namespace Ardeval
