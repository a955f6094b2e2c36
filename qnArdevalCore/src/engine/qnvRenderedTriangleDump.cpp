/*
 * Writes the triangles that a height-field renderer draws for a workpiece to an STL file, when a
 * debug setting asks for it. The result is false if the setting is off or the renderer has another
 * type, and true once the dump has run, even with a null sub-volume list.
 */
#include <qnArdevalCore/engine/qnvRenderedTriangleDump.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRendererOptimized.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

namespace Ardeval
{
bool DumpRenderedTrianglesIfOptimized(qnvWorkpiece& stock, const misc::qnstring& fileName)
{
    if (!qnvEngineDebug::GetInstance()->m_DumpRenderedTriangles3x.value)
        return false;
    auto* renderer = dynamic_cast<qnvHeightFieldRendererOptimized*>(stock.GetRenderer().Get());
    if (renderer == nullptr)
        return false;
    qnSTLWriterPrimitivesHandler writer(fileName);
    const qnvWorkpiece::SubVolumes subVolumes = stock.GetSubVolumes();
    const qnvWorkpiece::Point size = stock.GetSize();
    const qnvWorkpiece::Point origin = stock.GetFieldOrigin();
    // 101 nails have 100 intervals between them, so a size of 100 gives a scale of 1.
    const float scale[3] = {size.x / float(stock.GetNailCountX() - 1), size.y / float(stock.GetNailCountY() - 1),
                            1.0f};
    const float from[3] = {origin.x, origin.y, origin.z};
    // Starts the count afresh, so that the number logged below covers this dump alone.
    renderer->SetRefusedStlTriangles(0);
    if (!subVolumes.IsNull())
        for (const qnvStockSubVolume& s : *subVolumes)
            renderer->DumpRenderedTriangles(stock, writer, from, scale, s.minI, s.maxI, s.minJ, s.maxJ);
    QNV_DEBUG_LINE(L"qnvEngine::GetMesh - DumpRenderedTriangles3x - Triangles drawn but not saved to stl: "
                   << renderer->GetRefusedStlTriangles());
    writer.Close();
    return true;
}
} // namespace Ardeval
