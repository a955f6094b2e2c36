/*
 * Chooses the concrete tool class for given dimensions, since each shape has separate flat and
 * tall variants. Dimensions that are too small or impossible throw WerkzeugFehler, and shapes that
 * degenerate are passed on to a simpler maker: a barrel with hardly any bulge becomes a cone, a
 * cone with equal radii a cylinder.
 */
#include "collprim/swept/qnProfToolMakers.h"

#include <sweepdist/prof/AsyTonne.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Konus.h>
#include <sweepdist/prof/Linse.h>
#include <sweepdist/prof/Zylinder.h>

#include <cmath>

namespace cc
{
namespace
{
constexpr double kSmallest = 1e-9;
}

std::unique_ptr<prof::Werkzeug> MakeProfConeTool(double H, double r1, double r2, double o)
{
    if (!(H >= kSmallest) || !(r1 >= kSmallest) || !(r2 >= kSmallest))
        throw prof::WerkzeugFehler();
    if (std::fabs(r1 - r2) < kSmallest)
        return MakeProfCylinderTool(H, r1, o);
    // For r1 = 1 and r2 = 4 the limit is 4, so H = 5 is tall and H = 4 flat. With equal radii it
    // becomes 2r, the cylinder's own limit.
    const bool tall = H > 2.0 * std::sqrt(r1 * r2);
    if (r1 < r2)
    {
        if (tall)
            return std::make_unique<prof::Konus_links_hoch>(H, r1, r2, o);
        return std::make_unique<prof::Konus_links_flach>(H, r1, r2, o);
    }
    if (tall)
        return std::make_unique<prof::Konus_rechts_hoch>(H, r1, r2, o);
    return std::make_unique<prof::Konus_rechts_flach>(H, r1, r2, o);
}

std::unique_ptr<prof::Werkzeug> MakeProfCylinderTool(double H, double r, double o)
{
    if (!(H >= kSmallest) || !(r >= kSmallest))
        throw prof::WerkzeugFehler();
    if (H <= 2.0 * r)
        return std::make_unique<prof::Zylinder_flach>(H, r, o);
    return std::make_unique<prof::Zylinder_hoch>(H, r, o);
}

std::unique_ptr<prof::Werkzeug> MakeProfLensTool(double H, double D, double flatRadius, double o)
{
    if (!(H >= kSmallest) || !(D >= kSmallest))
        throw prof::WerkzeugFehler();
    // Exactly 0 selects the plain lens.
    if (flatRadius != 0)
        return std::make_unique<prof::Linse_flach>(H, D, flatRadius, o);
    return std::make_unique<prof::Linse>(H, D, o);
}

std::unique_ptr<prof::Werkzeug> MakeProfBarrelTool(double a, double b, double c, double R, double e)
{
    // Written so that a dimension that is not a number is refused too.
    if (!(c >= kSmallest) || !(a >= kSmallest) || !(b >= kSmallest) || !(R > 0))
        throw prof::WerkzeugFehler();
    // The chord between the two rim points of the profile; an arc of radius R spans it only if
    // half the chord is no longer than R.
    const double g = std::sqrt(c * c + (b - a) * (b - a));
    if (g / 2 > R)
        throw prof::WerkzeugFehler();
    const double k = std::sqrt(R * R - g * g / 4);
    // R - k is the height of the arc above its chord.
    if (std::fabs(R - k) / R < kSmallest)
        return MakeProfConeTool(c, a, b, e);
    // The arc's centre, k away from the chord's midpoint towards the axis. For a = b = 3, c = 8, R
    // = 5, e = 0: g = 8, k = 3, zc = 4, rc = 0.
    const double zc = e + c / 2 + k * (b - a) / g;
    const double rc = a + (b - a) / 2 - k * c / g;
    if (zc < e - kSmallest || zc > e + c + kSmallest || rc > a + kSmallest || rc > b + kSmallest)
        throw prof::WerkzeugFehler();
    double u = (R + e) * (R + e) - (R + e - zc) * (c + 2 * e) - zc * zc;
    // A negative value would make the root not a number, and the comparison below would then fail
    // and choose the tall variant.
    if (u < 0)
        u = 0;
    // In the example above u = 1 and rc = 0 give the flat variant; with a = b = 1, rc = -2 gives
    // the tall one.
    if (std::sqrt(u) + rc >= 0)
        return std::make_unique<prof::AsyTonne_flach>(a, b, c, R, e);
    return std::make_unique<prof::AsyTonne_hoch>(a, b, c, R, e);
}
} // namespace cc
