#pragma once
// Whether moves on a three-direction stock are simulated as turning: the
// spindle mode the engine sets (0 off, 1 on, 2 automatic), the rotary axis,
// and what is known of the stock. The setting "TurningSpindle", when 0 to 2,
// overrides the mode. This form holds the state and answers IsOn; detection
// of the rotary axis comes with the turning code.
#include <cstdint>

namespace Ardeval
{
class qnvTurningSpindleState
{
public:
    bool turningDetected = false;
    std::int32_t mode = 2;
    std::int32_t rotaryAxis = 0;
    bool stockIsRotational = false;

    // Mode 2 is on when turning was detected or the stock is rotational;
    // a mode outside 0..2 throws misc::qnException
    // "Unknown turning mode in qnvTurningSpindleState::IsOn!".
    bool IsOn() const;
};
} // namespace Ardeval
