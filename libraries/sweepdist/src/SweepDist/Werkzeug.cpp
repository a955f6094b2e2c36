/*
 * Supplies the base-class defaults and cuts slices out of a tool. scheibe_erzeugen derives a bound
 * for either end from the tool's radius at that height and hands both bounds, together with the
 * tool itself, to a new Werkzeugscheibe that owns them.
 */
#include "sweepdist/SweepDist/Werkzeug.h"

#include "Intern.h"
#include "sweepdist/SweepDist/Begrenzungen.h"
#include "sweepdist/SweepDist/Werkzeugscheibe.h"

#include <misc/qnException.h>

#include <limits>
#include <memory>

namespace SweepDist
{
namespace intern
{
void ausnahme(const char* operation, const char* satz)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, misc::AnsiToWide(satz)));
}
} // namespace intern

Werkzeug::~Werkzeug() = default;

// A tool that does not override the limits is unbounded in z.
double Werkzeug::unten() const
{
    return std::numeric_limits<double>::lowest();
}

double Werkzeug::oben() const
{
    return std::numeric_limits<double>::max();
}

Begrenzung::~Begrenzung() = default;

bool Begrenzung::ist_rand() const
{
    return false;
}

namespace
{
std::unique_ptr<Begrenzung> begrenzung(int oberseite, double r, bool am_ende, double r_nachbar, double z)
{
    if (r <= 0)
        return nullptr;
    if (am_ende)
        return std::make_unique<Kreisscheibe>(oberseite, r, z);
    // A narrower neighbour leaves a ring exposed: radius 5 beside 3 gives the ring from 3 to 5. At
    // equal radii only the rim is left.
    if (r - r_nachbar > 1e-9)
        return std::make_unique<KreisscheibeMitLoch>(oberseite, r_nachbar, r, z);
    return std::make_unique<Kreisrand>(oberseite, r, z);
}
} // namespace

Werkzeugscheibe* Werkzeug::scheibe_erzeugen(double z_u, double z_o, bool ist_letzte, bool ist_erste,
                                            double r_naechste, double r_vorige)
{
    auto unten = begrenzung(0, radius(z_u), ist_erste, r_vorige, z_u);
    auto oben = begrenzung(1, radius(z_o), ist_letzte, r_naechste, z_o);
    auto* scheibe = new Werkzeugscheibe(this, unten.get(), oben.get());
    // Released only after the constructor has succeeded; if it throws, the unique_ptr objects
    // still free the bounds.
    unten.release();
    oben.release();
    return scheibe;
}
} // namespace SweepDist
