// The engine-state snapshot and its sections: the stock section (archive B),
// the targets (T), the player with the simulation list (S), the refinement
// through archive A and the collision meshes (C). Loads go into a LoadStage
// and reach the engine through CommitLoad only when everything was read.
#include <qnArdevalCore/engine/qnvEngine.h>

#include "engine/qnvEngineLoadStage.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvSharedTarget.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/comparison/qnvEngagementHandling.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/engine/qnvStockCallbacks.h>
#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnAutoPointerRecord.h>
#include <qnArdevalCore/persistence/qnCollisionMeshRecords.h>
#include <qnArdevalCore/persistence/qnEnginePersistence.h>
#include <qnArdevalCore/persistence/qnInitStockRecords.h>
#include <qnArdevalCore/persistence/qnNailRecords.h>
#include <qnArdevalCore/persistence/qnOlderStockStream.h>
#include <qnArdevalCore/persistence/qnParametersRecords.h>
#include <qnArdevalCore/persistence/qnRefinementRecords.h>
#include <qnArdevalCore/persistence/qnSimulationListRecords.h>
#include <qnArdevalCore/persistence/qnTargetRecords.h>
#include <qnArdevalCore/persistence/qnTurningRecords.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/NailIteration.h>
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>
#include <qnArdevalCore/stock/qnvBackgroundRelease.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>
#include <misc/qnNullPointer.h>
#include <moves/qnBinBasicTypes.h>
#include <tools/qnGenericTool.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>
#include <typeinfo>

namespace Ardeval
{
namespace
{
// The surfaces' class version in the stock section.
constexpr unsigned int kSurfaceVersion = 5;
// Archive versions from which the refinement and the collision meshes are in a snapshot.
constexpr std::int32_t kRefinementFromVersion = 702;
// From this version the list record follows the player record in every file.
constexpr std::int32_t kListRecordFromVersion = 702;
constexpr std::int32_t kCollisionAfterVersion = 717;
constexpr std::int32_t kTargetFlagAfterVersion = 712;
// Targets sections up to this version hold a stock record, whose stock
// records end in a stored mesh.
constexpr std::int32_t kTargetMapAfterVersion = 498;
constexpr std::int32_t kStoredMeshUpToVersion = 498;
// A load's job on the caller's handler, and the share of its stock section.
constexpr std::uint32_t kLoadSteps = 1000;
constexpr std::uint32_t kLoadStockSteps = 900;
// Stock sections up to this archive version are in the older stock stream.
constexpr std::int32_t kOlderStockUpToVersion = 438;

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

bool IsPlainGeometry(const qnvInitStockGeometry& geometry)
{
    return typeid(geometry) == typeid(qnvInitStockGeometry);
}

// What a stock of the same grid needs of its model.
struct StockModel
{
    std::int32_t dataModel = 1;
    float geometryBox[6] = {};
    float tolerance = 0.0f;
    float worldBox[6] = {};
    float precision = 0.0f;
    std::int32_t rotaryAxis = 0;
    std::int32_t spindleMode = 2;
    bool checkStock = false;
    bool secondSwitch = false;
    bool smoothing = false;
    // Not stored: an empty stock for the engine's own use keeps the new stock's mode.
    bool setSpindleMode = true;

    static StockModel Of(const qnvWorkpiece& stock)
    {
        StockModel m;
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
            m.dataModel = ext->IsAllDirections() ? 3 : 2;
            m.rotaryAxis = ext->GetTurningSpindleState().rotaryAxis;
            m.spindleMode = ext->GetTurningSpindleState().mode;
            m.checkStock = ext->GetCheckStock();
            m.secondSwitch = ext->GetSecondSwitch();
            m.smoothing = ext->GetSmoothing();
        }
        return m;
    }

