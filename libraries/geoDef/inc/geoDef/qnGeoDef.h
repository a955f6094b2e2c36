#pragma once
// Geometry definitions: base geometries hold only intrinsic parameters; placed
// geometries pair a base with a coordinate system held by an auto pointer.
#include "geoDef/qnTVector.h"

#include <misc/qnAutoPointer.h>

#include <cmath>

namespace geoDef
{
// ---------------------------------------------------------------- base geometries

template <typename T> class qnTBaseGeometry
{
public:
    using value_type = T;
    virtual ~qnTBaseGeometry() = default;
};

template <typename T> class qnTBaseGeometry2d : public qnTBaseGeometry<T>
{
};

template <typename T> class qnTBaseGeometry3d : public qnTBaseGeometry<T>
{
};

template <typename T> class qnTSphereBase : public qnTBaseGeometry3d<T>
{
public:
    // A radius of 0 or less is not taken; the radius then stays 0.
    explicit qnTSphereBase(T radius)
    {
        if (radius > T(0))
            m_radius = radius;
    }
    T GetRadius() const { return m_radius; }

private:
    T m_radius = T(0);
};

// The two radii in the order given to the constructor.
template <typename T> class qnTTorusBase : public qnTBaseGeometry3d<T>
{
public:
    qnTTorusBase(T firstRadius, T secondRadius) : m_firstRadius(firstRadius), m_secondRadius(secondRadius) {}
    T GetFirstRadius() const { return m_firstRadius; }
    T GetSecondRadius() const { return m_secondRadius; }

private:
    T m_firstRadius;
    T m_secondRadius;
};

// A barrel's height, top radius, largest radius and rho, the distance of its
// profile arc's centre beyond the axis (negative: on the near side).
template <typename T> class TBarrelBase : public qnTBaseGeometry3d<T>
{
public:
    TBarrelBase(T height, T topRadius, T maxRadius, T rho)
        : m_height(height), m_topRadius(topRadius), m_maxRadius(maxRadius), m_rho(rho)
    {
    }
    T GetHeight() const { return m_height; }
    T GetTopRadius() const { return m_topRadius; }
    T GetMaxRadius() const { return m_maxRadius; }
    T GetRho() const { return m_rho; }

private:
    T m_height;
    T m_topRadius;
    T m_maxRadius;
    T m_rho;
};

// Radius, height per radian of turn and sweep in radians.
template <typename T> class qnTHelixBase : public qnTBaseGeometry3d<T>
{
public:
    qnTHelixBase(T radius, T sweepAngle, T heightFactor)
        : m_radius(radius), m_heightFactor(heightFactor), m_sweepAngle(sweepAngle)
    {
    }
    T GetRadius() const { return m_radius; }
    T GetHeightFactor() const { return m_heightFactor; }
    T GetSweepAngle() const { return m_sweepAngle; }

private:
    T m_radius;
    T m_heightFactor;
    T m_sweepAngle;
};

// Radius, start angle and sweep angle in radians.
template <typename T> class qnTArcCircleBase : public qnTBaseGeometry2d<T>
{
public:
    qnTArcCircleBase(T radius, T startAngle, T sweepAngle)
        : m_radius(radius), m_startAngle(startAngle), m_sweepAngle(sweepAngle)
    {
    }
    T GetRadius() const { return m_radius; }
    T GetStartAngle() const { return m_startAngle; }
    T GetSweepAngle() const { return m_sweepAngle; }

private:
    T m_radius;
    T m_startAngle;
    T m_sweepAngle;
};

// ---------------------------------------------------------------- coordinate systems

template <typename T> class qnTAbstractCoordSystem3d;
template <typename T> class qnTijkCoordSystem3d;
template <typename T> class qnTijCoordSystem3d;
// Frame kinds with a visitor slot but no class.
template <typename T> class qnTiCoordSystem3d;
template <typename T> class qnTCoordSystem3d;

// Visits the frame kinds; the getter that extracts origin and axes lives with the moves.
template <typename T> class qnTCSGetter3dIntf
{
public:
    virtual void Visit(const qnTijkCoordSystem3d<T>& frame) = 0;
    virtual void Visit(const qnTijCoordSystem3d<T>& frame) = 0;
    virtual void Visit(const qnTiCoordSystem3d<T>& frame) = 0;
    virtual void Visit(const qnTCoordSystem3d<T>& frame) = 0;
    virtual void Visit(const qnTAbstractCoordSystem3d<T>& frame) = 0;
    virtual ~qnTCSGetter3dIntf() = default;
};

template <typename V> class qnTCoordSystem
{
public:
    using vector_type = V;

    // The sum over the axes e of (p.e) e, minus the origin.
    virtual V ProjectOntoAxes(const V& p) const = 0;
    // origin + x i + y j + z k.
    virtual V ToGlobal(const V& local) const = 0;
    virtual ~qnTCoordSystem() = default;
};

template <typename T> class qnTAbstractCoordSystem3d : public qnTCoordSystem<mathdef::qnTVector3<T>>
{
public:
    using value_type = T;
    using V = mathdef::qnTVector3<T>;

    virtual misc::qnAutoPointer<qnTAbstractCoordSystem3d> Clone() const = 0;
    virtual void Accept(qnTCSGetter3dIntf<T>& visitor) = 0;
    virtual void Accept(qnTCSGetter3dIntf<T>& visitor) const = 0;
    virtual void SetOrigin(const V& origin) = 0;
    virtual const V& GetOrigin() const = 0;
};

// Origin and three axes; the axes are not checked for orthonormality.
template <typename T> class qnTijkCoordSystem3d : public qnTAbstractCoordSystem3d<T>
{
public:
    using V = mathdef::qnTVector3<T>;

    qnTijkCoordSystem3d(const V& origin, const V& i, const V& j, const V& k)
        : m_origin(origin), m_i(i), m_j(j), m_k(k)
    {
    }
    qnTijkCoordSystem3d(const qnTijkCoordSystem3d& other) = default;
    qnTijkCoordSystem3d& operator=(const qnTijkCoordSystem3d& other) = default;

    V ProjectOntoAxes(const V& p) const override
    {
        return m_i * p.Dot(m_i) + m_j * p.Dot(m_j) + m_k * p.Dot(m_k) - m_origin;
    }
    V ToGlobal(const V& local) const override
    {
        return ((m_i * local.x + m_j * local.y) + m_k * local.z) + m_origin;
    }
    misc::qnAutoPointer<qnTAbstractCoordSystem3d<T>> Clone() const override
    {
        return misc::qnAutoPointer<qnTAbstractCoordSystem3d<T>>(new qnTijkCoordSystem3d(*this));
    }
    void Accept(qnTCSGetter3dIntf<T>& visitor) override { visitor.Visit(*this); }
    void Accept(qnTCSGetter3dIntf<T>& visitor) const override { visitor.Visit(*this); }
    void SetOrigin(const V& origin) override { m_origin = origin; }
    const V& GetOrigin() const override { return m_origin; }

    const V& GetI() const { return m_i; }
    const V& GetJ() const { return m_j; }
    const V& GetK() const { return m_k; }
    void SetI(const V& i) { m_i = i; }
    void SetJ(const V& j) { m_j = j; }
    void SetK(const V& k) { m_k = k; }

private:
    V m_origin;
    V m_i;
    V m_j;
    V m_k;
};

// Origin and two axes of a plane; local z is ignored.
template <typename T> class qnTijCoordSystem3d : public qnTAbstractCoordSystem3d<T>
{
public:
    using V = mathdef::qnTVector3<T>;

    qnTijCoordSystem3d(const V& origin, const V& i, const V& j) : m_origin(origin), m_i(i), m_j(j) {}
    qnTijCoordSystem3d(const qnTijCoordSystem3d& other) = default;
    qnTijCoordSystem3d& operator=(const qnTijCoordSystem3d& other) = default;

    V ProjectOntoAxes(const V& p) const override { return m_i * p.Dot(m_i) + m_j * p.Dot(m_j) - m_origin; }
    V ToGlobal(const V& local) const override { return (m_i * local.x + m_j * local.y) + m_origin; }
    misc::qnAutoPointer<qnTAbstractCoordSystem3d<T>> Clone() const override
    {
        return misc::qnAutoPointer<qnTAbstractCoordSystem3d<T>>(new qnTijCoordSystem3d(*this));
    }
    void Accept(qnTCSGetter3dIntf<T>& visitor) override { visitor.Visit(*this); }
    void Accept(qnTCSGetter3dIntf<T>& visitor) const override { visitor.Visit(*this); }
    void SetOrigin(const V& origin) override { m_origin = origin; }
    const V& GetOrigin() const override { return m_origin; }

    const V& GetI() const { return m_i; }
    const V& GetJ() const { return m_j; }

private:
    V m_origin;
    V m_i;
    V m_j;
};

// ---------------------------------------------------------------- placed geometries

// A plain record: a coordinate system and the next record.
template <typename CS> struct qnTCoordSystemLink
{
    misc::qnAutoPointer<CS> coordSystem;
    misc::qnAutoPointer<qnTCoordSystemLink> next;
};

// Where a placed geometry lies: its coordinate system and an optional link record.
template <typename CS> class qnTSpaceLocation
{
public:
    using coord_system_type = CS;
    using CoordSystemPointer = misc::qnAutoPointer<CS>;
    using LinkPointer = misc::qnAutoPointer<qnTCoordSystemLink<CS>>;

    const CoordSystemPointer& GetCoordSystem() const { return m_coordSystem; }
    void SetCoordSystem(const CoordSystemPointer& coordSystem) { m_coordSystem = coordSystem; }
    const LinkPointer& GetLink() const { return m_link; }
    void SetLink(const LinkPointer& link) { m_link = link; }

protected:
    qnTSpaceLocation() = default;
    qnTSpaceLocation(const CoordSystemPointer& coordSystem, const LinkPointer& link)
        : m_coordSystem(coordSystem), m_link(link)
    {
    }
    // A copy gets its own clone of the coordinate system and shares the link.
    qnTSpaceLocation(const qnTSpaceLocation& other)
        : m_coordSystem(other.m_coordSystem->Clone()), m_link(other.m_link)
    {
    }
    qnTSpaceLocation& operator=(const qnTSpaceLocation& other)
    {
        if (this != &other)
        {
            CoordSystemPointer clone = other.m_coordSystem->Clone();
            m_coordSystem = clone;
            m_link = other.m_link;
        }
        return *this;
    }
    ~qnTSpaceLocation() = default;

private:
    CoordSystemPointer m_coordSystem;
    LinkPointer m_link;
};

template <typename T, typename CS> class qnTGeometry2d;
template <typename T, typename CS> class qnTGeometry3d;
template <typename T, typename CS> class qnTHelix;
template <typename T, typename CS> class qnTArcCircle;
// Placed kinds with a visitor slot but no class.
template <typename T, typename CS> class qnTSphere;
template <typename T, typename CS> class qnTTorus;
template <typename T, typename CS> class qnTBarrel;
template <typename T, typename CS> class qnTBox;
template <typename T, typename CS> class qnTCircle;

template <typename T, typename CS> class qnTGeometryDimensionVisitor
{
public:
    virtual void Visit(const qnTGeometry3d<T, CS>& geometry) = 0;
    virtual void Visit(const qnTGeometry2d<T, CS>& geometry) = 0;
    virtual ~qnTGeometryDimensionVisitor() = default;
};

template <typename T, typename CS> class qnTGeometryKindVisitor
{
public:
    virtual void Visit(const qnTSphere<T, CS>& geometry) = 0;
    virtual void Visit(const qnTTorus<T, CS>& geometry) = 0;
    virtual void Visit(const qnTHelix<T, CS>& geometry) = 0;
    virtual void Visit(const qnTBarrel<T, CS>& geometry) = 0;
    virtual void Visit(const qnTBox<T, CS>& geometry) = 0;
    virtual void Visit(const qnTCircle<T, CS>& geometry) = 0;
    virtual void Visit(const qnTArcCircle<T, CS>& geometry) = 0;
    virtual ~qnTGeometryKindVisitor() = default;
};

template <typename T, typename CS> class qnTGeometry : public qnTSpaceLocation<CS>
{
public:
    using value_type = T;
    using typename qnTSpaceLocation<CS>::CoordSystemPointer;
    using typename qnTSpaceLocation<CS>::LinkPointer;

    virtual const qnTBaseGeometry<T>& GetBase() const = 0;
    virtual void Accept(qnTGeometryDimensionVisitor<T, CS>& visitor) = 0;
    virtual void Accept(qnTGeometryDimensionVisitor<T, CS>& visitor) const = 0;
    virtual ~qnTGeometry() = default;

protected:
    qnTGeometry() = default;
    qnTGeometry(const CoordSystemPointer& coordSystem, const LinkPointer& link)
        : qnTSpaceLocation<CS>(coordSystem, link)
    {
    }
    qnTGeometry(const qnTGeometry&) = default;
    qnTGeometry& operator=(const qnTGeometry&) = default;
};

template <typename T, typename CS> class qnTGeometry3d : public qnTGeometry<T, CS>
{
public:
    using typename qnTGeometry<T, CS>::CoordSystemPointer;
    using typename qnTGeometry<T, CS>::LinkPointer;

    const qnTBaseGeometry<T>& GetBase() const override { return GetBaseGeometry(); }
    void Accept(qnTGeometryDimensionVisitor<T, CS>& visitor) override { visitor.Visit(*this); }
    void Accept(qnTGeometryDimensionVisitor<T, CS>& visitor) const override { visitor.Visit(*this); }
    virtual const qnTBaseGeometry3d<T>& GetBaseGeometry() const = 0;
    virtual void Accept(qnTGeometryKindVisitor<T, CS>& visitor) = 0;
    virtual void Accept(qnTGeometryKindVisitor<T, CS>& visitor) const = 0;

protected:
    qnTGeometry3d() = default;
    qnTGeometry3d(const CoordSystemPointer& coordSystem, const LinkPointer& link)
        : qnTGeometry<T, CS>(coordSystem, link)
    {
    }
};

template <typename T, typename CS> class qnTGeometry2d : public qnTGeometry<T, CS>
{
public:
    using typename qnTGeometry<T, CS>::CoordSystemPointer;
    using typename qnTGeometry<T, CS>::LinkPointer;

    const qnTBaseGeometry<T>& GetBase() const override { return GetBaseGeometry(); }
    void Accept(qnTGeometryDimensionVisitor<T, CS>& visitor) override { visitor.Visit(*this); }
    void Accept(qnTGeometryDimensionVisitor<T, CS>& visitor) const override { visitor.Visit(*this); }
    virtual const qnTBaseGeometry2d<T>& GetBaseGeometry() const = 0;
    virtual void Accept(qnTGeometryKindVisitor<T, CS>& visitor) = 0;
    virtual void Accept(qnTGeometryKindVisitor<T, CS>& visitor) const = 0;

protected:
    qnTGeometry2d() = default;
    qnTGeometry2d(const CoordSystemPointer& coordSystem, const LinkPointer& link)
        : qnTGeometry<T, CS>(coordSystem, link)
    {
    }
};

template <typename T, typename CS> class qnTHelix : public qnTGeometry3d<T, CS>
{
public:
    using typename qnTGeometry3d<T, CS>::CoordSystemPointer;
    using typename qnTGeometry3d<T, CS>::LinkPointer;
    using qnTGeometry3d<T, CS>::Accept;
    using V = mathdef::qnTVector3<T>;

    qnTHelix(const qnTHelixBase<T>& base, const CoordSystemPointer& coordSystem, const LinkPointer& link)
        : qnTGeometry3d<T, CS>(coordSystem, link), m_base(base)
    {
    }

    const qnTHelixBase<T>& GetBaseGeometry() const override { return m_base; }
    void Accept(qnTGeometryKindVisitor<T, CS>& visitor) override { visitor.Visit(*this); }
    void Accept(qnTGeometryKindVisitor<T, CS>& visitor) const override { visitor.Visit(*this); }

    // The local point (r cos t, r sin t, h t) in the helix's coordinate system.
    V GetPoint(T t) const
    {
        const V local(m_base.GetRadius() * std::cos(t), m_base.GetRadius() * std::sin(t),
                      m_base.GetHeightFactor() * t);
        return this->GetCoordSystem()->ToGlobal(local);
    }

private:
    qnTHelixBase<T> m_base;
};

template <typename T, typename CS> class qnTArcCircle : public qnTGeometry2d<T, CS>
{
public:
    using typename qnTGeometry2d<T, CS>::CoordSystemPointer;
    using typename qnTGeometry2d<T, CS>::LinkPointer;
    using qnTGeometry2d<T, CS>::Accept;
    using V = mathdef::qnTVector3<T>;

    qnTArcCircle(const qnTArcCircleBase<T>& base, const CoordSystemPointer& coordSystem,
                 const LinkPointer& link)
        : qnTGeometry2d<T, CS>(coordSystem, link), m_base(base)
    {
    }

    const qnTArcCircleBase<T>& GetBaseGeometry() const override { return m_base; }
    void Accept(qnTGeometryKindVisitor<T, CS>& visitor) override { visitor.Visit(*this); }
    void Accept(qnTGeometryKindVisitor<T, CS>& visitor) const override { visitor.Visit(*this); }

    // The point at angle phi (radians) of the circle: origin + R (cos phi i + sin phi j).
    V GetPoint(T phi) const
    {
        const V local(m_base.GetRadius() * std::cos(phi), m_base.GetRadius() * std::sin(phi), T(0));
        return this->GetCoordSystem()->ToGlobal(local);
    }

private:
    qnTArcCircleBase<T> m_base;
};

// ---------------------------------------------------------------- construction helpers

// The unit vector of v orthogonal to the base direction a; throws when v is
// parallel to a, returns v normalised when it already is orthogonal.
mathdef::qnTVector3<double> GetOrthogonalOnBase(const mathdef::qnTVector3<double>& base,
                                                const mathdef::qnTVector3<double>& v);

// The plane frame of an arc: origin at the centre, i towards the start, j such
// that the arc runs from the start through `sweep` radians to the end.
misc::qnAutoPointer<qnTAbstractCoordSystem3d<double>>
BuildArcCoordSystem(const mathdef::qnTVector3<double>& start, const mathdef::qnTVector3<double>& end,
                    const mathdef::qnTVector3<double>& center, const mathdef::qnTVector3<double>& middle,
                    double sweep);

// The arc from start to end in the plane with the given normal; a positive
// bulge runs counter-clockwise about the normal, a negative one clockwise.
qnTArcCircle<double, qnTAbstractCoordSystem3d<double>>
CreateArcFromBulge(const mathdef::qnTVector3<double>& start, const mathdef::qnTVector3<double>& end,
                   const mathdef::qnTVector3<double>& normalToPlane, double bulge,
                   const misc::qnAutoPointer<qnTCoordSystemLink<qnTAbstractCoordSystem3d<double>>>& link);

// Extracts origin and all three axes of any frame; defined with the moves.
template <typename T> class qnTCSijkGetter;

// A helix over the arc's circle: its radius and sweep, the given height per
// radian, and the arc's frame completed with k = i x j. Needs the getter's
// header (moves/qnTCSijkGetter.h) where it is called.
template <typename T, typename CS>
qnTHelix<T, CS> CreateHelixFromArc(const qnTArcCircle<T, CS>& arc, T heightFactor,
                                   const misc::qnAutoPointer<qnTCoordSystemLink<CS>>& link)
{
    const qnTArcCircleBase<T>& arcBase = arc.GetBaseGeometry();
    const qnTHelixBase<T> base(arcBase.GetRadius(), arcBase.GetSweepAngle(), heightFactor);
    qnTCSijkGetter<T> getter;
    getter.origin = getter.i = getter.j = getter.k = mathdef::qnTVector3<T>();
    arc.GetCoordSystem()->Accept(getter);
    const misc::qnAutoPointer<CS> frame(
        new qnTijkCoordSystem3d<T>(getter.origin, getter.i, getter.j, getter.k));
    return qnTHelix<T, CS>(base, frame, link);
}
} // namespace geoDef
