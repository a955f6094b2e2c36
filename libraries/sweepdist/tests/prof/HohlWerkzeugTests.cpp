// The hollow tool's part maker and fit rule, and the tool slice's discs.
#include <sweepdist/prof/AsyTonne.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/HohlWerkzeug.h>
#include <sweepdist/prof/Konus.h>
#include <sweepdist/prof/Kreisscheibe.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Linse.h>
#include <sweepdist/prof/Torus.h>
#include <sweepdist/prof/Werkzeugscheibe.h>
#include <sweepdist/prof/Zylinder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace hohl_werkzeug_tests
{
namespace
{
// Each row pairs a tool with the heights and end radii its part must report, and a second group
// holds the shapes that cannot become a part. The heights follow from the last constructor
// argument, the bottom: the right cone of height 4 at -2 runs from -2 to 2. The torus of radii 3
// and 0.5 counts as radius 3 at both ends, -1 and 0.
TEST(HohlWerkzeug, PartMakerTable)
{
    struct Fall
    {
        std::string name;
        std::unique_ptr<prof::Werkzeug> werkzeug;
        double unten, oben, ru, ro;
    };
    std::vector<Fall> faelle;
    faelle.push_back({"torus", std::make_unique<prof::Torus>(3, 0.5, -1), -1, 0, 3, 3});
    faelle.push_back({"tall cylinder", std::make_unique<prof::Zylinder_hoch>(6, 2, -3), -3, 3, 2, 2});
    faelle.push_back({"flat cylinder", std::make_unique<prof::Zylinder_flach>(1, 2, 0.5), 0.5, 1.5, 2, 2});
    faelle.push_back({"tall left cone", std::make_unique<prof::Konus_links_hoch>(10, 1, 2, 0), 0, 10, 1, 2});
    faelle.push_back({"flat left cone", std::make_unique<prof::Konus_links_flach>(1, 1, 2, 0), 0, 1, 1, 2});
    faelle.push_back(
        {"tall right cone", std::make_unique<prof::Konus_rechts_hoch>(4, 1.5, 0.5, -2), -2, 2, 1.5, 0.5});
    faelle.push_back({"flat right cone", std::make_unique<prof::Konus_rechts_flach>(0.3, 2.5, 0.5, 0.5), 0.5,
                      0.8, 2.5, 0.5});
    faelle.push_back({"flat barrel", std::make_unique<prof::AsyTonne_flach>(2, 3, 4, 3, 1), 1, 5, 2, 3});
    faelle.push_back({"tall barrel", std::make_unique<prof::AsyTonne_hoch>(3, 3, 40, 30, 0), 0, 40, 3, 3});
    faelle.push_back({"flat lens", std::make_unique<prof::Linse_flach>(1, 3, 0.5, -2), -2, -1, 0.5, 0.5});
    const prof::HohlWerkzeugTeilMacher macher;
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        std::unique_ptr<prof::HohlWerkzeugTeil_wz> teil(macher.teil_machen(*f.werkzeug));
        // The part refers to the very tool it was made from, so that tool has to outlive it; here
        // the table owns the tools and the part dies at the end of each pass.
        EXPECT_EQ(&teil->werkzeug(), f.werkzeug.get());
        EXPECT_EQ(teil->unten(), f.unten);
        EXPECT_EQ(teil->oben(), f.oben);
        EXPECT_EQ(teil->radius_unten(), f.ru);
        EXPECT_EQ(teil->radius_oben(), f.ro);
    }

    // None of these offers a usable face at both ends. The flat lens is the borderline case: the
    // one in the table with face radius 0.5 is accepted, while 0.5e-9 counts as no face.
    const prof::Kugel kugel(1, 0);
    const prof::Linse linse(1, 2, 0);
    const prof::Kreisscheibe scheibe(1, 0);
    const prof::Linse_flach ohne_flaeche(1, 3, 0.5e-9, 0);
    for (const prof::Werkzeug* w :
         {static_cast<const prof::Werkzeug*>(&kugel), static_cast<const prof::Werkzeug*>(&linse),
          static_cast<const prof::Werkzeug*>(&scheibe), static_cast<const prof::Werkzeug*>(&ohne_flaeche)})
        EXPECT_THROW(macher.teil_machen(*w), prof::NichtAlsHohlWerkzeugTeilMoeglichFehler);
}

TEST(HohlWerkzeug, OuterAndInnerMustFit)
{
    // Equal outer and inner radii are allowed, so a wall of zero thickness passes.
    const prof::Zylinder_hoch aussen(6, 2, -3), gleich(6, 2, -3), innen(6, 1, -3);
    const prof::HohlWerkzeug h(aussen, gleich);
    EXPECT_EQ(h.unten(), -3);
    EXPECT_EQ(h.oben(), 3);
    EXPECT_EQ(h.radius_aussen_unten(), 2);
    EXPECT_EQ(h.radius_innen_oben(), 2);
    const prof::HohlWerkzeug k(aussen, innen);
    EXPECT_EQ(k.radius_innen_unten(), 1);
    EXPECT_EQ(k.aussen().radius_oben(), 2);

    // The heights are compared without a tolerance: a bottom raised by 1e-12 is already refused.
    // The second tool breaks the radius rule alone, and the third ends at 2 instead of 3.
    const prof::Zylinder_hoch hoeher(6 - 1e-12, 1, -3 + 1e-12), breiter(6, 2.5, -3), kuerzer(5, 1, -3);
    EXPECT_THROW(prof::HohlWerkzeug(aussen, hoeher), prof::HohlWerkzeugFehler);
    EXPECT_THROW(prof::HohlWerkzeug(aussen, breiter), prof::HohlWerkzeugFehler);
    EXPECT_THROW(prof::HohlWerkzeug(aussen, kuerzer), prof::HohlWerkzeugFehler);
    // A cone inside a cylinder that is wider only at the top.
    const prof::Konus_links_hoch oben_breit(6, 1, 2.5, -3);
    EXPECT_THROW(prof::HohlWerkzeug(aussen, oben_breit), prof::HohlWerkzeugFehler);
    // This sphere spans only -3 to -1, so it would miss the height rule as well. The part maker's
    // error comes out instead, because both parts are made before they are compared.
    const prof::Kugel kugel(1, -3);
    EXPECT_THROW(prof::HohlWerkzeug(aussen, kugel), prof::NichtAlsHohlWerkzeugTeilMoeglichFehler);
}

TEST(Werkzeugscheibe, DiscsWhereTheRadiusIsPositive)
{
    const prof::Kugel kugel(1, 0);
    // At height 0 the sphere has only its pole, radius 0, so there is no disc and the pointer is
    // null while r_unten() still answers 0. Height 1 is the centre, with the full radius 1.
    const prof::Werkzeugscheibe s(kugel, 0, 1);
    EXPECT_EQ(&s.werkzeug(), &kugel);
    EXPECT_EQ(s.scheibe_unten(), nullptr);
    EXPECT_EQ(s.r_unten(), 0);
    ASSERT_NE(s.scheibe_oben(), nullptr);
    EXPECT_EQ(s.scheibe_oben()->radius(), 1);
    EXPECT_EQ(s.scheibe_oben()->z_scheibe(), 1);
    EXPECT_EQ(s.r_oben(), 1);

    const prof::Zylinder_hoch z(6, 2, -3);
    // The cylinder ends at 3, so the slice's upper height 4 lies past it; callers must test each
    // disc pointer separately.
    const prof::Werkzeugscheibe t(z, -1, 4);
    ASSERT_NE(t.scheibe_unten(), nullptr);
    EXPECT_EQ(t.scheibe_unten()->radius(), 2);
    EXPECT_EQ(t.scheibe_oben(), nullptr) << "above the tool the radius is 0";

    // The lower height must be strictly below the upper one, so an empty slice is refused like a
    // reversed one.
    EXPECT_THROW(prof::Werkzeugscheibe(kugel, 0.5, 0.5), prof::WerkzeugFehler);
    EXPECT_THROW(prof::Werkzeugscheibe(kugel, 0.6, 0.5), prof::WerkzeugFehler);
}
} // namespace
} // namespace hohl_werkzeug_tests
