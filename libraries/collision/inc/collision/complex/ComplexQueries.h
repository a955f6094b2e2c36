#pragma once
// The queries with a complex operand. Each takes, for every operand, its
// shape, its placement and its margin; a convex operand is given already
// placed in world coordinates (and, except for the penetration depth, widened
// by its margin). The walks prune with box tests in the complex shapes' own
// coordinates (node boxes widened by the margin; face-axis tests with a slack
// of 1e-10 between two complex shapes, touching boxes overlapping against a
// convex box) and run the convex query on every pair of parts whose boxes
// survive, each part placed and widened on the stack. intersect, common_point
// and penetration_depth report each pair whose convex query succeeds, in walk
// order, and return nonzero as soon as a report does. closest_points is a
// branch and bound that answers the squared distance, DBL_MAX when nothing
// lies within sqrt(max2), writing pa and pb only from the winning pair.
// Queries allocate nothing; recursion follows the depth of the box tree.
#include "collision/api/CollisionTypes.h"
#include "collision/shapes/Shape.h"

class DT_Complex;

// Where the walks report a pair of parts: the part index on the first operand,
// on the second (0 for a convex operand), and a point on each (zero points
// for intersect). Nonzero stops the walk.
class DT_PartReporter
{
public:
    virtual int Report(DT_Index indexA, DT_Index indexB, const DT_Vec3& pointA, const DT_Vec3& pointB) = 0;

protected:
    ~DT_PartReporter() = default;
};

// What the object shape cast passes for a complex object: every part hit is
// counted and reported to callback(clientData, clientObject, part, entry, exit).
struct DT_ShapeCastReporter
{
    int count;
    DT_CastCallback callback;
    void* clientData;
    void* clientObject;
};

// v is the pair's separating axis, shared by all part pairs and kept for the
// next test.
int intersect(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Complex& b,
              const DT_Xform& xformB, double marginB, DT_Vec3& v, DT_PartReporter& reporter);
int intersect(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Convex& b, DT_Vec3& v,
              DT_PartReporter& reporter);
int common_point(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Complex& b,
                 const DT_Xform& xformB, double marginB, DT_Vec3& v, DT_PartReporter& reporter);
int common_point(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Convex& b, DT_Vec3& v,
                 DT_PartReporter& reporter);
int penetration_depth(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Complex& b,
                      const DT_Xform& xformB, double marginB, DT_Vec3& v, DT_PartReporter& reporter);
// b is placed only; its margin comes separately.
int penetration_depth(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Convex& b,
                      double marginB, DT_Vec3& v, DT_PartReporter& reporter);
double closest_points(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Complex& b,
                      const DT_Xform& xformB, double marginB, double max2, DT_Vec3& pa, DT_Vec3& pb);
double closest_points(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Convex& b,
                      double max2, DT_Vec3& pa, DT_Vec3& pb);
// The segment source + l (target - source), l in [0, param], against the
// parts (without margin): a hit lowers param to the nearest part's entry and
// sets normal to that part's outward normal there, in world coordinates; a
// miss leaves both untouched.
bool ray_cast(const DT_Complex& a, const DT_Xform& xformA, const DT_Vec3& source, const DT_Vec3& target,
              double& param, DT_Vec3& normal);
// The cast shape (convex, in world coordinates at the origin) moves from
// source to target; every part it passes through is counted and reported with
// its entry and exit parameters (the margin widens the node boxes, not the
// parts). Returns the first nonzero callback result, where the walk stops,
// else 0.
int shape_cast(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Convex& castShape,
               const DT_Vec3& source, const DT_Vec3& target, DT_ShapeCastReporter& reporter);
// One convex shape, already placed, as part number part: counted and reported
// when the cast passes through it (entry plus the exit seen backwards within
// the path); returns the callback's answer, 0 without a report.
int shape_cast(const DT_Convex& placed, DT_Index part, const DT_Convex& castShape, const DT_Vec3& source,
               const DT_Vec3& target, DT_ShapeCastReporter& reporter);
