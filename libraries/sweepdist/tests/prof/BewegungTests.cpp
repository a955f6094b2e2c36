#include <sweepdist/prof/Bewegung.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/ProfOrakel.h"
#include "Oracles/Zufall.h"

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace prof_bewegung_tests
{
namespace
{
using V = std::array<double, 3>;

struct Bahn
{
    std::string name;
    V start, achse_start, ende, achse_ende;
    prof::Bewegung bewegung() const
    {
        return prof::Bewegung(start.data(), achse_start.data(), ende.data(), achse_ende.data());
    }
};

V einheit(double x, double y, double z)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

const std::vector<Bahn>& bahnen()
{
    static const std::vector<Bahn> b = {
        {"translation", {-6, 0, 0}, {0, 0, 1}, {6, 1, 0}, {0, 0, 1}},
        {"axis turn of 90 degrees", {0, 0, 0}, {0, 0, 1}, {2, 0, 0}, {1, 0, 0}},
        {"end axis the negative start axis", {0, 0, 0}, {0, 0, 1}, {0, 3, 0}, {0, 0, -1}},
        {"5-axis", {-2, -1, 0}, einheit(0.3, -0.2, 1), {3, 2, 1}, einheit(-0.5, 0.4, 0.7)},
        {"standstill", {1, 1, 1}, einheit(0.2, 0.1, 1), {1, 1, 1}, einheit(0.2, 0.1, 1)},
    };
    return b;
}

TEST(ProfBewegung, PosesFollowTheLineAndTheTurn)
{
    for (const Bahn& b : bahnen())
    {
        SCOPED_TRACE(b.name);
        const prof::Bewegung m = b.bewegung();
        const double theta =
            std::acos(std::clamp(prof::skalarprodukt(b.achse_start.data(), b.achse_ende.data()), -1.0, 1.0));
        EXPECT_NEAR(m.winkel(), theta, 1e-15);
        for (int i = 0; i <= 8; ++i)
        {
            const double l = i / 8.0;
            prof::Lage pose;
            m.lage(l, pose);
            ASSERT_TRUE(pose.gueltig);
            const double* achse = pose.matrix + 6;
            // The axis turns by l * theta from the start axis, towards the end axis.
            EXPECT_NEAR(prof::skalarprodukt(achse, b.achse_start.data()), std::cos(l * theta), 1e-14);
            EXPECT_NEAR(prof::skalarprodukt(achse, b.achse_ende.data()), std::cos((1 - l) * theta), 1e-14);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(pose.ursprung[k], b.start[k] + l * (b.ende[k] - b.start[k]), 1e-14);
            // A tool-frame point and back.
            const double Q[3] = {0.3, -1.2, 2.5};
            double W[3], X[3];
            prof::nach_welt(pose, Q, W);
            prof::nach_lokal(pose, W, X);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(X[k], Q[k], 1e-13);
        }
    }
    // A half turn turns about the motion frame's x axis: the axis at 1/2 is perpendicular to both.
    const prof::Bewegung halb = bahnen()[2].bewegung();
    EXPECT_NEAR(halb.winkel(), misc::kPi, 1e-15);
    EXPECT_NEAR(std::fabs(halb.rotation()[0]), 1, 1e-15) << "the turning axis is world x here";
}

// A ball whose centre sits 3 above the reference point, so that turning the
// axis moves it.
prof::Kugel ball()
{
    return prof::Kugel(1.5, 1.5);
}

TEST(ProfBewegung, ContactIntervalsAgainstSampling)
{
    prof::Kugel kugel = ball();
    const int n = 10000;
    const double schritt = 1.0 / n;
    orakel::Zufall z(41);
    int kontakte = 0, ohne = 0;
    for (const Bahn& b : bahnen())
    {
        const prof::Bewegung m = b.bewegung();
        for (int fall = 0; fall < 60; ++fall)
        {
            // Points around the swept ball.
            const double l = z.zahl(-0.2, 1.2);
            prof::Lage pose;
            m.lage(std::clamp(l, 0.0, 1.0), pose);
            double Q[3], P[3];
            z.punkt(-2.5, 2.5, Q);
            Q[2] += 3;
            prof::nach_welt(pose, Q, P);
            prof::Punkt punkt(P);
            SCOPED_TRACE(::testing::Message() << b.name << " case " << fall);

            const orakel::Abtastung soll = orakel::kontakt_abtasten(m, kugel, punkt, 0, 1, n);
            if (std::fabs(soll.kleinster) < 1e-3)
                continue; // grazing: the sampling cannot decide
            double t[2] = {9, 9};
            const int r = m.kontakt_intervall(kugel, punkt, t, 0, 1);
            if (!soll.kontakt)
            {
                ++ohne;
                EXPECT_EQ(r, 0);
                continue;
            }
            ++kontakte;
            ASSERT_EQ(r, 2);
            EXPECT_LE(t[0], t[1]);
            EXPECT_NEAR(t[0], soll.erster, schritt);
            EXPECT_NEAR(t[1], soll.letzter, schritt);
        }
    }
    EXPECT_GT(kontakte, 60);
    EXPECT_GT(ohne, 40);
}

TEST(ProfBewegung, SubIntervalsAndGrazing)
{
    prof::Kugel kugel = ball();
    // Along x; the ball's centre runs along (12 lambda - 6, 0, 3).
    const double s[3] = {-6, 0, 0}, e[3] = {6, 0, 0}, a[3] = {0, 0, 1};
    const prof::Bewegung m(s, a, e, a);
    // A point 1.5 beside the centre line: the distance reaches 0 at lambda 1/2
    // and grows again; bisection closes in around it.
    const double P[3] = {0, 1.5, 3};
    prof::Punkt punkt(P);
    double t[2];
    ASSERT_EQ(m.kontakt_intervall(kugel, punkt, t, 0, 1), 2);
    EXPECT_NEAR(t[0], 0.5, 1e-4);
    EXPECT_NEAR(t[1], 0.5, 1e-4);
    EXPECT_LE(t[0], t[1]);
    // On the centre line: contact for |12 lambda - 6| <= 1.5, also over windows
    // that begin or end inside it.
    const double Q[3] = {0, 0, 3};
    prof::Punkt mitte(Q);
    ASSERT_EQ(m.kontakt_intervall(kugel, mitte, t, 0, 1), 2);
    EXPECT_NEAR(t[0], 0.375, 1e-9);
    EXPECT_NEAR(t[1], 0.625, 1e-9);
    ASSERT_EQ(m.kontakt_intervall(kugel, mitte, t, 0.5, 1), 2);
    EXPECT_EQ(t[0], 0.5);
    EXPECT_NEAR(t[1], 0.625, 1e-9);
    ASSERT_EQ(m.kontakt_intervall(kugel, mitte, t, 0, 0.5), 2);
    EXPECT_NEAR(t[0], 0.375, 1e-9);
    EXPECT_EQ(t[1], 0.5);
    EXPECT_EQ(m.kontakt_intervall(kugel, mitte, t, 0.7, 1), 0);
}

TEST(ProfBewegung, BothEndsTouchingNeedsNoSearch)
{
    prof::Kugel kugel = ball();
    orakel::ZaehlWerkzeug zaehler(kugel);
    const double s[3] = {0, 0, 0}, e[3] = {1, 0, 0}, a[3] = {0, 0, 1};
    const prof::Bewegung m(s, a, e, a);
    const double P[3] = {0.5, 0, 3};
    prof::Punkt punkt(P);
    double t[2];
    ASSERT_EQ(m.kontakt_intervall(zaehler, punkt, t, 0.1, 0.9), 2);
    EXPECT_EQ(t[0], 0.1);
    EXPECT_EQ(t[1], 0.9);
    EXPECT_EQ(zaehler.abstaende, 2);
}

TEST(ProfBewegung, MovingAwayEndsAfterTheTwoEndChecks)
{
    prof::Kugel kugel = ball();
    orakel::ZaehlWerkzeug zaehler(kugel);
    // The tool leaves the point behind faster than its turn can bring it back.
    const double s[3] = {0, 0, 0}, e[3] = {10, 0, 0};
    const double a0[3] = {0, 0, 1};
    const V a1 = einheit(0.02, 0, 1);
    const prof::Bewegung m(s, a0, e, a1.data());
    // Just beyond reach at the start, behind the tool: the end check leaves
    // the whole window open, the start check closes it.
    const double P[3] = {-1.52, 0, 3};
    prof::Punkt punkt(P);
    double t[2] = {7, 7};
    EXPECT_EQ(m.kontakt_intervall(zaehler, punkt, t, 0, 1), 0);
    EXPECT_EQ(zaehler.abstaende, 2);
    EXPECT_EQ(t[0], 7);
    // A standstill reports no contact from its two ends.
    const prof::Bewegung steht(P, a0, P, a0);
    zaehler.abstaende = 0;
    const double Q[3] = {5, 0, 0};
    prof::Punkt weit(Q);
    EXPECT_EQ(steht.kontakt_intervall(zaehler, weit, t, 0, 1), 0);
    EXPECT_LE(zaehler.abstaende, 2);
}

// A flat disc of radius 2 at height 0 (unsigned distance), the tool without
// interior that the disc searches are for.
class Scheibe : public prof::Werkzeug
{
public:
    Scheibe() { huellradius = 2; }
    bool abstand_punkt(const double* P, const double*, int*, const double*, int*, double* dir,
                       double* dist) const override
    {
        const double a = prof::laenge_xy(P);
        const double s = a > 2 ? 2 / a : 1;
        double v[3] = {P[0] - s * P[0], P[1] - s * P[1], P[2]};
        *dist = prof::laenge(v);
        if (*dist > 0)
            for (int k = 0; k < 3; ++k)
                dir[k] = v[k] / *dist;
        return true;
    }
    bool abstand_gerade(const double*, const double*, const double*, const double*, double*,
                        double*) const override
    {
        throw std::logic_error("unused");
    }
    double abstand_ebene(const double*, const double*, double*) const override
    {
        throw std::logic_error("unused");
    }
    bool tippunkt_punkt(const double*, const double*, int*, const double*, int*, double*, double*) override
    {
        throw std::logic_error("unused");
    }
    bool tippunkt_gerade(const double*, const double*, const double*, const double*, double*,
                         double*) override
    {
        throw std::logic_error("unused");
    }
    double tippunkt_ebene(const double*, const double*, double*) override
    {
        throw std::logic_error("unused");
    }
    double radius(double) const override { throw std::logic_error("unused"); }
    int schnitt_gerade(const prof::Punkt&, const double*, double*) const override
    {
        throw std::logic_error("unused");
    }
    int schnitt_ebene(const double*, double, double*) const override { throw std::logic_error("unused"); }
    void extrempunkte(const double*, double, prof::Extremum&, prof::Extremum&) const override
    {
        throw std::logic_error("unused");
    }
    int seite(const double*, const double*, const double*, int) const override
    {
        throw std::logic_error("unused");
    }
    void lambda_ein_aus(const prof::Kante&, const double*, const double*, double, const double*, double,
                        double&, int, double&, double&, int, double&, const double*) const override
    {
        throw std::logic_error("unused");
    }
};

// A simplex whose distance depends only on the tool's x position: contact
// zones of width 1 about given centres, approached at the speed of the move
// (the motion runs along x from 0 to 10), never negative when `flach`.
class Zonen : public prof::Simplex
{
public:
    Zonen(double c0, double c1, bool flach) : m_c{c0, c1}, m_flach(flach) {}
    double abstand(const prof::Lage& lage, const prof::Werkzeug&, double* dir) override
    {
        const double x = lage.ursprung[0];
        const double c = std::fabs(x - m_c[0]) < std::fabs(x - m_c[1]) ? m_c[0] : m_c[1];
        double d = std::fabs(x - c) - 0.5;
        if (m_flach)
            d = std::max(0.0, d);
        dir[0] = dir[1] = dir[2] = 0;
        if (d > 0)
            dir[0] = c > x ? 1 : -1;
        return d;
    }
    double tippunkt(const prof::Lage&, prof::Werkzeug&, double*) override
    {
        throw std::logic_error("unused");
    }
    double abstand_zu_punkt(const double*) const override { throw std::logic_error("unused"); }
    int schnitt_translation(const prof::Lage&, prof::Werkzeug&, const double*, double*) override
    {
        throw std::logic_error("unused");
    }
    int innerhalb_teil(const prof::HohlWerkzeugTeil&, const prof::Motion&, double) override
    {
        throw std::logic_error("unused");
    }
    int kontakt_intervalle(const prof::HohlWerkzeugTeil&, const prof::HohlWerkzeugTeil&, const prof::Motion&,
                           int, double*, double*, double, double) override
    {
        throw std::logic_error("unused");
    }

private:
    double m_c[2];
    bool m_flach;
};

// A contact at one end of the window does not hide a later (earlier) one:
// the other end of the interval is the last (first) contact.
TEST(ProfBewegung, AContactAtOneEndDoesNotHideASecondOne)
{
    const prof::Kugel kugel = ball();
    const double s[3] = {0, 0, 0}, e[3] = {10, 0, 0}, a[3] = {0, 0, 1};
    const prof::Bewegung m(s, a, e, a);
    struct Fall
    {
        double c0, c1;
        double t0, t1;
    };
    // Zones about x = 0.5 and 6.5 (touching at the start), 3.5 and 9.5 (at the end).
    for (const Fall& f : {Fall{0.5, 6.5, 0, 0.7}, Fall{3.5, 9.5, 0.3, 1}})
        for (bool flach : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << f.c0 << ", " << f.c1 << (flach ? ", disc search" : ""));
            Zonen zonen(f.c0, f.c1, flach);
            double t[2];
            ASSERT_EQ(flach ? m.kontakt_intervall_scheibe(kugel, zonen, t, 0, 1)
                            : m.kontakt_intervall(kugel, zonen, t, 0, 1),
                      2);
            EXPECT_NEAR(t[0], f.t0, 1e-9);
            EXPECT_NEAR(t[1], f.t1, 1e-9);
        }
}

TEST(ProfBewegung, DiscContacts)
{
    const Scheibe scheibe;
    const double a[3] = {0, 0, 1};
    struct Fall
    {
        std::string name;
        V start, ende, punkt;
        int ergebnis;
        double ein, aus, toleranz;
    };
    const std::vector<Fall> faelle = {
        // The disc plunges down through the point at lambda 0.3.
        {"through", {0.5, 0, 3}, {0.5, 0, -7}, {1, 0, 0}, 2, 0.3, 0.3, 1e-9},
        // Beside the disc it passes.
        {"beside", {0.5, 0, 3}, {0.5, 0, -7}, {3, 0, 0}, 0, 0, 0, 0},
        // Sliding in its plane over the point from lambda 0.25 to 0.75.
        {"sliding", {-4, 0, 0}, {4, 0, 0}, {0, 0, 0}, 2, 0.25, 0.75, 1e-9},
        // Touching at the start.
        {"from the start", {1, 0, 0}, {1, 0, 5}, {1, 0, 0}, 2, 0, 0, 1e-9},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        const prof::Bewegung m(f.start.data(), a, f.ende.data(), a);
        prof::Punkt punkt(f.punkt.data());
        double t[2] = {9, 9};
        ASSERT_EQ(m.kontakt_intervall_scheibe(scheibe, punkt, t, 0, 1), f.ergebnis);
        if (f.ergebnis == 2)
        {
            EXPECT_NEAR(t[0], f.ein, f.toleranz);
            EXPECT_NEAR(t[1], f.aus, f.toleranz);
        }
    }
}

// A random 5-axis motion (or one turning nearly half round) and a point near it.
prof::Bewegung zufallsbewegung(orakel::Zufall& z, bool fast_halb, double* P)
{
    double s[3], e[3], a0[3], a1[3];
    z.punkt(-3, 3, s);
    z.punkt(-3, 3, e);
    z.einheit(a0);
    z.einheit(a1);
    if (fast_halb)
    {
        for (int k = 0; k < 3; ++k)
            a1[k] = -a0[k] + 1e-3 * a1[k];
        prof::normieren(a1);
    }
    z.punkt(-4, 4, P);
    return prof::Bewegung(s, a0, e, a1);
}

// The height of a world point in the moving tool frame against sampling.
TEST(ProfBewegung, HeightExtremaAgainstSampling)
{
    orakel::Zufall z(51);
    const int n = 20000;
    int mit_extrema = 0;
    for (int fall = 0; fall < 400; ++fall)
    {
        double P[3];
        const prof::Bewegung m = zufallsbewegung(z, fall % 4 == 0, P);
        SCOPED_TRACE(fall);
        double lambdas[5], hoehen[5];
        const int stuecke = m.hoehen_extrema(P, 0, 1, lambdas, hoehen);
        const std::vector<double> soll = orakel::hoehen_extrema_abtasten(m, P, 0, 1, n);
        ASSERT_EQ(stuecke - 1, static_cast<int>(soll.size()));
        mit_extrema += stuecke > 1;
        EXPECT_EQ(lambdas[0], 0);
        EXPECT_EQ(lambdas[stuecke], 1);
        for (int i = 0; i <= stuecke; ++i)
            EXPECT_NEAR(hoehen[i], orakel::hoehe(m, P, lambdas[i]), 1e-12);
        for (int i = 1; i < stuecke; ++i)
            EXPECT_NEAR(lambdas[i], soll[static_cast<std::size_t>(i - 1)], 2.0 / n);
    }
    EXPECT_GT(mit_extrema, 100);

    // A turn without translation: the height -cos(phi) + sin(phi) of (0, -1, -1)
    // peaks at three quarters of the half turn.
    {
        const double o[3] = {0, 0, 0}, a0[3] = {0, 0, 1}, a1[3] = {0, 0, -1}, Q[3] = {0, -1, -1};
        const prof::Bewegung dreh(o, a0, o, a1);
        double lambdas[5], hoehen[5];
        ASSERT_EQ(dreh.hoehen_extrema(Q, 0, 1, lambdas, hoehen), 2);
        EXPECT_NEAR(lambdas[1], 0.75, 1e-12);
        EXPECT_NEAR(hoehen[1], std::sqrt(2.0), 1e-12);
        // A point on the turning axis does not move.
        const double R[3] = {2, 0, 0};
        EXPECT_EQ(dreh.hoehen_extrema(R, 0, 1, lambdas, hoehen), 1);
    }

    // Equal axes turn nothing: the two end samples.
    const double s[3] = {0, 0, 0}, e[3] = {1, 2, 3}, a[3] = {0, 0, 1}, P[3] = {1, 1, 1};
    const prof::Bewegung gerade(s, a, e, a);
    double lambdas[5], hoehen[5];
    EXPECT_EQ(gerade.winkel(), 0);
    EXPECT_EQ(gerade.hoehen_extrema(P, 0, 1, lambdas, hoehen), 1);
    EXPECT_EQ(hoehen[0], 1);
    EXPECT_EQ(hoehen[1], -2);
}

// The sub-intervals in which the point's height lies in the band, against
// sampled heights.
TEST(ProfBewegung, HeightBandsAgainstSampling)
{
    orakel::Zufall z(52);
    const int n = 20000;
    int mehrere = 0;
    for (int fall = 0; fall < 400; ++fall)
    {
        double P[3];
        const prof::Bewegung m = zufallsbewegung(z, false, P);
        const double zu = z.zahl(-4, 2);
        const double zo = zu + z.zahl(0.2, 3);
        SCOPED_TRACE(fall);
        double ein[4], ein_z[4], aus[4], aus_z[4];
        const int k = m.hoehen_intervalle(P, 0, 1, zu, zo, 4, ein, ein_z, aus, aus_z);
        ASSERT_GE(k, 0);
        // Runs of samples inside the band.
        std::vector<std::pair<double, double>> laeufe;
        bool drin = false;
        double nah = 1e300;
        for (int i = 0; i <= n; ++i)
        {
            const double l = static_cast<double>(i) / n;
            const double h = orakel::hoehe(m, P, l);
            nah = std::fmin(nah, std::fmin(std::fabs(h - zu), std::fabs(h - zo)));
            const bool jetzt = zu <= h && h <= zo;
            if (jetzt && !drin)
                laeufe.push_back({l, l});
            if (jetzt)
                laeufe.back().second = l;
            drin = jetzt;
        }
        if (nah < 1e-6)
            continue; // a touch of the band's edge: sampling cannot decide
        ASSERT_EQ(k, static_cast<int>(laeufe.size()));
        mehrere += k > 1;
        for (int j = 0; j < k; ++j)
        {
            EXPECT_NEAR(ein[j], laeufe[static_cast<std::size_t>(j)].first, 1.0 / n);
            EXPECT_NEAR(aus[j], laeufe[static_cast<std::size_t>(j)].second, 1.0 / n);
            EXPECT_NEAR(ein_z[j], orakel::hoehe(m, P, ein[j]), 1e-8);
            EXPECT_NEAR(aus_z[j], orakel::hoehe(m, P, aus[j]), 1e-8);
        }
    }
    EXPECT_GT(mehrere, 10);
}

TEST(ProfBewegung, HeightBandEdgeCasesAndCapacity)
{
    // Turning a half turn about x: a point at height 2 on the axis goes to -2.
    const double s[3] = {0, 0, 0}, a0[3] = {0, 0, 1}, a1[3] = {0, 0, -1};
    const prof::Bewegung m(s, a0, s, a1);
    const double P[3] = {0, 0, 2};
    double ein[2] = {9, 9}, ein_z[2], aus[2] = {9, 9}, aus_z[2];
    // Stays inside a wide band: one interval with the actual end heights.
    ASSERT_EQ(m.hoehen_intervalle(P, 0, 1, -5, 5, 2, ein, ein_z, aus, aus_z), 1);
    EXPECT_EQ(ein[0], 0);
    EXPECT_EQ(aus[0], 1);
    EXPECT_NEAR(ein_z[0], 2, 1e-15);
    EXPECT_NEAR(aus_z[0], -2, 1e-12);
    // Crosses the whole band within one monotone piece: heights zo then zu.
    ASSERT_EQ(m.hoehen_intervalle(P, 0, 1, -1, 1, 2, ein, ein_z, aus, aus_z), 1);
    EXPECT_NEAR(ein[0], std::acos(0.5) / misc::kPi, 1e-9);
    EXPECT_NEAR(aus[0], std::acos(-0.5) / misc::kPi, 1e-9);
    EXPECT_EQ(ein_z[0], 1);
    EXPECT_EQ(aus_z[0], -1);

    // A point off the axis rises to 1.58 and falls to -0.5: two passages
    // through the band [0.8, 1].
    const double Q[3] = {0, -1.5, 0.5};
    double l[5], h[5];
    ASSERT_EQ(m.hoehen_extrema(Q, 0, 1, l, h), 2);
    ASSERT_EQ(m.hoehen_intervalle(Q, 0, 1, 0.8, 1, 2, ein, ein_z, aus, aus_z), 2);
    const double e0 = ein[0], a0_ = aus[0];
    EXPECT_LT(aus[0], ein[1]);
    // With room for one interval only: -1, the first interval stored and closed.
    ein[1] = aus[1] = 9;
    ASSERT_EQ(m.hoehen_intervalle(Q, 0, 1, 0.8, 1, 1, ein, ein_z, aus, aus_z), -1);
    EXPECT_EQ(ein[0], e0);
    EXPECT_EQ(aus[0], a0_);
    EXPECT_EQ(ein[1], 9);
    // No room at all: nothing written.
    ein[0] = 9;
    EXPECT_EQ(m.hoehen_intervalle(P, 0, 1, -5, 5, 0, ein, ein_z, aus, aus_z), 0);
    EXPECT_EQ(ein[0], 9);
}

TEST(ProfBewegungsHalter, RebuildsOnRead)
{
    prof::BewegungsHalter halter(0.5);
    EXPECT_TRUE(halter.veraltet());
    EXPECT_FALSE(halter.bewegt());
    // The default description: both positions 0, both axes +z, moved by the offset.
    const prof::Bewegung& standard = halter.bewegung();
    EXPECT_FALSE(halter.veraltet());
    EXPECT_EQ(standard.start()[2], 0.5);
    EXPECT_EQ(standard.weglaenge(), 0);

    const double beschreibung[12] = {1, 2, 3, 4, 5, 6, 0, 0, 1, 1, 0, 0};
    halter.setze_bewegung(beschreibung);
    EXPECT_TRUE(halter.veraltet());
    EXPECT_TRUE(halter.bewegt());
    const prof::Bewegung& b = halter.bewegung();
    EXPECT_EQ(b.start()[2], 3.5);
    EXPECT_EQ(b.ende()[0], 4.5);
    EXPECT_NEAR(b.winkel(), misc::kPi / 2, 1e-15);

    const double stand[6] = {7, 8, 9, 0, 1, 0};
    halter.setze_stand(stand);
    EXPECT_FALSE(halter.bewegt());
    const prof::Bewegung& s = halter.bewegung();
    EXPECT_EQ(s.weglaenge(), 0);
    EXPECT_EQ(s.winkel(), 0);
    EXPECT_EQ(s.start()[1], 8.5);
    // Copying a motion copies every field.
    const prof::Bewegung kopie = s;
    EXPECT_EQ(kopie.start()[1], 8.5);
    EXPECT_EQ(kopie.rotation()[8], s.rotation()[8]);
}
} // namespace
} // namespace prof_bewegung_tests
