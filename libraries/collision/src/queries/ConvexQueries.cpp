/*
 * Runs the GJK loops on two convex shapes and turns their outcomes into overlap answers, points
 * and squared distances.
 */
#include "collision/queries/ConvexQueries.h"

#include "GjkLoops.h"

bool intersect(const DT_Convex& a, const DT_Convex& b, DT_Vec3& v)
{
    DT_SimplexSolver solver;
    if (DT_OverlapLoop<false>(a, b, v, solver, DT_Accuracy::Current()) != DT_Overlap::Enclosed)
        return false;
    // An overlap leaves no separating direction, so v goes out as zero.
    v = DT_Vec3();
    return true;
}

bool common_point(const DT_Convex& a, const DT_Convex& b, DT_Vec3& v, DT_Vec3& pa, DT_Vec3& pb)
{
    DT_SimplexSolver solver;
    if (DT_OverlapLoop<true>(a, b, v, solver, DT_Accuracy::Current()) != DT_Overlap::Enclosed)
        return false;
    solver.ComputePoints(pa, pb);
    v = DT_Vec3();
    return true;
}

double closest_points(const DT_Convex& a, const DT_Convex& b, double max2, DT_Vec3& pa, DT_Vec3& pb)
{
    DT_SimplexSolver solver;
    DT_Vec3 v;
    double dist2;
    if (DT_DistanceLoop(a, b, max2, v, dist2, solver, DT_Accuracy::Current()) == DT_Distance::Beyond)
        return DBL_MAX;
    // Past max2 the points stay as the caller had them, though the distance is still returned.
    if (dist2 <= max2)
        solver.ComputePoints(pa, pb);
    return dist2;
}
