// The mesh boolean's own steps on real stocks: the grid and size checks and
// what they leave, the pairing of imported elements, the sentinel nails, a
// mesh outside the stock, a mesh around it, and the intersection buffers of
// the 3-axis stock.
#include <qnArdevalCore/meshproc/qnvMeshBoolean.h>

#include "engine/EngineCutTestSupport.h"
#include "meshproc/MeshBooleanShapes.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mesh_boolean_test
{
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvListSurface;
using Ardeval::qnvMeshBoolean;
using Ardeval::qnvSurfaceElementList;
using Mode = qnvMeshBoolean::Mode;
using Point = cadcam::qnTPoint3d<float>;
namespace shapes = meshbooleanshapes;

// Only misc::qnException is turned into text; any other exception passes through and fails the
// test by itself. The fixed text for a call that returns normally makes a missing exception show
// up as a plain string mismatch.
std::string MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return misc::qnstring(e.GetMessage()).ToStdString();
    }
    return "no exception";
}

// Every element height of the three surfaces, cell by cell.
std::vector<float> Heights(const qnvExtFieldWorkpiece& stock)
{
    std::vector<float> out;
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell cell : stock.GetSurface(d).GetCells())
        {
            for (const auto& e : *cell)
                out.push_back(e.height);
            // Marks the end of a cell. Without it, nails {1, 2} and {} would give the same list as
            // {1} and {2}, and an element moved to the neighbouring cell would go unnoticed.
            out.push_back(-1e30f);
        }
    return out;
}

class MeshBoolean : public enginecuttest::CutEngineTest
{
protected:
    // Places a stock for each call, so a loop over modes or models does not carry on with the
    // nails of the pass before. The cast throws std::bad_cast if the model yields another kind of
    // workpiece.
    qnvExtFieldWorkpiece& ExtStock(std::int32_t model)
    {
        MakeEngine(std::string(), false, false);
        PlaceStock(model, 20.0f, 10.0f, 0.5f);
        return dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
    }
};

TEST_F(MeshBoolean, AGridOtherThanTheStocksIsRefusedInBothModesBeforeAnyNailChanges)
{
    const auto sphere = shapes::GeodesicSphere(4, 3.0, {10.1, 9.9, 10.05});
    for (const Mode mode : {Mode::Union, Mode::Subtraction})
    {
        SCOPED_TRACE(int(mode));
        qnvExtFieldWorkpiece& stock = ExtStock(3);
        // The Y surface keeps its grid while the Z surface, which the X and Y
        // scalings come from, grows by a column.
        qnvListSurface& z = stock.GetSurface(2);
        // Count and length grow together by one spacing, so the scaling stays consistent in itself
        // and differs only from the other surfaces.
        auto u = z.GetScalingU();
        u.count += 1;
        u.length += u.spacing;
        z.Initialize(u, z.GetScalingV(), z.GetBaseOffset(), z.GetRange());
        // Taken after the Z surface was set up again, so the comparison below covers the refused
        // call alone.
        const std::vector<float> before = Heights(stock);
        EXPECT_EQ("Import wp does not match stock in qnvMeshBoolean::Combine!",
                  MessageOf([&] {
                      if (mode == Mode::Union)
                          qnvMeshBoolean::Combine(sphere, stock);
                      else
                          qnvMeshBoolean::Subtract(sphere, stock);
                  }));
        EXPECT_EQ(before, Heights(stock));
    }
}

