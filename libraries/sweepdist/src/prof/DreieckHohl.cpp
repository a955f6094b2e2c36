// The triangle against a hollow tool: whether it lies in the hole at one
// motion parameter, and the intervals in which the moving hollow tool
// touches its material.
#include "HohlWeg.h"
#include "sweepdist/prof/Dreieck.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kante.h"
#include "sweepdist/prof/Kreisscheibe.h"
#include "sweepdist/prof/Lage.h"
#include "sweepdist/prof/Punkt.h"
#include "sweepdist/prof/Vektor.h"

namespace prof
{
// Returns -1 when teil and the triangle are apart, 1 when the triangle's part within the height
// band from unten to oben lies inside teil, else 0. That part is a convex polygon whose corners
// are the vertices in the band and the points where edges cross the band's heights, so testing
// those corners is enough for a convex teil.
int Dreieck::innerhalb_teil(const HohlWerkzeugTeil& teil, const Motion& motion, double lambda)
{
    if (teil.abstand_bei(lambda, motion, *this) > 0)
        return -1;
    const double u = teil.unten();
    const double o = teil.oben();
    const double ru = teil.radius_unten();
    const double ro = teil.radius_oben();
    Lage pose;
    motion.lage(lambda, pose);
    double P[3][3];
    for (int j = 0; j < 3; ++j)
        nach_lokal(pose, ecke[j], P[j]);
    const double z[3] = {P[0][2], P[1][2], P[2][2]};
    // The distance above ruled out a gap, so a triangle wholly below or above the band contradicts
    // it and throws instead of being classified.
    if ((z[0] < u && z[1] < u && z[2] < u) || (z[0] > o && z[1] > o && z[2] > o))
        throw HohlWerkzeugTeilFehler();

    int zone[3], anzahl[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j)
    {
        // Vertices exactly at u or o count as Innen. Two vertices of different zones therefore
        // differ in height, which keeps the divisor in R from being zero.
        zone[j] = z[j] < u ? intern::Unter : (z[j] > o ? intern::Ueber : intern::Innen);
        ++anzahl[zone[j]];
    }
    auto einzeln = [&](int art)
    {
        for (int j = 0; j < 3; ++j)
            if (zone[j] == art)
                return j;
        return 0;
    };
    auto ecke_innen = [&](int j)
    {
        Punkt p(ecke[j]);
        return teil.abstand_bei(lambda, motion, p) <= 0;
    };
    // The horizontal distance from the axis where edge PaPb crosses height h.
    auto R = [&](int a, int b, double h)
    {
        // Heights z[a] = 1, z[b] = 5 and h = 2 give s = 0.25, a quarter of the way from a to b.
        const double s = (h - z[a]) / (z[b] - z[a]);
        double X[3];
        linearkombination(1 - s, P[a], s, P[b], X);
        return laenge_xy(X);
    };
    const int nU = anzahl[intern::Unter], nI = anzahl[intern::Innen], nO = anzahl[intern::Ueber];
    if (nI == 3)
    {
        bool alle = true;
        for (int j = 0; j < 3; ++j)
            alle = ecke_innen(j) && alle;
        return alle ? 1 : 0;
    }
    if (nI == 2)
    {
        const int k = einzeln(nU == 1 ? intern::Unter : intern::Ueber);
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        if (!ecke_innen(i) || !ecke_innen(j))
            return 0;
        // The edge between i and j stays within the band, so only the two edges at k cross a
        // height.
        const double h = nU == 1 ? u : o, r = nU == 1 ? ru : ro;
        return R(k, i, h) <= r && R(k, j, h) <= r ? 1 : 0;
    }
    if (nI == 1 && (nU == 2 || nO == 2))
    {
        const int k = einzeln(intern::Innen);
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        if (!ecke_innen(k))
            return 0;
        const double h = nU == 2 ? u : o, r = nU == 2 ? ru : ro;
        return R(k, i, h) <= r && R(k, j, h) <= r ? 1 : 0;
    }
    if (nI == 1)
    {
        const int k = einzeln(intern::Innen), b = einzeln(intern::Unter), a = einzeln(intern::Ueber);
        if (!ecke_innen(k))
            return 0;
        // One vertex in each zone makes five corners: vertex k, one crossing on each of its edges,
        // and both crossings of edge ba, which spans the whole band.
        return R(k, b, u) <= ru && R(k, a, o) <= ro && R(b, a, u) <= ru && R(b, a, o) <= ro ? 1 : 0;
    }
    // No vertex is in the band. k is alone on its side, so both its edges cross both heights and
    // the third edge crosses none.
    const int k = einzeln(nU == 1 ? intern::Unter : intern::Ueber);
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    return R(k, i, u) <= ru && R(k, j, u) <= ru && R(k, i, o) <= ro && R(k, j, o) <= ro ? 1 : 0;
}

namespace
{
// The triangle lies in the hole while every vertex within the band is inside
// the inner tool and every edge crossing a band height passes through the
// hole's opening there.
class DreiecksEinschluss final : public intern::Einschlussfrage
{
public:
    // motion, innen and dr are kept as references and must outlive this object. The two discs
    // stand for the hole's openings at the band's lower and upper height.
    DreiecksEinschluss(const Motion& motion, const HohlWerkzeugTeil& innen, const Dreieck& dr)
        : m_motion(motion), m_innen(innen),
          m_dr(dr), m_punkt{Punkt(dr.ecke[0]), Punkt(dr.ecke[1]), Punkt(dr.ecke[2])},
          m_unten(innen.radius_unten(), innen.unten()), m_oben(innen.radius_oben(), innen.oben())
    {
    }

