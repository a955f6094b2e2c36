#include <sweepdist/SweepDist/Begrenzungen.h>
#include <sweepdist/SweepDist/Fehler.h>
#include <sweepdist/SweepDist/Formen.h>
#include <sweepdist/SweepDist/KombiniertesWerkzeug.h>
#include <sweepdist/SweepDist/Werkzeugscheibe.h>

#include "Oracles/SweepDistOrakel.h"
#include "Oracles/Zufall.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace werkzeugscheibe_tests
{
namespace
{
using SweepDist::Fusspunkt;

// A shape that counts its destruction, to see who owns it.
struct Zaehlzylinder : SweepDist::Zylinder
{
    explicit Zaehlzylinder(int& tot) : Zylinder(1), m_tot(tot) {}
    ~Zaehlzylinder() override { ++m_tot; }
    int& m_tot;
};

TEST(SweepDistScheibe, BoundariesFromTheNeighbours)
{
    // The lowest element of a ball-nose profile has radius 0 at its bottom: no bottom boundary.
    std::unique_ptr<SweepDist::Werkzeugscheibe> kuppe(
        (new SweepDist::Kugel(3, 0))->scheibe_erzeugen(0, 3, false, true, 3, 0));
    EXPECT_EQ(kuppe->begrenzung_unten(), nullptr);
    EXPECT_EQ(kuppe->unten(), std::numeric_limits<double>::lowest());
    EXPECT_EQ(kuppe->oben(), 3);
    ASSERT_NE(kuppe->begrenzung_oben(), nullptr);
    EXPECT_TRUE(kuppe->begrenzung_oben()->ist_rand()) << "the shank above has the same radius";

    // A shoulder: the next slice is narrower, so the top is an annulus; the first slice gets a full disc.
    std::unique_ptr<SweepDist::Werkzeugscheibe> schulter(
        (new SweepDist::Zylinder(5))->scheibe_erzeugen(0, 4, false, true, 3, 0));
    const auto* ring = dynamic_cast<const SweepDist::KreisscheibeMitLoch*>(schulter->begrenzung_oben());
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->radius_innen(), 3);
    EXPECT_EQ(ring->radius_aussen(), 5);
    EXPECT_NE(dynamic_cast<const SweepDist::Kreisscheibe*>(schulter->begrenzung_unten()), nullptr);
    EXPECT_EQ(schulter->radius(4.0), 0);
    EXPECT_EQ(schulter->radius(2.0), 5);

    // An empty range throws, and the caller keeps the shape.
    int tot = 0;
    auto* form = new Zaehlzylinder(tot);
    EXPECT_THROW(form->scheibe_erzeugen(2, 2, true, true, 0, 0), SweepDist::Werkzeugfehler);
    EXPECT_EQ(tot, 0);
    SweepDist::Werkzeugscheibe* scheibe = form->scheibe_erzeugen(0, 2, true, true, 0, 0);
    delete scheibe;
    EXPECT_EQ(tot, 1) << "the slice owns its shape";
}

TEST(SweepDistScheibe, FootOnTheRangeEndIsNotInside)
{
    // A cylinder slice from z = 0 to 2 without a top boundary: the point at
    // height 0 has its shape foot at z = 0, which is not inside.
    const Fusspunkt hoch = []
    {
        SweepDist::Werkzeugscheibe s(new SweepDist::Zylinder(2), new SweepDist::Kreisrand(0, 2, 0), nullptr);
        return s.naechster_punkt(std::vector<double>{3, 0, 0}.data());
    }();
    EXPECT_EQ(hoch.art, 1);
    EXPECT_EQ(hoch.abstand, 1);

    SweepDist::Werkzeugscheibe s(new SweepDist::Zylinder(2), new SweepDist::Kreisrand(0, 2, 0),
                                 new SweepDist::Kreisscheibe(1, 2, 2));
    // Inside the range: the shape answers, with the nearer boundary's rim point.
    Fusspunkt f = s.naechster_punkt(std::vector<double>{3, 0, 0.5}.data());
    EXPECT_EQ(f.art, 0);
    EXPECT_EQ(f.abstand, 1);
    EXPECT_EQ(f.randpunkt[2], 0);
    f = s.naechster_punkt(std::vector<double>{3, 0, 1.5}.data());
    EXPECT_EQ(f.randpunkt[2], 2);
    // Above: the top disc; below: the bare rim, with the shape's normal.
    f = s.naechster_punkt(std::vector<double>{1, 0, 3}.data());
    EXPECT_EQ(f.art, 2);
    EXPECT_EQ(f.abstand, 1);
    f = s.naechster_punkt(std::vector<double>{2, 0, -1}.data());
    EXPECT_EQ(f.art, 1);
    EXPECT_EQ(f.normale[0], 1);

    double t[2];
    const double P[3] = {0, 0, 0};
    EXPECT_THROW(s.schnitt_gerade(P, P, t), misc::qnException);
}

TEST(SweepDistKombiniert, EmptyAndOrdered)
{
    SweepDist::KombiniertesWerkzeug leer;
    const Fusspunkt f = leer.naechster_punkt(std::vector<double>{1, 2, 3}.data());
    EXPECT_EQ(f.abstand, 1.7976931348623157e308);
    EXPECT_EQ(f.art, 3);
    EXPECT_EQ(leer.radius(1.0), 0);
    double t[2];
    const double P[3] = {0, 0, 0};
    try
    {
        leer.schnitt_gerade(P, P, t);
        ADD_FAILURE();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(
            std::wstring(e.GetMessage()),
            L"SweepDist::KombiniertesWerkzeug::schnitt_gerade: KombiniertesWerkzeug::schnitt_gerade is not "
            L"implemented.");
    }

    // Parts added out of order are kept by their lower end.
    SweepDist::KombiniertesWerkzeug w;
    w.hinzufuegen((new SweepDist::Zylinder(3))->scheibe_erzeugen(5, 8, true, false, 0, 3));
    w.hinzufuegen((new SweepDist::Zylinder(3))->scheibe_erzeugen(0, 5, false, true, 3, 0));
    ASSERT_EQ(w.anzahl_teile(), 2);
    EXPECT_EQ(w.teil(0).unten(), 0);
    EXPECT_EQ(w.teil(1).unten(), 5);
    EXPECT_EQ(w.radius(4.0), 3);
}

// The combined tool asks only some of its parts; its answer must be the
// nearest of all of them.
TEST(SweepDistKombiniert, PruningKeepsTheNearestPart)
{
    const auto tool = orakel::bullnose();
    orakel::Zufall z(71);
    for (int i = 0; i < 3000; ++i)
    {
        double P[3];
        z.punkt(-9, 9, P);
        P[2] = z.zahl(-5, 36);
        SCOPED_TRACE(::testing::Message() << P[0] << " " << P[1] << " " << P[2]);
        double best = std::numeric_limits<double>::max();
        for (int k = 0; k < tool->anzahl_teile(); ++k)
            best = std::fmin(best, std::fabs(tool->teil(k).naechster_punkt(P).abstand));
        EXPECT_EQ(std::fabs(tool->naechster_punkt(P).abstand), best);
    }
    EXPECT_EQ(tool->radius(0.5), 4 + std::sqrt(0.75));
    EXPECT_EQ(tool->radius(11.0), 4);
}
} // namespace
} // namespace werkzeugscheibe_tests