    template <class Archive> void Serialize(Archive& archive)
    {
        archive & dataModel;
        for (float& v : geometryBox)
            archive & v;
        archive & tolerance;
        for (float& v : worldBox)
            archive & v;
        archive & precision;
        archive & rotaryAxis;
        archive & spindleMode;
        archive & checkStock;
        archive & secondSwitch;
        archive & smoothing;
    }
};

// A plain geometry's record carries no box; the stock model beside it holds that box.
misc::qnAutoPointer<qnvInitStockGeometry> WithStoredBox(const misc::qnAutoPointer<qnvInitStockGeometry>& geometry,
                                                        const StockModel& model)
{
    if (!IsPlainGeometry(*geometry))
        return geometry;
    return misc::qnAutoPointer<qnvInitStockGeometry>(new qnvInitStockGeometry(ToBox(model.geometryBox)));
}

qnvEngine::WorkpieceHolder MakeStock(const StockModel& model, const qnvInitStockGeometry& geometry,
                                     const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer,
                                     const qnvStockCallbacks* callbacks, qnvEngineInterface* owner,
                                     const float additive[6])
{
    qnvEngine::WorkpieceHolder holder = CreateWorkpieceForDataModel(model.dataModel);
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
    stock.InitializeFromGeometry(geometry, model.tolerance, ToBox(model.worldBox), model.precision,
                                 ToBox(additive));
    auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    if (ext != nullptr && model.setSpindleMode)
        ext->GetTurningSpindleState().mode = model.spindleMode;
    return holder;
}

// The engine's stock settings, beside the parameters in archive A.
template <class Archive, class Settings> void SerializeSettings(Archive& archive, Settings& s)
{
    archive & s.dataModel;
    archive & s.precision;
    archive & s.initialStockTolerance;
    archive & s.checkStock;
    archive & s.geometryTolerance;
    for (auto& v : s.constrain)
        archive & v;
    for (auto& v : s.additive)
        archive & v;
    archive & s.rotaryAxis;
    archive & s.spindleMode;
    archive & s.geometry;
}

// A count of one-byte items, checked against what the stream still holds.
std::uint64_t ReadByteCount(misc::qnBIBoostArchive& archive)
{
    std::uint64_t count = 0;
    archive >> count;
    if (count > archive.GetStream()->GetRemainingBytes())
        throw ::qnmiscException(misc::kUnexpectedEndOfBinaryLogStream);
    return count;
}

void WriteBoolMask(misc::qnBOBoostArchive& archive, const std::vector<bool>& mask)
{
    const std::uint64_t count = mask.size();
    archive << count;
    for (const bool bit : mask)
        archive << bit;
}

std::vector<bool> ReadBoolMask(misc::qnBIBoostArchive& archive)
{
    std::vector<bool> mask(static_cast<std::size_t>(ReadByteCount(archive)));
    for (std::size_t k = 0; k < mask.size(); ++k)
    {
        bool bit = false;
        archive >> bit;
        mask[k] = bit;
    }
    return mask;
}

// The turning model of a three-direction stock: the field through its auto
// pointer, the two update flags, the field's axis, the two change masks and
// the spindle state, then the sub-volume marks the next conversion reads.
void WriteTurningInstance(misc::qnBOBoostArchive& archive, qnvExtFieldWorkpiece& stock)
{
    qnvUpdatedRenderable_RotationalFieldInstance& instance = stock.GetRotationalFieldInstance();
    misc::qnAutoPointer<qnvRotationalField> field;
    if (instance.HasField())
    {
        // A view of the instance's own field: the auto pointer never deletes it.
        field = misc::qnAutoPointer<qnvRotationalField>(&instance.GetFieldUnsafe());
        field.Detach();
    }
    const qnvUpdatedRenderable_RotationalFieldInstance::SavedState state = instance.GetSavedState();
    archive << field;
    archive << state.needsUpdate;
    archive << state.rotationalChangesPending;
    archive << state.turningAxis;
    WriteBoolMask(archive, instance.GetChangedOrthoNails());
    WriteBoolMask(archive, instance.GetChangedParallelNails());
    archive << instance.spindleState;
    const std::uint64_t marks = state.subVolumeMarks.size();
    archive << marks;
    for (const std::uint8_t mark : state.subVolumeMarks)
        archive << mark;
}

void ReadTurningInstance(misc::qnBIBoostArchive& archive, qnvExtFieldWorkpiece& stock)
{
    misc::qnAutoPointer<qnvRotationalField> field;
    archive >> field;
    qnvUpdatedRenderable_RotationalFieldInstance::SavedState state;
    archive >> state.needsUpdate;
    archive >> state.rotationalChangesPending;
    archive >> state.turningAxis;
    std::vector<bool> ortho = ReadBoolMask(archive);
    std::vector<bool> parallel = ReadBoolMask(archive);
    qnvTurningSpindleState spindle;
    archive >> spindle;
    state.subVolumeMarks.resize(static_cast<std::size_t>(ReadByteCount(archive)));
    for (std::uint8_t& mark : state.subVolumeMarks)
        archive >> mark;
    std::unique_ptr<qnvRotationalField> owned;
    if (field)
    {
        if (field.GetRefCount() != 1)
            throw misc::qnException(0, L"Ardeval::qnvRotationalField: a turning-field shared by another object");
        owned.reset(field.Detach());
    }
    qnvUpdatedRenderable_RotationalFieldInstance& instance = stock.GetRotationalFieldInstance();
    instance.RestoreSavedState(std::move(owned), state, std::move(ortho), std::move(parallel));
    instance.spindleState = spindle;
}

using TargetMesh = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

// A stored mesh after the nails is the layout of stock sections up to
// version 498; current sections carry none.
void WriteStockSection(misc::qnBinOutputStream& stream, const qnvEngine::WorkpieceHolder& holder,
                       const TargetMesh* storedMesh = nullptr)
{
    misc::qnBOBoostArchive archive(&stream);
    const bool present = holder.Get() != nullptr;
    archive << present;
    if (!present)
        return;
    qnvWorkpiece& stock = *holder;
    // Cuts still held by the intersection structures reach the nails first.
    stock.FlushPendingCuts();
    StockModel model = StockModel::Of(stock);
    model.Serialize(archive);
    archive << stock.GetInitialGeometry();
    WriteStockNails(archive, stock);
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
        WriteTurningInstance(archive, *ext);
    if (storedMesh != nullptr)
        archive << *storedMesh;
}

// Every target of the handler in id order, then the flag of the comparison.
void WriteTargets(misc::qnBinOutputStream& stream, const qnvTargetComparisonHandler* handler)
{
    misc::qnBOBoostArchive archive(&stream);
    const qnvTargetComparisonHandler::Targets none;
    const qnvTargetComparisonHandler::Targets& targets = handler != nullptr ? handler->GetTargets() : none;
    archive << targets;
    const bool flag = handler != nullptr && handler->GetTryToCloseBorders();
    archive << flag;
}

TargetMesh MeshOf(const qnvTargetSurface& target)
{
    if (target.target.IsNull())
        return TargetMesh();
    const auto resource = target.target->GetTargetResourcePointer();
    return resource.Get() != nullptr ? *resource : TargetMesh();
}

// A stage of a save or load done: the handler moves on by its steps.
void StageDone(qnDravikArdevalProgressHandler* handler, std::uint32_t steps)
{
    if (handler != nullptr)
        handler->Step(steps);
}

void StageMessage(qnDravikArdevalProgressHandler* handler, const wchar_t* message)
{
    if (handler != nullptr)
        handler->SetMessage(misc::qnstring(message));
}

void WriteListSection(misc::qnBinOutputStream& stream, const qnvSimulationPlayer& player,
                      const qnvSimulationList& list)
{
    qnArdevalBOBoostArchive archive(&stream);
    archive << player;
    archive << list;
}
} // namespace