TEST_F(MeshBoolean, AStockWithoutInitialGeometryFailsAfterTheFlushAlone)
{
    // Given a grid but no initial geometry, so the grid exists while the request for the geometry
    // throws. Both calls use the same stock, and the second must fail just as the first did.
    qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    using Scaling = qnvExtFieldWorkpiece::Scaling;
    qnvExtFieldWorkpiece::Box world;
    stock.InitializeWorldFromScaling(Scaling(11, 1.0f, 10.0f, 0.0f), Scaling(11, 1.0f, 10.0f, 0.0f),
                                     Scaling(11, 1.0f, 10.0f, 0.0f), world, 1.0f);
    const auto sphere = shapes::GeodesicSphere(3, 3.0, {5.1, 4.9, 5.05});
    EXPECT_EQ("Cannot return initial geometry! Workpiece was not initialized yet!",
              MessageOf([&] { qnvMeshBoolean::Combine(sphere, stock); }));
    EXPECT_EQ("Cannot return initial geometry! Workpiece was not initialized yet!",
              MessageOf([&] { qnvMeshBoolean::Subtract(sphere, stock); }));
    // Compares the cell itself with the surface's shared empty nail, not just its contents: a cell
    // given an empty list of its own would fail here.
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell cell : stock.GetSurface(d).GetCells())
            EXPECT_EQ(stock.GetSurface(d).GetEmptyNail(), cell);
}

TEST_F(MeshBoolean, ApplyCombineRefusesSurfacesOfDifferentNailCounts)
{
    // Relies on the surfaces 0 and 2 of this stock having different nail counts. Calling
    // ApplyCombine directly reaches its own size check without going through Combine.
    qnvExtFieldWorkpiece& stock = ExtStock(3);
    const Ardeval::qnvIntervalContext context;
    EXPECT_EQ("Sizes of surfaces do not match in qnvMeshBoolean::ApplyCombine!",
              MessageOf([&] {
                  qnvMeshBoolean::ApplyCombine(stock.GetSurface(0), stock.GetSurface(2), context, Mode::Union);
              }));
}

// Nails as (height, normal along the nail) pairs.
qnvSurfaceElementList Nail(const std::vector<std::pair<float, float>>& elements)
{
    // Elements keep the order given, so callers list them by ascending height. A normal of -1
    // marks the lower end of a piece of material and +1 its upper end; {0, -1}, {3, 1} is material
    // from 0 to 3.
    qnvSurfaceElementList nail;
    for (const auto& e : elements)
    {
        Ardeval::qnvVertexData data;
        data.normal[2] = e.second;
        nail.emplace_back(e.first, data);
    }
    return nail;
}

