/*
 * Checks the triangle's plane and edge data, its distance to points and to tools, its touch point,
 * and the contact intervals a motion finds for it. The two large tests draw a point near the tool,
 * take the closest surface point and normal from the profile, build a triangle around that normal
 * in the tool frame and carry it to world coordinates through a pose. The results are then
 * compared with sampled minima or sampled lambda. Triangle objects remember the vertex and edge
 * where a search ended, so repeated calls on one object depend on the calls before. The generators
 * are seeded, so adding or removing a draw shifts the cases after it.
 */
#include <sweepdist/prof/Bewegung.h>
#include <sweepdist/prof/Dreieck.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/ProfOrakel.h"
#include "Oracles/Werkzeuge.h"
#include "Oracles/Zufall.h"

#include "Vergleich.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace dreieck_tests
{
namespace
{
using orakel::Zeile;
using V3 = std::array<double, 3>;

using pruefen::erwarte_vektor;

TEST(ProfDreieck, PlaneAndEdgeLines)
{
    const double V0[3] = {0, 0, 0}, V1[3] = {1, 0, 0}, V2[3] = {0, 1, 0};
    // Length of both components of the unit normal on the slanted edge from (1, 0, 0) to (0, 1,
    // 0); it is also that edge's distance from the origin.
    const double w = 1 / std::sqrt(2.0);
    const prof::Dreieck d(V0, V1, V2);
    erwarte_vektor(d.normale, {0, 0, 1});
    EXPECT_EQ(d.ebenen_abstand, 0);
    erwarte_vektor(d.kantennormale[0], {0, 1, 0});
    erwarte_vektor(d.kantennormale[1], {-w, -w, 0});
    erwarte_vektor(d.kantennormale[2], {1, 0, 0});
    EXPECT_NEAR(d.kantenabstand[0], 0, 1e-15);
    // The offset is added to the dot product with the inward normal: at vertex 1 this gives -w * 1
    // + w = 0, and at (0.25, 0.25, 0) it gives w / 2, positive inside.
    EXPECT_NEAR(d.kantenabstand[1], w, 1e-15);
    EXPECT_NEAR(d.kantenabstand[2], 0, 1e-15);
    EXPECT_EQ(d.kantenlaenge[1], std::sqrt(2.0));
    // A new triangle starts its searches at vertex 0 and edge 0; distance calls against a tool
    // move these marks later.
    EXPECT_EQ(d.start_ecke, 0);
    EXPECT_EQ(d.start_kante, 0);

    // The other order turns the normal; the edge normals still point inwards.
    const prof::Dreieck r(V0, V2, V1);
    erwarte_vektor(r.normale, {0, 0, -1});
    const double innen[3] = {0.25, 0.25, 0};
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_GT(r.kantentest(j, innen), 0) << j;
        // Edge j runs from vertex j to vertex (j + 1) % 3, so both of these must lie on its line.
        // Edge 2 closes the ring back to vertex 0.
        EXPECT_NEAR(r.kantentest(j, r.ecke[j]), 0, 1e-15);
        EXPECT_NEAR(r.kantentest(j, r.ecke[(j + 1) % 3]), 0, 1e-15);
    }

    // Collinear or repeated vertices are no triangle.
    const double V3a[3] = {2, 0, 0};
    // Three ways to have no area: distinct points on one line, one edge of length zero, and a
    // single point. The constructor has to refuse them because no plane normal exists.
    EXPECT_THROW(prof::Dreieck(V0, V1, V3a), prof::DreiecksFehler);
    EXPECT_THROW(prof::Dreieck(V0, V1, V1), prof::DreiecksFehler);
    EXPECT_THROW(prof::Dreieck(V0, V0, V0), prof::DreiecksFehler);
}

TEST(ProfDreieck, PointDistance)
{
    const double V0[3] = {0, 0, 0}, V1[3] = {1, 0, 0}, V2[3] = {0, 1, 0};
    const prof::Dreieck d(V0, V1, V2);
    struct Fall
    {
        std::string name;
        V3 P;
        double dist;
    };
    // The cases reach the face, the edges and the vertices as nearest feature. For (1, 1, 0) the
    // foot on the long edge is (0.5, 0.5, 0), giving 1 / sqrt(2); for (-1, 2, 1) the offset from
    // vertex 2 is (-1, 1, 1), giving sqrt(3).
    const Fall faelle[] = {
        {"above the face", {0.2, 0.2, 3}, 3},
        {"beside edge 0", {0.5, -1, 0}, 1},
        {"beyond vertex 0", {-1, -1, 0}, std::sqrt(2.0)},
        {"beyond vertex 1", {2, -1, 0}, std::sqrt(2.0)},
        {"beside the long edge", {1, 1, 0}, 1 / std::sqrt(2.0)},
        {"beyond vertex 2, above", {-1, 2, 1}, std::sqrt(3.0)},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        EXPECT_NEAR(d.abstand_zu_punkt(f.P.data()), f.dist, 1e-15);
    }
    // Against the sampled triangle.
    orakel::Zufall z(41);
    for (int fall = 0; fall < 200; ++fall)
    {
        double A[3], B[3], C[3], P[3];
        z.punkt(-2, 2, A);
        z.punkt(-2, 2, B);
        z.punkt(-2, 2, C);
        // P comes from a wider box than the vertices, so that points well outside the triangle
        // occur too.
        z.punkt(-3, 3, P);
        const prof::Dreieck t(A, B, C);
        const auto soll = orakel::flaeche_min(
            [&](const double* X)
            {
                double v[3];
                prof::linearkombination(1, X, -1, P, v);
                return prof::laenge(v);
            },
            A, B, C, 40);
        SCOPED_TRACE(fall);
        EXPECT_NEAR(t.abstand_zu_punkt(P), soll.dist, 1e-9);
    }
}

// A triangle near a tool, given in the tool frame: the nearest surface
// point S with its outward normal n, and the triangle placed at X = S +
// abstand * n in one of the configurations.
enum Lagefall
{
    // The order matters: the values index the table in name(), and the motion test casts fall % 3
    // to this type to get the first three configurations. A new entry belongs at the end, with a
    // text added to the table.
    EckeNah,
    KanteNah,
    FlaecheNah,
    Durchdringend,
    FlaecheParallel
};
const char* name(Lagefall f)
{
    static const char* namen[] = {"vertex nearest", "edge nearest", "face nearest", "penetrating",
                                  "parallel face"};
    return namen[f];
}

struct Anordnung
{
    V3 V[3]; // tool frame
};

// Tangents t1, t2 with n, t1, t2 orthonormal.
void tangenten(const double* n, double* t1, double* t2)
{
    // Picks a helper axis that cannot be nearly parallel to the unit vector n. If |n[0]| is below
    // 0.6, the cross product with x is longer than 0.8; otherwise the one with y is at least 0.6
    // long. Normalising t1 therefore never divides by a tiny length.
    const double a[3] = {std::fabs(n[0]) < 0.6 ? 1.0 : 0.0, std::fabs(n[0]) < 0.6 ? 0.0 : 1.0, 0};
    prof::kreuzprodukt(n, a, t1);
    prof::normieren(t1);
    // Needs no normalising, as n and t1 are perpendicular unit vectors.
    prof::kreuzprodukt(n, t1, t2);
}

// Expects n to have unit length, so that abstand is a true distance along it. A negative abstand
// puts X on the inner side of the surface; g sets the triangle's size.
Anordnung anordnen(Lagefall fall, const double* S, const double* n, double abstand, double g,
                   orakel::Zufall& z)
{
    double t1[3], t2[3];
    tangenten(n, t1, t2);
    const double w = z.zahl(0, 2 * M_PI);
    double u[3], v[3];
    // Turning the tangents by a random angle varies the triangle's heading about n while u, v and
    // n stay orthonormal.
    prof::linearkombination(std::cos(w), t1, std::sin(w), t2, u);
    prof::linearkombination(-std::sin(w), t1, std::cos(w), t2, v);
    double X[3];
    prof::linearkombination(1, S, abstand, n, X);
    // Coordinates relative to X: a and b run parallel to the tangent plane at S, c leads away from
    // the tool.
    auto punkt = [&](double a, double b, double c)
    {
        return V3{X[0] + a * u[0] + b * v[0] + c * n[0], X[1] + a * u[1] + b * v[1] + c * n[1],
                  X[2] + a * u[2] + b * v[2] + c * n[2]};
    };
    switch (fall)
    {
    case EckeNah:
        // Vertex 0 is X itself and the others rise by g and 1.5 g. With abstand 0.1 and g = 1 the
        // heights over the tangent plane are 0.1, 1.1 and 1.6.
        return {{punkt(0, 0, 0), punkt(g, 0.3 * g, g), punkt(-0.2 * g, g, 1.5 * g)}};
    case KanteNah:
        // X is the midpoint of edge 0, which runs parallel to the tangent plane; the third vertex
        // is lifted by g.
        return {{punkt(-g, 0, 0), punkt(g, 0, 0), punkt(0.3 * g, g, g)}};
    case FlaecheNah:
    case FlaecheParallel:
    case Durchdringend:
    default:
        // A triangle perpendicular to n with X strictly inside it. The three face configurations
        // share this shape and differ through the caller: penetration through a negative abstand,
        // the parallel face through the choice of P.
        return {{punkt(-g, -g, 0), punkt(g, -0.5 * g, 0), punkt(0.2 * g, g, 0)}};
    }
}

// The nearest surface point of the tool to P and the outward normal there.
void oberflaeche(const orakel::Profil& p, const double* P, double* S, double* n)
{
    p.nahpunkt(P, S);
    // The difference P - S points outwards only if P lies outside the tool, and it has no
    // direction if P is on the surface. Callers therefore keep P at a clear distance.
    prof::linearkombination(1, P, -1, S, n);
    prof::normieren(n);
}

V3 welt(const prof::Lage& lage, const V3& Q)
{
    V3 P;
    prof::nach_welt(lage, Q.data(), P.data());
    return P;
}

// The triangle distance of every tool in the five configurations, against
// the smallest signed distance over the sampled triangle.
TEST(ProfDreieck, DistanceAgainstDenseSamplingOfTheTriangle)
{
    orakel::Zufall z(42);
    for (const Zeile& zeile : orakel::werkzeuge())
    {
        if (zeile.winzig())
            continue;
        const orakel::Pruefling p = zeile.pruefling();
        // The tool's larger extent, used as the unit for offsets, triangle sizes and skip limits,
        // so that small and large tools get comparable cases.
        const double s = std::fmax(p.z_max - p.z_min, p.r_max);
        for (Lagefall fall : {EckeNah, KanteNah, FlaecheNah, Durchdringend, FlaecheParallel})
        {
            if (fall == Durchdringend && !zeile.hat_inneres)
                continue;
            for (int wdh = 0; wdh < 12; ++wdh)
            {
                SCOPED_TRACE(zeile.name + ", " + name(fall) + ", case " + std::to_string(wdh));
                double P[3], S[3], n[3];
                if (fall == FlaecheParallel)
                {
                    P[0] = z.zahl(-0.3, 0.3) * p.r_max;
                    P[1] = z.zahl(-0.3, 0.3) * p.r_max;
                    // Odd repetitions place P above the tool, even ones below it, one tool size
                    // beyond the end and close to the axis. On a flat end the normal is then the
                    // axis direction and the triangle lies parallel to that end.
                    P[2] = (wdh % 2 ? p.z_max + s : p.z_min - s);
                }
                else
                {
                    orakel::punkt_um(p, z, P);
                    // Drops points inside the tool as well, since their signed distance is
                    // negative.
                    if (zeile.profil.abstand(P) < 0.05 * s)
                        continue;
                }
                oberflaeche(zeile.profil, P, S, n);
                const double abstand = fall == Durchdringend ? -z.zahl(0.02, 0.2) * s : z.zahl(0.01, 0.5) * s;
                const Anordnung an = anordnen(fall, S, n, abstand, z.zahl(0.3, 1.5) * s, z);
                // Tool and triangle go through the same random pose, which leaves their distance
                // unchanged but makes the world-to-tool conversion part of the check.
                const prof::Lage lage = z.lage();
                const V3 W0 = welt(lage, an.V[0]), W1 = welt(lage, an.V[1]), W2 = welt(lage, an.V[2]);
                const auto soll =
                    orakel::dreieck_min(zeile.profil, lage, W0.data(), W1.data(), W2.data(), 60);
                prof::Dreieck dr(W0.data(), W1.data(), W2.data());
                // The preset shows whether the direction is written: in the penetrating case it
                // must come back as zeros.
                double dir[3] = {9, 9, 9};
                const double dist = dr.abstand(lage, *zeile.werkzeug, dir);
                if (soll.dist > 1e-7)
                {
                    EXPECT_NEAR(dist, soll.dist, 1e-7);
                    double tp[3];
                    // Exact equality is intended: both calls must arrive at the same distance,
                    // although this one starts from the vertex and edge the previous call
                    // remembered.
                    EXPECT_EQ(dr.tippunkt(lage, *zeile.werkzeug, tp), dist);
                    double T[3];
                    prof::nach_lokal(lage, tp, T);
                    EXPECT_NEAR(zeile.profil.abstand(T), 0, 1e-7) << "the touch point lies on the tool";
                    EXPECT_NEAR(dr.abstand_zu_punkt(tp), dist, 1e-7);
                    double X[3];
                    prof::linearkombination(1, tp, dist, dir, X);
                    EXPECT_NEAR(dr.abstand_zu_punkt(X), 0, 1e-7) << "dir leads from the tool to the triangle";
                }
                else if (soll.dist < -1e-7)
                {
                    // On penetration just the sign is compared, not the depth.
                    EXPECT_LT(dist, 0);
                    EXPECT_EQ(prof::laenge(dir), 0);
                }
                else
                {
                    EXPECT_NEAR(dist, 0, 1e-7);
                }
            }
        }
    }
}

TEST(ProfDreieck, TheSearchStartsWhereTheLastOneEnded)
{
    prof::Kugel kugel(1, 0); // centre (0, 0, 1)
    orakel::ZaehlWerkzeug zaehler(kugel);
    const double o[3] = {0, 0, 0}, a[3] = {0, 0, 1};
    const prof::Lage lage(o, a);

    // Vertex 2 nearest: the first call walks to it, the second starts there.
    const double A[3] = {5, 0, 1}, B[3] = {5, 3, 1}, C[3] = {3, 0, 1};
    // The triangle lies at the height of the ball's centre, so C at x = 3 is 3 - 1 = 2 from the
    // ball. One query can settle the second call: the direction there is +x and the other vertices
    // lie farther out at x = 5.
    prof::Dreieck ecke(A, B, C);
    double dir[3];
    EXPECT_EQ(ecke.abstand(lage, zaehler, dir), 2);
    EXPECT_EQ(zaehler.punkt, 3);
    EXPECT_EQ(ecke.start_ecke, 2);
    zaehler.zuruecksetzen();
    EXPECT_EQ(ecke.abstand(lage, zaehler, dir), 2);
    EXPECT_EQ(zaehler.punkt, 1);
    EXPECT_EQ(zaehler.abstaende, 1);

    // Edge 1 (from vertex 1 to 2) nearest.
    const double E0[3] = {6, 0, 1}, E1[3] = {3, -2, 1}, E2[3] = {3, 2, 1};
    // The foot (3, 0, 1) is the middle of edge 1, at distance 2; its end vertices are sqrt(13) -
    // 1, about 2.61, away. No vertex can settle this one, so the three vertex queries recur on the
    // second call and the memory saves edge queries only.
    prof::Dreieck kante(E0, E1, E2);
    zaehler.zuruecksetzen();
    EXPECT_NEAR(kante.abstand(lage, zaehler, dir), 2, 1e-15);
    EXPECT_EQ(kante.start_kante, 1);
    zaehler.zuruecksetzen();
    kante.abstand(lage, zaehler, dir);
    EXPECT_EQ(zaehler.punkt, 3);
    EXPECT_EQ(zaehler.gerade, 1) << "the remembered edge answers first";

    // The face nearest: the three vertices, the three edge lines (whose
    // directions do not point out across their edges), then the plane.
    const double F0[3] = {-3, -3, 3}, F1[3] = {3, -3, 3}, F2[3] = {0, 3, 3};
    // The ball's top is at z = 2 and the plane at z = 3, with the foot (0, 0, 3) inside the
    // triangle.
    prof::Dreieck flaeche(F0, F1, F2);
    zaehler.zuruecksetzen();
    EXPECT_EQ(flaeche.abstand(lage, zaehler, dir), 1);
    EXPECT_EQ(zaehler.punkt, 3);
    EXPECT_EQ(zaehler.gerade, 3);
    EXPECT_EQ(zaehler.ebene, 1);
    erwarte_vektor(dir, {0, 0, 1});

    // A default-built pose holds no valid placement, and the distance call must throw for it.
    const prof::Lage leer;
    EXPECT_THROW(flaeche.abstand(leer, kugel, dir), prof::TippunktFehler);
}

// The motion's contact interval of every tool against triangles near its
// path, for a translation and turns by 90 and 180 degrees, against 10^4
// sampled lambda. A disc, which has no inside, is searched as one.
TEST(ProfDreieck, MotionContactAgainstSampledLambda)
{
    orakel::Zufall z(43);
    const double a0[3] = {0, 0, 1};
    struct Bahn
    {
        std::string name;
        V3 ende, achse_ende;
    };
    const Bahn bahnen[] = {
        {"translation", {6, 2, -1}, {0, 0, 1}},
        {"90 degree turn", {3, 0, 1}, {1, 0, 0}},
        {"180 degree turn", {1, 1, 0}, {0, 0, -1}},
    };
    for (const Zeile& zeile : orakel::werkzeuge())
    {
        if (zeile.winzig())
            continue;
        const orakel::Pruefling p = zeile.pruefling();
        const double s = std::fmax(p.z_max - p.z_min, p.r_max);
        for (const Bahn& b : bahnen)
        {
            const double start[3] = {0, 0, 0};
            const prof::Bewegung bewegung(start, a0, b.ende.data(), b.achse_ende.data());
            int kontakte = 0;
            for (int fall = 0; fall < 24; ++fall)
            {
                SCOPED_TRACE(zeile.name + ", " + b.name + ", case " + std::to_string(fall));
                prof::Lage lage;
                // The triangle is built around the tool's pose at an inner lambda, so contact
                // tends to fall within the motion rather than at its ends.
                bewegung.lage(z.zahl(0.1, 0.9), lage);
                double P[3], S[3], n[3];
                orakel::punkt_um(p, z, P);
                if (zeile.profil.abstand(P) < 0.05 * s)
                    continue;
                oberflaeche(zeile.profil, P, S, n);
                // The offset range is mostly negative, which makes most of the placed triangles
                // cut into tools that have an inside.
                const Anordnung an = anordnen(static_cast<Lagefall>(fall % 3), S, n, z.zahl(-0.1, 0.02) * s,
                                              z.zahl(0.3, 1.0) * s, z);
                const V3 W0 = welt(lage, an.V[0]), W1 = welt(lage, an.V[1]), W2 = welt(lage, an.V[2]);
                prof::Dreieck dr(W0.data(), W1.data(), W2.data());
                double t[2] = {9, 9};
                const int r = zeile.hat_inneres
                                  ? bewegung.kontakt_intervall(*zeile.werkzeug, dr, t, 0, 1)
                                  : bewegung.kontakt_intervall_scheibe(*zeile.werkzeug, dr, t, 0, 1);
                const orakel::Abtastung soll =
                    orakel::kontakt_abtasten(bewegung, *zeile.werkzeug, dr, 0, 1, 10000);
                if (soll.kontakt)
                {
                    ++kontakte;
                    SCOPED_TRACE(::testing::Message() << soll.stuecke << " runs of contact");
                    ASSERT_EQ(r, 2);
                    // Samples lie 1e-4 apart, so true contact may begin up to one step before the
                    // first sampled hit, but not after it. If it begins at 0.30004, the first hit
                    // is 0.3001 and t[0] may lie between 0.29995 and 0.3001. The end is bounded
                    // the same way, mirrored.
                    EXPECT_LE(t[0], soll.erster + 1e-9);
                    EXPECT_GE(t[0], soll.erster - 1.5e-4);
                    EXPECT_GE(t[1], soll.letzter - 1e-9);
                    EXPECT_LE(t[1], soll.letzter + 1.5e-4);
                }
                else if (soll.kleinster > 1e-3 * s)
                {
                    // Checked only when the smallest sampled distance is clearly positive; below
                    // that limit a brief touch could fall between two samples.
                    EXPECT_EQ(r, 0);
                }
            }
            // Guards against a test that passes because too many cases were skipped or missed the
            // tool.
            EXPECT_GT(kontakte, 4);
        }
    }
}
} // namespace
} // namespace dreieck_tests
