/*
 * Answers support queries for the convex hull of two shapes by asking both; on a tie the second
 * wins.
 */
#include "collision/shapes/CompoundShapes.h"

double DT_Hull::SupportValue(const DT_Vec3& v) const
{
    const double a = m_a.SupportValue(v);
    const double b = m_b.SupportValue(v);
    return a <= b ? b : a;
}

DT_Vec3 DT_Hull::Support(const DT_Vec3& v) const
{
    const DT_Vec3 pa = m_a.Support(v);
    const DT_Vec3 pb = m_b.Support(v);
    return Dot(v, pa) <= Dot(v, pb) ? pb : pa;
}