TEST_F(MeshBoolean, CombineNailTakesElementsInPairsAndIgnoresAnOddLastOne)
{
    const Ardeval::qnvIntervalContext context;
    struct Case
    {
        // The flag is the expected return value, and the heights are what the stock nail must hold
        // afterwards.
        const char* what;
        Mode mode;
        std::vector<std::pair<float, float>> imported;
        std::vector<std::pair<float, float>> stock;
        bool changed;
        std::vector<float> heights;
    };
    // In the first case the imported pairs are 1 to 2 and 5 to 6, and the 8 has no partner. Joined
    // with stock from 1.5 to 3 they give 1 to 3 and 5 to 6. The splitting case takes 1 to 2 out of
    // 0 to 3, leaving 0 to 1 and 2 to 3, and drops the 9. A lone element forms no pair, so nothing
    // changes.
    const std::vector<Case> cases = {
        {"union of two pairs and an odd one", Mode::Union, {{1, -1}, {2, 1}, {5, -1}, {6, 1}, {8, -1}},
         {{1.5f, -1}, {3, 1}}, true, {1, 3, 5, 6}},
        {"union inside material", Mode::Union, {{1, -1}, {2, 1}}, {{0, -1}, {3, 1}}, false, {0, 3}},
        {"subtraction splits", Mode::Subtraction, {{1, -1}, {2, 1}, {9, -1}}, {{0, -1}, {3, 1}}, true,
         {0, 1, 2, 3}},
        {"subtraction in air", Mode::Subtraction, {{4, -1}, {5, 1}}, {{0, -1}, {3, 1}}, false, {0, 3}},
        {"a single element alone", Mode::Union, {{4, -1}}, {{0, -1}, {3, 1}}, false, {0, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        qnvSurfaceElementList stockNail = Nail(c.stock);
        // The stock nail is edited in place, so a fresh one is built for each case.
        EXPECT_EQ(c.changed, qnvMeshBoolean::CombineNail(context, Nail(c.imported), stockNail, c.mode));
        std::vector<float> heights;
        for (const auto& e : stockNail)
            heights.push_back(e.height);
        EXPECT_EQ(c.heights, heights);
    }
    // The subtraction's new surfaces face the material that is left.
    qnvSurfaceElementList stockNail = Nail({{0, -1}, {3, 1}});
    qnvMeshBoolean::CombineNail(context, Nail({{1, -1}, {2, 1}}), stockNail, Mode::Subtraction);
    ASSERT_EQ(4u, stockNail.size());
    // Element 1, at height 1, now closes the lower piece and faces up; element 2, at height 2,
    // opens the upper piece and faces down. Both are the reverse of the imported normals at these
    // heights.
    EXPECT_GT(stockNail[1].vertexData.normal[2], 0.0f);
    EXPECT_LT(stockNail[2].vertexData.normal[2], 0.0f);
}

TEST_F(MeshBoolean, GetNailForWriteByIndexCopiesSentinelsAndChecksTheIndex)
{
    qnvExtFieldWorkpiece& stock = ExtStock(3);
    qnvListSurface& z = stock.GetSurface(2);
    const std::size_t count = z.GetCells().size();
    const std::size_t last = count - 1;
    // The test needs a cell that still shares a sentinel, otherwise no copy would be made and the
    // checks below would show nothing.
    ASSERT_TRUE(z.IsSentinel(z.GetCells()[last]));
    // Copied by value before write access is asked for, to have the original contents to compare
    // with.
    const qnvSurfaceElementList sentinel = *z.GetCells()[last];
    qnvSurfaceElementList* nail = z.GetNailForWriteByIndex(last);
    EXPECT_FALSE(z.IsSentinel(nail));
    EXPECT_EQ(nail, z.GetCells()[last]);
    EXPECT_EQ(sentinel.size(), nail->size());
    // A second request returns the same list: the cell already owns its nail, so it is not copied
    // again.
    EXPECT_EQ(nail, z.GetNailForWriteByIndex(last));
    try
    {
        z.GetNailForWriteByIndex(count);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        // The exact wording is part of the check. The text thrown by std::vector::at differs
        // between standard libraries, so it cannot be relied on to match.
        EXPECT_EQ(std::string("invalid vector<T> subscript"), e.what());
    }
}

TEST_F(MeshBoolean, EmptyImportedNailsLeaveTheStocksSentinelNailsShared)
{
    qnvExtFieldWorkpiece& stock = ExtStock(3);
    // A small sphere touches few cells; every other cell stays on its sentinel.
    const auto sphere = shapes::GeodesicSphere(4, 1.2, {10.1, 9.9, 10.05});
    // Counted per direction, as the number of cells on sentinels can differ between the surfaces.
    std::size_t sharedBefore[3] = {0, 0, 0};
    for (int d = 0; d < 3; ++d)
        for (const auto cell : stock.GetSurface(d).GetCells())
            sharedBefore[d] += stock.GetSurface(d).IsSentinel(cell) ? 1u : 0u;
    EXPECT_TRUE(qnvMeshBoolean::Combine(sphere, stock));
    for (int d = 0; d < 3; ++d)
    {
        std::size_t shared = 0;
        for (const auto cell : stock.GetSurface(d).GetCells())
            shared += stock.GetSurface(d).IsSentinel(cell) ? 1u : 0u;
        // The two bounds work together: some cells must have got a nail of their own, but fewer
        // than 40 per surface. Asking for write access to every cell would break the second one.
        EXPECT_LT(shared, sharedBefore[d]);
        // At most the cells under the sphere's box were unshared.
        EXPECT_GT(shared + 40u, sharedBefore[d]);
    }
}

TEST_F(MeshBoolean, AMeshOutsideTheWorldBoxChangesAndInvalidatesNothing)
{
    for (const std::int32_t model : {2, 3})
    {
        SCOPED_TRACE(model);
        qnvExtFieldWorkpiece& stock = ExtStock(model);
        // Clears whatever is marked as changed so far, so that a region found at the end can only
        // come from the calls below.
        stock.ResetChangedRegions();
        const std::vector<float> before = Heights(stock);
        // With a radius of 3, the first sphere spans z from 27 to 33 and the second x from 37 to
        // 43, so each misses the stock along a different axis.
        for (const auto& centre : std::vector<std::array<double, 3>>{{10.1, 9.9, 30.0}, {40.0, 9.9, 5.0}})
        {
            const auto sphere = shapes::GeodesicSphere(4, 3.0, centre);
            EXPECT_FALSE(qnvMeshBoolean::Combine(sphere, stock));
            EXPECT_FALSE(qnvMeshBoolean::Subtract(sphere, stock));
        }
        EXPECT_EQ(before, Heights(stock));
        for (int d = 0; d < 3; ++d)
            EXPECT_FALSE(stock.GetChangedRegion(d).IsInitialized());
    }
}

TEST_F(MeshBoolean, SubtractingAMeshAroundTheStockLeavesNoMaterial)
{
    for (const std::int32_t model : {2, 3})
    {
        SCOPED_TRACE(model);
        qnvExtFieldWorkpiece& stock = ExtStock(model);
        // The flat facets cut inside the radius of 30, but the mesh must still enclose the whole
        // stock, or some cells below would keep material.
        const auto around = shapes::GeodesicSphere(6, 30.0, {10.1, 9.9, 5.05});
        EXPECT_TRUE(qnvMeshBoolean::Subtract(around, stock));
        for (int d = 0; d < 3; ++d)
            for (const qnvListSurface::Cell cell : stock.GetSurface(d).GetCells())
                EXPECT_TRUE(cell->empty());
        EXPECT_NEAR(0.0f, stock.GetVolume(), 1e-3f);
        // The return value tells whether anything changed, not whether the call succeeded: with no
        // material left, the same subtraction returns false.
        EXPECT_FALSE(qnvMeshBoolean::Subtract(around, stock));
    }
}

TEST_F(MeshBoolean, TheThreeAxisStockReleasesItsBuffersAfterAChangingUnionOnly)
{
    MakeEngine(std::string(), false, false);
    PlaceStock(1, 20.0f, 10.0f, 0.5f);
    auto& field = dynamic_cast<Ardeval::qnvFieldWorkpiece&>(*engine->GetWorkpiece());
    // The first sphere spans z from 6.05 to 12.05 and sticks out of the top; the second spans 2.05
    // to 8.05 and lies within the material.
    const auto above = shapes::GeodesicSphere(4, 3.0, {10.1, 9.9, 9.05});
    const auto inside = shapes::GeodesicSphere(4, 3.0, {10.1, 9.9, 5.05});
    struct Case
    {
        const char* what;
        bool unite;
        // Refers to the meshes declared above, which must outlive the list of cases.
        const shapes::Mesh& mesh;
        bool changed;
        std::size_t divisionsAfter;
    };
    // All cases run on one stock, so their order matters. The subtraction comes last: before it,
    // the space of the inner sphere is still full and the union there changes nothing.
    const std::vector<Case> cases = {
        {"union above the top", true, above, true, 0},
        {"union below the top", true, inside, false, 2},
        {"subtraction", false, inside, true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set again for each case because a changing union leaves no divisions. Starting from 2, a
        // count of 0 afterwards means the buffers were released and 2 that they were kept.
        field.GetFieldStructures().Resize(2);
        ASSERT_EQ(2u, field.GetFieldStructures().GetDivisionCount());
        const bool changed = c.unite ? qnvMeshBoolean::Combine(c.mesh, field) : qnvMeshBoolean::Subtract(c.mesh, field);
        EXPECT_EQ(c.changed, changed);
        EXPECT_EQ(c.divisionsAfter, field.GetFieldStructures().GetDivisionCount());
    }
}
} // namespace mesh_boolean_test
