#pragma once
// The tools of the profile library with their profiles, for the tests that
// run over every tool: a few dimensions each, tiny ones (near 1e-9)
// included. A later tool adds its rows here.
#include "Oracles/WerkzeugPruefung.h"

#include <sweepdist/prof/Kreisscheibe.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Zylinder.h>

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
    return z;
}
} // namespace orakel
