/*
 * Finds out the concrete kind of a primitive without casts. The constructor hands itself to the
 * primitive as a visitor, the primitive calls back the Visit overload for its own type, and that
 * overload sets the matching flag. The answer is therefore complete once the constructor returns.
 */
#include "collprim/model/qnPrimitiveTypeInfo.h"

#include "collprim/core/qnCollErrors.h"
#include "collprim/model/qnCollPrimitiveGeo.h"

#include <misc/qnException.h>

namespace cc
{
qnPrimitiveTypeInfo::qnPrimitiveTypeInfo(qnCollPrimitiveGeo& primitive)
{
    primitive.AcceptVisitor(*this);
}

// Writes every flag, so at most one kind is true after a call.
void qnPrimitiveTypeInfo::SetOnly(Kind kind)
{
    m_cone = kind == Cone;
    m_cylinder = kind == Cylinder;
    m_sphere = kind == Sphere;
    m_torus = kind == Torus;
    m_truncatedSphere = kind == TruncatedSphere;
    m_truncatedTorus = kind == TruncatedTorus;
    m_mesh = kind == Mesh;
}

void qnPrimitiveTypeInfo::Visit(qnCollMesh&)
{
    SetOnly(Mesh);
}
// The kinds with an empty body have no flag here; visiting them is allowed and changes nothing.
void qnPrimitiveTypeInfo::Visit(CollisionHollowGeometry&) {}
void qnPrimitiveTypeInfo::Visit(qnCollTruncatedBarrelAdvanced&) {}
void qnPrimitiveTypeInfo::Visit(qnCollTruncatedBarrel&) {}
void qnPrimitiveTypeInfo::Visit(qnCollTruncatedTorus&)
{
    SetOnly(TruncatedTorus);
}
void qnPrimitiveTypeInfo::Visit(qnCollTruncatedSphere&)
{
    SetOnly(TruncatedSphere);
}
void qnPrimitiveTypeInfo::Visit(qnCollLens&) {}
void qnPrimitiveTypeInfo::Visit(qnCollBarrelAdvanced&) {}
void qnPrimitiveTypeInfo::Visit(qnCollBarrel&) {}
void qnPrimitiveTypeInfo::Visit(qnCollTorus&)
{
    SetOnly(Torus);
}
void qnPrimitiveTypeInfo::Visit(qnCollSphere&)
{
    SetOnly(Sphere);
}
void qnPrimitiveTypeInfo::Visit(qnCollCylinder&)
{
    SetOnly(Cylinder);
}
void qnPrimitiveTypeInfo::Visit(qnCollCone&)
{
    SetOnly(Cone);
}

// Catches a primitive that is passed on as the base type, so a kind without its own overload
// raises an error.
void qnPrimitiveTypeInfo::Visit(qnCollPrimitiveGeo&)
{
    throw misc::qnException(GetCollErrorCode(CollError::UnknownPrimitive),
                            misc::qnstring(GetCollErrorText(CollError::UnknownPrimitive)));
}
} // namespace cc
