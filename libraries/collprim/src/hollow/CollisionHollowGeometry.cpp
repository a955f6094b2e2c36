/*
 * Checks triangles against a cone or cylinder with a hole in it. The outer shape and the interior
 * become the two parts of one hollow tool. A moving body is checked with that tool; a resting one
 * is checked with the outer primitive, and a hit is dropped when the triangle lies inside the
 * hole. Motion and position go to both the holder and the outer primitive, which also answers the
 * size and tolerance queries. A new interior only marks the tool as stale, and the next triangle
 * check rebuilds it.
 */
#include "collprim/hollow/CollisionHollowGeometry.h"

#include "collprim/core/qnCollCoreException.h"
#include "collprim/kinds/qnCollKessund.h"
#include "collprim/model/qnCollPrimitiveGeoVisitor.h"
#include "swept/SweptChecks.h"

#include <misc/qnException.h>
#include <sweepdist/prof/Fehler.h>

namespace cc
{
using cadcam::qnTPoint3d;

namespace
{
// Stays within the eight entries HollowContact keeps on the stack, so these checks need no heap
// buffer.
constexpr int kIntervalCapacity = 5;

[[noreturn]] void ThrowIncorrectGeometry()
{
    throw CollCoreException(0, L"Incorrect geometry used as hollow geometry");
}

// Copies the outer cone or cylinder as its Kessund variant, with the part
// its swept-profile shape makes.
class GeometryAdapter : public qnCollPrimitiveGeoConstVisitor
{
public:
    // The part uses the copy's profile tool, not the one of the visited cone, because the copy is
    // what the hollow geometry keeps. Heights run from 0 without the offset, as in InteriorPart,
    // so that the ends can match: height 10 with radii 4 and 2 gives a part from 0 to 10 with
    // those radii.
    void Visit(const qnCollCone& c) override
    {
        auto* copy = new qnCollConeKessund(c);
        primitive = copy;
        const qnCollConeParams& p = copy->GetParams();
        part = new ProfToolPart(copy->GetProfTool(), 0, p.GetConeHeight(), p.GetBottomRadius(),
                                p.GetTopRadius());
    }
    void Visit(const qnCollCylinder& c) override
    {
        auto* copy = new qnCollCylinderKessund(c);
        primitive = copy;
        const qnCollCylinderParams& p = copy->GetParams();
        part = new ProfToolPart(copy->GetProfTool(), 0, p.GetHeight(), p.GetRadius(), p.GetRadius());
    }
    // Every other shape is refused, including a hollow geometry as the outer body of another.
    void Visit(const qnCollMesh&) override { ThrowIncorrectGeometry(); }
    void Visit(const CollisionHollowGeometry&) override { ThrowIncorrectGeometry(); }
    void Visit(const qnCollTruncatedBarrelAdvanced&) override { ThrowIncorrectGeometry(); }
    void Visit(const qnCollTruncatedBarrel&) override { ThrowIncorrectGeometry(); }
    void Visit(const qnCollTruncatedTorus&) override { ThrowIncorrectGeometry(); }
    void Visit(const qnCollTruncatedSphere&) override { ThrowIncorrectGeometry(); }
    void Visit(const qnCollLens&) override { ThrowIncorrectGeometry(); }
    void Visit(const qnCollBarrelAdvanced&) override { ThrowIncorrectGeometry(); }
    void Visit(const qnCollBarrel&) override { ThrowIncorrectGeometry(); }
    void Visit(const qnCollTorus&) override { ThrowIncorrectGeometry(); }
    void Visit(const qnCollSphere&) override { ThrowIncorrectGeometry(); }
    void Visit(const qnCollPrimitiveGeo&) override { ThrowIncorrectGeometry(); }

    qnCollPrimitiveGeo* primitive = nullptr;
    ProfToolPart* part = nullptr;
};

// The interior must start at 0 and have the same height as the outer part, or the hollow tool's
// fit check throws.
ProfToolPart InteriorPart(const CollisionInteriorGeometry& g)
{
    return ProfToolPart(g.GetProfTool(), 0, g.GetHeight(), g.GetBottomRadius(), g.GetTopRadius());
}
} // namespace

CollisionHollowGeometry::CollisionHollowGeometry(const qnCollPrimitiveGeo& outer,
                                                 std::unique_ptr<CollisionInteriorGeometry> interior)
    : m_holder(outer.GetOffset()), m_moving(false), m_interior(interior.release()), m_rebuild(false)
{
    // Adopt reads the interior as well as the outer shape, so m_interior has to be set before this
    // call.
    Adopt(outer);
}

CollisionHollowGeometry::CollisionHollowGeometry(const CollisionHollowGeometry& o)
    : qnCollPrimitiveGeo(o), m_holder(o.m_holder), m_motion(o.m_motion), m_moving(o.m_moving),
      m_interior(o.m_interior->Clone().release()), m_rebuild(false)
{
    Adopt(*o.m_geometry);
}

CollisionHollowGeometry::~CollisionHollowGeometry() = default;

// Rebuilds the outer copy and the hollow tool together. The tool's constructor throws when the
// interior does not fit, and since m_geometry is assigned last, both members then keep their
// former values.
void CollisionHollowGeometry::Adopt(const qnCollPrimitiveGeo& outer)
{
    GeometryAdapter adapter;
    outer.AcceptVisitor(adapter);
    // The visitor hands out raw pointers, so ownership is taken at once, before building the tool
    // can throw.
    misc::qnAutoPointer<qnCollPrimitiveGeo> geometry(adapter.primitive);
    const std::unique_ptr<ProfToolPart> part(adapter.part);
    m_hollowTool = misc::qnAutoPointer<ProfHollowTool>(new ProfHollowTool(*part, InteriorPart(*m_interior)));
    m_geometry = geometry;
}

void CollisionHollowGeometry::RebuildHollowTool()
{
    // Holds the current primitive while Adopt copies from it and then replaces m_geometry.
    const misc::qnAutoPointer<qnCollPrimitiveGeo> old = m_geometry;
    Adopt(*old);
    m_rebuild = false;
}

// The fit with the outer shape is not tested here. An interior of the wrong size shows up as an
// exception in the next triangle check.
void CollisionHollowGeometry::SetInterior(std::unique_ptr<CollisionInteriorGeometry> interior)
{
    m_interior = misc::qnAutoPointer<CollisionInteriorGeometry>(interior.release());
    m_rebuild = true;
}

void CollisionHollowGeometry::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void CollisionHollowGeometry::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}

