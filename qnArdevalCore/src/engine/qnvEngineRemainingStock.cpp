// How much material is left over a region: the stock is bound to the engine,
// then each stock model measures with its own height search.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/engine/qnvStockCallbacks.h>
#include <qnArdevalCore/triangulation/qnRemainingStockHeight.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <cadcam/qn3dPolyLine.h>
#include <qnArdevalUtil/qnPolyLineTree.h>
#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <mesh/qnTMesh.h>

#include <cmath>
#include <string>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using PolyLines = std::vector<cadcam::qn3dPolyLine<float>>;

// Stands for "no height found". It lies just inside the float range, whose lower end is about
// -3.4e38, so a real height compares greater.
constexpr float kNoHeight = -3e38f;
} // namespace

// Copies the engine's current drawing settings into the visualizer. They don't follow later
// changes by themselves, so the visualizer has to be configured again after one.
void qnvEngine::ConfigureVertexDataVisualizer(qnvVertexDataVisualizer& visualizer, qnvWorkpiece& stock)
{
    visualizer.SetMeshColorWord(m_meshColor);
    visualizer.SetEdgesThreshold(qnvEngineDebug::GetInstance()->m_EdgesThreshold.value);
    visualizer.SetDrawOption(m_parameters->drawOption);
    visualizer.SetMeshRenderMode(m_meshRenderMode);
    // A raw pointer: the engine keeps the list, and the visualizer must be given the new one when
    // the list is replaced.
    visualizer.SetSimulationList(m_simulationList.get());
    // A copy: the stock may go before the visualiser is next refreshed.
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    visualizer.HoldChunkLookup(lookup.localToGlobal, lookup.marks, lookup.defaultGlobalId);
}

bool qnvEngine::BindWorkpiece(qnvWorkpiece& stock, const qnvStockCallbacks& callbacks)
{
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = m_parameters->GetVertexDataVisualizer();
    // Both objects must exist before the stock is touched, so a failure here leaves the stock's
    // binding as it was. The comparison handler is only tested in this method.
    if (visualizer.IsNull() || m_targetComparisonHandler.IsNull())
        misc::ThrowNullPointerAccess();
    // The visualizer is configured first, so the stock receives it with the settings and chunk
    // lookup already in place.
    ConfigureVertexDataVisualizer(*visualizer, stock);
    stock.SetEngineSharedData(visualizer);
    stock.SetOwner(this);
    // The callbacks go over by address, so the caller must pass an object that outlives this call,
    // as the engine's own m_stockCallbacks does.
    return stock.SetCallbacks(&callbacks);
}

// Returns the height; offset and position are references handed on to the searches. The log text
// reads offset when it is written, so it can show a different value after a search has changed it.
float qnvEngine::GetRemainingStockHeight(const Point& direction, float& offset, const PolyLines& polylines,
                                         Point& position)
{
    auto arguments = [&](std::wostream& out)
    {
        out << L" direction=" << direction.x << L"," << direction.y << L"," << direction.z << L" offset="
            << offset << L" polylines=" << polylines.size();
    };
    // The log holds the region as polyline trees: here each polyline is a root of its own.
    const auto record = [&](qnvBinRecorder& r)
    {
        // One root for each polyline and no children: three polylines give three roots. An empty
        // region gives an empty list.
        std::vector<ArdevalUtil::qnPolyLine3dTreeNode> roots(polylines.size());
        for (std::size_t i = 0; i < polylines.size(); ++i)
            roots[i].polyline = polylines[i];
        r.GetRemainingStockHeight(direction, offset, roots);
    };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetRemainingStockHeight, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    if (HasWorkpiece())
    {
        // The progress handler is refreshed before binding, so the stock is bound to callbacks
        // that already name the current one.
        m_stockCallbacks->progressHandler = m_progressHandler;
        BindWorkpiece(*m_apWorkpiece, *m_stockCallbacks);
    }
    qnvWorkpiece& stock = *GetWorkpiece();
    if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
    {
        three->SetOwner(this);
        // The region first: an open polyline fails before any triangulation.
        const StockHeight::Region region = StockHeight::MakeRegion(direction, polylines);
        // Preset so that a pass which doesn't run the lambda leaves a defined value.
        float height = kNoHeight;
        // The result of the pass, not the height, decides whether to return. A pass that ran and
        // found nothing may return kNoHeight, and the mesh isn't tried after it.
        if (RunThreeDirectionPass([&](qnvExtFieldWorkpiece& s)
                                  { height = StockHeight::ComputeMaxStockHeight(s, direction, offset, polylines,
                                                                                position); }))
            return height;
        // A stock the render manager does not prepare: its surface mesh.
        const MeshHolder mesh = GetMeshImpl(misc::qnstring(), misc::qnAutoPointer<StockMeshList>(),
                                            misc::qnAutoPointer<StockTagList>(), 0.0f);
        // The fallback measures on the mesh with the region built above. Without a mesh the answer
        // is kNoHeight and position isn't written here.
        return mesh ? StockHeight::ComputeMaxMeshHeight(*mesh, direction, offset, region, position) : kNoHeight;
    }
    // A single height field is measured directly and needs neither the render pass nor a mesh.
    if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock))
        return StockHeight::ComputeRemainingStockHeightField(*field, direction, offset, polylines, position);
    // Any other kind of stock has no height search, so the caller gets the same value as for
    // nothing found.
    return kNoHeight;
}
} // namespace Ardeval
