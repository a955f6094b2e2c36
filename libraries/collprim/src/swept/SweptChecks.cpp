/*
 * Decides whether a point or triangle meets a swept-profile tool, either at one placement or over
 * a motion with parameter 0 to 1. The entry points branch on IsMoving, try a cheap rejection where
 * one applies, and only then build the simplex for the distance or interval solver. The parameters
 * are passed as non-const because fetching the motion or placement may rebuild it.
 */
#include "SweptChecks.h"

#include "collprim/swept/qnCollSweptPrimitive.h"

#include <sweepdist/prof/Werkzeug.h>

namespace cc
{
using cadcam::qnTPoint3d;

prof::Punkt MakeProfPoint(const qnTPoint3d<double>& X)
{
    const double p[3] = {X.x, X.y, X.z};
    return prof::Punkt(p);
}

prof::Dreieck MakeProfTriangle(const CollTriangle& t)
{
    return prof::Dreieck(t.v0, t.v1, t.v2);
}

qnCheckRes ProfContact(const prof::Motion& motion, const prof::Werkzeug& tool, prof::Simplex& simplex)
{
    // Starts as the empty interval, start after end.
    double interval[2] = {1, 0};
    const int code = motion.kontakt_intervall(tool, simplex, interval, 0.0, 1.0);
    return qnCheckRes::FromContactCode(code, interval);
}

bool ProfTouches(const prof::Lage& placement, const prof::Werkzeug& tool, prof::Simplex& simplex)
{
    double dir[3] = {0, 0, 0};
    // Negated, so a distance of exactly 0 counts as touching, and so does one that is not a
    // number.
    return !(simplex.abstand(placement, tool, dir) > 0);
}

bool SlabRejects(const qnCollPrimitiveGeoParams& p, const CollTriangle& t, double half)
{
    // Class 0 never rejects, and the other classes must agree: 1, 1, 1 is rejected, while 1, 2, 1
    // is kept because the triangle may pass through the slab.
    const int c0 = p.ClassifyAlongAxis(t.V0(), half);
    return c0 != 0 && c0 == p.ClassifyAlongAxis(t.V1(), half) && c0 == p.ClassifyAlongAxis(t.V2(), half);
}

bool AllBelowBasePlane(const qnCollPrimitiveGeoParams& p, const CollTriangle& t)
{
    // Testing the vertices is enough: a half-space is convex, so at each moment it holds the whole
    // triangle once it holds all three corners.
    return p.IsBelowBaseDuringMotion(t.V0()) && p.IsBelowBaseDuringMotion(t.V1()) &&
           p.IsBelowBaseDuringMotion(t.V2());
}

qnCheckRes SweptMovingPoint(qnCollSweptParams& p, const qnTPoint3d<double>& X, bool baseTest)
{
    if (baseTest && p.IsBelowBaseDuringMotion(X))
        return qnCheckRes();
    prof::Punkt point = MakeProfPoint(X);
    return ProfContact(p.GetProfMotion(), p.GetProfTool(), point);
}

qnCheckRes SweptPointAtRest(qnCollSweptParams& p, const qnTPoint3d<double>& X)
{
    prof::Punkt point = MakeProfPoint(X);
    if (ProfTouches(p.GetProfPlacement(), p.GetProfTool(), point))
        return qnCheckRes(true, 0, 1);
    return qnCheckRes();
}

qnCheckRes SweptTriangle(qnCollSweptParams& p, const CollTriangle& t, double half)
{
    // The half height plays no part along a motion; only the test at rest uses it.
    if (p.IsMoving())
    {
        if (AllBelowBasePlane(p, t))
            return qnCheckRes();
        prof::Dreieck triangle = MakeProfTriangle(t);
        return ProfContact(p.GetProfMotion(), p.GetProfTool(), triangle);
    }
    if (SlabRejects(p, t, half))
        return qnCheckRes();
    prof::Dreieck triangle = MakeProfTriangle(t);
    if (ProfTouches(p.GetProfPlacement(), p.GetProfTool(), triangle))
        return qnCheckRes(true, 0, 1);
    return qnCheckRes();
}
qnCheckRes SweptPointCheck(qnCollSweptParams& p, const qnTPoint3d<double>& X, bool baseTest)
{
    return p.IsMoving() ? SweptMovingPoint(p, X, baseTest) : SweptPointAtRest(p, X);
}

qnCheckRes SweptTriangleCheck(qnCollSweptParams& p, const CollTriangle& t, double half)
{
    return SweptTriangle(p, t, half);
}
} // namespace cc
