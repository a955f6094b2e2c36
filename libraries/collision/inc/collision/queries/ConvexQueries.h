#pragma once
// GJK on the Minkowski difference a - b of two convex shapes, with Johnson's
// sub-algorithm and its backup procedure. intersect and common_point start
// from the caller's separating axis v (zero for a new pair): on false it holds
// a separating direction or the last estimate, so a pair that has not moved
// is decided by the first support pair of the next call; on true it is zero.
// closest_points answers squared distances: DBL_MAX when the pair is proved
// farther apart than sqrt(max2), and then pa and pb stay untouched. No loop
// has an iteration limit; each ends by its progress and tolerance tests. The
// solver lives on the stack; the accuracy settings are read once per call.
#include "collision/shapes/Shape.h"

bool intersect(const DT_Convex& a, const DT_Convex& b, DT_Vec3& v);
// On true, pa lies on a and pb on b where they meet.
bool common_point(const DT_Convex& a, const DT_Convex& b, DT_Vec3& v, DT_Vec3& pa, DT_Vec3& pb);
double closest_points(const DT_Convex& a, const DT_Convex& b, double max2, DT_Vec3& pa, DT_Vec3& pb);