// The holder and the primitive must get the same motion, because CheckMain reads the holder for
// the moving case and both of them for the resting case.
void CollisionHollowGeometry::SetMotion(const qnCollMotion& motion)
{
    const double d[12] = {motion.startPoint.x, motion.startPoint.y, motion.startPoint.z, motion.endPoint.x,
                          motion.endPoint.y,   motion.endPoint.z,   motion.startAxis.x,  motion.startAxis.y,
                          motion.startAxis.z,  motion.endAxis.x,    motion.endAxis.y,    motion.endAxis.z};
    m_holder.setze_bewegung(d);
    m_motion = motion;
    m_geometry->SetMotion(motion);
    // A motion that stands still leaves the outer primitive at rest.
    m_moving = m_geometry->IsMoving();
}

void CollisionHollowGeometry::SetPosition(const qnCollPosition& position)
{
    const double d[6] = {position.point.x, position.point.y, position.point.z,
                         position.axis.x,  position.axis.y,  position.axis.z};
    m_holder.setze_stand(d);
    // Start and end are the same position, and clearing m_moving sends CheckMain down the resting
    // path.
    m_motion = qnCollMotion(position, position);
    m_moving = false;
    m_geometry->SetPosition(position);
}

std::unique_ptr<qnCollPrimitiveGeo> CollisionHollowGeometry::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new CollisionHollowGeometry(*this));
}

// The hole does not change the outer dimensions, so this and the following queries are answered by
// the outer primitive.
double CollisionHollowGeometry::GetBoundingRadius() const
{
    return m_geometry->GetBoundingRadius();
}
double CollisionHollowGeometry::GetOffset() const
{
    return m_geometry->GetOffset();
}
double CollisionHollowGeometry::GetHeight() const
{
    return m_geometry->GetHeight();
}
const qnCollMotion& CollisionHollowGeometry::GetMotion() const
{
    return m_geometry->GetMotion();
}
const qnCollPosition& CollisionHollowGeometry::GetPosition() const
{
    return m_geometry->GetPosition();
}
bool CollisionHollowGeometry::IsMoving() const
{
    return m_geometry->IsMoving();
}
const qnCollTolerances& CollisionHollowGeometry::GetTolerances() const
{
    return m_geometry->GetTolerances();
}
const qnTolerance& CollisionHollowGeometry::GetTolerance() const
{
    return m_geometry->GetTolerance();
}
bool CollisionHollowGeometry::UpdatePreCalc(int steps)
{
    return m_geometry->UpdatePreCalc(steps);
}
const qnDynamicPosVector& CollisionHollowGeometry::GetPreCalc()
{
    return m_geometry->GetPreCalc();
}

// Points and lines are not supported: both overloads throw, whatever the state of the geometry.
qnCheckRes CollisionHollowGeometry::CheckMain(const qnTPoint3d<double>&)
{
    throw misc::qnException(0, L"Not implemented yet");
}

qnCheckRes CollisionHollowGeometry::CheckMain(const cadcam::qn3dLine<double>&)
{
    throw misc::qnException(0, L"Not implemented yet");
}

qnCheckRes CollisionHollowGeometry::CheckMain(const CollTriangle& triangle)
{
    // Must come before any use of m_hollowTool, which may still describe the interior that
    // SetInterior replaced.
    if (m_rebuild)
        RebuildHollowTool();
    prof::Dreieck tri = MakeProfTriangle(triangle);
    if (m_moving)
        return HollowContact(*m_hollowTool, m_holder.bewegung(), tri, kIntervalCapacity);
    // At rest the outer primitive is tested first, and a miss there settles the matter, since the
    // hole can only take material away.
    qnCheckRes r = m_geometry->Check(triangle);
    if (!r.collides)
        return r;
    int inside = 0;
    try
    {
        inside = tri.innerhalb_teil(m_hollowTool->GetInner(), m_holder.bewegung(), 0.0);
    }
    catch (const prof::HohlWerkzeugTeilFehler&)
    {
        // Wholly beyond the hole's height range: not inside it.
        inside = 0;
    }
    // Only a triangle reported inside the hole cancels the hit. With an outer radius of 5 and a
    // hole of radius 3, a triangle reaching from radius 2 to 4 is not inside the hole and keeps
    // the outer result.
    if (inside == 1)
        return qnCheckRes();
    return r;
}
} // namespace cc