    // The counterpart of innerhalb_teil for a whole motion: the zone counts pick the same polygon
    // corners, but each becomes a Glied, a vertex paired with the inner tool or an edge paired
    // with an opening disc, and kette receives them together.
    bool einschluss(const int* zonen, double* fenster) override
    {
        using namespace intern;
        int anzahl[3] = {0, 0, 0};
        for (int j = 0; j < 3; ++j)
            ++anzahl[zonen[j]];
        const int nU = anzahl[Unter], nI = anzahl[Innen], nO = anzahl[Ueber];
        if (nU == 3 || nO == 3)
            throw HohlWerkzeugTeilFehler();
        auto einzeln = [&](int art)
        {
            for (int j = 0; j < 3; ++j)
                if (zonen[j] == art)
                    return j;
            return 0;
        };
        auto innen = [&](int j) { return Glied{&m_punkt[j], &m_innen, nullptr}; };
        // A Glied keeps the address of its Kante, so the edges must be locals that live until
        // kette has returned.
        auto scheibe = [&](Kante& k, bool unten) { return Glied{&k, nullptr, unten ? &m_unten : &m_oben}; };

        if (nI == 3)
        {
            const Glied g[3] = {innen(0), innen(1), innen(2)};
            return kette(m_motion, g, 3, fenster, 0, false);
        }
        if (nI == 1 && nU == 1)
        {
            const int k = einzeln(Innen), b = einzeln(Unter), a = einzeln(Ueber);
            Kante kb(m_dr.ecke[k], m_dr.ecke[b]);
            Kante ka(m_dr.ecke[k], m_dr.ecke[a]);
            // ba crosses both heights and so serves two links, one for each disc.
            Kante ba(m_dr.ecke[b], m_dr.ecke[a]);
            const Glied g[5] = {innen(k), scheibe(kb, true), scheibe(ka, false), scheibe(ba, true),
                                scheibe(ba, false)};
            return kette(m_motion, g, 5, fenster, 0, false);
        }
        if (nI == 1)
        {
            const int k = einzeln(Innen);
            // The case nU == 1 is already handled, so nU is 2 or 0 and tells through which opening
            // both edges leave.
            const bool unten = nU == 2;
            Kante k1(m_dr.ecke[k], m_dr.ecke[(k + 1) % 3]);
            Kante k2(m_dr.ecke[k], m_dr.ecke[(k + 2) % 3]);
            const Glied g[3] = {innen(k), scheibe(k1, unten), scheibe(k2, unten)};
            return kette(m_motion, g, 3, fenster, unten ? 2 : 0, true);
        }
        if (nI == 2)
        {
            const bool unten = nU == 1;
            const int k = einzeln(unten ? Unter : Ueber);
            Kante k1(m_dr.ecke[k], m_dr.ecke[(k + 1) % 3]);
            Kante k2(m_dr.ecke[k], m_dr.ecke[(k + 2) % 3]);
            const Glied g[4] = {innen((k + 1) % 3), innen((k + 2) % 3), scheibe(k1, unten),
                                scheibe(k2, unten)};
            return kette(m_motion, g, 4, fenster, 0, false);
        }
        // One vertex alone on one side of the band, the two others beyond the other side.
        const int k = einzeln(nU == 1 ? Unter : Ueber);
        Kante k1(m_dr.ecke[k], m_dr.ecke[(k + 1) % 3]);
        Kante k2(m_dr.ecke[k], m_dr.ecke[(k + 2) % 3]);
        // Both edges of k span the band, so each gives a link at either opening.
        const Glied g[4] = {scheibe(k1, false), scheibe(k1, true), scheibe(k2, false), scheibe(k2, true)};
        return kette(m_motion, g, 4, fenster, 0, false);
    }

private:
    const Motion& m_motion;
    const HohlWerkzeugTeil& m_innen;
    const Dreieck& m_dr;
    Punkt m_punkt[3];
    Kreisscheibe m_unten;
    Kreisscheibe m_oben;
};
} // namespace

int Dreieck::kontakt_intervalle(const HohlWerkzeugTeil& aussen, const HohlWerkzeugTeil& innen,
                                const Motion& motion, int kapazitaet, double* ein, double* aus, double l0,
                                double l1)
{
    DreiecksEinschluss frage(motion, innen, *this);
    const intern::Weg weg{aussen, innen, motion, *this, false, 1e-7};
    // einschluss reads zonen[j] as the zone of ecke[j], so the vertices are passed in that same
    // order.
    const double* ecken[3] = {ecke[0], ecke[1], ecke[2]};
    return intern::hohl_kontakte(weg, ecken, 3, kapazitaet, ein, aus, l0, l1, frage);
}
} // namespace prof
