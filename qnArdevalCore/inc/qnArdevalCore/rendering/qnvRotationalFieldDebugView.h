#pragma once
// The diagnostic picture of a turning stock's two 1-D fields in the turning
// plane ("RotationalDebugView"): every nail as its material intervals, a
// short tick along each interval end's normal and a point at each end; a
// nail with an odd entry count gets a thick marker at its base instead.
// The axial field is drawn red with x = nail coordinate, the radial field
// blue with the two plane coordinates exchanged; ticks are white, halved
// where the entry's flag byte is 0. Immediate-mode GL through the checked
// table; the attribute and matrix stacks are left as found on every way out.
// An invalid rotary axis throws "Unknown turning-axis in
// qnvTurningTransformations::GLTransform_To_TurningAxisIsXSystem!" before
// any field is drawn.
#include <cstdint>

namespace Ardeval
{
class qnvRotationalField;
class qnvTDexelField1d;

// 8-bit RGBA.
struct qnvDebugColor
{
    std::uint8_t r, g, b, a;
};

// One field: axial (x = nail coordinate, y = entry height) or radial (exchanged).
void DrawAxialDebug(const qnvTDexelField1d& field, const qnvDebugColor& interval, const qnvDebugColor& tick);
void DrawRadialDebug(const qnvTDexelField1d& field, const qnvDebugColor& interval, const qnvDebugColor& tick);

class qnvRotationalFieldDebugView
{
public:
    qnvRotationalFieldDebugView(const qnvRotationalField& field, std::int32_t rotaryAxis)
        : m_field(&field), m_rotaryAxis(rotaryAxis)
    {
    }
    void Draw() const;

private:
    const qnvRotationalField* m_field;
    std::int32_t m_rotaryAxis;
};
} // namespace Ardeval
