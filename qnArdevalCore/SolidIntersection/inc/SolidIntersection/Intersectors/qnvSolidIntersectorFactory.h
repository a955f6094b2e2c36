#pragma once
// Turns the solid of a tool element whose axis is vertical into the
// collection of intersectors that cut it on the 3-axis stock: a ball per
// sphere, a cylinder intersector per cylinder, a torus intersector per
// torus and a one-sided intersector with one cone sweeper per cone. Every
// shape is grown or shrunk by the options' offset first (clamped so that it
// keeps 1% of its radius and of half its height), and a shape that is not
// wider than every shape accepted before it is left out. A truncated sphere
// or torus other than the lower half of its corner, and any other primitive
// kind, raise an error; intersectors appended before it stay in the
// collection, the one of the failing primitive is destroyed.
#include "SolidIntersection/Intersectors/qnvSolidIntersectorCollection.h"

#include <misc/qnAutoPointer.h>

namespace cadcam
{
template <typename T> class qnSolidDefinition;
}
namespace cc
{
class qnCollPrimitiveList;
}

namespace Ardeval
{
class qnvFieldWorkpiece;

class qnvSolidIntersectorFactory
{
public:
    // The collection, also when it stays empty; an error releases it.
    static misc::qnAutoPointer<qnvSolidIntersectorInterface>
    CreateThreeAxisCollection(const qnvSolidIntersectorStaticOptions& options,
                              const cadcam::qnSolidDefinition<double>& solid, double zShift,
                              qnvFieldWorkpiece& stock);
    static void ConvertTo_3axis_Intersectors(const cadcam::qnSolidDefinition<double>& solid, double zShift,
                                             const qnvSolidIntersectorStaticOptions& options,
                                             qnvFieldWorkpiece& stock,
                                             qnvSolidIntersectorCollection& collection);
    // The primitives' part of the conversion, in the list's order.
    static void AppendPrimitiveIntersectors(const cc::qnCollPrimitiveList& primitives,
                                            const qnvSolidIntersectorStaticOptions& options,
                                            qnvFieldWorkpiece& stock,
                                            qnvSolidIntersectorCollection& collection);
};
} // namespace Ardeval
