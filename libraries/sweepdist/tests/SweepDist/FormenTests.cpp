/*
 * Tests the four basic tool shapes, cylinder, ball, torus and cone, as unbounded or whole bodies
 * before any slicing. Hand-picked points cover places where the nearest point is not unique or a
 * direction is undefined; further tests cover constructor limits, radii by height and the
 * exception from schnitt_gerade. The last test compares random queries with a numeric search along
 * each shape's meridian, which works because the shapes are symmetric about the z axis.
 */
#include <sweepdist/SweepDist/Fehler.h>
#include <sweepdist/SweepDist/Formen.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/Zufall.h"

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace formen_tests
{
namespace
{
using SweepDist::Fusspunkt;

// The default tolerance is nearly exact: between 4 and 8 neighbouring doubles are about 8.9e-16
// apart, so a 5 may be off by one step at most.
void erwarte_vektor(const double* v, double x, double y, double z, double tol = 1e-15)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

TEST(SweepDistFormen, EdgeCases)
{
    {
        SCOPED_TRACE("cylinder");
        const Fusspunkt f = SweepDist::Zylinder(5).naechster_punkt(std::vector<double>{8, 0, 0}.data());
        EXPECT_EQ(f.abstand, 3);
        erwarte_vektor(f.punkt, 5, 0, 0);
        erwarte_vektor(f.normale, 1, 0, 0);
        erwarte_vektor(f.tangente, 0, -1, 0);
        EXPECT_EQ(f.art, 3);
    }
    {
        SCOPED_TRACE("ball at its centre");
        // The whole surface is 2 away from the centre (0, 0, 2). The lowest point is the agreed
        // answer, with the direction pointing down to it and a negative distance for the inside.
        const Fusspunkt f = SweepDist::Kugel(2, 0).naechster_punkt(std::vector<double>{0, 0, 2}.data());
        erwarte_vektor(f.punkt, 0, 0, 0);
        erwarte_vektor(f.richtung, 0, 0, -1);
        erwarte_vektor(f.tangente, 1, 0, 0);
        EXPECT_EQ(f.abstand, -2);
    }
    {
        SCOPED_TRACE("torus, point within the ring");
        // Nearer the axis than the ring radius 4, the foot is the end of the tube's outer half,
        // here its bottom (4, 0, 0). The direction is the plain offset P - punkt, (-3, 0, 0.5),
        // and is not normalised, so its length is the distance sqrt(9.25).
        const Fusspunkt f = SweepDist::Torus(4, 1, 0).naechster_punkt(std::vector<double>{1, 0, 0.5}.data());
        erwarte_vektor(f.punkt, 4, 0, 0);
        EXPECT_NEAR(f.abstand, std::sqrt(9.25), 1e-15);
        erwarte_vektor(f.normale, 0, 0, -1);
        erwarte_vektor(f.richtung, -3, 0, 0.5);
    }
    for (const double R : {0.0, -1.0})
    {
        SCOPED_TRACE("torus without a ring, on its axis");
        const SweepDist::Torus torus(R, 1, 0);
        // 1.0 is the height of the tube's centre, where a ring radius of 0 leaves neither a radial
        // nor a vertical offset to normalise.
        for (const double z : {-0.5, 0.5, 1.0, 3.0})
        {
            const Fusspunkt f = torus.naechster_punkt(std::vector<double>{0, 0, z}.data());
            for (const double* v : {f.punkt, f.richtung, f.normale, f.tangente})
                for (int k = 0; k < 3; ++k)
                    EXPECT_FALSE(std::isnan(v[k])) << z;
            EXPECT_NEAR(prof::laenge(f.tangente), 1, 1e-15);
        }
    }
    for (const int nach_unten : {0, 1})
    {
        SCOPED_TRACE(nach_unten ? "cone opening down, on its axis" : "cone opening up, on its axis");
        // Slope 2 and apex 1; the query on the axis 3 above or below the apex, inside.
        const SweepDist::Cone cone(1, 2, nach_unten);
        const double P[3] = {0, 0, nach_unten ? -2.0 : 4.0};
        const Fusspunkt f = cone.naechster_punkt(P);
        erwarte_vektor(f.tangente, 0, -1, 0);
        const double c = std::sqrt(5.0);
        erwarte_vektor(f.normale, 1 / c, 0, nach_unten ? 2 / c : -2 / c);
        EXPECT_NEAR(prof::laenge(f.normale), 1, 1e-15);
        // The +x meridian: the foot is the projection onto (2, 0, +-1)/sqrt(5) from the apex.
        EXPECT_NEAR(f.abstand, -3 * 2 / c, 1e-14);
        // For slope 2 the foot lies at radius 3 * 2 / 5 = 1.2 and 3 / 5 = 0.6 in height from the
        // apex.
        EXPECT_NEAR(f.punkt[0], 3 * 2 / 5.0, 1e-14);
        for (const double* v : {f.punkt, f.richtung, f.normale, f.tangente})
            for (int k = 0; k < 3; ++k)
                EXPECT_FALSE(std::isnan(v[k]));
    }
}

TEST(SweepDistFormen, ConstructorChecksAndRadii)
{
    EXPECT_THROW(SweepDist::Zylinder(0.5e-9), SweepDist::Werkzeugfehler);
    EXPECT_THROW(SweepDist::Kugel(0.5e-9, 0), SweepDist::Werkzeugfehler);
    // For the torus the tube radius is limited, and for the cone the slope; a ring radius of 0 or
    // -1 is accepted below.
    EXPECT_THROW(SweepDist::Torus(3, 0.5e-9, 0), SweepDist::Werkzeugfehler);
    EXPECT_THROW(SweepDist::Cone(0, 0.5e-9, 0), SweepDist::Werkzeugfehler);
    EXPECT_NO_THROW(SweepDist::Torus(-1, 1, 0));
    EXPECT_NO_THROW(SweepDist::Torus(0, 1, 0));

    const SweepDist::Kugel kugel(2, 1);
    // This ball reaches from z = 1 to 5 with its centre at 3. At the top and outside that span the
    // radius is 0, not an error.
    EXPECT_EQ(kugel.radius(0.5), 0);
    EXPECT_EQ(kugel.radius(3.0), 2);
    EXPECT_EQ(kugel.radius(5.0), 0);
    EXPECT_EQ(kugel.radius(5.5), 0);
    EXPECT_EQ(kugel.z_oben(), 5);
    const SweepDist::Torus torus(4, 1, 0);
    // At the bottom the torus already has its ring radius 4, and it widens to 4 + 1 at the tube's
    // centre. Above its top at z = 2 it is 0.
    EXPECT_EQ(torus.radius(0.0), 4);
    EXPECT_EQ(torus.radius(1.0), 5);
    EXPECT_EQ(torus.radius(2.5), 0);
    const SweepDist::Cone auf(1, 2, 0), ab(1, 2, 1);
    EXPECT_EQ(auf.radius(1.0), 0);
    // 2 * (3 - 1) = 4. On the side of the apex where the cone does not open, the radius is 0
    // instead of negative.
    EXPECT_EQ(auf.radius(3.0), 4);
    EXPECT_EQ(ab.radius(1.0), 0);
    EXPECT_EQ(ab.radius(-1.0), 4);
    EXPECT_EQ(ab.radius(3.0), 0);
    EXPECT_EQ(SweepDist::Zylinder(5).radius(1e300), 5);
    // unten and oben do not give the ball's extent, which ends at z_oben = 5: they return the
    // largest finite doubles, meaning no limit.
    EXPECT_EQ(kugel.unten(), -1.7976931348623157e308);
    EXPECT_EQ(kugel.oben(), 1.7976931348623157e308);
}

TEST(SweepDistFormen, LineCutIsNotImplemented)
{
    struct Fall
    {
        std::unique_ptr<SweepDist::Werkzeug> w;
        std::wstring text;
    };
    // Filled by push_back because a Fall holds a unique_ptr: the elements of an initializer list
    // can only be copied, which such a member forbids.
    std::vector<Fall> faelle;
    faelle.push_back({std::make_unique<SweepDist::Zylinder>(1),
                      L"SweepDist::Zylinder::schnitt_gerade: Zylinder::schnitt_gerade is not implemented."});
    faelle.push_back({std::make_unique<SweepDist::Kugel>(1, 0),
                      L"SweepDist::Kugel::schnitt_gerade: Kugel::schnitt_gerade is not implemented."});
    faelle.push_back({std::make_unique<SweepDist::Torus>(2, 1, 0),
                      L"SweepDist::Torus::schnitt_gerade: Torus::schnitt_gerade is not implemented."});
    faelle.push_back({std::make_unique<SweepDist::Cone>(0, 1, 0),
                      L"SweepDist::Cone::schnitt_gerade: Cone::schnitt_gerade is not implemented."});
    const double P[3] = {0, 0, 0}, D[3] = {1, 0, 0};
    double t[2];
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(std::string(f.text.begin(), f.text.end()));
        try
        {
            f.w->schnitt_gerade(P, D, t);
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(e.GetCode(), 0);
            EXPECT_EQ(std::wstring(e.GetMessage()), f.text);
        }
    }
}

// The unsigned distance from (a, z) to a meridian curve r(s), z(s) over
// [s0, s1], by dense sampling and ternary refinement.
double meridian_abstand(const std::function<void(double, double&, double&)>& kurve, double s0, double s1,
                        double a, double z)
{
    auto d = [&](double s)
    {
        double r, h;
        kurve(s, r, h);
        return std::hypot(r - a, h - z);
    };
    const int n = 20000;
    int best = 0;
    double fb = d(s0);
    // Sampling comes first because the distance along the whole curve can have several minima, and
    // a ternary search on its own could settle in the wrong one.
    for (int i = 1; i <= n; ++i)
    {
        const double f = d(s0 + (s1 - s0) * i / n);
        if (f < fb)
        {
            fb = f;
            best = i;
        }
    }
    // The bracket is one sample step to each side of the best sample, clamped to [s0, s1]. Without
    // the clamp the search could leave the curve when the nearest point is an end, such as a
    // cone's apex.
    double lo = s0 + (s1 - s0) * std::max(best - 1, 0) / n, hi = s0 + (s1 - s0) * std::min(best + 1, n) / n;
    // Each round keeps two thirds of the bracket, so 100 rounds shrink it by a factor of about
    // 1e-18, past double precision.
    for (int k = 0; k < 100; ++k)
    {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (d(m1) < d(m2))
            hi = m2;
        else
            lo = m1;
    }
    return std::fmin(fb, d(0.5 * (lo + hi)));
}

// Each shape against the distance to its meridian, with the sign of the
// inside, and the record's own consistency: |P - punkt| = |abstand|, unit
// normal, a unit horizontal tangent perpendicular to the normal, no NaN.
TEST(SweepDistFormen, NearestPointsAgainstTheMeridian)
{
    // kurve and innen describe the shape independently of the class under test and must match the
    // constructor arguments: the ball (3, -1) has its centre at z = -1 + 3 = 2. [s0, s1] has to
    // reach past the feet of queries from the box [-6, 6]^3.
    struct Fall
    {
        std::string name;
        std::unique_ptr<SweepDist::Werkzeug> w;
        std::function<void(double, double&, double&)> kurve;
        double s0, s1;
        std::function<bool(double, double)> innen; // (a, z)
        bool vorzeichenlos_in_ring;                // the torus within its ring
    };
    std::vector<Fall> faelle;
    faelle.push_back({"cylinder", std::make_unique<SweepDist::Zylinder>(2.5),
                      [](double s, double& r, double& z) { r = 2.5, z = s; }, -40, 40,
                      [](double a, double) { return a < 2.5; }, false});
    faelle.push_back({"ball", std::make_unique<SweepDist::Kugel>(3, -1),
                      [](double s, double& r, double& z) { r = 3 * std::sin(s), z = 2 + 3 * std::cos(s); }, 0,
                      misc::kPi, [](double a, double z) { return std::hypot(a, z - 2) < 3; }, false});
    // s from 0 to pi traces the tube's outer half, from its top to its bottom at radius 3 or more.
    // The inner half is not part of the surface, so points within the ring are measured to the end
    // points.
    faelle.push_back(
        {"torus", std::make_unique<SweepDist::Torus>(3, 1.5, 0.5),
         [](double s, double& r, double& z) { r = 3 + 1.5 * std::sin(s), z = 2 + 1.5 * std::cos(s); }, 0,
         misc::kPi, [](double a, double z) { return a > 3 && std::hypot(a - 3, z - 2) < 1.5; }, true});
    faelle.push_back({"cone up", std::make_unique<SweepDist::Cone>(1, 0.7, 0),
                      [](double s, double& r, double& z) { r = 0.7 * s, z = 1 + s; }, 0, 60,
                      [](double a, double z) { return z > 1 && a < 0.7 * (z - 1); }, false});
    faelle.push_back({"cone down", std::make_unique<SweepDist::Cone>(1, 1.3, 1),
                      [](double s, double& r, double& z) { r = 1.3 * s, z = 1 - s; }, 0, 60,
                      [](double a, double z) { return z < 1 && a < 1.3 * (1 - z); }, false});
    // One generator serves the shapes in turn, so a change to the list or to the number of points
    // gives later shapes other queries.
    orakel::Zufall zufall(61);
    for (const Fall& f : faelle)
    {
        for (int i = 0; i < 150; ++i)
        {
            double P[3];
            zufall.punkt(-6, 6, P);
            // Random points practically never hit the axis, where the horizontal direction is
            // undefined, so every tenth one is put there. The draw is still made, which keeps the
            // other points unchanged.
            if (i % 10 == 0)
                P[0] = P[1] = 0; // on the axis
            SCOPED_TRACE(::testing::Message() << f.name << " at " << P[0] << " " << P[1] << " " << P[2]);
            const Fusspunkt fp = f.w->naechster_punkt(P);
            const double a = prof::laenge_xy(P);
            EXPECT_NEAR(std::fabs(fp.abstand), meridian_abstand(f.kurve, f.s0, f.s1, a, P[2]), 1e-7);
            // Closer to the surface, rounding may put the point on either side, so the sign is not
            // compared.
            if (std::fabs(fp.abstand) > 1e-6)
            {
                EXPECT_EQ(fp.abstand < 0, f.innen(a, P[2]));
            }
            double v[3];
            prof::linearkombination(1, P, -1, fp.punkt, v);
            EXPECT_NEAR(prof::laenge(v), std::fabs(fp.abstand), 1e-12);
            EXPECT_NEAR(prof::laenge(fp.normale), 1, 1e-12);
            EXPECT_NEAR(prof::laenge(fp.tangente), 1, 1e-12);
            EXPECT_EQ(fp.tangente[2], 0);
            EXPECT_NEAR(prof::skalarprodukt(fp.tangente, fp.normale), 0, 1e-12);
            // Within the torus ring the direction is the unnormalised offset, so its length is not
            // 1 there.
            if (!(f.vorzeichenlos_in_ring && a <= 3))
            {
                EXPECT_NEAR(prof::laenge(fp.richtung), 1, 1e-12);
            }
            for (const double* w : {fp.punkt, fp.richtung, fp.normale, fp.tangente})
                for (int k = 0; k < 3; ++k)
                    EXPECT_FALSE(std::isnan(w[k]));
        }
    }
}
} // namespace
} // namespace formen_tests
