// The three-direction comparer against the brute-force model: seeded cut
// stocks of all three nail directions and of Z nails alone, compared with a
// closed height field and a closed box turned about a skew axis; every
// measured point's deviation against the exhaustive nearest point and ray
// parity in double, and the gouge and excess regions against a flood fill
// over the cells of the model's own classification; the same for the
// engine's gouge and excess lists of a three-direction stock.
#include "ComparerTestSupport.h"
#include "EngineToolTestSupport.h"
#include "Oracles/TargetComparisonOracle.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace target_comparison_oracle_test
{
using namespace comparertest;
using Ardeval::qnvDistToolComparer;
using targetmeshtest::P3d;
using targetoracle::Cell;

namespace
{
constexpr float kSpacing = 0.1f;

// A 10 x 10 x 2 box stock at 0.1 mm (101 x 101 x 21 nails) after 30 seeded
// moves of a 1.5 mm ball and a 1 mm flat end mill, 0 to 0.8 mm deep; the
// target, when given, is the engine's before the first cut.
std::unique_ptr<Ardeval::qnvEngine> CutStock(std::int32_t dataModel, unsigned seed, const MeshF* target = nullptr)
{
    auto engine = std::make_unique<Ardeval::qnvEngine>();
    engine->ForceDataModel(dataModel);
    engine->SetPrecision(kSpacing);
    const P3f none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine->SetStockCube(P3f(0, 0, 0), P3f(10, 10, 2), none, noneMax);
    if (target != nullptr)
    {
        EXPECT_EQ(0, engine->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new MeshF(*target)), false));
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> plan(0.5f, 9.5f), depth(1.2f, 2.3f);
    const cadcam::qnRevolvedSolidDefinition<double> cutters[2] = {enginetooltest::BallEnd(1.5, 30),
                                                                  enginetooltest::Cylinder(1.0, 0.0, 30.0)};
    for (int tool = 0; tool < 2; ++tool)
    {
        engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(cutters[tool])), tool + 1);
        for (int m = 0; m < 15; ++m)
            engine->BufferedCut(roadtest::At(P3f(plan(random), plan(random), depth(random))),
                                roadtest::At(P3f(plan(random), plan(random), depth(random))));
        std::vector<Ardeval::qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
        engine->OnSimulationEnded();
    }
    return engine;
}

Ardeval::qnvExtFieldWorkpiece& StockOf(Ardeval::qnvEngine& engine)
{
    return dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine.GetWorkpiece());
}

// About 2,000 triangles over the left half, a wavy top between 1.2 and 1.8.
MeshF HeightField()
{
    return targetmeshtest::MakeHeightField(-0.5, -0.5, 5.3, 11.0, 20, 44, -1.0,
                                           [](double x, double y)
                                           { return 1.5 + 0.3 * std::sin(1.3 * x) * std::cos(0.9 * y); },
                                           true);
}

// A box over the right half turned by 17 degrees about a skew axis.
MeshF TurnedBox()
{
    return targetmeshtest::MakeBox(P3d(6.2, 2.5, 0.6), P3d(8.8, 7.5, 1.7), 3, false,
                                   targetmeshtest::Rotation(P3d(7.5, 5.0, 1.15), P3d(1, 2, 3), 17.0));
}

struct Element
{
    const Ardeval::qnvSurfaceElement* element;
    P3f position;
    Cell cell;
};

// Every element of the active surfaces with its world position (from the
// surfaces' own scalings) and its cell.
std::vector<Element> Elements(Ardeval::qnvExtFieldWorkpiece& stock, const float (&edges)[3])
{
    std::vector<Element> elements;
    ForEachElement(stock,
                   [&](int d, int c, int r, std::size_t, const Ardeval::qnvSurfaceElement& e)
                   {
                       const Ardeval::qnvListSurface& s = stock.GetSurface(d);
                       const int u = (d + 1) % 3, v = (d + 2) % 3;
                       Element x{&e, P3f(), Cell{}};
                       x.position[d] = s.GetBaseOffset() + e.height;
                       x.position[u] = s.GetScalingU().GetCoordinate(c);
                       x.position[v] = s.GetScalingV().GetCoordinate(r);
                       x.cell[d] = static_cast<int>(std::floor(e.height / edges[d]));
                       x.cell[u] = c;
                       x.cell[v] = r;
                       elements.push_back(x);
                   });
    return elements;
}

