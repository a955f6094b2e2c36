#pragma once
// The penetration depth of two overlapping convex shapes, each with a margin
// (>= 0), by the hybrid method. GJK first runs on the cores: when only the
// margins overlap, v is the vector between the cores (from b's core to a's)
// and pa, pb are the core points moved by the margins. When the cores
// overlap too, GJK runs on the widened shapes until its simplex encloses the
// origin and the expanding polytope grows it over the Minkowski difference
// until its face nearest to the origin is found: v is then the penetration
// vector and pa on a, pb on b its witnesses. The polytope is limited to 100
// points and 200 faces; running out, a repeated point or a failed
// silhouette ends the search with the best face so far. False when the
// shapes are apart, merely touch, or no polytope can be started; nothing is
// written then except v, the separating axis the iteration reached. The
// polytope's storage is fixed and per thread: depths may be computed on
// several threads at once, and nothing is allocated.
#include "collision/shapes/Shape.h"

class DT_SimplexSolver;

bool penetration_depth(const DT_Convex& a, double marginA, const DT_Convex& b, double marginB, DT_Vec3& v,
                       DT_Vec3& pa, DT_Vec3& pb);
// Both operands already include their margins.
bool full_penetration_depth(const DT_Convex& a, const DT_Convex& b, DT_Vec3& v, DT_Vec3& pa, DT_Vec3& pb);
// solver holds the GJK simplex (with witnesses) that enclosed the origin.
bool expand_polytope(const DT_SimplexSolver& solver, const DT_Convex& a, const DT_Convex& b, DT_Vec3& v,
                     DT_Vec3& pa, DT_Vec3& pb);
