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
//
// A tool element the analytic intersectors do not cut goes through its
// revolved profile: widened, offset, cut at the axis and reduced to its
// outward profile, it becomes the sweepers of one one-sided intersector on
// the 3-axis stock, or, on a list surface, of one two-sided intersector per
// convex part, joined in a collection. The contour tolerance is the stock's
// precision times "ToolContourToleranceMultiplier".
#include "SolidIntersection/Intersectors/qnvSolidIntersectorCollection.h"

#include <misc/qnAutoPointer.h>

namespace cadcam
{
template <typename T> class qnSolidDefinition;
template <typename T> class qn2dContour;
class ToolElementProfileData;
} // namespace cadcam
namespace cc
{
class qnCollPrimitiveList;
}

namespace Ardeval
{
class qnvFieldWorkpiece;
class qnvListSurface;
struct qnvPolygonIntersectorParameters;
class qnvPolygonIntersector;
struct qnvTurningIntersectorParams;
class qnvTurningIntersectorInterface;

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

    using IntersectorPointer = misc::qnAutoPointer<qnvSolidIntersectorInterface>;

    // The element's number goes to the log only.
    static IntersectorPointer CreateOneSidedIntersectors(const qnvSolidIntersectorStaticOptions& options,
                                                         const cadcam::ToolElementProfileData& profile,
                                                         int elementNumber, qnvFieldWorkpiece& stock);
    // The flag asks for surface sweepers instead of solid ones.
    static IntersectorPointer CreateOneSidedFromContour(const cadcam::qn2dContour<double>& contour,
                                                        const qnvSolidIntersectorStaticOptions& options,
                                                        bool surfaceSweepers, qnvFieldWorkpiece& stock);
    // A failing part destroys the collection and passes the error on.
    static IntersectorPointer CreateTwoSidedIntersectors(const qnvSolidIntersectorStaticOptions& options,
                                                         const cadcam::ToolElementProfileData& profile,
                                                         int elementNumber, qnvListSurface& surface);
    static IntersectorPointer CreateTwoSidedFromContour(const cadcam::qn2dContour<double>& contour,
                                                        const qnvSolidIntersectorStaticOptions& options,
                                                        bool surfaceSweepers, qnvListSurface& surface);

    static misc::qnAutoPointer<qnvPolygonIntersector>
    CreatePolygonIntersector(const qnvPolygonIntersectorParameters& params);
    static misc::qnAutoPointer<qnvTurningIntersectorInterface>
    CreateTurningIntersector(const qnvTurningIntersectorParams& params);
    // A wire intersector on the surface's pool (radius, wire length, infinite, largest step length).
    static IntersectorPointer CreateWireIntersector(const qnvSolidIntersectorStaticOptions& options,
                                                    float radius, float wireLength, bool infinite,
                                                    float stepLength, qnvListSurface& surface);
};
} // namespace Ardeval