std::vector<targetoracle::SignedDistance>
Measure(const std::vector<Element>& elements, const std::map<std::int32_t, const MeshF*>& meshes)
{
    std::vector<targetoracle::SignedDistance> result(elements.size());
    const std::int64_t n = static_cast<std::int64_t>(elements.size());
#pragma omp parallel for schedule(dynamic, 64)
    for (std::int64_t k = 0; k < n; ++k)
        result[static_cast<std::size_t>(k)] = targetoracle::Measure(meshes, elements[static_cast<std::size_t>(k)].position);
    return result;
}

// Every element's deviation word against the model: the distance to the
// packing's precision, the sign and target away from the surface, zero on it.
void ExpectDeviations(const std::vector<Element>& elements, const std::vector<targetoracle::SignedDistance>& truth)
{
    std::size_t inside = 0, outside = 0, signsChecked = 0;
    for (std::size_t k = 0; k < elements.size(); ++k)
    {
        const std::int32_t word = elements[k].element->vertexData.deviation;
        ASSERT_NE(word, -1) << k;
        const double measured = qnvDistToolComparer::DecodeDeviation(word);
        const double d = truth[k].distance;
        const double allowed = d * std::ldexp(1.0, -19) + 1e-5 + (d < std::ldexp(1.0, -14) ? 6.2e-5 : 0.0);
        ASSERT_NEAR(std::fabs(measured), d, allowed) << "element " << k;
        if (d > 0.002)
        {
            ++signsChecked;
            ASSERT_EQ(measured < 0.0, truth[k].inside) << "element " << k << " at " << d;
            (truth[k].inside ? inside : outside) += 1;
            ASSERT_EQ(qnvDistToolComparer::DecodeTargetId(word), truth[k].id) << "element " << k;
        }
        if (d < 1e-7)
        {
            ASSERT_EQ(measured, 0.0) << "element " << k;
        }
    }
    EXPECT_GT(inside, 100u);
    EXPECT_GT(outside, 100u);
    EXPECT_GT(signsChecked, elements.size() * 9 / 10);
}

// A gouge and an excess tolerance that no deviation of the model comes near,
// so that the packing cannot tip a point over.
std::array<float, 2> ClearTolerances(const Ardeval::qnvExtFieldWorkpiece& stock,
                                     const std::vector<targetoracle::SignedDistance>& truth)
{
    const double slack = stock.GetPrecision() / 1000.0;
    const auto clear = [&](double tolerance)
    {
        for (const auto& t : truth)
            if (std::fabs(t.Signed() - tolerance) < 2e-4 || std::fabs(t.Signed() - tolerance - slack) < 2e-4)
                return false;
        return true;
    };
    std::array<float, 2> tolerances{-0.05f, 0.05f};
    for (int kind = 0; kind < 2; ++kind)
        while (!clear(tolerances[kind]))
            tolerances[kind] += kind == 0 ? -0.0007f : 0.0007f;
    return tolerances;
}

