#include <sweepdist/prof/Fehler.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace fehler_tests
{
namespace
{
template <class Basis> bool faengt(const std::function<void()>& werfen)
{
    try
    {
        werfen();
    }
    catch (const Basis&)
    {
        return true;
    }
    catch (...)
    {
    }
    return false;
}

template <class F> std::function<void()> wirft()
{
    return [] { throw F(); };
}

TEST(ProfFehler, EachBaseCatchesExactlyItsFamily)
{
    struct Fall
    {
        std::string name;
        std::function<void()> werfen;
        bool werkzeug, hohlteil, simplex, motion;
    };
    using namespace prof;
    const std::vector<Fall> faelle = {
        {"WerkzeugFehler", wirft<WerkzeugFehler>(), true, false, false, false},
        {"HohlWerkzeugTeilFehler", wirft<HohlWerkzeugTeilFehler>(), true, true, false, false},
        {"NichtAlsHohlWerkzeugTeilMoeglichFehler", wirft<NichtAlsHohlWerkzeugTeilMoeglichFehler>(), true,
         true, false, false},
        {"HohlWerkzeugFehler", wirft<HohlWerkzeugFehler>(), true, false, false, false},
        {"TippunktFehler", wirft<TippunktFehler>(), false, false, false, false},
        {"SimplexFehler", wirft<SimplexFehler>(), false, false, true, false},
        {"KantenFehler", wirft<KantenFehler>(), false, false, true, false},
        {"DreiecksFehler", wirft<DreiecksFehler>(), false, false, true, false},
        {"MotionFehler", wirft<MotionFehler>(), false, false, false, true},
        {"TranslationsFehler", wirft<TranslationsFehler>(), false, false, false, true},
        {"BewegungsFehler", wirft<BewegungsFehler>(), false, false, false, true},
        {"DecreaseIntervalMayHelpFehler", wirft<DecreaseIntervalMayHelpFehler>(), false, false, false, true},
        {"MathFehler", wirft<MathFehler>(), false, false, false, false},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(faengt<WerkzeugFehler>(f.werfen), f.werkzeug);
        EXPECT_EQ(faengt<HohlWerkzeugTeilFehler>(f.werfen), f.hohlteil);
        EXPECT_EQ(faengt<SimplexFehler>(f.werfen), f.simplex);
        EXPECT_EQ(faengt<MotionFehler>(f.werfen), f.motion);
        EXPECT_FALSE(faengt<std::exception>(f.werfen));
    }
    static_assert(std::is_empty<NichtAlsHohlWerkzeugTeilMoeglichFehler>::value,
                  "the error classes carry no data");
    static_assert(!std::is_polymorphic<DecreaseIntervalMayHelpFehler>::value, "and no virtual functions");
}
} // namespace
} // namespace fehler_tests
