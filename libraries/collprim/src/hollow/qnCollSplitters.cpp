/*
 * Cuts a cone or cylinder, either as a hole or as an outer body, at height m_h into a lower and an
 * upper piece. The two splitters use the same piece heights, so the halves of a hole still fit the
 * halves of its outer body. Other shapes are refused with an exception.
 */
#include "collprim/hollow/qnCollSplitters.h"

#include "collprim/kinds/qnCollCone.h"
#include "collprim/kinds/qnCollCylinder.h"

#include <misc/qnException.h>

namespace cc
{
namespace
{
// Extra length given to cylinder pieces so that they overlap slightly at the cut.
constexpr double kOverlap = 1e-12;

[[noreturn]] void ThrowNoSplitter()
{
    throw misc::qnException(0, L"Splitter not implemented for this geometry");
}
} // namespace

// Both pieces share the radius at the cut, which keeps the wall continuous. Radii 5 and 3 with
// height 10, cut at 4, give a lower cone 5 to 4.2 and an upper cone 4.2 to 3 of height 6. The cut
// must lie between 0 and the full height, or one piece gets a negative height.
void CollisionInteriorGeometrySplitter::Visit(const CollisionInteriorCone& g)
{
    const double rh = g.GetRadiusAt(m_h);
    m_lower = std::make_unique<CollisionInteriorCone>(g.GetBottomRadius(), rh, m_h);
    m_upper = std::make_unique<CollisionInteriorCone>(rh, g.GetTopRadius(), g.GetHeight() - m_h);
}

void CollisionInteriorGeometrySplitter::Visit(const CollisionInteriorCylinder& g)
{
    m_lower = std::make_unique<CollisionInteriorCylinder>(g.GetRadius(), m_h + kOverlap);
    m_upper = std::make_unique<CollisionInteriorCylinder>(g.GetRadius(), g.GetHeight() - m_h + kOverlap);
}

void CollisionInteriorGeometrySplitter::Visit(const CollisionInteriorGeometry&)
{
    ThrowNoSplitter();
}

void CollisionPrimitiveGeometrySplitter::Visit(const qnCollCone& c)
{
    const qnCollConeParams& p = c.GetParams();
    const double H = p.GetConeHeight();
    // Same interpolation as GetRadiusAt of the interior cone, so hole and body are cut alike.
    const double Rh = (1 - m_h / H) * p.GetBottomRadius() + (m_h / H) * p.GetTopRadius();
    const double off = c.GetOffset();
    m_lower = std::make_unique<qnCollCone>(off, p.GetBottomRadius(), Rh, m_h, m_tolerance, p.GetMode());
    m_upper =
        std::make_unique<qnCollCone>(off + m_h, Rh, p.GetTopRadius(), H - m_h, m_tolerance, p.GetMode());
}

void CollisionPrimitiveGeometrySplitter::Visit(const qnCollCylinder& c)
{
    const qnCollCylinderParams& p = c.GetParams();
    const double off = c.GetOffset();
    m_lower = std::make_unique<qnCollCylinder>(off, p.GetRadius(), m_h + kOverlap, p.GetMode(), m_tolerance);
    // The upper piece starts kOverlap below the cut and is longer by the same amount, so its top
    // stays at the original height. Together with the longer lower piece this makes an overlap of
    // twice kOverlap.
    m_upper = std::make_unique<qnCollCylinder>(off + m_h - kOverlap, p.GetRadius(),
                                               p.GetHeight() - m_h + kOverlap, p.GetMode(), m_tolerance);
}

// From here on each shape without a splitter throws, a hollow geometry included; its outer body
// and interior have to be split separately.
void CollisionPrimitiveGeometrySplitter::Visit(const qnCollMesh&)
{
    ThrowNoSplitter();
}
void CollisionPrimitiveGeometrySplitter::Visit(const CollisionHollowGeometry&)
{
    ThrowNoSplitter();
}
void CollisionPrimitiveGeometrySplitter::Visit(const qnCollTruncatedBarrelAdvanced&)
{
    ThrowNoSplitter();
}
void CollisionPrimitiveGeometrySplitter::Visit(const qnCollTruncatedBarrel&)
{
    ThrowNoSplitter();
}
void CollisionPrimitiveGeometrySplitter::Visit(const qnCollTruncatedTorus&)
{
    ThrowNoSplitter();
}
void CollisionPrimitiveGeometrySplitter::Visit(const qnCollTruncatedSphere&)
{
    ThrowNoSplitter();
}
void CollisionPrimitiveGeometrySplitter::Visit(const qnCollLens&)
{
    ThrowNoSplitter();
}
void CollisionPrimitiveGeometrySplitter::Visit(const qnCollBarrelAdvanced&)
{
    ThrowNoSplitter();
}
void CollisionPrimitiveGeometrySplitter::Visit(const qnCollBarrel&)
{
    ThrowNoSplitter();
}
void CollisionPrimitiveGeometrySplitter::Visit(const qnCollTorus&)
{
    ThrowNoSplitter();
}
void CollisionPrimitiveGeometrySplitter::Visit(const qnCollSphere&)
{
    ThrowNoSplitter();
}
void CollisionPrimitiveGeometrySplitter::Visit(const qnCollPrimitiveGeo&)
{
    ThrowNoSplitter();
}

// Finds the type by letting the primitive call back into a visitor, so no cast is needed.
int TellPrimitiveType(const qnCollPrimitiveGeo& primitive)
{
    qnCollPrimitiveTypeTeller teller;
    primitive.AcceptVisitor(teller);
    return teller.GetType();
}
} // namespace cc
