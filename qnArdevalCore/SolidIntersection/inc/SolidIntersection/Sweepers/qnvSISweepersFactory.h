#pragma once
// Turns the parameters of one element of a revolved tool profile into one
// sweeper bound to the scanner of a one-sided intersector. The sweeper
// solid type chooses the kind: 0 solid (cone, cylinder, half sphere), 1
// surface, 2 surface of a tool with holes. Errors are misc::qnException
// with code 0, thrown after the log lines and before anything is
// allocated. The result is owned by the caller until the intersector's
// sweeper list takes it.
#include "SolidIntersection/Sweepers/qnvSweeper.h"

#include <cadcam/qn2dPolyLine.h>

#include <memory>

namespace Ardeval
{
class qnvSolidIntersectorOneSide;
class qnvSolidIntersectorTwoSides;

class qnvSISweepersFactory
{
public:
    using Sweeper = SI::Solid::qnvSweeper;
    using SweeperPointer = std::unique_ptr<Sweeper>;

    static SweeperPointer CreateConeOrRingSweeper(const SI::Solid::qnvSIConeParams& params,
                                                  qnvSolidIntersectorOneSide& intersector, int solidType);
    static SweeperPointer CreateCylinderSweeper(const SI::Solid::qnvSICylinderParams& params,
                                                qnvSolidIntersectorOneSide& intersector, int solidType);
    static SweeperPointer CreateRingSweeper(const SI::Solid::qnvSIRingParams& params,
                                            qnvSolidIntersectorOneSide& intersector, int solidType);
    static SweeperPointer CreateHalfSphereSweeper(const SI::Solid::qnvSIHalfSphereParams& params,
                                                  qnvSolidIntersectorOneSide& intersector);

    static SweeperPointer CreateTwoViewConeOrRingSweeper(const SI::Solid::qnvSIConeParams& params,
                                                         qnvSolidIntersectorTwoSides& intersector,
                                                         int solidType);
    static SweeperPointer CreateTwoViewCylinderSweeper(const SI::Solid::qnvSICylinderParams& params,
                                                       qnvSolidIntersectorTwoSides& intersector,
                                                       int solidType);
    static SweeperPointer CreateTwoViewRingSweeper(const SI::Solid::qnvSIRingParams& params,
                                                   qnvSolidIntersectorTwoSides& intersector, int solidType);
    static SweeperPointer CreateTwoViewHalfSphereSweeper(const SI::Solid::qnvSIHalfSphereParams& params,
                                                         qnvSolidIntersectorTwoSides& intersector);
    // The filler of the whole closed profile for the surface kinds; none for
    // the solid kind or an unknown type.
    static SweeperPointer CreateProfileFiller(const cadcam::qn2dPolyLine<double>& profile,
                                              qnvSolidIntersectorTwoSides& intersector, int solidType);

    // The ring of a cone's line for the surface kinds.
    static SI::Solid::qnvSIRingParams DeriveRingParams(const SI::Solid::qnvSIConeParams& params,
                                                       float tolerance);
    // A whole sphere when the element reaches more than 1e-6 above the centre.
    static bool IsFullSphere(const SI::Solid::qnvSIHalfSphereParams& params);
};
} // namespace Ardeval
