#include "collision/objects/PlacedObject.h"

#include "collision/broadphase/SweepScene.h"
#include "collision/complex/Complex.h"
#include "collision/complex/ComplexQueries.h"
#include "collision/objects/ObjectScene.h"
#include "collision/objects/RespTable.h"
#include "collision/shapes/CompoundShapes.h"
#include "platform/DebugSink.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
bool Finite(const double* values, int count)
{
    return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
}

void Refuse(const char* what)
{
    platform::DebugOutput(std::string(what) + "\n");
}

const DT_Complex& PlacedComplexOf(const DT_Shape& shape)
{
    return static_cast<const DT_Complex&>(shape);
}
const DT_Convex& PlacedConvexOf(const DT_Shape& shape)
{
    return static_cast<const DT_Convex&>(shape);
}
bool IsComplex(const DT_Shape& shape)
{
    return (shape.GetType() & 1) == 0;
}
} // namespace

DT_Xform DT_XformFromMatrix(const double m[16])
{
    DT_Xform xform;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            xform.basis.row[r][c] = m[4 * c + r];
    xform.origin = DT_Vec3(m[12], m[13], m[14]);
    xform.type = DT_XformTranslation | DT_XformRotation | DT_XformScaling;
    return xform;
}

DT_PlacedObject::DT_PlacedObject(void* clientObject, const DT_Shape& shape)
    : m_clientObject(clientObject), m_shape(shape)
{
    UpdateBounds();
}

DT_PlacedObject::~DT_PlacedObject()
{
    // Each proxy's broad phase belongs to the collision scene that made it.
    const std::vector<BP_ProxyHandle> proxies = m_proxies;
    for (BP_ProxyHandle proxy : proxies)
        static_cast<DT_ObjectScene*>(proxy->scene->clientData)->RemoveObject(*this);
    for (DT_RespTable* table : m_tables)
        table->Forget(*this);
}

void DT_PlacedObject::SetPosition(const DT_Vec3& position)
{
    const double p[3] = {position.x, position.y, position.z};
    if (!Finite(p, 3))
        return Refuse("DT_SetPosition: a non-finite position is refused");
    m_xform.origin = position;
    m_xform.type |= DT_XformTranslation;
    UpdateBounds();
}

void DT_PlacedObject::SetOrientation(const double q[4])
{
    const double n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (!Finite(q, 4) || !(n2 > 0.0) || !std::isfinite(n2))
        return Refuse("DT_SetOrientation: a zero or non-finite quaternion is refused");
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double s = 2.0 / n2;
    DT_Basis& b = m_xform.basis;
    b.row[0] = {1.0 - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y)};
    b.row[1] = {s * (x * y + w * z), 1.0 - s * (x * x + z * z), s * (y * z - w * x)};
    b.row[2] = {s * (x * z - w * y), s * (y * z + w * x), 1.0 - s * (x * x + y * y)};
    m_xform.type = (m_xform.type & ~std::uint32_t(DT_XformScaling)) | DT_XformRotation;
    UpdateBounds();
}

void DT_PlacedObject::SetScaling(const DT_Vec3& scaling)
{
    const double s[3] = {scaling.x, scaling.y, scaling.z};
    if (!Finite(s, 3))
        return Refuse("DT_SetScaling: a non-finite scaling is refused");
    for (DT_Vec3& row : m_xform.basis.row)
        for (int c = 0; c < 3; ++c)
            row[c] *= s[c];
    m_xform.type |= DT_XformScaling;
    UpdateBounds();
}

void DT_PlacedObject::SetMargin(double margin)
{
    if (!(margin >= 0.0) || !std::isfinite(margin))
        return Refuse("DT_SetMargin: a negative or non-finite margin is refused");
    if (margin == m_margin)
        return;
    m_margin = margin;
    UpdateBounds();
}

void DT_PlacedObject::SetMatrix(const double m[16])
{
    const double used[12] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10], m[12], m[13], m[14]};
    if (!Finite(used, 12))
        return Refuse("DT_SetMatrix: a non-finite matrix is refused");
    m_xform = DT_XformFromMatrix(m);
    UpdateBounds();
}

void DT_PlacedObject::GetMatrix(double m[16]) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[4 * c + r] = m_xform.basis.row[r][c];
    m[3] = m[7] = m[11] = 0.0;
    m[12] = m_xform.origin.x;
    m[13] = m_xform.origin.y;
    m[14] = m_xform.origin.z;
    m[15] = 1.0;
}

void DT_PlacedObject::RemoveProxy(BP_ProxyHandle proxy)
{
    const auto it = std::find(m_proxies.begin(), m_proxies.end(), proxy);
    if (it != m_proxies.end())
        m_proxies.erase(it);
}

void DT_PlacedObject::RemoveTable(DT_RespTable* table)
{
    const auto it = std::find(m_tables.begin(), m_tables.end(), table);
    if (it != m_tables.end())
        m_tables.erase(it);
}

void DT_PlacedObject::UpdateBounds()
{
    m_box = m_shape.GetBBox(m_xform, m_margin);
    const DT_Vec3 lower = m_box.Lower();
    const DT_Vec3 upper = m_box.Upper();
    const double lo[3] = {lower.x, lower.y, lower.z};
    const double hi[3] = {upper.x, upper.y, upper.z};
    for (BP_ProxyHandle proxy : m_proxies)
        BP_SetBBox(proxy, lo, hi);
}

bool DT_PlacedObject::RayCast(const DT_Vec3& source, const DT_Vec3& target, double maxParam, double& param,
                              DT_Vec3& normal) const
{
    double lambda = maxParam;
    DT_Vec3 n;
    const bool hit = IsComplex(m_shape)
                         ? ray_cast(PlacedComplexOf(m_shape), m_xform, source, target, lambda, n)
                         : DT_Transform(m_xform, PlacedConvexOf(m_shape)).RayCast(source, target, lambda, n);
    if (hit)
    {
        param = lambda;
        normal = n;
    }
    return hit;
}

int DT_PlacedObject::ShapeCast(const DT_Convex& castShape, const DT_Vec3& source, const DT_Vec3& target,
                               DT_ShapeCastReporter& reporter) const
{
    if (IsComplex(m_shape))
        return shape_cast(PlacedComplexOf(m_shape), m_xform, m_margin, castShape, source, target, reporter);
    return shape_cast(DT_Transform(m_xform, PlacedConvexOf(m_shape)), 0, castShape, source, target, reporter);
}
