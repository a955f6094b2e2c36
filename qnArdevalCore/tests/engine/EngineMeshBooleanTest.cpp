// The facade's mesh booleans as a caller sees them: the refusals and the
// empty mesh, the NC log, the change counter, the draw-mode state and the
// reported region; and the stock after a union or a subtraction checked nail
// by nail against the mesh's inside intervals found by ray parity.
#include "engine/EngineCutTestSupport.h"
#include "meshproc/MeshBooleanShapes.h"
#include "recording/NcLogTestSupport.h"
#include "Oracles/MeshRayOracle.h"
#include "Oracles/NailIntervalOracle.h"

#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace engine_mesh_boolean_test
{
using enginecuttest::At;
using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
namespace shapes = meshbooleanshapes;

// Each call makes a new heap copy owned by the returned pointer. The engine works on that copy, so
// the original can still serve as the reference for the expected result.
MeshPointer Share(const shapes::Mesh& mesh)
{
    return MeshPointer(new shapes::Mesh(mesh));
}

class MeshBooleanFacade : public enginecuttest::CutEngineTest
{
protected:
    // Runs one of the two booleans and turns its outcome into text, so a refusal and a normal
    // return can be checked with the same comparison. The boolean's result is dropped, and
    // exceptions of other types pass through to the test.
    std::string Refusal(bool unify, const MeshPointer& mesh)
    {
        try
        {
            unify ? engine->BooleanUnify(mesh) : engine->BooleanSubtract(mesh);
        }
        catch (const misc::qnException& e)
        {
            return misc::qnstring(e.GetMessage()).ToStdString();
        }
        return "no exception";
    }
};

TEST_F(MeshBooleanFacade, WithoutAStockTheCallIsLoggedAndRefusedAndAnEmptyMeshAnswersFalse)
{
    // The second argument is false, so the engine starts without a stock; the tests that pass true
    // there use the stock at once.
    MakeEngine(ncloggertest::NcLogSettings(m_folder.Path()), false, false);
    const MeshPointer sphere = Share(shapes::GeodesicSphere(3, 3.0, {10.1, 9.9, 10.05}));
    EXPECT_EQ("Cannot combine mesh to stock, because stock is not initialized yet! Call SetStock...() first.",
              Refusal(true, sphere));
    EXPECT_EQ("Cannot subtract mesh to stock, because stock is not initialized yet! Call SetStock...() first.",
              Refusal(false, sphere));
    // The empty mesh is handled before the missing stock: there is no stock here either, yet the
    // answer is false and no exception.
    EXPECT_FALSE(engine->BooleanUnify(MeshPointer()));
    EXPECT_FALSE(engine->BooleanSubtract(MeshPointer()));
    EXPECT_FALSE(engine->HasWorkpiece());
    // Each refused call is in the log with its mesh dump; an empty mesh has
    // nothing to dump and leaves no line.
    const std::string log = misc::WideToAnsi(engine->GetNcLogger().GetFileName());
    int combines = 0;
    int subtracts = 0;
    for (const std::string& line : ncloggertest::ReadNcLog(log))
    {
        // rfind with position 0 matches only at the start of the line, and the space after the
        // keyword keeps a longer keyword from counting.
        combines += line.rfind("COMBINEFILE ", 0) == 0 ? 1 : 0;
        subtracts += line.rfind("SUBTRACTFILE ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(1, combines);
    EXPECT_EQ(1, subtracts);
}

TEST_F(MeshBooleanFacade, AMeshIndexingBeyondItsPointsIsRefusedBeforeTheStockChanges)
{
    MakeEngine(std::string(), true, false);
    const shapes::Mesh good = shapes::GeodesicSphere(3, 3.0, {10.1, 9.9, 10.05});
    shapes::Mesh::PointVector points(good.GetPoints().begin(), good.GetPoints().end());
    shapes::Mesh::TriangleVector triangles(good.GetTriangles().begin(), good.GetTriangles().end());
    // The valid indices end at size - 1, so this is the smallest one that is out of range. It sits
    // in the last triangle, so a check that stops early would miss it.
    triangles.back().indices[1] = static_cast<std::uint32_t>(points.size());
    const MeshPointer bad(new shapes::Mesh(points, triangles, measures::qnUnitsFactory::Millimeters));
    shapes::Mesh::PointVector nanPoints = points;
    // The triangles of this second mesh are intact, so it can only be refused for the coordinate
    // that is not a number.
    nanPoints[3].y = std::nanf("");
    const MeshPointer notFinite(new shapes::Mesh(nanPoints, shapes::Mesh::TriangleVector(
                                                                 good.GetTriangles().begin(), good.GetTriangles().end()),
                                                 measures::qnUnitsFactory::Millimeters));
    // Taken before four refused calls, two meshes with two operations each. The volume is compared
    // exactly, without a tolerance, since a refusal must not touch a single nail.
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    const float volume = engine->GetWorkpiece()->GetVolume();
    for (const bool unify : {true, false})
    {
        EXPECT_NE("no exception", Refusal(unify, bad));
        EXPECT_EQ("Mesh of the boolean operation has a point that is not finite!", Refusal(unify, notFinite));
    }
    EXPECT_EQ(counter, *engine->GetStockChangeCounter());
    EXPECT_EQ(volume, engine->GetWorkpiece()->GetVolume());
}

TEST_F(MeshBooleanFacade, AChangeAdvancesTheCounterOnceAndReportsTheMeshBox)
{
    // Model 1 is the stock with one height per nail, models 2 and 3 are the ones with nails in up
    // to three directions; the casts in the oracle tests below rely on this.
    for (const std::int32_t model : {1, 2, 3})
    {
        SCOPED_TRACE(model);
        MakeEngine(std::string(), false, false);
        PlaceStock(model, 20.0f, 10.0f, 0.5f);
        Ardeval::qnvWorkpiece& stock = *engine->GetWorkpiece();
        const MeshPointer sphere = Share(shapes::GeodesicSphere(4, 3.0, {10.1, 9.9, 10.05}));
        // With radius 3 around x = 40.1 this sphere spans 37.1 to 43.1 and misses the stock.
        const MeshPointer outside = Share(shapes::GeodesicSphere(4, 3.0, {40.1, 9.9, 5.05}));

        // Emptied first, so that the region read afterwards comes from this one operation.
        stock.GetModifiedRegion().SetEmpty();
        std::uint64_t counter = *engine->GetStockChangeCounter();
        // Request 1 takes the state from 1 to 2 (and leaves 3 alone).
        engine->GetParameters()->GetDrawModeState(0);
        EXPECT_TRUE(engine->BooleanUnify(sphere));
        EXPECT_EQ(counter + 1, *engine->GetStockChangeCounter());
        EXPECT_EQ(2u, engine->GetDrawModeStateValue());
        // The reported region is the full box of the mesh, not just the part of it that overlaps
        // the stock.
        const auto& box = sphere->GetBoundingBox();
        EXPECT_EQ(box.min, stock.GetModifiedRegion().min);
        EXPECT_EQ(box.max, stock.GetModifiedRegion().max);

        stock.GetModifiedRegion().SetEmpty();
        // Read again, because the union has raised it. The same value then serves both
        // subtractions: the miss must leave it alone and the hit must add exactly 1.
        counter = *engine->GetStockChangeCounter();
        EXPECT_FALSE(engine->BooleanSubtract(outside));
        EXPECT_EQ(counter, *engine->GetStockChangeCounter());
        EXPECT_FALSE(stock.GetModifiedRegion().IsInitialized());
        EXPECT_TRUE(engine->BooleanSubtract(sphere));
        EXPECT_EQ(counter + 1, *engine->GetStockChangeCounter());
    }
}

// The facade reads the caller's mesh without its non-const accessors, which
// would mark the mesh's cached box stale and have it walked again: a box the
// caller set is the one reported. A mesh the caller moved in between is
// reported with its new box.
TEST_F(MeshBooleanFacade, TheMeshBoxIsReadAsCachedAndFollowsTheCallersChanges)
{
    for (const std::int32_t model : {1, 3})
    {
        SCOPED_TRACE(model);
        MakeEngine(std::string(), false, false);
        PlaceStock(model, 20.0f, 10.0f, 0.5f);
        Ardeval::qnvWorkpiece& stock = *engine->GetWorkpiece();
        const MeshPointer sphere = Share(shapes::GeodesicSphere(4, 3.0, {10.1, 9.9, 10.05}));
        // A copy of the box, made 0.25 larger on two sides than the points call for. Recomputing
        // it from the points would lose that margin, so finding it in the region proves that the
        // cached box was used.
        cadcam::qn3dBoundingBox<float> grown = sphere->GetBoundingBox();
        grown.min.x -= 0.25f;
        grown.max.y += 0.25f;
        sphere->SetBoundingBox(grown);
        stock.GetModifiedRegion().SetEmpty();
        EXPECT_TRUE(engine->BooleanUnify(sphere));
        EXPECT_FALSE(sphere->IsBoundingBoxStale());
        EXPECT_EQ(grown.min, stock.GetModifiedRegion().min);
        EXPECT_EQ(grown.max, stock.GetModifiedRegion().max);

        // The pointer is not const, so this GetPoints marks the cached box stale, and the next
        // boolean has to recompute it. The margin from above is gone then: x runs from 10.1 - 4 -
        // 3 = 3.1 to 10.1 - 4 + 3 = 9.1.
        for (cadcam::qnTPoint3d<float>& p : sphere->GetPoints())
            p.x -= 4.0f;
        stock.GetModifiedRegion().SetEmpty();
        EXPECT_TRUE(engine->BooleanSubtract(sphere));
        EXPECT_FALSE(sphere->IsBoundingBoxStale());
        EXPECT_NEAR(10.1f - 4.0f - 3.0f, stock.GetModifiedRegion().min.x, 1e-3f);
        EXPECT_NEAR(10.1f - 4.0f + 3.0f, stock.GetModifiedRegion().max.x, 1e-3f);
    }
}

TEST_F(MeshBooleanFacade, TheTimersAndTheLogNameTheOperations)
{
    using Ardeval::GetEngineOperationInfo;
    using Ardeval::qnvEngineOperation;
    // The timer name carries the namespace and the log name does not, so the two cannot stand in
    // for each other.
    EXPECT_STREQ("Ardeval::qnvEngine::BooleanUnify", GetEngineOperationInfo(qnvEngineOperation::BooleanUnify).timerName);
    EXPECT_STREQ("Ardeval::qnvEngine::BooleanSubtract",
                 GetEngineOperationInfo(qnvEngineOperation::BooleanSubtract).timerName);
    EXPECT_STREQ("qnvEngine::BooleanUnify", GetEngineOperationInfo(qnvEngineOperation::BooleanUnify).logName);
}

// ---------------------------------------------------------------- ray parity oracle

std::vector<oracle::Triangle3> TrianglesOf(const shapes::Mesh& mesh)
{
    // Flattens the indexed mesh into separate triangles for the oracle. Widening float to double
    // is exact, so the oracle sees the very coordinates that the engine was given.
    std::vector<oracle::Triangle3> out;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
    {
        oracle::Triangle3 tri;
        for (int k = 0; k < 3; ++k)
        {
            const auto& p = mesh.GetTriangleVertex(t, static_cast<std::size_t>(k));
            tri[static_cast<std::size_t>(k)] = {double(p.x), double(p.y), double(p.z)};
        }
        out.push_back(tri);
    }
    return out;
}

// Anything other than 0 or 1 gives z, so callers have to keep the index within 0 to 2; they do so
// with a remainder by 3.
float Axis(const cadcam::qnTPoint3d<float>& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

struct NamedMesh
{
    const char* name;
    shapes::Mesh mesh;
};

// The sphere gives a ray one interval at most, while the torus and the box with a hole can be
// crossed twice by one ray, which tests the gap between. The uneven coordinates make it unlikely
// that a ray runs exactly through an edge or along a face, where counting crossings would be
// ambiguous.
std::vector<NamedMesh> OracleMeshes()
{
    return {{"sphere", shapes::GeodesicSphere(8, 4.0, {10.13, 7.91, 8.07})},
            {"torus", shapes::Torus(5.0, 1.5, 48, 24, {9.87, 8.11, 9.53})},
            {"box with a hole", shapes::BoxWithHole({3.07, 2.93, 6.11}, {15.13, 13.07, 12.09}, {6.03, 5.97},
                                                    {11.91, 10.03})}};
}

class MeshBooleanOracle : public enginecuttest::CutEngineTest
{
protected:
    // A stock with a slot cut through it by the 10 mm end mill.
    Ardeval::qnvWorkpiece& CutStock(std::int32_t model)
    {
        // Makes a new engine and stock on every call, so no combination of shape and operation
        // sees the result of another.
        MakeEngine(std::string(), false, true);
        PlaceStock(model, 20.0f, 10.0f, 0.5f);
        // With a radius of 5 the mill starts and ends clear of the range 0 to 20 in x, so the slot
        // is open at both ends. It leaves nails of differing material for the boolean to work on,
        // instead of a plain block.
        engine->Cut(At(-6.0f, 8.03f, 7.02f), At(26.0f, 8.03f, 7.02f));
        engine->OnSimulationEnded();
        return *engine->GetWorkpiece();
    }
};

TEST_F(MeshBooleanOracle, EveryNailOfTheThreeDirectionStockHoldsTheUnionOrTheDifference)
{
    for (const std::int32_t model : {3, 2})
        for (const NamedMesh& shape : OracleMeshes())
            for (const bool unify : {true, false})
            {
                SCOPED_TRACE(std::string(shape.name) + (unify ? " union, model " : " subtraction, model ") +
                             std::to_string(model));
                // The cast to a reference throws if the model number produced another kind of
                // stock.
                auto& stock = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(CutStock(model));
                // Nail points closer than the merge tolerance may have been joined by the stock,
                // so that much difference is allowed, plus a little for float rounding.
                const float tolerance = stock.GetNailPointMergeTolerance() + 1e-4f;
                // Copies the material of the nails before the boolean changes it, one list per
                // direction in the order of the cells. The lookup below relies on that order being
                // i + j * count.
                std::vector<std::vector<oracle::NailIntervalOracle>> before(3);
                for (int d = 0; d < 3; ++d)
                    for (const auto cell : stock.GetSurface(d).GetCells())
                        before[static_cast<std::size_t>(d)].emplace_back(*cell);

                const bool changed = unify ? engine->BooleanUnify(Share(shape.mesh))
                                           : engine->BooleanSubtract(Share(shape.mesh));
                EXPECT_TRUE(changed);

                const auto triangles = TrianglesOf(shape.mesh);
                // The world box limits what the boolean may do: mesh parts beyond it neither add
                // nor remove material.
                const auto lo = stock.GetWorldBoxMin(), hi = stock.GetWorldBoxMax();
                int wrong = 0, crossed = 0;
                for (int d = 0; d < 3; ++d)
                {
                    const Ardeval::qnvListSurface& s = stock.GetSurface(d);
                    // A model need not have nails in all three directions.
                    if (!s.IsInitialized())
                        continue;
                    // The two axes across the nails follow the direction cyclically: d = 0 has u
                    // along y and v along z, d = 1 has z and x, d = 2 has x and y.
                    const int a = (d + 1) % 3, b = (d + 2) % 3;
                    const auto& su = s.GetScalingU();
                    const auto& sv = s.GetScalingV();
                    const float base = s.GetBaseOffset();
                    for (int j = 0; j < sv.count; ++j)
                        for (int i = 0; i < su.count; ++i)
                        {
                            const float u = su.origin + float(i) * su.spacing;
                            const float v = sv.origin + float(j) * sv.spacing;
                            // A copy that starts as the old material and takes on the mesh
                            // intervals one by one, so a nail that the mesh misses is expected to
                            // stay as it was.
                            oracle::NailIntervalOracle expected =
                                before[std::size_t(d)][std::size_t(i) + std::size_t(j) * std::size_t(su.count)];
                            const bool inWorld =
                                u >= Axis(lo, a) && u <= Axis(hi, a) && v >= Axis(lo, b) && v <= Axis(hi, b);
                            if (inWorld)
                                for (const auto& in : oracle::RayIntervals(triangles, d, u, v, 0.0))
                                {
                                    // Counts intervals and not nails: a ray that passes through
                                    // the torus twice adds 2.
                                    ++crossed;
                                    // Clips the interval to the world box and then makes it
                                    // relative to the base, as nail values are. For the sphere
                                    // along z, 4.07 to 12.07 with a box top of, say, 10 and base 0
                                    // becomes 4.07 to 10.
                                    const float from = std::max(float(in.first), Axis(lo, d)) - base;
                                    const float to = std::min(float(in.second), Axis(hi, d)) - base;
                                    // An interval entirely beyond the box ends up empty or
                                    // reversed after clipping and must not reach the oracle.
                                    if (from >= to)
                                        continue;
                                    if (unify)
                                        expected.Add(from, to);
                                    else
                                        expected.Subtract(from, to);
                                }
                            const std::string differs = expected.MaterialDiffersBeyond(*s.GetNail(i, j), tolerance);
                            // The increment runs only for a nail that differs, so all of those are
                            // counted but no more than five are written out.
                            if (!differs.empty() && ++wrong <= 5)
                                ADD_FAILURE() << "direction " << d << " nail (" << i << ", " << j << "): " << differs;
                        }
                }
                EXPECT_EQ(0, wrong);
                // Guards against an oracle that finds no crossings, in which case unchanged nails
                // would pass without testing anything.
                EXPECT_GT(crossed, 100);
            }
}

TEST_F(MeshBooleanOracle, EveryNailOfTheThreeAxisStockRisesToTheMeshTopOrDropsToItsBottom)
{
    for (const NamedMesh& shape : OracleMeshes())
        for (const bool unify : {true, false})
        {
            SCOPED_TRACE(std::string(shape.name) + (unify ? " union" : " subtraction"));
            auto& stock = dynamic_cast<Ardeval::qnvFieldWorkpiece&>(CutStock(1));
            const int nx = stock.GetNailCountX(), ny = stock.GetNailCountY();
            // Stored row by row, i running fastest, which is the order in which the expected
            // height is looked up below.
            std::vector<float> before;
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i)
                    before.push_back(stock.GetNailHeight(i, j));
            const bool changed =
                unify ? engine->BooleanUnify(Share(shape.mesh)) : engine->BooleanSubtract(Share(shape.mesh));
            EXPECT_TRUE(changed);

            const auto triangles = TrianglesOf(shape.mesh);
            const auto& sx = stock.GetXYScalings()[0];
            const auto& sy = stock.GetXYScalings()[1];
            // Nail heights count from the field's origin, so the top of the field box is turned
            // into the same measure before it serves as the cap.
            const float base = stock.GetFieldOrigin().z;
            const float limit = stock.GetFieldBox().max.z - base;
            const float tolerance = stock.GetNailPointMergeTolerance() + 1e-4f;
            int wrong = 0, crossed = 0;
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i)
                {
                    const double x = sx.origin + float(i) * sx.spacing, y = sy.origin + float(j) * sy.spacing;
                    // The oracle's intervals run from low to high, so the end of the last one is
                    // the top of the mesh above this nail and the start of the first one is its
                    // bottom.
                    const auto hits = oracle::RayIntervals(triangles, 2, x, y, 0.0);
                    float expected = before[std::size_t(j) * std::size_t(nx) + std::size_t(i)];
                    if (!hits.empty())
                    {
                        ++crossed;
                        // A nail has a single height and cannot hold a gap, so a union fills up to
                        // the mesh top and a subtraction takes everything above the mesh bottom.
                        // With base 0, a cap of 10 and a mesh from 6.11 to 12.09, a nail of height
                        // 7.02 rises to 10 or drops to 6.11. The max and min keep a union from
                        // lowering a nail and a subtraction from raising one.
                        if (unify)
                            expected = std::max(expected, std::min(float(hits.back().second) - base, limit));
                        else
                            expected = std::min(expected, float(hits.front().first) - base);
                    }
                    // At or below the base there is no material, however deep.
                    const float actual = std::max(0.0f, stock.GetNailHeight(i, j));
                    if (std::fabs(std::max(0.0f, expected) - actual) > tolerance && ++wrong <= 5)
                        ADD_FAILURE() << "nail (" << i << ", " << j << "): expected " << expected << ", got "
                                      << actual;
                }
            EXPECT_EQ(0, wrong);
            // Here nails are counted, one for each ray that meets the mesh however often it does,
            // to show that the comparison covered changed nails too.
            EXPECT_GT(crossed, 100);
        }
}
} // namespace engine_mesh_boolean_test
