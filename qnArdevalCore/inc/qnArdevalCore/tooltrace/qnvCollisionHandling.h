#pragma once
// The rules by which the move simulation checks one tool element for
// collision and safety distance along a move: the element's collision
// tolerance and safety distance, and the offset (never positive) by which the
// element is shrunk when it is intersected with the stock for a collision
// check. A rapid retract of a revolved tool along its own axis is checked
// with the larger of the rapid and the element tolerance; the offset never
// falls below 1.001 times the step tolerance of a linearised arc.
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
class qnTool;
}

namespace Ardeval
{
struct EffectiveTolerances;
struct SafetyDistances;

namespace qnvCollisionHandling
{
// Flute, shaft, arbor, holder.
struct SafetyDistances
{
    float flute = 0.0f;
    float shaft = 0.0f;
    float arbor = 0.0f;
    float holder = 0.0f;

    // Type 1 flute, 2 shaft, 3 arbor, 4 holder; any other throws
    // "Ardeval::qnvCollisionHandling::SafetyDistances::GetForToolElement:
    // Unknown tool element!".
    float GetForToolElement(std::int32_t elementType) const;
};

// Filled by the move simulation once per move from the engine parameters.
struct CollisionTolerances
{
    float flute = 0.0f;
    float shaft = 0.0f;
    float arbor = 0.0f;
    float holder = 0.0f;
    float rapid = 0.0f;
    float rapidAcceleration = 0.0f;
    // 1e-5 times the largest absolute world coordinate of the stock's field.
    float fieldMagnitudeFloor = 1.0f;
};

// A move broken into straight pieces in order of travel, with the step
// tolerance of that conversion (0 for straight kinds).
struct LinearizedMove
{
    std::vector<qnvGeneralLinearToolTrace> traces;
    float tolerance = 0.0f;
};

// The records from the parameters' effective values.
CollisionTolerances ToCollisionTolerances(const ::Ardeval::EffectiveTolerances& effective);
SafetyDistances ToSafetyDistances(const ::Ardeval::SafetyDistances& effective);

// Types outside 1..4 throw "Unknown tool element in
// qnvCollisionHandling::GetToolElementCollisionTolerance." (or
// ...GetToolElementSafetyDistance.).
float GetToolElementCollisionTolerance(std::int32_t elementType, const CollisionTolerances& tolerances);
float GetToolElementSafetyDistance(std::int32_t elementType, const SafetyDistances& distances);

// A rapid move of a revolved tool without pieces throws "Expected linearized
// trace in ComputeToolElementOffsetForCollision!".
float ComputeToolElementOffsetForCollision(std::int32_t elementType, const cadcam::qnTool& tool, bool rapid,
                                           const LinearizedMove& move, const CollisionTolerances& tolerances);

// The tool axis stays put (squared difference at most 1e-10) and the tool
// stands still or moves along its axis towards the shank.
bool IsRetractAlongToolAxis(const qnvRevolvedLinearToolTrace& trace);
} // namespace qnvCollisionHandling
} // namespace Ardeval
