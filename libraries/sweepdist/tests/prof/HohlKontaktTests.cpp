// Points, edges and triangles against hollow tools of heights -3 to 3 about
// the tool's reference point, with an outer cylinder or cone (radius about
// 2) and an inner cylinder or cone (radius about 1): the material
// intervals of a moving hollow tool against an oracle that samples lambda
// and the simplex's points (material = inside the outer tool and outside
// the inner one), and whether a simplex lies in the hole.
#include <sweepdist/prof/Bewegung.h>
#include <sweepdist/prof/Dreieck.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/HohlWerkzeug.h>
#include <sweepdist/prof/Kante.h>
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Vektor.h>
#include <sweepdist/prof/Zylinder.h>

#include "Oracles/ProfOrakel.h"
#include "Oracles/ProfilOrakel.h"
#include "Oracles/Werkzeuge.h"
#include "Oracles/Zufall.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace hohl_kontakt_tests
{
namespace
{
using V3 = std::array<double, 3>;
using Intervalle = std::vector<std::array<double, 2>>;

// The tools of the parts with heights of their own, which no real hollow
// tool has (bands shorter than the tool).
struct Hohlwerkzeug
{
    prof::Zylinder_hoch aussen{6, 2, -3};
    prof::Zylinder_hoch innen{6, 1, -3};
};

// A hollow tool from two tools of heights -3 to 3 with their profiles.
struct Paar
{
    std::string name;
    std::unique_ptr<prof::Werkzeug> aussen, innen;
    orakel::Profil profil_aussen, profil_innen;
    std::unique_ptr<prof::HohlWerkzeug> hohl;
};

Paar paar(std::string name, double ra_u, double ra_o, double ri_u, double ri_o)
{
    auto werkzeug = [](double ru, double ro) -> std::unique_ptr<prof::Werkzeug>
    {
        if (ru == ro)
            return std::make_unique<prof::Zylinder_hoch>(6, ru, -3);
        return orakel::konus(6, ru, ro, -3);
    };
    auto profil = [](double ru, double ro)
    { return ru == ro ? orakel::profil_zylinder(6, ru, -3) : orakel::profil_konus(6, ru, ro, -3); };
    Paar p{std::move(name),    werkzeug(ra_u, ra_o), werkzeug(ri_u, ri_o),
           profil(ra_u, ra_o), profil(ri_u, ri_o),   nullptr};
    p.hohl = std::make_unique<prof::HohlWerkzeug>(*p.aussen, *p.innen);
    return p;
}

std::vector<Paar> paare()
{
    std::vector<Paar> v;
    v.push_back(paar("cylinder in cylinder", 2, 2, 1, 1));
    v.push_back(paar("cylinder in cone", 2, 2.4, 1, 1));
    v.push_back(paar("cone in cylinder", 2, 2, 1.1, 0.8));
    v.push_back(paar("cone in cone", 2.3, 1.9, 0.9, 1.15));
    return v;
}

// A simplex with the points the oracle samples.
struct Probe
{
    std::string name;
    std::unique_ptr<prof::Simplex> simplex;
    std::vector<std::array<double, 3>> punkte;
};

Probe punkt(const V3& P)
{
    return {"point", std::make_unique<prof::Punkt>(P.data()), {P}};
}

Probe kante(const V3& A, const V3& B)
{
    return {"edge", std::make_unique<prof::Kante>(A.data(), B.data()),
            orakel::punkte_strecke(A.data(), B.data(), 30)};
}

Probe dreieck(const V3& A, const V3& B, const V3& C)
{
    return {"triangle", std::make_unique<prof::Dreieck>(A.data(), B.data(), C.data()),
            orakel::punkte_dreieck(A.data(), B.data(), C.data(), 12)};
}

// The result for capacity kap against the sampled intervals.
void vergleichen(int r, const double* ein, const double* aus, const Intervalle& soll, int kap, double tol)
{
    const int n = static_cast<int>(soll.size());
    ASSERT_EQ(r, n > kap ? -kap : n);
    for (int i = 0; i < std::min(n, kap); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ein[i], soll[i][0], tol);
        EXPECT_NEAR(aus[i], soll[i][1], tol);
    }
}

struct Fall
{
    std::string name;
    V3 start, ende, achse_start, achse_ende;
    std::vector<Probe> proben;
    int anzahl; // material intervals
};

std::vector<Fall> faelle()
{
    std::vector<Fall> f;
    const V3 z{0, 0, 1};
    auto fall = [&](std::string name, V3 s, V3 e, V3 a0, V3 a1, int anzahl) {
        f.push_back({std::move(name), s, e, a0, a1, {}, anzahl});
    };
    // Along x from -5 to 5 past the origin.
    fall("far from the tool", {-5, 0, 0}, {5, 0, 0}, z, z, 0);
    f.back().proben.push_back(punkt({0, 3, 0}));
    f.back().proben.push_back(kante({0, 3, -1}, {0, 4, 1}));
    f.back().proben.push_back(dreieck({0, 3, -1}, {0.3, 3.5, 0}, {0, 4, 1}));

    fall("through the wall only", {-5, 0, 0}, {5, 0, 0}, z, z, 1);
    f.back().proben.push_back(punkt({0, 1.5, 0}));
    f.back().proben.push_back(kante({0, 1.4, -1}, {0.1, 1.6, 1}));
    f.back().proben.push_back(dreieck({0, 1.4, -1}, {0.2, 1.5, 0}, {0, 1.6, 1}));

    fall("wall, hole, wall", {-5, 0, 0}, {5, 0, 0}, z, z, 2);
    f.back().proben.push_back(punkt({0, 0, 0}));
    f.back().proben.push_back(kante({0, -0.2, -1}, {0.1, 0.2, 1}));
    f.back().proben.push_back(dreieck({0, -0.2, -1}, {0.2, 0, 0}, {0, 0.2, 1}));

    // Along the axis through the open hole.
    fall("wholly inside the hole", {0, 0, -6}, {0, 0, 6}, z, z, 0);
    f.back().proben.push_back(punkt({0.3, 0, 0}));
    f.back().proben.push_back(kante({0.3, 0, -0.5}, {-0.3, 0.2, 0.5}));
    f.back().proben.push_back(dreieck({0.3, 0, -0.5}, {-0.3, 0.2, 0.5}, {0, -0.4, 0.2}));

    // A half turn about x, axis from -30 to 150 degrees, while moving:
    // wall, hole, wall, hole, wall.
    const double w = M_PI / 6;
    fall("passing the hole twice", {0, 0, 0}, {0, -3, 4}, {0, std::sin(w), std::cos(w)},
         {0, -std::sin(w), -std::cos(w)}, 3);
    f.back().proben.push_back(punkt({0, 0, 2.5}));
    f.back().proben.push_back(kante({0.05, -0.03, 2.45}, {-0.05, 0.03, 2.55}));
    f.back().proben.push_back(dreieck({0.05, 0, 2.45}, {-0.05, 0.05, 2.5}, {0, -0.05, 2.55}));
    return f;
}

TEST(HohlKontakt, MaterialIntervalsAgainstSampling)
{
    for (const Paar& h : paare())
        for (Fall& f : faelle())
        {
            const prof::Bewegung bewegung(f.start.data(), f.achse_start.data(), f.ende.data(),
                                          f.achse_ende.data());
            for (Probe& p : f.proben)
            {
                SCOPED_TRACE(h.name + ", " + f.name + ", " + p.name);
                const Intervalle soll =
                    orakel::hohl_abtasten(bewegung, h.profil_aussen, h.profil_innen, p.punkte, 0, 1, 4000);
                ASSERT_EQ(static_cast<int>(soll.size()), f.anzahl) << "the case is what it says";
                for (int kap : {1, 2, 5})
                {
                    SCOPED_TRACE(kap);
                    double ein[5] = {9, 9, 9, 9, 9}, aus[5] = {9, 9, 9, 9, 9};
                    const int r = p.simplex->kontakt_intervalle(h.hohl->aussen(), h.hohl->innen(), bewegung,
                                                                kap, ein, aus, 0, 1);
                    vergleichen(r, ein, aus, soll, kap, 2e-3);
                    for (int i = std::abs(r); i < 5; ++i)
                        EXPECT_EQ(ein[i], 9) << "nothing is written beyond the intervals";
                }
                // A capacity below 1 is refused before anything is written.
                double ein[1] = {9}, aus[1] = {9};
                EXPECT_THROW(p.simplex->kontakt_intervalle(h.hohl->aussen(), h.hohl->innen(), bewegung, 0,
                                                           ein, aus, 0, 1),
                             prof::HohlWerkzeugTeilFehler);
                EXPECT_EQ(ein[0], 9);
                EXPECT_EQ(aus[0], 9);
            }
        }
}

// A hole band that ends below the inner tool's top: a simplex above the
// band that the inner tool touches is an impossible configuration.
TEST(HohlKontakt, TouchingTheInnerToolAboveItsBandIsRefused)
{
    const Hohlwerkzeug h;
    const orakel::TestTeil innen_kurz(h.innen, -3, 1, 1, 1);
    const orakel::TestTeil aussen_kurz(h.aussen, -3, 1, 2, 2);
    const V3 s{0, 0, 0}, e{0.5, 0, 0}, z{0, 0, 1};
    const prof::Bewegung bewegung(s.data(), z.data(), e.data(), z.data());
    double ein[5], aus[5];
    const V3 A{0.2, 0, 2}, B{-0.2, 0.1, 2.5}, C{0, -0.3, 2.2};
    prof::Kante k(A.data(), B.data());
    EXPECT_THROW(k.kontakt_intervalle(aussen_kurz, innen_kurz, bewegung, 5, ein, aus, 0, 1),
                 prof::HohlWerkzeugTeilFehler);
    prof::Dreieck d(A.data(), B.data(), C.data());
    EXPECT_THROW(d.kontakt_intervalle(aussen_kurz, innen_kurz, bewegung, 5, ein, aus, 0, 1),
                 prof::HohlWerkzeugTeilFehler);

    // The same simplices below the band while touching the tool: inside
    // the part cannot be decided.
    const orakel::TestTeil innen_hoch(h.innen, 1, 3, 1, 1);
    const prof::Bewegung steht(s.data(), z.data(), s.data(), z.data());
    const V3 Au{0.2, 0, -2}, Bu{-0.2, 0.1, -2.5}, Cu{0, -0.3, -2.2};
    prof::Kante ku(Au.data(), Bu.data());
    EXPECT_THROW(ku.innerhalb_teil(innen_hoch, steht, 0), prof::HohlWerkzeugTeilFehler);
    prof::Dreieck du(Au.data(), Bu.data(), Cu.data());
    EXPECT_THROW(du.innerhalb_teil(innen_hoch, steht, 0), prof::HohlWerkzeugTeilFehler);
    // Beyond the tool the distance answers first.
    const V3 Af{5, 0, -2}, Bf{5, 1, -2.5}, Cf{6, 0, -2.2};
    prof::Kante kf(Af.data(), Bf.data());
    EXPECT_EQ(kf.innerhalb_teil(innen_hoch, steht, 0), -1);
    prof::Dreieck df(Af.data(), Bf.data(), Cf.data());
    EXPECT_EQ(df.innerhalb_teil(innen_hoch, steht, 0), -1);
}

// Whether a simplex lies in the hole, against its sampled points: those
// within the band must all be inside the inner tool.
TEST(HohlKontakt, InsideThePartAgainstSampling)
{
    const prof::Zylinder_hoch mittel(2.5, 1, -1);
    const orakel::Profil profil = orakel::profil_zylinder(2.5, 1, -1);
    const std::unique_ptr<prof::HohlWerkzeugTeil_wz> teil_wz(
        prof::HohlWerkzeugTeilMacher().teil_machen(mittel));
    const prof::HohlWerkzeugTeil& teil = *teil_wz;
    orakel::Zufall z(61);
    const V3 o{0.3, -0.2, 0.1}, a{0, 0, 1}, e{1, 0, 0};
    const prof::Bewegung bewegung(o.data(), a.data(), e.data(), a.data());
    const double lambda = 0.4;
    prof::Lage pose;
    bewegung.lage(lambda, pose);
    int gezaehlt[3] = {0, 0, 0};
    for (int fall = 0; fall < 400; ++fall)
    {
        V3 L[3], W[3];
        const double aussen = fall % 4 == 0 ? 3 : 1.3;
        for (int j = 0; j < 3; ++j)
        {
            const double r = z.zahl(fall % 4 == 0 ? 1.2 : 0, aussen), w = z.zahl(0, 2 * M_PI);
            L[j] = {r * std::cos(w), r * std::sin(w), z.zahl(-2, 2.5)};
            prof::nach_welt(pose, L[j].data(), W[j].data());
        }
        SCOPED_TRACE(fall);
        // Sampled: the points within the band, by their inner distance.
        double tiefst = -1e300;
        bool beruehrt = false;
        auto pruefen = [&](const double* X)
        {
            const double d = profil.abstand(X);
            beruehrt = beruehrt || d <= 0;
            if (X[2] >= -1 && X[2] <= 1.5)
                tiefst = std::fmax(tiefst, d);
        };
        for (const auto& X : orakel::punkte_dreieck(L[0].data(), L[1].data(), L[2].data(), 60))
            pruefen(X.data());
        const bool zu_knapp = std::fabs(tiefst) < 2e-3;
        auto soll = [&] { return !beruehrt ? -1 : (tiefst <= 0 ? 1 : 0); };
        const bool alle_unter = L[0][2] < -1 && L[1][2] < -1 && L[2][2] < -1;
        const bool alle_ueber = L[0][2] > 1.5 && L[1][2] > 1.5 && L[2][2] > 1.5;
        prof::Dreieck d(W[0].data(), W[1].data(), W[2].data());
        if ((alle_unter || alle_ueber) && beruehrt)
        {
            EXPECT_THROW(d.innerhalb_teil(teil, bewegung, lambda), prof::HohlWerkzeugTeilFehler);
            continue;
        }
        if (alle_unter || alle_ueber || zu_knapp)
            continue;
        const int r = d.innerhalb_teil(teil, bewegung, lambda);
        EXPECT_EQ(r, soll());
        ++gezaehlt[r + 1];

        // The edge from vertex 0 to 1 the same way.
        tiefst = -1e300;
        beruehrt = false;
        for (const auto& X : orakel::punkte_strecke(L[0].data(), L[1].data(), 200))
            pruefen(X.data());
        if (std::fabs(tiefst) < 2e-3 || (L[0][2] < -1 && L[1][2] < -1) || (L[0][2] > 1.5 && L[1][2] > 1.5))
            continue;
        prof::Kante k(W[0].data(), W[1].data());
        EXPECT_EQ(k.innerhalb_teil(teil, bewegung, lambda), soll());
    }
    EXPECT_GT(gezaehlt[0], 10);
    EXPECT_GT(gezaehlt[1], 10);
    EXPECT_GT(gezaehlt[2], 10);
}
} // namespace
} // namespace hohl_kontakt_tests
