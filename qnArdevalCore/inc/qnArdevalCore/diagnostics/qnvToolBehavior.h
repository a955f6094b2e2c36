#pragma once
// The behaviour record of a tool: one seven-flag block per tool element
// (flute, shaft, arbor, holder, element types 1 to 4, at bytes 0, 7, 14 and
// 21), then the eccentric spindle (mode, position, direction) and the
// five-axis cutting tolerance mode. A plain record: copied whole, serialised
// and recorded field by field. The move simulation gives the flags their
// meaning. Default-constructed it is all zero except the tolerance mode, 1.
#include <cstddef>
#include <cstdint>

namespace ArdevalUtil
{
struct qnvToolElementBehavior
{
    bool RemovesMaterial = false;
    bool IsCollisionChecked = false;
    bool RapidCollisionReportSuppressed = false;
    bool SimulateHoles = false;
    bool SimulateThicknessInTurning = false;
    bool IsSafetyDistanceChecked = false;
    bool AddsMaterial = false;
};
static_assert(sizeof(qnvToolElementBehavior) == 7, "an element behaviour is seven one-byte flags");

struct qnvToolBehavior
{
    qnvToolElementBehavior Flute;
    qnvToolElementBehavior Shaft;
    qnvToolElementBehavior Arbor;
    qnvToolElementBehavior Holder;
    std::int32_t EccentricMode = 0;
    float EccentricPosition[3] = {0.0f, 0.0f, 0.0f};
    float EccentricDirection[3] = {0.0f, 0.0f, 0.0f};
    // The trailing value: 1 tolerance at the tool tip only, 2 over the full tool.
    std::int32_t FiveAxisToleranceMode = 1;

    // The block of element type 1 to 4; another type throws misc::qnException
    // "Unknown tool element type in GetToolElementBehavior!".
    static qnvToolElementBehavior* GetToolElementBehavior(qnvToolBehavior& behavior,
                                                          std::int32_t elementType);
    static const qnvToolElementBehavior* GetToolElementBehavior(const qnvToolBehavior& behavior,
                                                                std::int32_t elementType);
};
static_assert(sizeof(qnvToolBehavior) == 60, "the behaviour record keeps its layout");
} // namespace ArdevalUtil
