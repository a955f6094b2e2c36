/*
 * Builds one random convex body in two forms, for the collision library and for FCL, from one set
 * of stored numbers. RandomOperand draws the dimensions and the placement, makes the library's
 * shape and wraps it in a transform. FclGeometry and FclPlacement later read the stored values and
 * draw nothing themselves, so both sides describe the same body. Their two results belong
 * together, because the turn between the axis conventions sits in the placement alone.
 */
#include "ConvexOperands.h"

#include "collision/shapes/ConvexShapes.h"

#include <fcl/geometry/shape/box.h>
#include <fcl/geometry/shape/cone.h>
#include <fcl/geometry/shape/convex.h>
#include <fcl/geometry/shape/cylinder.h>
#include <fcl/geometry/shape/sphere.h>

namespace collisiontest
{
std::unique_ptr<Operand> RandomOperand(Random& random, Kind kind, const DT_Vec3& centre, int points)
{
    auto s = std::make_unique<Operand>();
    s->kind = kind;
    s->placement = Placement(RandomRotation(random), centre);
    switch (kind)
    {
    case Kind::Sphere:
        s->radius = Uniform(random, 0.2, 1.5);
        s->local.reset(new DT_Sphere(s->radius));
        break;
    case Kind::Box:
        // The extent holds half edges, so both libraries are given it doubled: 0.75 becomes an
        // edge of 1.5.
        s->extent = DT_Vec3(Uniform(random, 0.1, 1.5), Uniform(random, 0.1, 1.5), Uniform(random, 0.1, 1.5));
        s->local.reset(new DT_Box(2 * s->extent.x, 2 * s->extent.y, 2 * s->extent.z));
        break;
    case Kind::Cylinder:
    case Kind::Cone:
        s->radius = Uniform(random, 0.2, 1.5);
        s->half = Uniform(random, 0.2, 1.5);
        if (kind == Kind::Cylinder)
            s->local.reset(new DT_Cylinder(s->radius, 2 * s->half));
        else
            s->local.reset(new DT_Cone(s->radius, 2 * s->half));
        break;
    case Kind::Polytope:
        // The cloud is drawn around the origin; the operand's centre enters through the placement
        // alone.
        s->points =
            RandomCloud(random, points > 0 ? points : 6 + random() % 11, {}, Uniform(random, 0.3, 1.5));
        s->pointSet.reset(new PointSet(s->points));
        break;
    }
    const DT_Convex& shape = s->pointSet ? static_cast<const DT_Convex&>(s->pointSet->Polytope()) : *s->local;
    s->placed.reset(new DT_Transform(s->placement, shape));
    return s;
}

std::shared_ptr<fcl::CollisionGeometryd> FclGeometry(const Operand& s)
{
    switch (s.kind)
    {
    case Kind::Sphere:
        return std::make_shared<fcl::Sphered>(s.radius);
    case Kind::Box:
        return std::make_shared<fcl::Boxd>(2 * s.extent.x, 2 * s.extent.y, 2 * s.extent.z);
    case Kind::Cylinder:
        return std::make_shared<fcl::Cylinderd>(s.radius, 2 * s.half);
    case Kind::Cone:
        return std::make_shared<fcl::Coned>(s.radius, 2 * s.half);
    case Kind::Polytope:
        break;
    }
    const OracleHull hull = BruteForceHull(s.points);
    auto vertices = std::make_shared<std::vector<fcl::Vector3d>>();
    for (const DT_Vec3& p : s.points)
        vertices->emplace_back(p.x, p.y, p.z);
    auto faces = std::make_shared<std::vector<int>>();
    for (std::size_t f = 0; f < hull.faces.size(); ++f)
    {
        auto face = hull.faces[f];
        // The corners must run counter-clockwise seen from outside. The cross product is the
        // normal of the present order; when it points against the hull's normal, swapping two
        // corners turns it round.
        const DT_Vec3 n = Cross(s.points[face[1]] - s.points[face[0]], s.points[face[2]] - s.points[face[0]]);
        if (Dot(n, hull.normals[f]) < 0)
            std::swap(face[1], face[2]);
        // FCL reads a face as its corner count followed by the indices: corners 4, 7 and 2 are
        // stored as 3, 4, 7, 2.
        faces->insert(faces->end(), {3, face[0], face[1], face[2]});
    }
    return std::make_shared<fcl::Convexd>(vertices, static_cast<int>(hull.faces.size()), faces);
}

fcl::Transform3d FclPlacement(const Operand& s)
{
    // FCL's cylinders and cones stand along z, ours along y.
    fcl::Matrix3d basis;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            basis(r, c) = s.placement.basis.row[r][c];
    if (s.kind == Kind::Cylinder || s.kind == Kind::Cone)
    {
        fcl::Matrix3d zToY;
        // A proper rotation that takes (0, 0, 1) to (0, 1, 0). Multiplied on the right it acts
        // first, in the shape's own frame, before the operand's rotation.
        zToY << 1, 0, 0, 0, 0, 1, 0, -1, 0;
        basis = basis * zToY;
    }
    fcl::Transform3d t = fcl::Transform3d::Identity();
    t.linear() = basis;
    t.translation() = fcl::Vector3d(s.placement.origin.x, s.placement.origin.y, s.placement.origin.z);
    return t;
}
} // namespace collisiontest
