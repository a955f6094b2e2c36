// The engine copy of a chunk split-off: the source's state through a
// structure-only simulation copy stream into the target, whose stock is an
// empty stock of the source's grid.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/engine/qnvStockCallbacks.h>
#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnAutoPointerRecord.h>
#include <qnArdevalCore/persistence/qnInitStockRecords.h>
#include <qnArdevalCore/persistence/qnSimulationListRecords.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>

#include <misc/qnException.h>

namespace Ardeval
{
namespace
{
// The surfaces' class version in the copy.
constexpr unsigned int kSurfaceVersion = 5;

qnvWorkpiece::Box ToBox(const float box[6])
{
    qnvWorkpiece::Box result;
    result.min = qnvWorkpiece::Point(box[0], box[1], box[2]);
    result.max = qnvWorkpiece::Point(box[3], box[4], box[5]);
    return result;
}

bool IsStructureOnly(const qnSimulationCopyStream* copy)
{
    return copy != nullptr && copy->GetCopyFlag() != 0;
}

// What an empty stock like another one needs of it.
struct EmptyStockModel
{
    float geometryBox[6] = {};
    float tolerance = 0.0f;
    float worldBox[6] = {};
    float precision = 0.0f;
    std::int32_t rotaryAxis = 0;
    bool checkStock = false;
    bool secondSwitch = false;
    bool smoothing = false;
    bool extended = false;

    static EmptyStockModel Of(const qnvWorkpiece& stock)
    {
        EmptyStockModel m;
        const qnvWorkpiece::Box& g = stock.GetInitialGeometry()->GetBoundingBox();
        const float box[6] = {g.min.x, g.min.y, g.min.z, g.max.x, g.max.y, g.max.z};
        std::copy(box, box + 6, m.geometryBox);
        m.tolerance = stock.GetTolerance();
        const float world[6] = {stock.GetWorldBoxMin().x, stock.GetWorldBoxMin().y, stock.GetWorldBoxMin().z,
                                stock.GetWorldBoxMax().x, stock.GetWorldBoxMax().y, stock.GetWorldBoxMax().z};
        std::copy(world, world + 6, m.worldBox);
        m.precision = stock.GetRequestedPrecision();
        if (const auto* ext = dynamic_cast<const qnvExtFieldWorkpiece*>(&stock))
        {
            m.extended = true;
            m.rotaryAxis = ext->GetTurningSpindleState().rotaryAxis;
            m.checkStock = ext->GetCheckStock();
            m.secondSwitch = ext->GetSecondSwitch();
            m.smoothing = ext->GetSmoothing();
        }
        return m;
    }

