#pragma once
// Convex shapes made of other convex shapes, which they refer to without
// owning: the Minkowski sum A + B, the convex hull of A and B (a tie goes to
// B), and a shape C seen through a placement (support M * C(M^T v) + o; the
// placement is referred to as well). All operands must outlive the compound;
// the object layer builds transforms on the stack for one query.
#include "collision/shapes/Shape.h"

class DT_Minkowski : public DT_Convex
{
public:
    DT_Minkowski(const DT_Convex& a, const DT_Convex& b) : m_a(a), m_b(b) {}

    double SupportValue(const DT_Vec3& v) const override { return m_a.SupportValue(v) + m_b.SupportValue(v); }
    DT_Vec3 Support(const DT_Vec3& v) const override { return m_a.Support(v) + m_b.Support(v); }

private:
    const DT_Convex& m_a;
    const DT_Convex& m_b;
};

class DT_Hull : public DT_Convex
{
public:
    DT_Hull(const DT_Convex& a, const DT_Convex& b) : m_a(a), m_b(b) {}

    double SupportValue(const DT_Vec3& v) const override;
    DT_Vec3 Support(const DT_Vec3& v) const override;

private:
    const DT_Convex& m_a;
    const DT_Convex& m_b;
};

class DT_Transform : public DT_Convex
{
public:
    DT_Transform(const DT_Xform& xform, const DT_Convex& child) : m_xform(xform), m_child(child) {}

    double SupportValue(const DT_Vec3& v) const override
    {
        return m_child.SupportValue(TransposeTimes(m_xform.basis, v)) + Dot(v, m_xform.origin);
    }
    DT_Vec3 Support(const DT_Vec3& v) const override
    {
        return m_xform(m_child.Support(TransposeTimes(m_xform.basis, v)));
    }

private:
    const DT_Xform& m_xform;
    const DT_Convex& m_child;
};
