#pragma once
// The analytic convex shapes, each centred on its own origin; cone,
// cylinder, disk and barrel have their axis along y. Constructors take the
// dimensions the C interface gives (side lengths, full heights) and keep the
// derived fields fixed from then on. Ties in a support mapping go to the
// positive side (a zero coordinate of the direction gives +e on a box, a zero
// direction a fixed point of the shape). Box, sphere and triangle have exact
// ray casts; the box and sphere casts divide only where the segment can
// cross a face.
#include "collision/shapes/Shape.h"

class DT_Box : public DT_Convex
{
public:
    // Side lengths; the half extents are their halves.
    DT_Box(double x, double y, double z) : m_extent(x / 2, y / 2, z / 2) {}
    const DT_Vec3& GetExtent() const { return m_extent; }

    double SupportValue(const DT_Vec3& v) const override;
    DT_Vec3 Support(const DT_Vec3& v) const override;
    bool RayCast(const DT_Vec3& source, const DT_Vec3& target, double& param, DT_Vec3& normal) const override;

private:
    DT_Vec3 m_extent;
};

// Apex (0, H, 0), base circle of radius R at y = -H.
class DT_Cone : public DT_Convex
{
public:
    DT_Cone(double radius, double height);
    double GetRadius() const { return m_radius; }
    double GetHalfHeight() const { return m_halfHeight; }
    // Sine of the half apex angle; 0 for a cone without radius and height.
    double GetSine() const { return m_sine; }

    DT_Vec3 Support(const DT_Vec3& v) const override;

private:
    double m_radius;
    double m_halfHeight;
    double m_sine;
};

class DT_Cylinder : public DT_Convex
{
public:
    DT_Cylinder(double radius, double height) : m_radius(radius), m_halfHeight(height / 2) {}

    DT_Vec3 Support(const DT_Vec3& v) const override;

private:
    double m_radius;
    double m_halfHeight;
};

class DT_Sphere : public DT_Convex
{
public:
    explicit DT_Sphere(double radius) : m_radius(radius) {}
    double GetRadius() const { return m_radius; }

    double SupportValue(const DT_Vec3& v) const override;
    DT_Vec3 Support(const DT_Vec3& v) const override;
    // A segment without length hits only when its source lies inside (param 0).
    bool RayCast(const DT_Vec3& source, const DT_Vec3& target, double& param, DT_Vec3& normal) const override;

private:
    double m_radius;
};

// A flat disk of radius R in the plane y = 0.
class DT_Disk : public DT_Convex
{
public:
    explicit DT_Disk(double radius) : m_radius(radius) {}

    DT_Vec3 Support(const DT_Vec3& v) const override;

private:
    double m_radius;
};

// The sphere of radius R about the origin cut by the planes y = -H and y = +H;
// its caps have rim radius rho. Valid only when the height does not exceed
// the diameter (the C interface refuses the others).
class DT_Barrel : public DT_Convex
{
public:
    DT_Barrel(double radius, double height);
    double GetRimRadius() const { return m_rimRadius; }

    DT_Vec3 Support(const DT_Vec3& v) const override;

private:
    double m_radius;
    double m_halfHeight;
    double m_rimRadius;
};

class DT_Point : public DT_Convex
{
public:
    explicit DT_Point(const DT_Vec3& p) : m_point(p) {}

    double SupportValue(const DT_Vec3& v) const override { return Dot(v, m_point); }
    DT_Vec3 Support(const DT_Vec3&) const override { return m_point; }

private:
    DT_Vec3 m_point;
};

// A tie between the end points goes to b.
class DT_LineSegment : public DT_Convex
{
public:
    DT_LineSegment(const DT_Vec3& a, const DT_Vec3& b) : m_a(a), m_b(b) {}

    double SupportValue(const DT_Vec3& v) const override;
    DT_Vec3 Support(const DT_Vec3& v) const override;

private:
    DT_Vec3 m_a;
    DT_Vec3 m_b;
};
