#pragma once
// The two GJK iterations the queries share. The overlap loop (intersect,
// common_point, the deep penetration depth) stops with Separated on a
// separating v, a degenerate simplex or lack of progress, and with Enclosed
// when the simplex is full or v is zero within the tolerance. The distance
// loop (closest_points, the shallow penetration depth) starts from the v it
// is given, stops with Beyond when the separating plane lies farther than
// sqrt(max2), with Overlap when the simplex is full or v is zero within the
// tolerance, and with Found otherwise (after the backup procedure when the
// estimate stopped shrinking); dist2 is then the squared distance estimate.
#include "collision/queries/SimplexSolver.h"
#include "collision/shapes/Accuracy.h"
#include "collision/shapes/Shape.h"

#include <cfloat>

enum class DT_Overlap
{
    Separated,
    Enclosed,
};

template <bool Witness>
DT_Overlap DT_OverlapLoop(const DT_Convex& a, const DT_Convex& b, DT_Vec3& v, DT_SimplexSolver& solver,
                          const DT_Accuracy& accuracy)
{
    solver.Reset();
    double dist2 = DBL_MAX;
    for (;;)
    {
        const DT_Vec3 p = a.Support(-v);
        const DT_Vec3 q = b.Support(v);
        const DT_Vec3 w = p - q;
        if (Dot(v, w) > 0.0)
            return DT_Overlap::Separated;
        solver.AddVertex(w);
        if (Witness)
            solver.SetWitness(p, q);
        if (solver.DeterminantSum() <= 0.0 || !solver.Closest(v))
            return DT_Overlap::Separated;
        const double next = Length2(v);
        if (DBL_EPSILON * dist2 >= dist2 - next)
            return DT_Overlap::Separated;
        if (solver.IsFull() || next <= accuracy.tolError * solver.MaxLength2())
            return DT_Overlap::Enclosed;
        dist2 = next;
    }
}

enum class DT_Distance
{
    Beyond,
    Found,
    Overlap,
};

inline DT_Distance DT_DistanceLoop(const DT_Convex& a, const DT_Convex& b, double max2, DT_Vec3& v,
                                   double& dist2, DT_SimplexSolver& solver, const DT_Accuracy& accuracy)
{
    solver.Reset();
    dist2 = DBL_MAX;
    for (;;)
    {
        const DT_Vec3 p = a.Support(-v);
        const DT_Vec3 q = b.Support(v);
        const DT_Vec3 w = p - q;
        const double vw = Dot(v, w);
        if (vw > 0.0 && vw * vw > dist2 * max2)
            return DT_Distance::Beyond;
        if (solver.HasVertex(w) || accuracy.relError2 * dist2 >= dist2 - vw)
            return DT_Distance::Found;
        solver.AddVertex(w);
        solver.SetWitness(p, q);
        if (!solver.Closest(v))
            return DT_Distance::Found;
        const double next = Length2(v);
        if (DBL_EPSILON * dist2 >= dist2 - next)
        {
            solver.Backup(v);
            dist2 = Length2(v);
            return DT_Distance::Found;
        }
        dist2 = next;
        if (solver.IsFull() || next <= accuracy.tolError * solver.MaxLength2())
            return DT_Distance::Overlap;
    }
}
