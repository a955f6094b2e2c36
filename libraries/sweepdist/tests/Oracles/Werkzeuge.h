#pragma once
// The tools of the profile library with their profiles, for the tests that
// run over every tool: a few dimensions each, tiny ones (near 1e-9)
// included. A later tool adds its rows here.
#include "Oracles/WerkzeugPruefung.h"

#include <sweepdist/prof/AsyTonne.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Konus.h>
#include <sweepdist/prof/Kreisscheibe.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Linse.h>
#include <sweepdist/prof/Torus.h>
#include <sweepdist/prof/Zylinder.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace orakel
{
struct Zeile
{
    std::string name;
    std::unique_ptr<prof::Werkzeug> werkzeug;
    Profil profil;
    double z_min, z_max, r_max;
    double toleranz;
    bool hat_inneres;
    // False where the line queries decide on the absolute 1e-9 of the band
    // at the tool's own size, so that they blur or refuse a line there.
    bool linien_exakt = true;

    bool winzig() const { return std::fmax(z_max - z_min, r_max) < 1e-6; }
    Pruefling pruefling() const { return {*werkzeug, profil, z_min, z_max, r_max, toleranz, hat_inneres}; }
};

inline std::string zahl(double x)
{
    std::ostringstream s;
    s << x;
    return s.str();
}

inline Zeile kugel_zeile(double r, double zu)
{
    return {"sphere r " + zahl(r) + " z_unten " + zahl(zu),
            std::make_unique<prof::Kugel>(r, zu),
            profil_kugel(r, zu),
            zu,
            zu + 2 * r,
            r,
            2e-9,
            true};
}

inline Zeile scheibe_zeile(double r, double h)
{
    return {"disc r " + zahl(r) + " at " + zahl(h),
            std::make_unique<prof::Kreisscheibe>(r, h),
            profil_scheibe(r, h),
            h,
            h,
            r,
            2e-9,
            false};
}

// The class by the dimensions, as the collision primitives choose it.
inline Zeile zylinder_zeile(double h, double r, double zu)
{
    const bool hoch = h > 2 * r;
    std::unique_ptr<prof::Werkzeug> w;
    if (hoch)
        w = std::make_unique<prof::Zylinder_hoch>(h, r, zu);
    else
        w = std::make_unique<prof::Zylinder_flach>(h, r, zu);
    return {std::string(hoch ? "tall" : "flat") + " cylinder h " + zahl(h) + " r " + zahl(r) + " z_unten " +
                zahl(zu),
            std::move(w),
            profil_zylinder(h, r, zu),
            zu,
            zu + h,
            r,
            2e-9,
            true};
}

// The hand by the radii and the class by the height bound, as the
// collision primitives choose them.
inline std::unique_ptr<prof::Werkzeug> konus(double h, double ru, double ro, double zu)
{
    const bool hoch = h > 2 * std::sqrt(ru * ro);
    if (ru < ro)
    {
        if (hoch)
            return std::make_unique<prof::Konus_links_hoch>(h, ru, ro, zu);
        return std::make_unique<prof::Konus_links_flach>(h, ru, ro, zu);
    }
    if (hoch)
        return std::make_unique<prof::Konus_rechts_hoch>(h, ru, ro, zu);
    return std::make_unique<prof::Konus_rechts_flach>(h, ru, ro, zu);
}

inline Zeile konus_zeile(double h, double ru, double ro, double zu)
{
    const bool hoch = h > 2 * std::sqrt(ru * ro);
    return {std::string(hoch ? "tall " : "flat ") + (ru < ro ? "left" : "right") + "-hand cone h " + zahl(h) +
                " r_unten " + zahl(ru) + " r_oben " + zahl(ro) + " z_unten " + zahl(zu),
            konus(h, ru, ro, zu),
            profil_konus(h, ru, ro, zu),
            zu,
            zu + h,
            std::fmax(ru, ro),
            2e-9,
            true};
}

inline Zeile torus_zeile(double R, double r, double zu)
{
    return {"torus R " + zahl(R) + " r " + zahl(r) + " z_unten " + zahl(zu),
            std::make_unique<prof::Torus>(R, r, zu),
            profil_torus(R, r, zu),
            zu,
            zu + 2 * r,
            R + r,
            2e-9,
            true};
}

// The barrel's class by its bisector curves, as the collision primitives
// choose it: flat where they meet at mid height, else tall.
inline std::unique_ptr<prof::AsyTonne> tonne(double ru, double ro, double h, double R, double zu)
{
    try
    {
        return std::make_unique<prof::AsyTonne_flach>(ru, ro, h, R, zu);
    }
    catch (const prof::WerkzeugFehler&)
    {
        return std::make_unique<prof::AsyTonne_hoch>(ru, ro, h, R, zu);
    }
}

inline Zeile tonne_zeile(double ru, double ro, double h, double R, double zu)
{
    std::unique_ptr<prof::AsyTonne> w = tonne(ru, ro, h, R, zu);
    const double r_max = w->radius(std::fmin(zu + h, std::fmax(zu, w->z_bogen())));
    return {std::string(w->hoch() ? "tall" : "flat") + " barrel r_unten " + zahl(ru) + " r_oben " + zahl(ro) +
                " h " + zahl(h) + " R " + zahl(R) + " z_unten " + zahl(zu),
            std::move(w),
            profil_tonne(ru, ro, h, R, zu),
            zu,
            zu + h,
            r_max,
            2e-9 * std::fmax(1.0, std::fmax(h, R) / 10),
            true};
}

// The barrels of the table: both classes, r_bogen of both signs and 0.
inline std::vector<Zeile> tonnen()
{
    std::vector<Zeile> z;
    z.push_back(tonne_zeile(3, 3, 40, 30, 0));      // tall, r_bogen about -19.36
    z.push_back(tonne_zeile(5, 5, 10, 100, -5));    // flat, nearly a cylinder
    z.push_back(tonne_zeile(5, 5, 10, 5, 0));       // a half circle, r_bogen 5
    z.push_back(tonne_zeile(2, 3, 4, 3, 0));        // asymmetric, r_bogen > 0
    z.push_back(tonne_zeile(1, 2, 10, 8, -2));      // tall and asymmetric
    z.push_back(tonne_zeile(3, 3, 8, 5, 0));        // r_bogen 0: a zone of a sphere
    z.push_back(tonne_zeile(1.5, 0.8, 2, 1.6, -1)); // narrowing upwards
    return z;
}

inline Zeile linse_zeile(double h, double durchmesser, double zu)
{
    return {"lens h " + zahl(h) + " d " + zahl(durchmesser) + " z_unten " + zahl(zu),
            std::make_unique<prof::Linse>(h, durchmesser, zu),
            profil_linse(h, durchmesser, 0, zu),
            zu,
            zu + h,
            durchmesser / 2,
            2e-9,
            true};
}

inline Zeile linse_flach_zeile(double h, double durchmesser, double r_flach, double zu)
{
    return {"flat lens h " + zahl(h) + " d " + zahl(durchmesser) + " r_flach " + zahl(r_flach) + " z_unten " +
                zahl(zu),
            std::make_unique<prof::Linse_flach>(h, durchmesser, r_flach, zu),
            profil_linse(h, durchmesser, r_flach, zu),
            zu,
            zu + h,
            durchmesser / 2,
            2e-9,
            true};
}

// Both lenses: a ball, thin and thick ones, flat radii small and large.
inline std::vector<Zeile> linsen()
{
    std::vector<Zeile> z;
    z.push_back(linse_zeile(1, 1, 0)); // a ball
    z.push_back(linse_zeile(1, 2, 0));
    z.push_back(linse_zeile(1, 2, -3));
    z.push_back(linse_zeile(0.4, 3, 0.5));
    z.push_back(linse_flach_zeile(1, 3, 0.5, 0));
    z.push_back(linse_flach_zeile(1, 3, 0.5, -5));
    z.push_back(linse_flach_zeile(0.5, 4, 1, 0.3));
    z.push_back(linse_flach_zeile(2, 2.6, 0.3, -1));
    z.push_back(linse_flach_zeile(1, 2, 0, 0)); // no flat faces
    return z;
}

inline std::vector<Zeile> werkzeuge()
{
    std::vector<Zeile> z;
    z.push_back(kugel_zeile(1.5, -0.5));
    z.push_back(kugel_zeile(2, 1));
    z.push_back(kugel_zeile(1.5e-9, 0));
    z.push_back(scheibe_zeile(1, 2));
    z.push_back(scheibe_zeile(3, -1));
    z.push_back(scheibe_zeile(1e-9, 0));
    z.push_back(zylinder_zeile(4, 1, 0));
    z.push_back(zylinder_zeile(6, 2, -3));
    z.push_back(zylinder_zeile(2.5, 1, 0));
    z.push_back(zylinder_zeile(1, 2, 0));
    z.push_back(zylinder_zeile(2, 1, 0.5)); // h = 2r: flat
    z.push_back(zylinder_zeile(3e-9, 1e-9, 0));
    z.push_back(zylinder_zeile(2e-9, 1e-9, 0));
    z.push_back(konus_zeile(10, 1, 2, 0));
    z.push_back(konus_zeile(4, 1.5, 0.5, -2));
    z.push_back(konus_zeile(3, 1, 1.05, 1)); // nearly a cylinder
    z.push_back(konus_zeile(1, 1, 2, 0));
    z.push_back(konus_zeile(0.3, 2.5, 0.5, 0.5)); // steeper than 45 degrees
    z.push_back(konus_zeile(4, 1, 4, 0));         // h = 2 * sqrt(r_unten * r_oben): flat
    z.push_back(konus_zeile(3e-9, 1e-9, 2e-9, 0));
    z.back().linien_exakt = false;
    z.push_back(torus_zeile(5, 1, 0));
    z.push_back(torus_zeile(0.5, 2, -1));
    z.push_back(torus_zeile(0, 1.5, 0.5)); // a ball
    z.push_back(torus_zeile(2e-9, 1e-9, 0));
    z.back().linien_exakt = false;
    for (Zeile& t : tonnen())
        z.push_back(std::move(t));
    for (Zeile& l : linsen())
        z.push_back(std::move(l));
    return z;
}
} // namespace orakel