// The gouge (or excess) records against the 26-connected regions of the
// model's cells beyond the tolerance: one record per region, at its extreme.
void ExpectRegions(Ardeval::qnvExtFieldWorkpiece& stock, const std::vector<Element>& elements,
                   const std::vector<targetoracle::SignedDistance>& truth, const float (&edges)[3], double tolerance,
                   bool gouge, const std::vector<ArdevalUtil::GougeReport>& report)
{
    std::unordered_map<const Ardeval::qnvSurfaceElement*, double> deviation;
    for (std::size_t k = 0; k < elements.size(); ++k)
        deviation[elements[k].element] = truth[k].Signed();
    const double slack = stock.GetPrecision() / 1000.0;
    // The elements of a cell by the cell rule: on the three nails through
    // it, heights within the cell's range widened by 1e-5.
    const auto worstOf = [&](const Cell& c)
    {
        double worst = 1e300;
        const struct
        {
            int d, column, row, index;
        } nails[3] = {{2, c[0], c[1], c[2]}, {1, c[2], c[0], c[1]}, {0, c[1], c[2], c[0]}};
        for (const auto& n : nails)
        {
            if (n.d != 2 && !stock.IsAllDirections())
                continue;
            const Ardeval::qnvSurfaceElementList* nail = stock.GetSurface(n.d).GetNail(n.column, n.row);
            if (nail == nullptr)
                continue;
            const float lo = float(n.index) * edges[n.d] - 1e-5f, hi = float(n.index + 1) * edges[n.d] + 1e-5f;
            for (const auto& e : *nail)
                if (e.height >= lo && e.height <= hi)
                    worst = std::min(worst, deviation.at(&e));
        }
        return worst;
    };
    std::map<Cell, double> joined;
    for (std::size_t k = 0; k < elements.size(); ++k)
    {
        const double d = truth[k].Signed();
        if (!(gouge ? d < tolerance : d > tolerance))
            continue;
        const double worst = worstOf(elements[k].cell);
        if (gouge ? worst <= tolerance + slack : worst > tolerance + slack)
            joined[elements[k].cell] = worst;
    }
    const double tie = 1e-4;
    const std::vector<targetoracle::Region> regions = targetoracle::Regions(joined, gouge, tie);
    ASSERT_GT(regions.size(), 0u);
    ASSERT_EQ(report.size(), regions.size());
    std::vector<bool> matched(regions.size(), false);
    const P3f origin = stock.GetFieldOrigin();
    for (const ArdevalUtil::GougeReport& r : report)
    {
        const Cell at{static_cast<int>(std::lround((r.position[0] - origin.x) / edges[0])),
                      static_cast<int>(std::lround((r.position[1] - origin.y) / edges[1])),
                      static_cast<int>(std::lround((r.position[2] - origin.z) / edges[2]))};
        std::size_t k = 0;
        while (k < regions.size() && regions[k].cells.count(at) == 0)
            ++k;
        ASSERT_LT(k, regions.size()) << "a record outside every region of the model";
        ASSERT_FALSE(matched[k]) << "two records of one region";
        matched[k] = true;
        const targetoracle::Region& region = regions[k];
        EXPECT_NEAR(r.deviation, region.extreme, std::fabs(region.extreme) * std::ldexp(1.0, -19) + 1e-5);
        if (region.unique)
        {
            EXPECT_EQ(at, region.at);
        }
        EXPECT_EQ(r.targetId, 0);
    }
}

const std::int32_t kModels[] = {3, 2};
} // namespace

class TargetComparisonOracle : public ComparerTest
{
};

TEST_F(TargetComparisonOracle, EveryMeasuredDeviationMatchesTheExhaustiveSignedDistance)
{
    const MeshF field = HeightField(), box = TurnedBox();
    ASSERT_GT(field.GetNumberOfTriangles(), 1900u);
    ASSERT_LT(field.GetNumberOfTriangles(), 2300u);
    // The tester's parity runs over all targets at once: they must not overlap.
    ASSERT_LT(field.GetBoundingBox().max.x, box.GetBoundingBox().min.x);
    const std::map<std::int32_t, const MeshF*> meshes{{0, &field}, {1, &box}};
    for (const std::int32_t model : kModels)
    {
        SCOPED_TRACE(model);
        auto engine = CutStock(model, 17u + static_cast<unsigned>(model));
        Ardeval::qnvExtFieldWorkpiece& stock = StockOf(*engine);
        ASSERT_EQ(stock.IsAllDirections(), model == 3);
        Targets targets{{0, Target(field)}, {1, Target(box)}};
        TestComparer comparer(&targets);
        comparer.CalculateDeviations(stock, *engine->GetSimulationList(), nullptr);
        float edges[3];
        qnvDistToolComparer::GetCellEdges(stock, edges);
        const std::vector<Element> elements = Elements(stock, edges);
        const std::vector<targetoracle::SignedDistance> truth = Measure(elements, meshes);
        ASSERT_NO_FATAL_FAILURE(ExpectDeviations(elements, truth));
    }
}