void WriteStockNails(misc::qnBOBoostArchive& archive, const qnvWorkpiece& stock)
{
    if (const auto* ext = dynamic_cast<const qnvExtFieldWorkpiece*>(&stock))
    {
        for (int d = 0; d < 3; ++d)
            ext->GetSurface(d).Save(archive, kSurfaceVersion);
        return;
    }
    const auto& field = dynamic_cast<const qnvFieldWorkpiece&>(stock);
    const std::vector<qnvSurfaceElement>& elements = field.GetHeightField().GetElements();
    const std::uint64_t count = elements.size();
    archive << count;
    for (const qnvSurfaceElement& element : elements)
        archive << element;
}

void ReadStockNails(misc::qnBIBoostArchive& archive, qnvWorkpiece& stock)
{
    // The intersection structures hold copies of the nails they were made from.
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
    {
        for (int d = 0; d < 3; ++d)
            ext->GetSurface(d).Load(archive, kSurfaceVersion);
        ext->MarkAllNailsChanged();
        ext->ClearIntersectionStructures();
        return;
    }
    auto& field = dynamic_cast<qnvFieldWorkpiece&>(stock);
    std::vector<qnvSurfaceElement>& elements = field.GetHeightField().GetElements();
    std::uint64_t count = 0;
    archive >> count;
    if (count != elements.size())
        throw misc::qnException(0, L"Ardeval::qnvFieldWorkpiece: nail count does not match its grid");
    for (qnvSurfaceElement& element : elements)
        archive >> element;
    field.MarkAllNailsChanged();
    field.MarkAllSubVolumesChanged();
    field.ClearIntersectionStructures();
}

