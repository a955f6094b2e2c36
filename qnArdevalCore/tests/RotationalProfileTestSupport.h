#pragma once
// The rotational field of a solid bar for the thread-move holder tests:
// radius 10 about X over x in [0, 50], all material. The radial nails sit at
// x = 0 .. 50, the axial nails at radii 0.5 .. 9.5 (and an empty one at
// -0.5, below the axis).
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <memory>

namespace rotationalprofiletest
{
inline std::unique_ptr<Ardeval::qnvRotationalField> SolidBar()
{
    return std::make_unique<Ardeval::qnvRotationalField>(ArdevalUtil::qnFieldCoordinateScaling(51, 1.0f, 50.0f, 0.0f),
                                                         0.0f,
                                                         ArdevalUtil::qnFieldCoordinateScaling(11, 1.0f, 10.5f, -0.5f),
                                                         0.0f);
}
} // namespace rotationalprofiletest
