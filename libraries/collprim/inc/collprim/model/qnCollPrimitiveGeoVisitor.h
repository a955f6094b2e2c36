/*
 * Lets an operation on primitives live outside the primitive classes, with overload resolution
 * picking the slot from the static type of the argument. Visit returns nothing, so a visitor keeps
 * its results as its own state and callers read them after the visit. Two parallel interfaces
 * cover mutable and const primitives.
 */
#pragma once
// Double dispatch over the primitive kinds: one Visit per kind, each kind's
// AcceptVisitor calls exactly one of them. The last slot, a primitive of no
// known kind, is called by no kind; visitors with nothing to do there report
// an unknown geometry.
namespace cc
{
// Declarations suffice because Visit takes references; the primitives' own headers need not be
// included here.
class qnCollPrimitiveGeo;
class qnCollMesh;
class CollisionHollowGeometry;
class qnCollTruncatedBarrelAdvanced;
class qnCollTruncatedBarrel;
class qnCollTruncatedTorus;
class qnCollTruncatedSphere;
class qnCollLens;
class qnCollBarrelAdvanced;
class qnCollBarrel;
class qnCollTorus;
class qnCollSphere;
class qnCollCylinder;
class qnCollCone;

class qnCollPrimitiveGeoVisitor
{
public:
    // Pure slots make the compiler reject creating a visitor that leaves a kind unhandled.
    virtual void Visit(qnCollMesh& primitive) = 0;
    virtual void Visit(CollisionHollowGeometry& primitive) = 0;
    virtual void Visit(qnCollTruncatedBarrelAdvanced& primitive) = 0;
    virtual void Visit(qnCollTruncatedBarrel& primitive) = 0;
    virtual void Visit(qnCollTruncatedTorus& primitive) = 0;
    virtual void Visit(qnCollTruncatedSphere& primitive) = 0;
    virtual void Visit(qnCollLens& primitive) = 0;
    virtual void Visit(qnCollBarrelAdvanced& primitive) = 0;
    virtual void Visit(qnCollBarrel& primitive) = 0;
    virtual void Visit(qnCollTorus& primitive) = 0;
    virtual void Visit(qnCollSphere& primitive) = 0;
    virtual void Visit(qnCollCylinder& primitive) = 0;
    virtual void Visit(qnCollCone& primitive) = 0;
    virtual void Visit(qnCollPrimitiveGeo& unknown) = 0;

protected:
    // Protected and non-virtual: a visitor can't be deleted through this interface, only as its
    // own type or through a base with a public virtual destructor.
    ~qnCollPrimitiveGeoVisitor() = default;
};

// Not related by inheritance to the mutable interface, so neither kind of visitor can stand in for
// the other.
class qnCollPrimitiveGeoConstVisitor
{
public:
    virtual void Visit(const qnCollMesh& primitive) = 0;
    virtual void Visit(const CollisionHollowGeometry& primitive) = 0;
    virtual void Visit(const qnCollTruncatedBarrelAdvanced& primitive) = 0;
    virtual void Visit(const qnCollTruncatedBarrel& primitive) = 0;
    virtual void Visit(const qnCollTruncatedTorus& primitive) = 0;
    virtual void Visit(const qnCollTruncatedSphere& primitive) = 0;
    virtual void Visit(const qnCollLens& primitive) = 0;
    virtual void Visit(const qnCollBarrelAdvanced& primitive) = 0;
    virtual void Visit(const qnCollBarrel& primitive) = 0;
    virtual void Visit(const qnCollTorus& primitive) = 0;
    virtual void Visit(const qnCollSphere& primitive) = 0;
    virtual void Visit(const qnCollCylinder& primitive) = 0;
    virtual void Visit(const qnCollCone& primitive) = 0;
    // A class derived directly from the base without its own slot would still compile and land
    // here.
    virtual void Visit(const qnCollPrimitiveGeo& unknown) = 0;

protected:
    ~qnCollPrimitiveGeoConstVisitor() = default;
};
} // namespace cc