void CopyPersistedParameters(const qnvParameters& from, qnvParameters& to)
{
    misc::qnMemoryIOStream bytes;
    {
        misc::qnBOBoostArchive out(&bytes);
        SaveParameterMembers(out, from);
    }
    bytes.SetPosition(0);
    misc::qnBIBoostArchive in(&bytes);
    LoadParameterMembers(in, to);
}

qnvEngine::WorkpieceHolder qnvEngine::CreateEmptyStockLike(const qnvWorkpiece& model)
{
    StockModel m = StockModel::Of(model);
    m.dataModel = m_parameters->dataModel;
    m.setSpindleMode = false;
    const qnvInitStockGeometry box(ToBox(m.geometryBox));
    return MakeStock(m, box, m_parameters->GetVertexDataVisualizer(), model.GetCallbacks(), model.GetOwner(),
                     m_additiveWorkspace);
}

void SaveEngineState(qnvEngine& engine, misc::qnBinOutputStream& stream, const qnvSaveProgress& progress)
{
    qnArdevalBOBoostArchive archive(&stream);
    archive << static_cast<const qnvParameters&>(*engine.m_parameters);
    qnvEngine::LoadStage::Settings settings;
    settings.dataModel = engine.m_parameters->dataModel;
    settings.precision = engine.m_parameters->precision;
    settings.initialStockTolerance = engine.m_parameters->initialStockTolerance;
    settings.checkStock = engine.m_parameters->checkStock;
    settings.geometryTolerance = engine.m_initialGeometryTolerance;
    std::copy(engine.m_constrainArea, engine.m_constrainArea + 6, settings.constrain);
    std::copy(engine.m_additiveWorkspace, engine.m_additiveWorkspace + 6, settings.additive);
    settings.rotaryAxis = engine.m_cut->turningRotaryAxis;
    settings.spindleMode = engine.m_cut->turningSpindleMode;
    settings.geometry = engine.m_initialGeometry;
    SerializeSettings(archive, settings);
    StageMessage(progress.handler, L"Saving Stock...");
    WriteStockSection(stream, engine.m_apWorkpiece);
    StageDone(progress.handler, progress.stockSteps);
    StageMessage(progress.handler, L"Saving Targets...");
    WriteTargets(stream, engine.m_targetComparisonHandler.Get());
    StageMessage(progress.handler, L"Saving Simulationlist...");
    WriteListSection(stream, *engine.m_player, *engine.m_simulationList);
    archive << static_cast<const StockRefine&>(*engine.m_refine);
    misc::qnBOBoostArchive collision(&stream);
    collision << static_cast<const qnvMeshCollisionChecker&>(*engine.m_meshCollisionChecker);
    StageDone(progress.handler, progress.otherSteps);
}

