/*
 * Gathers the inputs of one move's intersection in three stages. The base record is constructed
 * with the inputs that have no default, then SetMoveDetails fills in the rest, and a pass record
 * copies the finished base and adds its own settings. The turning context is filled separately and
 * shares no storage with the other two. Raw pointers are stored as given, without a null check,
 * and are not deleted here, so what they point to must outlive each record's use.
 */
#pragma once
// The plain records in which the move simulation hands one tool element's
// move to the move intersection: the per-element base, the per-pass record
// built on it, and the arguments of the turning intersection. They only carry
// values; the intersector maps build their keys and options from them.
#include "SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h"

#include <qnArdevalCore/stock/FieldInterleaving.h>

namespace Ardeval
{
// Pointers to these types need only a declaration. MoveStampInfo and FieldInterleaving are held by
// value below, so their full definitions must come in through the includes.
class qnvWorkpiece;
class qnvToolElement;
class qnvAdditionalToolData;
class qnvAbstractNailCallback;
class qnvExtFieldIntersectionStructure;

struct qnvMoveCutParametersBase
{
    qnvMoveCutParametersBase(qnvWorkpiece* workpiece, const qnvToolElement* toolElement, const void* solid,
                             const qnvAdditionalToolData* toolData, bool behaviourCuts,
                             float cuttingTolerance, float stampStep, float toolMinimalTolerance,
                             float collisionTolerance, const void* simulationOptions)
        : workpiece(workpiece), toolElement(toolElement), solid(solid), toolData(toolData),
          behaviourCuts(behaviourCuts), cuttingTolerance(cuttingTolerance), stampStep(stampStep),
          toolMinimalTolerance(toolMinimalTolerance), collisionTolerance(collisionTolerance),
          simulationOptions(simulationOptions)
    {
    }

    // Assigns every field that has a default initialiser, so a second call on the same record
    // leaves nothing from the previous move. Call it before building a pass record, which would
    // otherwise copy the defaults. Neighbouring parameters often share a type and bool and float
    // convert silently, so swapped arguments still compile. The trailing underscores keep the
    // parameters from hiding the fields in the body.
    void SetMoveDetails(bool simulateHoles_, bool behaviourFlag_, const MoveStampInfo& stampInfo_,
                        const FieldInterleaving& interleaving_, bool parameterFlag_,
                        bool disable2dHoleOptimization_, const float (&vectorA_)[3], float valueA_,
                        float valueB_, bool singleFlag_, const float (&vectorB_)[3],
                        const float (&vectorC_)[3], bool useTurningNailGroups_, bool useTurningToolOctree_,
                        bool debugMoveIntersection_)
    {
        simulateHoles = simulateHoles_;
        behaviourFlag = behaviourFlag_;
        stampInfo = stampInfo_;
        interleaving = interleaving_;
        parameterFlag = parameterFlag_;
        disable2dHoleOptimization = disable2dHoleOptimization_;
        // Built-in arrays cannot be assigned whole, hence the copy by element. Afterwards the
        // record no longer depends on the caller's arrays.
        for (int i = 0; i < 3; ++i)
        {
            vectorA[i] = vectorA_[i];
            vectorB[i] = vectorB_[i];
            vectorC[i] = vectorC_[i];
        }
        valueA = valueA_;
        valueB = valueB_;
        singleFlag = singleFlag_;
        useTurningNailGroups = useTurningNailGroups_;
        useTurningToolOctree = useTurningToolOctree_;
        debugMoveIntersection = debugMoveIntersection_;
    }

