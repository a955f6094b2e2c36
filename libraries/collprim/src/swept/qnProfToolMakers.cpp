#include "collprim/swept/qnProfToolMakers.h"

#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Konus.h>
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
    if (H < kSmallest || r1 < kSmallest || r2 < kSmallest)
        throw prof::WerkzeugFehler();
    if (std::fabs(r1 - r2) < kSmallest)
        return MakeProfCylinderTool(H, r1, o);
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
    if (H < kSmallest || r < kSmallest)
        throw prof::WerkzeugFehler();
    if (H <= 2.0 * r)
        return std::make_unique<prof::Zylinder_flach>(H, r, o);
    return std::make_unique<prof::Zylinder_hoch>(H, r, o);
}
} // namespace cc
