// The hollow tool's parts and the part maker, which reads the heights and
// end radii of the tool types that have flat ends by their exact type; and
// the tool slice.
#include "sweepdist/prof/HohlWerkzeug.h"

#include "sweepdist/prof/AsyTonne.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Konus.h"
#include "sweepdist/prof/Kreisscheibe.h"
#include "sweepdist/prof/Linse.h"
#include "sweepdist/prof/Torus.h"
#include "sweepdist/prof/Werkzeugscheibe.h"
#include "sweepdist/prof/Zylinder.h"

#include <typeinfo>

namespace prof
{
HohlWerkzeugTeil_wz::HohlWerkzeugTeil_wz(const Werkzeug& werkzeug, double unten, double oben,
                                         double radius_unten, double radius_oben)
    : m_werkzeug(werkzeug), m_unten(unten), m_oben(oben), m_radius_unten(radius_unten),
      m_radius_oben(radius_oben)
{
}

// The prof:: prefix is needed: inside the class the plain name finds this method, which hides the
// free function.
double HohlWerkzeugTeil_wz::abstand_bei(double lambda, const Motion& motion, Simplex& simplex) const
{
    return prof::abstand_bei(motion, lambda, m_werkzeug, simplex);
}

int HohlWerkzeugTeil_wz::kontakt_intervall(const Motion& motion, Simplex& simplex, double* t, double lambda0,
                                           double lambda1) const
{
    return motion.kontakt_intervall(m_werkzeug, simplex, t, lambda0, lambda1);
}

namespace
{
// Matches the exact dynamic type, so an object of a class derived from T gives null where
// dynamic_cast would accept it. The static_cast runs only after that match.
template <class T> const T* genau(const Werkzeug& w)
{
    return typeid(w) == typeid(T) ? static_cast<const T*>(&w) : nullptr;
}
} // namespace

// Tries the supported types in turn and returns a new part that the caller owns; the HohlWerkzeug
// constructor puts it straight into m_aussen or m_innen. A tool that matches no branch ends in the
// throw.
HohlWerkzeugTeil_wz* HohlWerkzeugTeilMacher::teil_machen(const Werkzeug& w) const
{
    if (const Torus* t = genau<Torus>(w))
        return new HohlWerkzeugTeil_wz(w, t->z_unten(), t->z_oben(), t->ringradius(), t->ringradius());
    const Zylinder* z = genau<Zylinder_flach>(w);
    if (!z)
        z = genau<Zylinder_hoch>(w);
    if (z)
        return new HohlWerkzeugTeil_wz(w, z->z_unten(), z->z_oben(), z->radius(), z->radius());
    const Konus* k = genau<Konus_links_hoch>(w);
    if (!k)
        k = genau<Konus_links_flach>(w);
    if (!k)
        k = genau<Konus_rechts_hoch>(w);
    if (!k)
        k = genau<Konus_rechts_flach>(w);
    // The two end radii can differ here, unlike in the torus and cylinder branches, which pass one
    // radius twice.
    if (k)
        return new HohlWerkzeugTeil_wz(w, k->z_unten(), k->z_oben(), k->r_unten(), k->r_oben());
    const AsyTonne* a = genau<AsyTonne_flach>(w);
    if (!a)
        a = genau<AsyTonne_hoch>(w);
    if (a)
        return new HohlWerkzeugTeil_wz(w, a->z_unten(), a->z_oben(), a->r_unten(), a->r_oben());
    const Linse_flach* l = genau<Linse_flach>(w);
    // A lens with r_flach below 1e-9 falls through to the throw like an unsupported type.
    if (l && l->r_flach() >= 1e-9)
        return new HohlWerkzeugTeil_wz(w, l->z_unten(), l->z_oben(), l->r_flach(), l->r_flach());
    throw NichtAlsHohlWerkzeugTeilMoeglichFehler();
}

HohlWerkzeug::HohlWerkzeug(const Werkzeug& aussen_werkzeug, const Werkzeug& innen_werkzeug)
{
    const HohlWerkzeugTeilMacher macher;
    m_aussen.reset(macher.teil_machen(aussen_werkzeug));
    m_innen.reset(macher.teil_machen(innen_werkzeug));
    // Both parts must end at exactly the same heights, compared without tolerance. At either end
    // the inner part may be as wide as the outer but not wider: inner 3 with outer 3 passes, inner
    // 3.1 throws.
    if (m_aussen->unten() != m_innen->unten() || m_aussen->oben() != m_innen->oben() ||
        m_innen->radius_unten() > m_aussen->radius_unten() ||
        m_innen->radius_oben() > m_aussen->radius_oben())
        throw HohlWerkzeugFehler();
}

HohlWerkzeug::~HohlWerkzeug() = default;

// The constructor has checked that both parts share their end heights, so the outer part answers
// for the whole tool.
double HohlWerkzeug::unten() const
{
    return m_aussen->unten();
}
double HohlWerkzeug::oben() const
{
    return m_aussen->oben();
}
double HohlWerkzeug::radius_aussen_unten() const
{
    return m_aussen->radius_unten();
}
double HohlWerkzeug::radius_aussen_oben() const
{
    return m_aussen->radius_oben();
}
double HohlWerkzeug::radius_innen_unten() const
{
    return m_innen->radius_unten();
}
double HohlWerkzeug::radius_innen_oben() const
{
    return m_innen->radius_oben();
}

Werkzeugscheibe::Werkzeugscheibe(const Werkzeug& werkzeug, double z_unten, double z_oben)
    : m_werkzeug(werkzeug), m_z_unten(z_unten), m_z_oben(z_oben)
{
    if (z_unten >= z_oben)
        throw WerkzeugFehler();
    m_r_unten = werkzeug.radius(z_unten);
    // A disc is made just where the tool has a positive radius at the cut; otherwise the pointer
    // stays empty, so code using the disc must check it first.
    if (m_r_unten > 0)
        m_scheibe_unten = std::make_unique<Kreisscheibe>(m_r_unten, z_unten);
    m_r_oben = werkzeug.radius(z_oben);
    if (m_r_oben > 0)
        m_scheibe_oben = std::make_unique<Kreisscheibe>(m_r_oben, z_oben);
}

Werkzeugscheibe::~Werkzeugscheibe() = default;
} // namespace prof
