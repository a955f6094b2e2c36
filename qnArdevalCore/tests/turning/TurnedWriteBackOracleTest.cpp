// Turned profiles written back into the three-direction stock, checked nail
// by nail against the exact turned solid: every nail of the three
// directions within the stock tolerance plus one cell diagonal, and the new
// ends stamped by the moves that made them.
#include "TurnedWriteBackSupport.h"

#include <qnArdevalCore/turning/qnvConvert3dToRotational.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace TurnedWriteBackOracleTest
{
using turnedwriteback::CountNailsOffTheBody;
using turnedwriteback::MakeTurnedSetup;
using turnedwriteback::RevolvedBody;
using turnedwriteback::Turn;
using turnedwriteback::WriteBack;

struct Cut
{
    std::vector<std::pair<double, double>> polygon;
    std::int32_t move;
};

struct Case
{
    std::string name;
    std::vector<Cut> cuts;
    RevolvedBody turned;
    double radius = 0.0, a = 0.0, b = 0.0;
};

// Each case on a stock of radius R over [a, b].
void AddCases(double R, double a, double b, std::vector<Case>& cases)
{
    // Two steps and a groove.
    cases.push_back({"stepped shaft",
                     {{{{7.1, 3.1}, {11.0, 3.1}, {11.0, 6.0}, {7.1, 6.0}}, 3},
                      {{{-1.0, 3.6}, {2.2, 3.6}, {2.2, 6.0}, {-1.0, 6.0}}, 4},
                      {{{4.1, 2.4}, {5.3, 2.4}, {5.3, 6.0}, {4.1, 6.0}}, 5}},
                     {{a, 2.2, 0, 3.6}, {2.2, 4.1, 0, R}, {4.1, 5.3, 0, 2.4}, {5.3, 7.1, 0, R}, {7.1, b, 0, 3.1}}});
    cases.push_back({"bore",
                     {{{{-1.0, -1.7}, {6.2, -1.7}, {6.2, 1.7}, {-1.0, 1.7}}, 6}},
                     {{a, 6.2, 1.7, R}, {6.2, b, 0, R}}});
    // A parting cut through the axis.
    cases.push_back({"crossing the axis", {{{{6.6, -6.0}, {11.0, -6.0}, {11.0, 6.0}, {6.6, 6.0}}, 7}}, {{a, 6.6, 0, R}}});
    // A groove whose floor is wider than its mouth: the shoulders hang over it.
    cases.push_back({"undercut",
                     {{{{3.2, 2.2}, {6.8, 2.2}, {6.8, 3.3}, {3.2, 3.3}}, 8},
                      {{{4.4, 3.0}, {5.6, 3.0}, {5.6, 6.0}, {4.4, 6.0}}, 9}},
                     {{a, b, 0, 2.2}, {a, 3.2, 2.2, R}, {6.8, b, 2.2, R}, {3.2, 4.4, 3.3, R}, {5.6, 6.8, 3.3, R}}});
}

// The stock's radius and ends off the 0.25 grid, and on its lines: the
// surface along an axial nail with the radial nails ending on it, the end
// faces on radial nails, and both. All cases of the first stock, the first
// `first` of the others (only of the last with `onlyBoth`).
std::vector<Case> Cases(std::size_t first, bool onlyBoth = false)
{
    struct Stock
    {
        double radius, a, b;
    };
    const Stock stocks[] = {{4.3, 0.3, 9.7}, {4.0, 0.3, 9.7}, {4.3, 0.5, 9.5}, {4.0, 0.5, 9.5}};
    std::vector<Case> cases;
    for (const Stock& stock : stocks)
    {
        const std::size_t begin = cases.size();
        if (begin > 0 && onlyBoth && &stock != &stocks[3])
            continue;
        AddCases(stock.radius, stock.a, stock.b, cases);
        if (begin > 0)
            cases.resize(std::min(cases.size(), begin + first));
        for (std::size_t k = begin; k < cases.size(); ++k)
        {
            cases[k].name += ", radius " + std::to_string(stock.radius) + " over [" + std::to_string(stock.a) +
                             ", " + std::to_string(stock.b) + "]";
            cases[k].radius = stock.radius;
            cases[k].a = stock.a;
            cases[k].b = stock.b;
        }
    }
    return cases;
}

TEST(TurnedWriteBackOracle, EveryNailMatchesTheTurnedSolid)
{
    const float spacing = 0.25f;
    for (const Case& c : Cases(2))
    {
        SCOPED_TRACE(c.name);
        auto setup = MakeTurnedSetup(spacing, c.radius, c.a, c.b);
        for (const Cut& cut : c.cuts)
            ASSERT_TRUE(Turn(setup, cut.polygon, cut.move));
        EXPECT_TRUE(WriteBack(setup));
        const double slack = setup.stock->GetTolerance() + std::sqrt(2.0) * spacing;
        EXPECT_EQ(0, CountNailsOffTheBody(*setup.stock, c.turned, slack));

        // The ends the cuts made carry the cuts' moves: stamps (move + 1) x 4
        // + code - 1 with code 2.
        std::set<std::int32_t> moves;
        for (const Cut& cut : c.cuts)
            moves.insert(cut.move);
        std::set<std::int32_t> seen;
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvListSurface& s = setup.stock->GetSurface(d);
            for (int j = 0; j < s.GetCountV(); ++j)
                for (int i = 0; i < s.GetCountU(); ++i)
                    if (const Ardeval::qnvSurfaceElementList* nail = s.GetNail(i, j))
                        for (const Ardeval::qnvSurfaceElement& e : *nail)
                        {
                            const std::uint32_t stamp = std::uint32_t(e.vertexData.stamp);
                            if (stamp >= 4u)
                            {
                                EXPECT_EQ(1u, stamp % 4u);
                                seen.insert(std::int32_t(stamp / 4u) - 1);
                            }
                        }
        }
        EXPECT_EQ(moves, seen);
    }
}
// The material of one 1-D field's nail as (from, to, stamp of the upper end).
struct End
{
    float height;
    std::int32_t stamp;
};
std::vector<End> Ends(const Ardeval::qnvSurfaceElementList& nail)
{
    std::vector<End> ends;
    for (const Ardeval::qnvSurfaceElement& e : nail)
        ends.push_back({e.height, e.vertexData.stamp});
    return ends;
}