void qnvEngine::WriteStock(misc::qnBinOutputStream& stream) { WriteStockSection(stream, m_apWorkpiece); }

void qnvEngine::WriteMoveList(misc::qnBinOutputStream& stream)
{
    WriteListSection(stream, *m_player, *m_simulationList);
}

namespace
{
// What a stock made from a stock section is handed: the engine's shared
// visualiser data, callbacks, owner and additive workspace.
struct StockContext
{
    misc::qnAutoPointer<qnvVertexDataVisualizer> visualizer;
    const qnvStockCallbacks* callbacks = nullptr;
    qnvEngineInterface* owner = nullptr;
    const float* additive = nullptr;
};

// A stock record after the archive's header: false when it is not of the
// older format and its present flag is false (the holder is not touched).
// Records of versions 439 to 498 end in a stored mesh, which goes to
// storedMesh when given.
bool ReadStockBody(misc::qnBIBoostArchive& archive, misc::qnBinInputStream& stream,
                   qnvEngine::WorkpieceHolder& holder, bool resetVertexData, const StockContext& context,
                   TargetMesh* storedMesh = nullptr)
{
    if (archive.GetFileVersion() <= kOlderStockUpToVersion)
    {
        misc::qnAutoPointer<qnvWorkpiece> older;
        misc::qnBIBasicTypes in(&stream, false, archive.GetWideChars(), archive.GetSizes64());
        ReadOlderStockStream(in, older);
        holder = older;
    }
    else
    {
        bool present = false;
        archive >> present;
        if (!present)
            return false;
        StockModel model;
        model.Serialize(archive);
        misc::qnAutoPointer<qnvInitStockGeometry> geometry;
        archive >> geometry;
        if (!geometry)
            misc::ThrowNullPointerAccess();
        geometry = WithStoredBox(geometry, model);
        // The structure-only copy keeps its cost: the box, not the geometry, lays out the grid.
        const qnvInitStockGeometry box(ToBox(model.geometryBox));
        const bool copy = IsStructureOnly(dynamic_cast<qnSimulationCopyStream*>(&stream));
        qnvEngine::WorkpieceHolder stock = MakeStock(model, copy ? box : *geometry, context.visualizer,
                                                     context.callbacks, context.owner, context.additive);
        // The copy remembers the geometry it came from, as a full load would.
        if (copy)
            stock->SetInitialGeometry(geometry);
        ReadStockNails(archive, *stock);
        if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(stock.Get()))
            ReadTurningInstance(archive, *ext);
        if (archive.GetFileVersion() <= kStoredMeshUpToVersion)
        {
            TargetMesh mesh;
            archive >> mesh;
            if (storedMesh != nullptr)
                *storedMesh = mesh;
        }
        holder = stock;
    }
    if (!holder)
        return true;
    const std::int32_t setting = qnvEngineDebug::GetInstance()->m_WhenLoadingStockResetVertexData.value;
    if (setting >= 0 ? setting != 0 : resetVertexData)
    {
        serialization::SurfaceElementDataReset reset;
        // The iteration of a turned stock walks its rotational field only; the
        // three nail directions keep elements of their own, so both are reset.
        auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(holder.Get());
        if (ext != nullptr && ext->GetTurningSpindleState().IsOn())
        {
            NailIteration::IterateSurfaces(*ext, reset);
            if (ext->GetRotationalFieldInstance().HasField())
                NailIteration::Iterate(*holder, reset);
        }
        else
            NailIteration::Iterate(*holder, reset);
    }
    return true;
}

