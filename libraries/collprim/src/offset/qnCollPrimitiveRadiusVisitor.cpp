/*
 * Reads the upper and lower radius of a primitive whose kind the caller does not know. The
 * primitive calls back the overload for its type, which passes the two radii to Set, upper first.
 * Shapes described by a single radius pass it twice. Swapping the arguments would go unnoticed for
 * those and turn cones and barrels upside down.
 */
#include "collprim/offset/qnCollPrimitiveRadiusVisitor.h"

#include "collprim/hollow/CollisionHollowGeometry.h"
#include "collprim/kinds/qnCollBarrel.h"
#include "collprim/kinds/qnCollCone.h"
#include "collprim/kinds/qnCollCylinder.h"
#include "collprim/kinds/qnCollLens.h"
#include "collprim/kinds/qnCollSphere.h"
#include "collprim/kinds/qnCollTorus.h"
#include "collprim/kinds/qnCollTruncated.h"
#include "collprim/mesh/qnCollMesh.h"

#include <misc/qnException.h>

#include <algorithm>

namespace cc
{
void qnCollPrimitiveRadiusVisitor::Visit(qnCollMesh& primitive)
{
    const auto& box = primitive.GetBoundingBox();
    box.CheckInitialized();
    // A mesh has no radius of its own, so half the longer side of its box in x and y stands in: 40
    // by 30 gives 20. Corners of the box may lie farther out.
    const double r = 0.5 * std::max(box.GetMax().x - box.GetMin().x, box.GetMax().y - box.GetMin().y);
    Set(r, r);
}

void qnCollPrimitiveRadiusVisitor::Visit(CollisionHollowGeometry& primitive)
{
    // The hollow shape is marked before its inner geometry is visited. The radii then come from
    // the overload for that inner geometry, so Set is not called here.
    primitive.MarkForRebuild();
    primitive.GetGeometry().AcceptVisitor(*this);
}

void qnCollPrimitiveRadiusVisitor::Visit(qnCollTruncatedBarrelAdvanced& p)
{
    Set(p.GetUpperRadius(), p.GetLowerRadius());
}
void qnCollPrimitiveRadiusVisitor::Visit(qnCollTruncatedBarrel& p)
{
    Set(p.GetUpperRadius(), p.GetLowerRadius());
}
void qnCollPrimitiveRadiusVisitor::Visit(qnCollTruncatedTorus& p)
{
    Set(p.GetUpperRadius(), p.GetLowerRadius());
}
void qnCollPrimitiveRadiusVisitor::Visit(qnCollTruncatedSphere& p)
{
    Set(p.GetUpperRadius(), p.GetLowerRadius());
}

void qnCollPrimitiveRadiusVisitor::Visit(qnCollLens& p)
{
    Set(p.GetDiameter() / 2, p.GetDiameter() / 2);
}

void qnCollPrimitiveRadiusVisitor::Visit(qnCollBarrelAdvanced& p)
{
    Set(p.GetParams().GetTopRadius(), p.GetParams().GetBottomRadius());
}

void qnCollPrimitiveRadiusVisitor::Visit(qnCollBarrel& p)
{
    Set(p.GetParams().GetTopRadius(), p.GetParams().GetBottomRadius());
}

void qnCollPrimitiveRadiusVisitor::Visit(qnCollTorus& p)
{
    // The outer radius serves as both upper and lower value.
    const double r = p.GetParams().GetOuterRadius();
    Set(r, r);
}

void qnCollPrimitiveRadiusVisitor::Visit(qnCollSphere& p)
{
    Set(p.GetParams().GetRadius(), p.GetParams().GetRadius());
}

void qnCollPrimitiveRadiusVisitor::Visit(qnCollCylinder& p)
{
    Set(p.GetParams().GetRadius(), p.GetParams().GetRadius());
}

void qnCollPrimitiveRadiusVisitor::Visit(qnCollCone& p)
{
    Set(p.GetParams().GetTopRadius(), p.GetParams().GetBottomRadius());
}

// Reached by a primitive that presents itself as the base type; it throws, so no radii are set.
void qnCollPrimitiveRadiusVisitor::Visit(qnCollPrimitiveGeo&)
{
    throw misc::qnException(0, L"visitor called for unknown geometry, please implement visitor function");
}
} // namespace cc