// Rotational -> three-direction -> rotational: the stock converted into a
// field, the field turned, written back, and the stock converted again.
TEST(TurnedWriteBackOracle, RoundTripThroughTheStockClosesOnTheTurnedField)
{
    const float spacing = 0.25f;
    // Two conversions of the whole stock per case: on the grid once.
    for (const Case& c : Cases(1, true))
    {
        SCOPED_TRACE(c.name);
        auto setup = MakeTurnedSetup(spacing, c.radius, c.a, c.b);
        const auto convert = [&](Ardeval::qnvRotationalField& field)
        {
            field.ClearNails();
            const Ardeval::qnvRotationalConversionViews v = Ardeval::qnvRotationalConversionViews::Create(*setup.stock, 0);
            Ardeval::qnvRotationalConversionState state = Ardeval::qnvRotationalConversionState::WholeStock(v);
            Ardeval::qnvConvert3dToRotational::ConvertFully(v, state, field);
        };
        convert(*setup.field);
        for (const Cut& cut : c.cuts)
            ASSERT_TRUE(Turn(setup, cut.polygon, cut.move));
        // The turned field as the write-back leaves it (clipped to its grids).
        EXPECT_TRUE(WriteBack(setup));
        std::vector<std::vector<End>> radial, axial;
        for (int i = 0; i < setup.field->radialNails->GetCount(); ++i)
            radial.push_back(Ends(setup.field->radialNails->GetNail(i)));
        for (int j = 0; j < setup.field->axialNails->GetCount(); ++j)
            axial.push_back(Ends(setup.field->axialNails->GetNail(j)));

        Ardeval::qnvRotationalField second(setup.field->radialNails->scaling, setup.field->radialNails->baseOffset,
                                           setup.field->axialNails->scaling, setup.field->axialNails->baseOffset);
        convert(second);
        const double tolerance = setup.stock->GetTolerance();
        const double diagonal = std::sqrt(2.0) * spacing + tolerance;
        std::set<std::int32_t> moves, seen;
        for (const Cut& cut : c.cuts)
            moves.insert(cut.move);
        int bad = 0;
        const auto compare = [&](const std::vector<std::vector<End>>& first, const Ardeval::qnvTDexelField1d& field,
                                 double slack, const char* which)
        {
            for (std::size_t k = 0; k < first.size(); ++k)
            {
                const std::vector<End> again = Ends(field.GetNail(std::int64_t(k)));
                bool ok = again.size() == first[k].size();
                for (std::size_t e = 0; ok && e < again.size(); ++e)
                    ok = std::fabs(again[e].height - first[k][e].height) <= slack;
                for (const End& e : again)
                    if (std::uint32_t(e.stamp) >= 4u)
                        seen.insert(std::int32_t(std::uint32_t(e.stamp) / 4u) - 1);
                if (!ok && ++bad <= 5)
                {
                    std::string text;
                    for (const End& e : first[k])
                        text += " " + std::to_string(e.height);
                    text += " / again";
                    for (const End& e : again)
                        text += " " + std::to_string(e.height);
                    ADD_FAILURE() << which << " nail " << k << ":" << text;
                }
            }
        };
        compare(radial, *second.radialNails, diagonal, "radial");
        compare(axial, *second.axialNails, spacing + tolerance, "axial");
        EXPECT_EQ(0, bad);
        EXPECT_EQ(moves, seen);
    }
}
} // namespace TurnedWriteBackOracleTest
