#pragma once
// The type registry: the export key of every class written through a
// pointer to a base, and the class version of every persisted class whose
// version is not 0. Saving writes these versions; loading refuses a stored
// version above them. The serializers of the classes with records are built
// before main by the registry's translation unit, for both archives, so
// that archives on several threads never create them on first use.
//
// Keys name the classes in files and never change; two of them name another
// class than their own ("qnvAbstractHelixToolTrace" is the abstract helix
// base, "qnvHelixToolTrace" the two-point helix), and the events carry the
// prefix of the simulation list. The vectors of int, float and bool are
// written without class information.
#include "qnArdevalCore/persistence/qnGeometryRecords.h"

#include <boost/serialization/level.hpp>
#include <boost/serialization/version.hpp>

#include <vector>

namespace ArdevalUtil
{
class qnMove;
class qnLinearMove;
class qnCircularMove;
class qnCircularSweepMove;
class qnMotion;
struct qnvToolElementBehavior;
} // namespace ArdevalUtil

namespace ArdevalUtil
{
class qnvExperimentalSettings;
}

namespace Ardeval
{
class qnvToolTrace;
class qnvLinearToolTrace;
class qnvGeneralLinearToolTrace;
class qnvRevolvedLinearToolTrace;
class qnvHelixToolTrace;
class qnvTwoPointHelixToolTrace;
class qnvSweepHelixToolTrace;
class qnvThreadToolTrace;
class qnvGrindingThreadToolTrace;
class SimulationEvent;
class ToolChangeEvent;
class DeleteOrKeepChunksEvent;
class ResetTurningSpindleModeEvent;
class SetTurningSpindleModeEvent;
class SetTurningRotaryAxisEvent;
class SetToolBehaviorEvent;
class SetWirePlaneInterpolationEvent;
class qnvWorkpiece;
class qnvFieldWorkpiece;
class qnvExtFieldWorkpiece;
class qnvInitStockCube;
class qnvInitStockCylinder;
class qnvInitStockMesh;
class qnvInitStockOffsettedMesh;
class qnvInitStockRevolved;
class qnvListSurface;
class qnvSurfaceElementList;
struct qnvSurfaceElement;
class qnvHeightField2d;
struct qnvVertexData;
class qnvTool;
class qnvToolElement;
class qnvParameters;
class qnvToolMove;
class qnvSimulationPlayer;
class StockRefine;
class qnvMoveList;
class qnvSharedTarget;
class qnvTurningSpindleState;
} // namespace Ardeval

BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvToolTrace, "qnvToolTrace")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvLinearToolTrace, "qnvLinearToolTrace")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvGeneralLinearToolTrace, "qnvGeneralLinearToolTrace")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvRevolvedLinearToolTrace, "qnvRevolvedLinearToolTrace")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvHelixToolTrace, "qnvAbstractHelixToolTrace")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvTwoPointHelixToolTrace, "qnvHelixToolTrace")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvSweepHelixToolTrace, "qnvSweepHelixToolTrace")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvThreadToolTrace, "qnvThreadToolTrace")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvGrindingThreadToolTrace, "qnvGrindingThreadToolTrace")
BOOST_CLASS_EXPORT_KEY2(ArdevalUtil::qnMove, "ArdevalUtil::qnMove")
BOOST_CLASS_EXPORT_KEY2(ArdevalUtil::qnLinearMove, "ArdevalUtil::qnLinearMove")
BOOST_CLASS_EXPORT_KEY2(ArdevalUtil::qnCircularMove, "ArdevalUtil::qnCircularMove")
BOOST_CLASS_EXPORT_KEY2(ArdevalUtil::qnCircularSweepMove, "ArdevalUtil::qnCircularSweepMove")
BOOST_CLASS_EXPORT_KEY2(Ardeval::ToolChangeEvent, "qnvToolMoveSimulationList::ToolChangeEvent")
BOOST_CLASS_EXPORT_KEY2(Ardeval::DeleteOrKeepChunksEvent, "qnvToolMoveSimulationList::DeleteOrKeepChunksEvent")
BOOST_CLASS_EXPORT_KEY2(Ardeval::ResetTurningSpindleModeEvent,
                        "qnvToolMoveSimulationList::ResetTurningSpindleModeEvent")