    template <class Archive> void Serialize(Archive& archive)
    {
        for (float& v : geometryBox)
            archive & v;
        archive & tolerance;
        for (float& v : worldBox)
            archive & v;
        archive & precision;
        archive & rotaryAxis;
        archive & checkStock;
        archive & secondSwitch;
        archive & smoothing;
        archive & extended;
    }
};

qnvEngine::WorkpieceHolder MakeEmptyStock(std::int32_t dataModel, const EmptyStockModel& model,
                               const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer,
                               const qnvStockCallbacks* callbacks, qnvEngineInterface* owner,
                               const float additive[6])
{
    qnvEngine::WorkpieceHolder holder = CreateWorkpieceForDataModel(dataModel);
    qnvWorkpiece& stock = *holder;
    stock.SetEngineSharedData(visualizer);
    stock.SetCallbacks(callbacks);
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
    {
        ext->GetTurningSpindleState().UpdateRotaryAxis(model.rotaryAxis, *ext);
        ext->SetCheckStock(model.checkStock);
        ext->SetSecondSwitch(model.secondSwitch);
        ext->SetSmoothing(model.smoothing);
    }
    stock.SetOwner(owner);
    const qnvInitStockGeometry box(ToBox(model.geometryBox));
    stock.InitializeFromGeometry(box, model.tolerance, ToBox(model.worldBox), model.precision, ToBox(additive));
    return holder;
}
} // namespace

qnvEngine::WorkpieceHolder qnvEngine::CreateEmptyStockLike(const qnvWorkpiece& model)
{
    return MakeEmptyStock(m_parameters->dataModel, EmptyStockModel::Of(model), m_parameters->GetVertexDataVisualizer(),
                          model.GetCallbacks(), model.GetOwner(), m_additiveWorkspace);
}

void SaveEngineState(qnvEngine& engine, misc::qnBinOutputStream& stream)
{
    if (!IsStructureOnly(dynamic_cast<qnSimulationCopyStream*>(&stream)))
        ThrowNotBuilt("SaveEngineState");
    qnvWorkpiece* stock = engine.m_apWorkpiece.Get();
    auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(stock);
    if (stock != nullptr && ext == nullptr)
        ThrowNotBuilt("SaveEngineState");
    qnArdevalBOBoostArchive archive(&stream);
    std::int32_t hasStock = stock != nullptr ? 1 : 0;
    archive << hasStock;
    archive << engine.m_parameters->dataModel;
    archive << engine.m_parameters->precision;
    const float initialStockTolerance = engine.m_parameters->initialStockTolerance;
    archive << initialStockTolerance;
    archive << engine.m_parameters->checkStock;
    archive << engine.m_parameters->meshOption;
    archive << engine.m_initialGeometryTolerance;
    for (const float v : engine.m_constrainArea)
        archive << v;
    for (const float v : engine.m_additiveWorkspace)
        archive << v;
    archive << engine.m_cut->turningRotaryAxis;
    archive << engine.m_cut->turningSpindleMode;
    archive << engine.m_initialGeometry;
    archive << static_cast<const qnvSimulationList&>(*engine.m_simulationList);
    if (ext == nullptr)
        return;
    EmptyStockModel model = EmptyStockModel::Of(*ext);
    model.Serialize(archive);
    std::int32_t spindleMode = ext->GetTurningSpindleState().mode;
    archive << spindleMode;
    for (int d = 0; d < 3; ++d)
        ext->GetSurface(d).Save(archive, kSurfaceVersion);
}

void qnvEngine::LoadEngineSnapshot(misc::qnBinInputStream& stream)
{
    if (!IsStructureOnly(dynamic_cast<qnSimulationCopyStream*>(&stream)))
        ThrowNotBuilt("qnvEngine::LoadEngineSnapshot");
    qnArdevalBIBoostArchive archive(&stream);
    std::int32_t hasStock = 0;
    archive >> hasStock;
    std::int32_t dataModel = 1;
    float precision = 1.0f, initialStockTolerance = 3e38f, geometryTolerance = 0.0f;
    bool checkStock = false;
    std::uint8_t meshOption = 0;
    float constrain[6], additive[6];
    std::int32_t rotaryAxis = 0, spindleMode = 2;
    misc::qnAutoPointer<qnvInitStockGeometry> geometry;
    archive >> dataModel;
    archive >> precision;
    archive >> initialStockTolerance;
    archive >> checkStock;
    archive >> meshOption;
    archive >> geometryTolerance;
    for (float& v : constrain)
        archive >> v;
    for (float& v : additive)
        archive >> v;
    archive >> rotaryAxis;
    archive >> spindleMode;
    archive >> geometry;
    auto list = std::make_unique<qnvSimulationList>();
    archive >> *list;
    WorkpieceHolder stock;
    if (hasStock != 0)
    {
        EmptyStockModel model;
        model.Serialize(archive);
        std::int32_t stockSpindleMode = 2;
        archive >> stockSpindleMode;
        stock = MakeEmptyStock(dataModel, model, m_parameters->GetVertexDataVisualizer(), m_stockCallbacks.get(),
                               this, additive);
        auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(stock.Get());
        if (ext == nullptr)
            ThrowNotBuilt("qnvEngine::LoadEngineSnapshot");
        ext->GetTurningSpindleState().mode = stockSpindleMode;
        for (int d = 0; d < 3; ++d)
            ext->GetSurface(d).Load(archive, kSurfaceVersion);
    }
    // Everything is read: the engine takes it over.
    ReleaseStock();
    const StockRefine::ScopedLock lock =
        m_refine != nullptr ? m_refine->LockForEngineCall() : StockRefine::ScopedLock();
    m_parameters->dataModel = dataModel;
    m_parameters->precision = precision;
    m_parameters->initialStockTolerance = initialStockTolerance;
    m_parameters->checkStock = checkStock;
    m_parameters->meshOption = meshOption;
    m_initialGeometryTolerance = geometryTolerance;
    std::copy(constrain, constrain + 6, m_constrainArea);
    std::copy(additive, additive + 6, m_additiveWorkspace);
    m_cut->turningRotaryAxis = rotaryAxis;
    m_cut->turningSpindleMode = spindleMode;
    m_initialGeometry = geometry;
    m_simulationList = std::move(list);
    m_player.reset(new qnvSimulationPlayer(*m_simulationList));
    if (stock)
    {
        AttachWorkpiece(stock);
        m_apWorkpiece = stock;
        m_apWorkpiece->GetChunkDetection().Reset();
        FinishStockSetUp(m_apWorkpiece);
    }
    ++m_stockChangeCounter;
}
} // namespace Ardeval
