#pragma once
// The abstract rotationally symmetric tool. Every tool lives in its own frame
// (axis +z, reference point at the origin, heights are z values) and answers
// twelve operations there; simplices, motions and hollow tools use a tool
// only through them. Distances are signed (negative inside the solid), a
// point within 1e-9 of a surface counts as on it, and direction signs against
// plane normals use 1e-8. Only the touch-point operations (tippunkt_*) change
// the object: they write `tippunkt`, so one tool object serves one thread at
// a time. `huellradius` bounds the distance of every tool point from the
// origin; the base constructor leaves both fields to the concrete tool.
namespace prof
{
class Punkt;
class Kante;

// The tool points farthest along a direction: art 0 the point p, 1 the
// segment p-q, 2 the horizontal circle about p with `radius`. Fields that the
// art does not use are left untouched.
struct Extremum
{
    int art;
    double p[3];
    double q[3];
    double radius;
};

class Werkzeug
{
public:
    virtual ~Werkzeug();

    // Signed distance from P, and dir the outward unit normal at the nearest
    // surface point. sa, sb get the sign of dir against na, nb (each may be
    // null); the result tells whether dir lies in the region they bound.
    virtual bool abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb,
                               double* dir, double* dist) const = 0;
    // The same for the line P + t*D; the result tests dir against na only; nb
    // is the face normal of the edge, read where the nearest point is not unique.
    virtual bool abstand_gerade(const double* P, const double* D, const double* na, const double* nb,
                                double* dir, double* dist) const = 0;
    // Signed distance of the plane through P with unit normal n; dir = +-n.
    virtual double abstand_ebene(const double* P, const double* n, double* dir) const = 0;
    virtual bool tippunkt_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb,
                                double* dir, double* dist) = 0;
    virtual bool tippunkt_gerade(const double* P, const double* D, const double* na, const double* nb,
                                 double* dir, double* dist) = 0;
    virtual double tippunkt_ebene(const double* P, const double* n, double* dir) = 0;
    // Profile radius at height z, 0 outside the tool's height range.
    virtual double radius(double z) const = 0;
    // Translations t of the tool along D that put the point on its surface:
    // 0, or 2 with t[0] <= t[1] (a touch twice); between them it is inside.
    virtual int schnitt_gerade(const Punkt& punkt, const double* D, double* t) const = 0;
    // 1 and one point Q of the cut when the plane dot(n, x) + d = 0 meets the solid.
    virtual int schnitt_ebene(const double* n, double d, double* Q) const = 0;
    virtual void extrempunkte(const double* D, double d, Extremum& plus, Extremum& minus) const = 0;
    // Sign of the outward normal at the surface point P against n (-1, 0, +1);
    // s is +1 for an entry test, -1 for an exit test along D.
    virtual int seite(const double* P, const double* n, const double* D, int s) const = 0;
    // Entry and exit of the tool translated along D through the plane that the
    // edge sweeps (dot(n, x) + d = 0; e the in-plane unit normal of the edge,
    // dot(e, x) + f = 0 the plane through the edge). A side whose skip flag is
    // nonzero is left alone. An edge parameter out of range is printed and
    // throws prof::WerkzeugFehler after lambda_ein/lambda_aus was stored.
    virtual void lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d,
                                const double* e, double f, double& t_ein, int skip_ein, double& lambda_ein,
                                double& t_aus, int skip_aus, double& lambda_aus,
                                const double* schnittpunkt) const = 0;

    double huellradius;
    double tippunkt[3];
};

// The tools whose nearest points can form fans (rims, axis points); they use
// the region tests of sweepdist/prof/Bereich.h.
class Werkzeug_irreg : public Werkzeug
{
};

// The region rule that abstand_punkt applies to a single direction: each
// given normal gets the sign of dot(dir, n) with the tolerance; with both
// normals the result is sa <= 0 and sb >= 0, with na only sa != +1, with nb
// only sb != -1, with none true.
bool richtung_im_bereich(const double* dir, const double* na, int* sa, const double* nb, int* sb,
                         double toleranz = 1e-8);
} // namespace prof