BOOST_CLASS_EXPORT_KEY2(Ardeval::SetTurningSpindleModeEvent, "qnvToolMoveSimulationList::SetTurningSpindleModeEvent")
BOOST_CLASS_EXPORT_KEY2(Ardeval::SetTurningRotaryAxisEvent, "qnvToolMoveSimulationList::SetTurningRotaryAxisEvent")
BOOST_CLASS_EXPORT_KEY2(Ardeval::SetToolBehaviorEvent, "qnvToolMoveSimulationList::SetToolBehaviorEvent")
BOOST_CLASS_EXPORT_KEY2(Ardeval::SetWirePlaneInterpolationEvent,
                        "qnvToolMoveSimulationList::SetWirePlaneInterpolationEvent")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvFieldWorkpiece, "qnvFieldWorkpiece")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvExtFieldWorkpiece, "qnvExtFieldWorkpiece")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvInitStockCube, "qnvInitStockCube")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvInitStockCylinder, "qnvInitStockCylinder")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvInitStockMesh, "qnvInitStockMesh")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvInitStockOffsettedMesh, "qnvInitStockOffsettedMesh")
BOOST_CLASS_EXPORT_KEY2(Ardeval::qnvInitStockRevolved, "qnvInitStockRevolved")

BOOST_CLASS_VERSION(Ardeval::qnvListSurface, 7)
BOOST_CLASS_VERSION(Ardeval::qnvSurfaceElementList, 7)
BOOST_CLASS_VERSION(Ardeval::qnvSurfaceElement, 7)
BOOST_CLASS_VERSION(Ardeval::qnvHeightField2d, 7)
BOOST_CLASS_VERSION(Ardeval::qnvVertexData, 7)
BOOST_CLASS_VERSION(Ardeval::qnvWorkpiece, 5)
BOOST_CLASS_VERSION(Ardeval::qnvTool, 4)
BOOST_CLASS_VERSION(Ardeval::qnvToolElement, 4)
BOOST_CLASS_VERSION(Ardeval::qnvParameters, 4)
BOOST_CLASS_VERSION(Ardeval::qnvToolMove, 3)
BOOST_CLASS_VERSION(Ardeval::qnvSimulationPlayer, 2)
BOOST_CLASS_VERSION(Ardeval::StockRefine, 2)
BOOST_CLASS_VERSION(ArdevalUtil::qnvToolElementBehavior, 2)
BOOST_CLASS_VERSION(Ardeval::SimulationEvent, 1)
BOOST_CLASS_VERSION(Ardeval::qnvMoveList, 1)
BOOST_CLASS_VERSION(Ardeval::qnvTwoPointHelixToolTrace, 1)
BOOST_CLASS_VERSION(Ardeval::qnvExtFieldWorkpiece, 1)
BOOST_CLASS_VERSION(Ardeval::qnvInitStockMesh, 1)
BOOST_CLASS_VERSION(Ardeval::qnvSharedTarget, 1)
BOOST_CLASS_VERSION(Ardeval::qnvTurningSpindleState, 1)
BOOST_CLASS_VERSION(ArdevalUtil::qnvExperimentalSettings, 1)
BOOST_CLASS_VERSION(ArdevalUtil::qnMotion, 1)

BOOST_CLASS_IMPLEMENTATION(std::vector<int>, boost::serialization::object_serializable)
BOOST_CLASS_IMPLEMENTATION(std::vector<float>, boost::serialization::object_serializable)
BOOST_CLASS_IMPLEMENTATION(std::vector<bool>, boost::serialization::object_serializable)
