#pragma once
// The staging state of the engine's loads, shared by the section readers
// and the operations that hand it over.
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <map>
#include <memory>
#include <optional>

namespace Ardeval
{
// Staging state of a load: what a section read, not yet the engine's.
struct qnvEngine::LoadStage
{
    std::unique_ptr<qnvParameters> parameters;
    // A whole snapshot: the engine's turning state and initial stock follow it.
    bool snapshot = false;
    bool stockRead = false;
    WorkpieceHolder stock;
    // The targets with a mesh and the comparison flag, handed to the
    // comparison handler with the stock.
    std::map<std::int32_t, qnvTargetSurface> targets;
    bool targetsRead = false;
    bool comparisonFlag = false;
    std::unique_ptr<qnvSimulationList> list;
    std::unique_ptr<qnvSimulationPlayer> player;
    std::optional<StockRefine::SavedState> refinement;
    std::unique_ptr<qnvMeshCollisionChecker> collision;
};

} // namespace Ardeval
