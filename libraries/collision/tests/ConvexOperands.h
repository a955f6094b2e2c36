#pragma once
// Random convex operands that the tests and their oracles see alike: the
// shape (sphere, box, cylinder, cone or polytope) with its dimensions, its
// placement, our shape placed by it, and the same shape and placement built
// for FCL (whose cylinders and cones stand along z, ours along y).
#include "CollisionTestSupport.h"

#include "collision/shapes/CompoundShapes.h"

#include <fcl/geometry/collision_geometry.h>
#include <fcl/math/geometry.h>

#include <memory>
#include <vector>

namespace collisiontest
{
enum class Kind
{
    Sphere,
    Box,
    Cylinder,
    Cone,
    Polytope,
};

// One shape of a pair, as each side sees it.
struct Operand
{
    Kind kind;
    double radius = 0;
    double half = 0;
    DT_Vec3 extent;
    std::vector<DT_Vec3> points;
    DT_Xform placement;

    std::unique_ptr<PointSet> pointSet;
    std::unique_ptr<DT_Convex> local;
    std::unique_ptr<DT_Transform> placed;
};

// points: the size of a polytope's cloud, random (6 to 16) when 0.
std::unique_ptr<Operand> RandomOperand(Random& random, Kind kind, const DT_Vec3& centre, int points = 0);
std::shared_ptr<fcl::CollisionGeometryd> FclGeometry(const Operand& s);
fcl::Transform3d FclPlacement(const Operand& s);
} // namespace collisiontest