// The stock section: its own archive header, then the stock record.
bool ReadStockInto(misc::qnBinInputStream& stream, qnvEngine::WorkpieceHolder& holder, bool resetVertexData,
                   const StockContext& context)
{
    misc::qnBIBoostArchive archive(&stream);
    return ReadStockBody(archive, stream, holder, resetVertexData, context);
}

// A stock of no engine: the default visualiser data and no additive
// workspace until an engine binds it.
struct DetachedStockContext
{
    const qnvParameters defaults;
    const float noAdditive[6] = {3e38f, 3e38f, 3e38f, -3e38f, -3e38f, -3e38f};
    StockContext context;

    DetachedStockContext()
    {
        context.visualizer = defaults.GetVertexDataVisualizer();
        context.additive = noAdditive;
    }
};

// The targets with a mesh and the comparison flag. Files up to version 498
// hold a stock record instead of the map: its stored mesh, when there is
// one, is target 0 with the handler's default tolerances.
void ReadTargets(misc::qnBinInputStream& stream, const qnvTargetComparisonHandler* handler,
                 qnvTargetComparisonHandler::Targets& targets, bool& flag)
{
    misc::qnBIBoostArchive archive(&stream);
    qnvTargetComparisonHandler::Targets read;
    if (archive.GetFileVersion() > kTargetMapAfterVersion)
        archive >> read;
    else
    {
        const DetachedStockContext detached;
        qnvEngine::WorkpieceHolder scratch;
        TargetMesh mesh;
        ReadStockBody(archive, stream, scratch, false, detached.context, &mesh);
        if (mesh)
        {
            const qnvTargetComparisonHandler fresh;
            const qnvTargetComparisonHandler& defaults = handler != nullptr ? *handler : fresh;
            qnvTargetSurface target;
            target.target = misc::qnAutoPointer<qnvSharedTarget>(new qnvSharedTarget());
            {
                auto slot = target.target->GetResourceSlotPointer();
                delete *slot;
                *slot = new qnvSharedTarget::TargetPointer(mesh);
            }
            target.gougeTolerance = defaults.GetGougeTolerance(-1);
            target.excessTolerance = defaults.GetExcessTolerance(-1);
            read[0] = target;
        }
    }
    // Files up to version 712 hold no flag: the comparison closes borders.
    flag = true;
    if (archive.GetFileVersion() > kTargetFlagAfterVersion)
        archive >> flag;
    for (auto i = read.begin(); i != read.end();)
        i = MeshOf(i->second).IsNull() ? read.erase(i) : std::next(i);
    targets.swap(read);
}
} // namespace

void qnvEngine::ReadStockSection(misc::qnBinInputStream& stream, LoadStage& stage, bool resetVertexData)
{
    stage.stockRead = true;
    StockContext context;
    context.visualizer = m_parameters->GetVertexDataVisualizer();
    context.callbacks = m_stockCallbacks.get();
    context.owner = this;
    context.additive = stage.settings ? stage.settings->additive : m_additiveWorkspace;
    ReadStockInto(stream, stage.stock, resetVertexData, context);
}

void SaveStockToBinStream(const misc::qnAutoPointer<qnvWorkpiece>& holder, misc::qnBinOutputStream& stream,
                          qnDravikArdevalProgressHandler* handler)
{
    if (handler != nullptr)
        handler->SetMessage(misc::qnstring(L"Saving Stock..."));
    WriteStockSection(stream, holder);
}

void SaveStockWithStoredMeshToBinStream(const misc::qnAutoPointer<qnvWorkpiece>& holder,
                                        const misc::qnAutoPointer<cadcam::qnTMesh<float>>& storedMesh,
                                        misc::qnBinOutputStream& stream)
{
    WriteStockSection(stream, holder, &storedMesh);
}

