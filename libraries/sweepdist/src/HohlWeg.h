#pragma once
// The walk over the contact intervals of a hollow tool (an outer part minus
// an inner part, the hole) moving past a point, an edge or a triangle. The
// inner contact window is cut at the passages of the simplex's vertices
// through the hole's height band (their zone timelines); each piece is
// halved, and in each half the outer contact minus the enclosure (the
// parameters at which the simplex lies wholly in the hole) is material
// contact. What the enclosure is depends on the simplex and is asked of an
// Einschlussfrage. Intervals go into an IntervallListe, so a walk that runs
// out of room returns -kapazitaet with every stored interval closed.
#include "IntervallListe.h"

namespace prof
{
class HohlWerkzeugTeil;
class Kreisscheibe;
class Motion;
class Simplex;

namespace intern
{
enum Zone
{
    Unter = 0,
    Innen = 1,
    Ueber = 2
};

// The events of one vertex over [ia, ib]: from lambda[i] on it is in zone[i].
struct Zeitleiste
{
    double lambda[10];
    int zone[10];
    int anzahl = 0;
};

// From the motion's height intervals of the world point P in [u, o]. A point
// that never enters the band but starts strictly inside it throws
// prof::HohlWerkzeugTeilFehler.
void zeitleiste_bauen(const Motion& motion, const double* P, double ia, double ib, double u, double o,
                      Zeitleiste& leiste);

class Einschlussfrage
{
public:
    // zonen: the zone of each vertex at the start of the half; fenster: the
    // inner contact on entry, the enclosure on a true return.
    virtual bool einschluss(const int* zonen, double* fenster) = 0;

protected:
    ~Einschlussfrage() = default;
};

// One link of an enclosure chain: the contact of `simplex` with a part, or,
// when `teil` is null, with a disc.
struct Glied
{
    Simplex* simplex;
    const HohlWerkzeugTeil* teil;
    const Kreisscheibe* scheibe;
};

// Narrows fenster through the links in order; false as soon as one has no
// contact, or one of the first `pruefen` results is too short (shorter than
// 1e-7, or at most 1e-7 when `streng`).
bool kette(const Motion& motion, const Glied* glieder, int anzahl, double* fenster, int pruefen, bool streng);

struct Weg
{
    const HohlWerkzeugTeil& aussen;
    const HohlWerkzeugTeil& innen;
    const Motion& motion;
    Simplex& simplex;
    // An outer contact shorter than 1e-7 times its half (instead of 1e-7)
    // does not count.
    bool relativ_kurz;
    // The shortest enclosure that counts.
    double min_einschluss;
};

// The simplex's material intervals over [lambda0, lambda1]: none without an
// outer contact, the outer contact alone without an inner one, else the
// walk over the timelines of its world vertices. A capacity below 1 throws
// prof::HohlWerkzeugTeilFehler before anything is written.
int hohl_kontakte(const Weg& weg, const double* const* ecken, int anzahl_ecken, int kapazitaet, double* ein,
                  double* aus, double lambda0, double lambda1, Einschlussfrage& frage);
} // namespace intern
} // namespace prof
