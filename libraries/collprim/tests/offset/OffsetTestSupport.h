#pragma once
// The profiles of the plain kinds in the tool frame (heights from the
// reference point), read from a primitive's own dimensions, for the offset
// checks: whether a point (radius from the axis, height) lies inside a
// primitive or a list of them.
#include <collprim/build/qnCollPrimitiveList.h>
#include <collprim/kinds/qnCollCone.h>
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollSphere.h>
#include <collprim/kinds/qnCollTorus.h>

#include <gtest/gtest.h>

#include <cmath>

namespace testoffset
{
inline bool Inside(const cc::qnCollPrimitiveGeo& p, double rho, double z, double slack)
{
    const double off = p.GetOffset();
    if (const auto* c = dynamic_cast<const cc::qnCollCylinder*>(&p))
        return z >= off - slack && z <= off + c->GetParams().GetHeight() + slack &&
               rho <= c->GetParams().GetRadius() + slack;
    if (const auto* c = dynamic_cast<const cc::qnCollCone*>(&p))
    {
        const auto& k = c->GetParams();
        const double H = k.GetConeHeight();
        if (z < off - slack || z > off + H + slack)
            return false;
        const double zc = std::fmin(std::fmax(z - off, 0.0), H);
        const double r = k.GetBottomRadius() + (k.GetTopRadius() - k.GetBottomRadius()) * zc / H;
        // The distance to the flank across it, not along rho.
        const double cosine = H / std::hypot(H, k.GetTopRadius() - k.GetBottomRadius());
        return (rho - r) * cosine <= slack;
    }
    if (const auto* s = dynamic_cast<const cc::qnCollSphere*>(&p))
    {
        const double R = s->GetParams().GetRadius();
        return std::hypot(rho, z - off - R) <= R + slack;
    }
    if (const auto* t = dynamic_cast<const cc::qnCollTorus*>(&p))
    {
        const double r = t->GetParams().GetTubeRadius();
        const double R = t->GetParams().GetMajorRadius();
        const double dz = z - off - r;
        // Filled: the tube and everything inside its centre circle.
        if (std::fabs(dz) > r + slack)
            return false;
        return rho <= R || std::hypot(rho - R, dz) <= r + slack;
    }
    ADD_FAILURE() << "no profile for this kind";
    return false;
}

inline bool InsideAny(const cc::qnCollPrimitiveList& list, double rho, double z, double slack)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (Inside(*list.GetPrimitive(i), rho, z, slack))
            return true;
    return false;
}
} // namespace testoffset