void LoadStockFromBinStream(misc::qnAutoPointer<qnvWorkpiece>& holder, misc::qnBinInputStream& stream,
                            bool resetVertexData, qnDravikArdevalProgressHandler* handler)
{
    if (handler != nullptr)
        handler->SetMessage(misc::qnstring(L"Loading Stock..."));
    const DetachedStockContext detached;
    qnvEngine::WorkpieceHolder stock;
    if (ReadStockInto(stream, stock, resetVertexData, detached.context))
        holder = stock;
}

void qnvEngine::ReadListSection(misc::qnBinInputStream& stream, LoadStage& stage)
{
    qnArdevalBIBoostArchive archive(&stream);
    stage.list = std::make_unique<qnvSimulationList>();
    stage.player = std::make_unique<qnvSimulationPlayer>(*stage.list);
    qnvSimulationList& list = *stage.list;
    // The marker tells the layouts apart: an older player record replaces
    // the list's events, so only this reference is left.
    const EventPointer marker(new SpecialTreskalBranchChecker());
    list.AddEvent(marker);
    archive >> *stage.player;
    // The older record carried the whole list and tools that need no new
    // conversion; from then on the additional data are computed in both.
    if (archive.GetFileVersion() >= kListRecordFromVersion || marker.GetRefCount() != 1)
    {
        archive >> list;
        // Every tool is made anew from its generic conversion, in list order.
        const float tolerance =
            stage.parameters ? stage.parameters->cuttingTolerance : m_parameters->cuttingTolerance;
        std::vector<qnvToolPointer> rebuilt;
        rebuilt.reserve(list.tools.GetCount());
        for (const qnvToolPointer& entry : list.tools.GetEntries())
        {
            // The stored branch is the family the tool was made with.
            const misc::qnAutoPointer<cadcam::qnGenericTool> converted =
                qnGenericToolHelper::ConvertToGenericTool(entry->GetTool(), tolerance);
            qnvToolPointer tool(new qnvTool(qnvTool::ToolPointer(converted), entry->uniqueId, entry->toolType));
            tool->id = entry->id;
            tool->behavior = entry->behavior;
            std::copy(entry->cuttingParts, entry->cuttingParts + 4, tool->cuttingParts);
            std::copy(entry->moveModes, entry->moveModes + 4, tool->moveModes);
            rebuilt.push_back(tool);
        }
        list.tools.ReplaceEntries(std::move(rebuilt));
    }
    for (std::uint64_t i = 0; i < list.tools.GetCount(); ++i)
        list.additionalToolData.PrecomputeNewTool(list.tools.GetToolEntry(i));
}

void qnvEngine::ReadSnapshot(misc::qnBinInputStream& stream, LoadStage& stage, qnDravikArdevalProgressHandler* handler)
{
    qnArdevalBIBoostArchive archive(&stream);
    const std::int32_t version = archive.GetFileVersion();
    stage.parameters = std::make_unique<qnvParameters>();
    archive >> *stage.parameters;
    LoadStage::Settings settings;
    SerializeSettings(archive, settings);
    stage.settings = settings;
    StageMessage(handler, L"Loading Stock...");
    ReadStockSection(stream, stage, false);
    StageDone(handler, kLoadStockSteps);
    // The engine's plain geometry has its box stored only with the stock made from it.
    misc::qnAutoPointer<qnvInitStockGeometry>& engineGeometry = stage.settings->geometry;
    if (engineGeometry && IsPlainGeometry(*engineGeometry) && stage.stock && stage.stock->HasInitialGeometry() &&
        IsPlainGeometry(*stage.stock->GetInitialGeometry()))
        engineGeometry = stage.stock->GetInitialGeometry()->Clone();
    StageMessage(handler, L"Loading Targets...");
    ReadTargets(stream, m_targetComparisonHandler.Get(), stage.targets, stage.comparisonFlag);
    stage.targetsRead = true;
    StageMessage(handler, L"Loading Simulationlist...");
    ReadListSection(stream, stage);
    if (version >= kRefinementFromVersion)
    {
        RefinementStage refinement;
        archive >> refinement;
        stage.refinement = refinement.state;
    }
    else
    {
        StockRefine::SavedState empty = m_refine->GetSavedState();
        empty.autoLayout.clear();
        stage.refinement = empty;
    }
    if (version > kCollisionAfterVersion)
    {
        misc::qnBIBoostArchive collision(&stream);
        stage.collision = std::make_unique<qnvMeshCollisionChecker>(&m_deferredRenderOperations->displayListNames);
        collision >> *stage.collision;
    }
    StageDone(handler, kLoadSteps - kLoadStockSteps);
}

