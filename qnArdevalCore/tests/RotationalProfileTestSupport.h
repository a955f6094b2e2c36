#pragma once
// The rotational profile of a solid bar for the thread-move holder tests:
// radius 10 about X over x in [0, 50], all material; the radial nails sit
// at 0.5 .. 9.5.
#include <qnArdevalCore/stock/qnvThreadMovePreCheck.h>

namespace rotationalprofiletest
{
inline Ardeval::qnvSurfaceElementList Material(float lo, float hi)
{
    using Ardeval::qnvSurfaceElement;
    return Ardeval::qnvSurfaceElementList{qnvSurfaceElement(lo, Ardeval::qnvVertexData()),
                                          qnvSurfaceElement(hi, Ardeval::qnvVertexData())};
}

inline Ardeval::qnvRotationalProfileView SolidBar()
{
    Ardeval::qnvRotationalProfileView v;
    v.turningAxis = 0;
    v.axial.scaling = ArdevalUtil::qnFieldCoordinateScaling(51, 1.0f, 50.0f, 0.0f);
    v.axial.nails.assign(51, Material(0.0f, 10.0f));
    v.radial.scaling = ArdevalUtil::qnFieldCoordinateScaling(10, 1.0f, 9.0f, 0.5f);
    v.radial.nails.assign(10, Material(0.0f, 50.0f));
    v.axialMin = 0.0f;
    v.axialMax = 50.0f;
    v.radialMax = 10.0f;
    return v;
}
} // namespace rotationalprofiletest
