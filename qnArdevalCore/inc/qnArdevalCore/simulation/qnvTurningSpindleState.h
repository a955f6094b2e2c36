#pragma once
// Whether moves on a three-direction stock are simulated as turning: the
// spindle mode the engine sets (0 off, 1 on, 2 automatic), the rotary axis,
// and what is known of the stock: whether it is rotationally symmetric about
// the axis and whether turning was detected from the moves. The setting
// "TurningSpindle", when 0 to 2, overrides the mode.
//
// The symmetry test of a stock about an axis is the turning code's rotational
// test of a three-direction stock (false for any other stock); tests may
// replace it.
#include <cstdint>

namespace Ardeval
{
class qnvWorkpiece;

class qnvTurningSpindleState
{
public:
    using RotationalTest = bool (*)(qnvWorkpiece& stock, std::int32_t axis);

    bool turningDetected = false;
    std::int32_t mode = 2;
    std::int32_t rotaryAxis = 0;
    bool stockIsRotational = false;

    // Mode 2 is on when turning was detected or the stock is rotational;
    // a mode outside 0..2 throws misc::qnException
    // "Unknown turning mode in qnvTurningSpindleState::IsOn!".
    bool IsOn() const;
    // A different axis is stored and the symmetry tested again.
    void UpdateRotaryAxis(std::int32_t axis, qnvWorkpiece& stock);
    // The first of Z, X, Y about which the stock is symmetric; none changes nothing.
    void DetectRotaryAxis(qnvWorkpiece& stock);
    // Flushes the stock's pending cuts first.
    void RefreshStockIsRotational(qnvWorkpiece& stock);
    void ClearStockIsRotational() { stockIsRotational = false; }
    void ResetTurningDetection() { turningDetected = false; }

    static RotationalTest isRotational;
};

// The three-direction stock's answers; 0 and false for any other stock.
std::int32_t GetTurningRotaryAxis(const qnvWorkpiece& stock, const qnvTurningSpindleState* state);
bool IsTurningSpindleOn(const qnvWorkpiece& stock, const qnvTurningSpindleState* state);
} // namespace Ardeval
