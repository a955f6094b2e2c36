/*
 * Derives the collision tolerance, safety distance and signed collision offset of a single tool
 * element. Two conversion functions copy the effective settings into local records, and one shared
 * lookup then picks the field for an element type: 1 flute, 2 shaft, 3 arbor, 4 holder, while
 * other values throw. The offset function starts from that lookup, replaces the value for rapid
 * moves, asks IsRetractAlongToolAxis whether a rapid move deserves a larger one, and finally keeps
 * the magnitude above the linearisation tolerance of the move.
 */
#include "qnArdevalCore/tooltrace/qnvCollisionHandling.h"

#include "qnArdevalCore/tooltrace/qnGenericToolHelper.h"
#include "qnArdevalCore/tooltrace/qnvPosition.h"
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace qnvCollisionHandling
{
namespace
{
// The squared change of the tool axis above which a move tilts.
constexpr float kAxisChangeLimit = 1e-10f;
// How closely a translation must follow the tool axis to be a retract.
constexpr float kAlongAxisCosine = 0.9998f;
// The offset's magnitude stays this factor above the linearisation tolerance.
constexpr float kLinearizationMargin = 1.001f;

// Works for any record with these four float members, so tolerances and distances share one
// mapping of types. The error text is turned into a string only when the type is unknown.
template <typename Record> float ByElementType(std::int32_t type, const Record& r, const wchar_t* error)
{
    switch (type)
    {
    case 1:
        return r.flute;
    case 2:
        return r.shaft;
    case 3:
        return r.arbor;
    case 4:
        return r.holder;
    default:
        throw misc::qnException(0, misc::qnstring(error));
    }
}
} // namespace

CollisionTolerances ToCollisionTolerances(const ::Ardeval::EffectiveTolerances& effective)
{
    CollisionTolerances tolerances;
    tolerances.flute = effective.flute;
    tolerances.shaft = effective.shaft;
    tolerances.arbor = effective.arbor;
    tolerances.holder = effective.holder;
    tolerances.rapid = effective.rapid;
    tolerances.rapidAcceleration = effective.rapidAcceleration;
    // The stock tolerance serves as a lower bound for flute and shaft on rapid retracts, see
    // ComputeToolElementOffsetForCollision.
    tolerances.fieldMagnitudeFloor = effective.stock;
    return tolerances;
}

SafetyDistances ToSafetyDistances(const ::Ardeval::SafetyDistances& effective)
{
    SafetyDistances distances;
    distances.flute = effective.flute;
    distances.shaft = effective.shaft;
    distances.arbor = effective.arbor;
    distances.holder = effective.holder;
    return distances;
}

float GetToolElementCollisionTolerance(std::int32_t elementType, const CollisionTolerances& tolerances)
{
    return ByElementType(elementType, tolerances,
                         L"Unknown tool element in qnvCollisionHandling::GetToolElementCollisionTolerance.");
}

float GetToolElementSafetyDistance(std::int32_t elementType, const SafetyDistances& distances)
{
    return ByElementType(elementType, distances,
                         L"Unknown tool element in qnvCollisionHandling::GetToolElementSafetyDistance.");
}

float SafetyDistances::GetForToolElement(std::int32_t elementType) const
{
    return ByElementType(elementType, *this,
                         L"Ardeval::qnvCollisionHandling::SafetyDistances::GetForToolElement: Unknown tool element!");
}

float ComputeToolElementOffsetForCollision(std::int32_t elementType, const cadcam::qnTool& tool, bool rapid,
                                           const LinearizedMove& move, const CollisionTolerances& tolerances)
{
    // Looked up before the rapid case, so an unknown element type throws for rapid moves too.
    float c = GetToolElementCollisionTolerance(elementType, tolerances);
    if (rapid)
    {
        // The rapid tolerance replaces the element's own even if it is smaller; only a retract
        // brings the element's value back in.
        float d = tolerances.rapid;
        if (qnGenericToolHelper::IsRevolvedTool(tool))
        {
            if (move.traces.empty())
                throw misc::qnException(
                    0, misc::qnstring(L"Expected linearized trace in ComputeToolElementOffsetForCollision!"));
            // A move linearised into several traces is not tested for a retract and keeps the
            // plain rapid tolerance.
            if (move.traces.size() == 1)
            {
                qnvRevolvedLinearToolTrace revolved;
                move.traces.front().ToRevolvedLinearTrace(revolved);
                if (IsRetractAlongToolAxis(revolved))
                {
                    // With rapid 0.1, element tolerance 0.02 and floor 0.15, flute and shaft get
                    // 0.15, while arbor and holder get 0.1.
                    d = std::max(tolerances.rapid, c);
                    if (elementType == 1 || elementType == 2)
                        d = std::max(d, tolerances.fieldMagnitudeFloor);
                }
            }
        }
        c = d;
    }
    // The sign is negative by convention here. An element tolerance of 0.05 with a move tolerance
    // of 0.1 gives -0.1001, because the linearisation term wins.
    return -std::max(c, kLinearizationMargin * move.tolerance);
}

bool IsRetractAlongToolAxis(const qnvRevolvedLinearToolTrace& trace)
{
    const qnvPosition start = trace.GetStartPosition();
    const qnvPosition end = trace.GetEndPosition();
    const qnvPosition::Point axisChange = end.direction - start.direction;
    if (axisChange.x * axisChange.x + axisChange.y * axisChange.y + axisChange.z * axisChange.z >
        kAxisChangeLimit)
        return false;
    const qnvPosition::Point t = end.position - start.position;
    const float length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    // A move without travel counts as a retract; leaving here also avoids the division by zero
    // below.
    if (length == 0.0f)
        return true;
    const qnvPosition::Point unit(t.x / length, t.y / length, t.z / length);
    // The dot product is the cosine between travel and axis, provided the start direction has unit
    // length. The limit allows about 1.1 degrees; travel against the direction gives about -1 and
    // is rejected.
    return unit.x * start.direction.x + unit.y * start.direction.y + unit.z * start.direction.z >
           kAlongAxisCosine;
}
} // namespace qnvCollisionHandling
} // namespace Ardeval
