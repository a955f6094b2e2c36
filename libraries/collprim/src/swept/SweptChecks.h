#pragma once
// The check procedure the swept-profile kinds share: cheap rejections of
// their own (the slab at rest, the base plane along a motion), then the
// swept-profile distance at rest or the contact interval along the motion.
// Free is {false, [1, 0]}, hit {true, [0, 1]}.
#include "collprim/core/qnCheckRes.h"
#include "collprim/model/CollTriangle.h"
#include "collprim/model/qnCollPrimitiveGeoParams.h"

#include <sweepdist/prof/Dreieck.h>
#include <sweepdist/prof/Punkt.h>

namespace prof
{
class Motion;
class Werkzeug;
struct Lage;
} // namespace prof

namespace cc
{
class qnCollSweptParams;

prof::Punkt MakeProfPoint(const cadcam::qnTPoint3d<double>& X);
prof::Dreieck MakeProfTriangle(const CollTriangle& triangle);

// The contact interval over [0, 1] as a result (codes other than 0 and 2
// record 7001).
qnCheckRes ProfContact(const prof::Motion& motion, const prof::Werkzeug& tool, prof::Simplex& simplex);
// Whether the placed tool touches the simplex: its signed distance is not
// greater than 0.
bool ProfTouches(const prof::Lage& placement, const prof::Werkzeug& tool, prof::Simplex& simplex);

// All three vertices in the slab class 1, or all in class 2.
bool SlabRejects(const qnCollPrimitiveGeoParams& params, const CollTriangle& triangle, double halfHeight);
// All three vertices stay on or below the moving base plane.
bool AllBelowBasePlane(const qnCollPrimitiveGeoParams& params, const CollTriangle& triangle);

// A moving point: the base plane first when asked, then the contact interval.
qnCheckRes SweptMovingPoint(qnCollSweptParams& params, const cadcam::qnTPoint3d<double>& X, bool baseTest);
// A point at rest by the swept-profile distance.
qnCheckRes SweptPointAtRest(qnCollSweptParams& params, const cadcam::qnTPoint3d<double>& X);
// A triangle, at rest (slab of the half height, then the distance) or moving
// (base plane, then the contact interval).
qnCheckRes SweptTriangle(qnCollSweptParams& params, const CollTriangle& triangle, double slabHalfHeight);
} // namespace cc