TEST_F(TargetComparisonOracle, GougeAndExcessRegionsMatchAFloodFillOfTheModelsCells)
{
    const MeshF field = HeightField();
    const std::map<std::int32_t, const MeshF*> meshes{{0, &field}};
    for (const std::int32_t model : kModels)
    {
        SCOPED_TRACE(model);
        auto engine = CutStock(model, 29u + static_cast<unsigned>(model));
        Ardeval::qnvExtFieldWorkpiece& stock = StockOf(*engine);
        const Ardeval::qnvSimulationList& list = *engine->GetSimulationList();
        // The engine reads the settings anew: the regions join across both tools only from here on.
        Settings()->m_ClusterOnlyEqualOperationsInGougeList.value = false;
        Targets targets{{0, Target(field)}};
        TestComparer comparer(&targets);
        // The first pass gives shared nails their own copies: the elements stay where they are from now on.
        comparer.CalculateDeviations(stock, list, nullptr);
        float edges[3];
        qnvDistToolComparer::GetCellEdges(stock, edges);
        const std::vector<Element> elements = Elements(stock, edges);
        const std::vector<targetoracle::SignedDistance> truth = Measure(elements, meshes);
        const std::array<float, 2> tolerances = ClearTolerances(stock, truth);
        targets[0].gougeTolerance = tolerances[0];
        targets[0].excessTolerance = tolerances[1];
        comparer.Update();
        comparer.CalculateDeviations(stock, list, nullptr);

        for (const bool gouge : {true, false})
        {
            SCOPED_TRACE(gouge);
            std::vector<ArdevalUtil::GougeReport> report;
            comparer.GetGougeReport(stock, list, 0.0f, report, nullptr, gouge);
            ExpectRegions(stock, elements, truth, edges, tolerances[gouge ? 0 : 1], gouge, report);
        }
    }
}

// The same model through the engine's own calls: the target set before the
// cuts, the tolerances through the engine, the lists from its handler.
TEST_F(TargetComparisonOracle, TheEnginesListsOfAThreeDirectionStockMatchTheModel)
{
    const MeshF field = HeightField();
    const std::map<std::int32_t, const MeshF*> meshes{{0, &field}};
    auto engine = CutStock(3, 41u, &field);
    Ardeval::qnvExtFieldWorkpiece& stock = StockOf(*engine);
    ASSERT_TRUE(stock.IsAllDirections());
    // The engine reads the settings anew: the regions join across both tools only from here on.
    Settings()->m_ClusterOnlyEqualOperationsInGougeList.value = false;
    engine->SetMaxGougeExcessReportSize(1000);
    engine->SetGougeReportMode(3);
    engine->SetExcessReportMode(3);
    std::vector<ArdevalUtil::GougeReport> gouges, excess;
    // The first request gives shared nails their own copies: the elements stay where they are from now on.
    engine->GetGougeList(gouges);
    float edges[3];
    qnvDistToolComparer::GetCellEdges(stock, edges);
    const std::vector<Element> elements = Elements(stock, edges);
    const std::vector<targetoracle::SignedDistance> truth = Measure(elements, meshes);
    ASSERT_NO_FATAL_FAILURE(ExpectDeviations(elements, truth));
    const std::array<float, 2> tolerances = ClearTolerances(stock, truth);
    engine->SetGougeTolerance(tolerances[0], 0);
    engine->SetExcessTolerance(tolerances[1], 0);
    engine->GetGougeList(gouges);
    engine->GetExcessList(excess);
    {
        SCOPED_TRACE("gouge");
        ExpectRegions(stock, elements, truth, edges, tolerances[0], true, gouges);
    }
    {
        SCOPED_TRACE("excess");
        ExpectRegions(stock, elements, truth, edges, tolerances[1], false, excess);
    }
}
} // namespace target_comparison_oracle_test
