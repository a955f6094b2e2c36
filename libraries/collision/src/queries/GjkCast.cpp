// The GJK ray cast, the default RayCast and CastShape of every convex shape:
// the point x moves along the segment to the plane through the current
// support point whenever that plane separates it from the set, and the
// simplex restarts there.
#include "collision/queries/SimplexSolver.h"
#include "collision/shapes/Accuracy.h"
#include "collision/shapes/Shape.h"

#include <cfloat>

namespace
{
template <typename SupportOfSet>
bool CastAgainst(SupportOfSet support, const DT_Vec3& source, const DT_Vec3& target, double maxLambda,
                 double& param, DT_Vec3& normal)
{
    const double tolError = DT_TolError.load(std::memory_order_relaxed);
    const DT_Vec3 r = target - source;
    double lambda = 0.0;
    DT_Vec3 x = source;
    DT_Vec3 v;
    DT_Vec3 n;
    double dist2 = DBL_MAX;
    DT_SimplexSolver solver;
    solver.Reset();
    for (;;)
    {
        const DT_Vec3 p = support(v);
        DT_Vec3 w = x - p;
        bool advanced = false;
        const double vw = Dot(v, w);
        if (vw > 0.0)
        {
            const double vr = Dot(v, r);
            if (vr >= 0.0)
                return false;
            const double step = -vw / vr;
            // A step the parameter cannot absorb is not taken; otherwise the
            // same point would be revisited for ever.
            if (!(DBL_EPSILON * lambda > step))
            {
                lambda += step;
                if (lambda > maxLambda)
                    return false;
                x = source + lambda * r;
                w = x - p;
                n = v;
                solver.Reset();
                advanced = true;
            }
        }
        solver.AddVertex(w);
        if (solver.DeterminantSum() <= 0.0 || !solver.Closest(v))
            break;
        const double next = Length2(v);
        if (!advanced && DBL_EPSILON * dist2 >= dist2 - next)
            break;
        if (solver.IsFull())
            break;
        dist2 = next;
        if (next <= tolError * solver.MaxLength2())
            break;
    }
    param = lambda;
    normal = n;
    return true;
}
} // namespace

bool DT_Convex::RayCast(const DT_Vec3& source, const DT_Vec3& target, double& param, DT_Vec3& normal) const
{
    return CastAgainst([this](const DT_Vec3& v) { return Support(v); }, source, target, param, param, normal);
}

bool DT_Convex::CastShape(const DT_Convex& other, const DT_Vec3& source, const DT_Vec3& target, double& param,
                          DT_Vec3& normal) const
{
    return CastAgainst([this, &other](const DT_Vec3& v) { return Support(v) - other.Support(-v); }, source,
                       target, 1.0, param, normal);
}