    qnvWorkpiece* workpiece;
    const qnvToolElement* toolElement;
    // The element's solid definition (revolved profile, extruded or mesh solid).
    const void* solid;
    const qnvAdditionalToolData* toolData;
    bool behaviourCuts;
    float cuttingTolerance;
    float stampStep;
    float toolMinimalTolerance;
    float collisionTolerance;
    const void* simulationOptions;
    // From here on the fields have defaults, which hold until SetMoveDetails runs.
    bool simulateHoles = false;
    bool behaviourFlag = false;
    MoveStampInfo stampInfo;
    FieldInterleaving interleaving;
    bool parameterFlag = false;
    bool disable2dHoleOptimization = false;
    float vectorA[3] = {0, 0, 0};
    float valueA = 0.0f;
    float valueB = 0.0f;
    bool singleFlag = false;
    float vectorB[3] = {0, 0, 0};
    float vectorC[3] = {0, 0, 0};
    bool useTurningNailGroups = false;
    bool useTurningToolOctree = false;
    bool debugMoveIntersection = false;
};

// One base can serve several passes, for example one with offset 0 and another with offset 0.5.
// Each has its own copy, so a later SetMoveDetails on the source base does not reach passes
// already built.
struct qnvMoveCutParameters : qnvMoveCutParametersBase
{
    qnvMoveCutParameters(const qnvMoveCutParametersBase& base, bool cutting, bool additive, bool checkOnly,
                         bool forceSharedBuffer, float offset, qnvAbstractNailCallback* nailCallback,
                         bool passFlagA, bool passFlagB)
        : qnvMoveCutParametersBase(base), cutting(cutting), additive(additive), checkOnly(checkOnly),
          forceSharedBuffer(forceSharedBuffer), offset(offset), nailCallback(nailCallback),
          passFlagA(passFlagA), passFlagB(passFlagB)
    {
    }

    // These fields have no default initialisers. A field added here must also join the
    // constructor's list, or it starts with an indeterminate value.
    bool cutting;
    bool additive;
    bool checkOnly;
    bool forceSharedBuffer;
    float offset;
    // Cannot be deleted through this pointer, because the callback's destructor is protected.
    qnvAbstractNailCallback* nailCallback;
    bool passFlagA;
    bool passFlagB;
};

// Repeats several inputs of the pass record, such as offset, cutting and stampInfo, as independent
// values. Changing one record does not update the other.
struct qnvTurningIntersectionContext
{
    qnvTurningIntersectionContext(const void* move, const qnvToolElement* toolElement,
                                  const qnvAdditionalToolData* toolData, void* rotationalField,
                                  std::int32_t rotationalMode,
                                  qnvExtFieldIntersectionStructure* turningIntersectorMap,
                                  void* lastCutTracker, void* structureMember, bool behaviourFlag,
                                  float offset, float collisionTolerance, bool cutting,
                                  const MoveStampInfo& stampInfo, qnvAbstractNailCallback* nailCallback,
                                  float mergeTolerance, float size, float toolMinimalTolerance,
                                  bool useTurningNailGroups, bool useTurningToolOctree)
        : move(move), toolElement(toolElement), toolData(toolData), rotationalField(rotationalField),
          rotationalMode(rotationalMode), turningIntersectorMap(turningIntersectorMap),
          lastCutTracker(lastCutTracker), structureMember(structureMember), behaviourFlag(behaviourFlag),
          offset(offset), collisionTolerance(collisionTolerance), cutting(cutting), stampInfo(stampInfo),
          nailCallback(nailCallback), mergeTolerance(mergeTolerance), size(size),
          toolMinimalTolerance(toolMinimalTolerance), useTurningNailGroups(useTurningNailGroups),
          useTurningToolOctree(useTurningToolOctree)
    {
    }

    const void* move;
    const qnvToolElement* toolElement;
    const qnvAdditionalToolData* toolData;
    void* rotationalField;
    std::int32_t rotationalMode;
    // Despite the name, this points to a whole intersection structure, not to an intersector map.
    qnvExtFieldIntersectionStructure* turningIntersectorMap;
    void* lastCutTracker;
    void* structureMember;
    bool behaviourFlag;
    float offset;
    float collisionTolerance;
    bool cutting;
    MoveStampInfo stampInfo;
    qnvAbstractNailCallback* nailCallback;
    float mergeTolerance;
    float size;
    float toolMinimalTolerance;
    bool useTurningNailGroups;
    bool useTurningToolOctree;
};
} // namespace Ardeval
