#pragma once
// A sweep-distance tool answers one question in its own frame (axis +z):
// which surface point is nearest to a point, and how the surface is oriented
// there (a `Fusspunkt`). Shapes are unbounded in height as far as `unten` and
// `oben` tell; a slice cuts a shape to a height range and closes it with
// boundaries; a combined tool stacks slices. Objects do not change after
// construction, so queries may run concurrently. `schnitt_gerade` is declared
// for every tool and implemented by none: it throws misc::qnException.
namespace SweepDist
{
class Werkzeugscheibe;

struct Fusspunkt
{
    // Distance of the query point; signed (negative inside) where the element has an inside.
    double abstand = 0;
    // The element's point nearest to the query point.
    double punkt[3] = {};
    // The contact direction there: for the shapes the outward unit normal.
    double richtung[3] = {};
    // The surface normal at `punkt`; zero for a bare rim circle.
    double normale[3] = {};
    // The horizontal unit tangent of the circle of latitude through `punkt`.
    double tangente[3] = {};
    // The boundary circle's point nearest to the query point's meridian.
    double randpunkt[3] = {};
    // 3 for a plain shape or boundary; in a slice's answer 0 = the shape,
    // 1 = its bottom boundary, 2 = its top boundary.
    int art = 3;
};

class Werkzeug
{
public:
    virtual ~Werkzeug();

    virtual Fusspunkt naechster_punkt(const double* P) const = 0;
    // The height range; the base gives the lowest and the largest double.
    virtual double unten() const;
    virtual double oben() const;
    // Profile radius at height z.
    virtual double radius(double z) const = 0;
    virtual int schnitt_gerade(const double* P, const double* D, double* t) const = 0;

    // Cuts this shape to [z_u, z_o] and closes it: a full disc at the ends of
    // the tool, an annulus where the neighbour is narrower (r_naechste: the
    // next slice's radius at its bottom, r_vorige: the previous one's at its
    // top, 0 at the tool's ends), a bare rim where it is not; nothing where the
    // radius is 0. The new slice owns this shape; when it throws
    // (SweepDist::Werkzeugfehler for an empty range) the caller keeps it.
    Werkzeugscheibe* scheibe_erzeugen(double z_u, double z_o, bool ist_letzte, bool ist_erste,
                                      double r_naechste, double r_vorige);
};

// A horizontal closing face of a slice at height `z_ebene`: at the slice's
// top (`oberseite` 1, outward normal +z) or bottom (0, normal -z).
class Begrenzung
{
public:
    Begrenzung(int oberseite, double z_ebene) : m_z_ebene(z_ebene), m_oberseite(oberseite) {}
    virtual ~Begrenzung();

    virtual Fusspunkt naechster_punkt(const double* P) const = 0;
    // True for a bare rim circle, which has no normal of its own.
    virtual bool ist_rand() const;

    double z_ebene() const { return m_z_ebene; }
    int oberseite() const { return m_oberseite; }

private:
    double m_z_ebene;
    int m_oberseite;
};
} // namespace SweepDist
