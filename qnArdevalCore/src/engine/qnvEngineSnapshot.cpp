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
#include <qnArdevalCore/persistence/qnOlderStockStream.h>
#include <qnArdevalCore/persistence/qnParametersRecords.h>
#include <qnArdevalCore/persistence/qnRefinementRecords.h>
#include <qnArdevalCore/persistence/qnSimulationListRecords.h>
#include <qnArdevalCore/persistence/qnStockRecords.h>
#include <qnArdevalCore/persistence/qnTargetRecords.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/NailIteration.h>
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

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <optional>
#include <utility>
#include <vector>

namespace Ardeval
{
namespace
{
// Archive versions from which the refinement and the collision meshes are in a snapshot.
constexpr std::int32_t kRefinementFromVersion = 702;
// From this version the list record follows the player record in every file.
constexpr std::int32_t kListRecordFromVersion = 702;
constexpr std::int32_t kCollisionAfterVersion = 717;
constexpr std::int32_t kTargetFlagAfterVersion = 712;
// Targets sections up to this version hold a stock record.
constexpr std::int32_t kTargetMapAfterVersion = 498;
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

using TargetMesh = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

// Archive B: the present flag, then the holder as the stock's auto pointer
// (the stock records finish the pending cuts before the nails are written).
void WriteStockSection(misc::qnBinOutputStream& stream, const qnvEngine::WorkpieceHolder& holder)
{
    misc::qnBOBoostArchive archive(&stream);
    const bool present = holder.Get() != nullptr;
    archive << present;
    if (present)
        archive << holder;
}

// Where a stock section states the class version of the workpiece base: behind
// the stock's export key, its tracking flag, its own version and object id,
// and the base's tracking flag. npos when the bytes hold no such place.
std::size_t BaseVersionAt(const std::vector<std::uint8_t>& bytes, const qnvWorkpiece& stock)
{
    const char* key = dynamic_cast<const qnvExtFieldWorkpiece*>(&stock) != nullptr ? "qnvExtFieldWorkpiece"
                                                                                   : "qnvFieldWorkpiece";
    std::vector<std::uint8_t> wide;
    for (const char* c = key; *c != 0; ++c)
    {
        wide.push_back(std::uint8_t(*c));
        wide.push_back(0);
    }
    const auto at = std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end());
    if (at == bytes.end())
        return std::string::npos;
    const std::size_t base = std::size_t(at - bytes.begin()) + wide.size() + 1 + 8;
    if (base + 5 > bytes.size() || bytes[base] != 0)
        return std::string::npos;
    return base + 1;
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
    WorkpieceHolder holder = CreateWorkpieceForDataModel(m_parameters->dataModel);
    qnvWorkpiece& stock = *holder;
    stock.SetEngineSharedData(m_parameters->GetVertexDataVisualizer());
    stock.SetCallbacks(model.GetCallbacks());
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
    {
        const auto* from = dynamic_cast<const qnvExtFieldWorkpiece*>(&model);
        ext->GetTurningSpindleState().UpdateRotaryAxis(from != nullptr ? from->GetTurningSpindleState().rotaryAxis : 0,
                                                       *ext);
        ext->SetCheckStock(from != nullptr && from->GetCheckStock());
        ext->SetSecondSwitch(from != nullptr && from->GetSecondSwitch());
        ext->SetSmoothing(from != nullptr && from->GetSmoothing());
    }
    stock.SetOwner(model.GetOwner());
    // The geometry's box alone: the grid without its material.
    const qnvInitStockGeometry box(model.GetInitialGeometry()->GetBoundingBox());
    qnvWorkpiece::Box world;
    world.min = model.GetWorldBoxMin();
    world.max = model.GetWorldBoxMax();
    stock.InitializeFromGeometry(box, model.GetTolerance(), world, model.GetRequestedPrecision(),
                                 ToBox(m_additiveWorkspace));
    return holder;
}

void SaveEngineState(qnvEngine& engine, misc::qnBinOutputStream& stream, const qnvSaveProgress& progress)
{
    qnArdevalBOBoostArchive archive(&stream);
    archive << static_cast<const qnvParameters&>(*engine.m_parameters);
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
// What a stock read from a stock section is handed: the engine's shared
// visualiser data, callbacks and owner.
struct StockContext
{
    misc::qnAutoPointer<qnvVertexDataVisualizer> visualizer;
    const qnvStockCallbacks* callbacks = nullptr;
    qnvEngineInterface* owner = nullptr;
};

// A stock record after the archive's header: false when it is not of the
// older format and its present flag is false (the holder is not touched).
bool ReadStockBody(misc::qnBIBoostArchive& archive, misc::qnBinInputStream& stream,
                   qnvEngine::WorkpieceHolder& holder, bool resetVertexData, const StockContext& context)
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
        // The records lay the stock out from its stored grid and read the
        // nails straight into it: no material is added first.
        qnvEngine::WorkpieceHolder stock;
        archive >> stock;
        if (!stock)
            misc::ThrowNullPointerAccess();
        holder = stock;
    }
    if (!holder)
        return true;
    holder->SetEngineSharedData(context.visualizer);
    holder->SetCallbacks(context.callbacks);
    holder->SetOwner(context.owner);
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

// A stock of no engine: the default visualiser data until an engine binds it.
struct DetachedStockContext
{
    const qnvParameters defaults;
    StockContext context;

    DetachedStockContext() { context.visualizer = defaults.GetVertexDataVisualizer(); }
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
        ReadStockBody(archive, stream, scratch, false, detached.context);
        const TargetMesh mesh = scratch ? scratch->GetStoredMesh() : TargetMesh();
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
    if (!holder)
        misc::ThrowNullPointerAccess();
    misc::qnMemoryIOStream section;
    {
        const qnvOlderWorkpieceRecord older(storedMesh);
        WriteStockSection(section, holder);
    }
    std::vector<std::uint8_t> bytes(section.GetBuffer(), section.GetBuffer() + section.GetSize());
    const std::size_t at = BaseVersionAt(bytes, *holder);
    const std::uint32_t written = boost::serialization::version<qnvWorkpiece>::value;
    if (at == std::string::npos || std::memcmp(&bytes[at], &written, sizeof written) != 0)
        throw misc::qnException(0, L"Ardeval::SaveStockWithStoredMeshToBinStream: no workpiece version in the section");
    const std::uint32_t older = 3;
    std::memcpy(&bytes[at], &older, sizeof older);
    stream.Write(bytes.data(), bytes.size());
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
    stage.snapshot = true;
    StageMessage(handler, L"Loading Stock...");
    ReadStockSection(stream, stage, false);
    StageDone(handler, kLoadStockSteps);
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
    if (stage.snapshot)
    {
        // A three-direction stock carries the engine's turning axis and mode
        // in its spindle state, and every stock the geometry and tolerance
        // the engine rebuilds its initial stock from.
        if (const auto* ext = dynamic_cast<const qnvExtFieldWorkpiece*>(stage.stock.Get()))
        {
            m_cut->turningRotaryAxis = ext->GetTurningSpindleState().rotaryAxis;
            m_cut->turningSpindleMode = ext->GetTurningSpindleState().mode;
        }
        if (stage.stock && stage.stock->HasInitialGeometry())
        {
            m_initialGeometry = stage.stock->GetInitialGeometry()->Clone();
            m_initialGeometryTolerance = stage.stock->GetTolerance();
        }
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
