#pragma once
// The three families that tools are tested with: simplices (point, edge,
// triangle, in world coordinates), motions (a tool moving over lambda in
// [0, 1]) and the parts of a hollow tool. Results are counts: 0 nothing
// found (outputs untouched), 2 both bounds written; a list that does not fit
// the caller's capacity returns minus the capacity.
namespace prof
{
struct Lage;
class Werkzeug;
class Motion;
class HohlWerkzeugTeil;

class Simplex
{
public:
    virtual ~Simplex();

    // Signed distance to the tool placed by lage; dir = the world direction
    // from the tool towards the simplex, written only when the distance is > 0
    // (left zero otherwise).
    virtual double abstand(const Lage& lage, const Werkzeug& werkzeug, double* dir) = 0;
    // The same distance; tp = the tool's touch point in world coordinates.
    virtual double tippunkt(const Lage& lage, Werkzeug& werkzeug, double* tp) = 0;
    virtual double abstand_zu_punkt(const double* P) const = 0;
    // 0, or 2 with the translations t of the tool along the tool-frame
    // direction D between which it meets the simplex.
    virtual int schnitt_translation(const Lage& lage, Werkzeug& werkzeug, const double* D, double* t) = 0;
    // -1 the simplex does not touch the part's tool at lambda, 1 it lies within the part, 0 otherwise.
    virtual int innerhalb_teil(const HohlWerkzeugTeil& teil, const Motion& motion, double lambda) = 0;
    // The intervals [ein[k], aus[k]] of [lambda0, lambda1] in which the hollow
    // tool made of the two parts touches the simplex.
    virtual int kontakt_intervalle(const HohlWerkzeugTeil& aussen, const HohlWerkzeugTeil& innen,
                                   const Motion& motion, int kapazitaet, double* ein, double* aus,
                                   double lambda0, double lambda1) = 0;
};

class Motion
{
public:
    virtual ~Motion();

    // 0, or 2 with the first and last lambda in [lambda0, lambda1] at which the
    // moving tool touches the simplex (contacts in between merge).
    virtual int kontakt_intervall(const Werkzeug& werkzeug, Simplex& simplex, double* t, double lambda0,
                                  double lambda1) const = 0;
    // The same for a tool without interior (a disc: distances never negative).
    virtual int kontakt_intervall_scheibe(const Werkzeug& werkzeug, Simplex& simplex, double* t,
                                          double lambda0, double lambda1) const = 0;
    virtual void lage(double lambda, Lage& pose) const = 0;
    // The height of the world point P in the moving tool frame split at its
    // interior extrema: lambdas[0..n] run from lambda0 over the extrema to
    // lambda1, hoehen[i] the heights there; returns n. The arrays hold 5.
    virtual int hoehen_extrema(const double* P, double lambda0, double lambda1, double* lambdas,
                               double* hoehen) const = 0;
    // The sub-intervals of [lambda0, lambda1] in which that height lies in
    // [z_unten, z_oben] (1e-9), with the height at each end; each array holds
    // kapazitaet entries.
    virtual int hoehen_intervalle(const double* P, double lambda0, double lambda1, double z_unten,
                                  double z_oben, int kapazitaet, double* ein, double* ein_z, double* aus,
                                  double* aus_z) const = 0;
};

// One of the two tools of a hollow tool, with its height range and end radii.
class HohlWerkzeugTeil
{
public:
    virtual ~HohlWerkzeugTeil();

    virtual double unten() const = 0;
    virtual double oben() const = 0;
    virtual double radius_unten() const = 0;
    virtual double radius_oben() const = 0;
    virtual double abstand_bei(double lambda, const Motion& motion, Simplex& simplex) const = 0;
    virtual int kontakt_intervall(const Motion& motion, Simplex& simplex, double* t, double lambda0,
                                  double lambda1) const = 0;
};

// The signed distance between the simplex and the tool in the motion's pose
// at lambda; dir (may be null) as for Simplex::abstand.
double abstand_bei(const Motion& motion, double lambda, const Werkzeug& werkzeug, Simplex& simplex,
                   double* dir = nullptr);
} // namespace prof