void qnvEngine::CommitLoad(LoadStage& stage)
{
    // Nothing below reads input: the hand-over runs under the engine lock in one step.
    const StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
    if (stage.parameters)
        CopyPersistedParameters(*stage.parameters, *m_parameters);
    if (stage.settings)
    {
        const LoadStage::Settings& s = *stage.settings;
        m_parameters->dataModel = s.dataModel;
        m_parameters->precision = s.precision;
        m_parameters->initialStockTolerance = s.initialStockTolerance;
        m_parameters->checkStock = s.checkStock;
        m_initialGeometryTolerance = s.geometryTolerance;
        std::copy(s.constrain, s.constrain + 6, m_constrainArea);
        std::copy(s.additive, s.additive + 6, m_additiveWorkspace);
        m_cut->turningRotaryAxis = s.rotaryAxis;
        m_cut->turningSpindleMode = s.spindleMode;
        m_initialGeometry = s.geometry;
    }
    if (stage.stock)
    {
        // The new stock is whole: the unshared one it replaces has its nails
        // freed behind the hand-over.
        if (m_apWorkpiece && m_apWorkpiece.GetRefCount() == 1)
            ReleaseNailsInBackground(*m_apWorkpiece);
        ReleaseStock();
        AttachWorkpiece(stage.stock);
        m_apWorkpiece = stage.stock;
        m_apWorkpiece->GetChunkDetection().Reset();
        FinishStockSetUp(m_apWorkpiece);
        if (m_targetComparisonHandler)
            m_targetComparisonHandler->Reset();
    }
    // A targets section read replaces every target, with none too.
    if (stage.targetsRead)
        DropAllTargets();
    if (!stage.targets.empty() && m_apWorkpiece)
    {
        if (m_targetComparisonHandler.IsNull())
            m_targetComparisonHandler = misc::qnAutoPointer<qnvTargetComparisonHandler>(new qnvTargetComparisonHandler());
        m_targetComparisonHandler->InitPartComparer(stage.targets, *m_apWorkpiece, stage.comparisonFlag);
    }
    if (stage.list)
    {
        ResetCutState();
        m_simulationList = std::move(stage.list);
        // Cached sweeps of the old moves and tools would answer for the new ones.
        ResetSweepDistanceQueries();
        // The old list's tools are gone: the tracking reads the new ones.
        m_engagement->BindTools(m_simulationList->tools, m_simulationList->additionalToolData);
        m_player = std::move(stage.player);
        // The moves after the player's position are the buffer the next
        // SimulateBufferedCuts reports on; a buffered move outside the stock
        // was never listed, so none of them is a skipped one.
        const std::uint64_t next = m_player->nextMoveToSimulate;
        const std::uint64_t count = m_simulationList->GetMoveCount();
        m_cut->skipFlags.assign(count > next ? count - next : 0, 0);
    }
    if (stage.refinement)
        m_refine->RestoreSavedState(*stage.refinement);
    if (stage.collision)
        m_meshCollisionChecker = std::move(stage.collision);
    if (stage.stockRead)
        ++m_stockChangeCounter;
}

void qnvEngine::LoadEngineSnapshot(misc::qnBinInputStream& stream)
{
    LoadStage stage;
    ReadSnapshot(stream, stage);
    CommitLoad(stage);
}
} // namespace Ardeval
