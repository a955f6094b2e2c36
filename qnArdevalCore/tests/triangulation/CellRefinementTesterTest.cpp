// The same-surface test over its flag words and move states, the three
// refinement tests on hand-made cell grids case by case, and the two-sheet
// test on a real three-direction stock holding a plate, flat and tilted,
// against the plate's own geometry: boxes that meet only its big faces are
// accepted, boxes around one of its edges are refined.
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnCachedSubvolume.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/triangulation/CellRefinementTester.h>
#include <qnArdevalCore/triangulation/EdgeVertexClassifier.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace cell_refinement_tester_test
{

namespace CellRefinementTesterTest
{
using namespace Ardeval;
using Box = qnvExtFieldWorkpiece::Box;
using P = qnvExtFieldWorkpiece::Point;
using Scaling = qnvExtFieldWorkpiece::Scaling;
using Frame = MATH::Frame<float>;

// ------------------------------------------------------------ same surface

// A simulation list with two tools and three moves: operations 5, 5, 6 and
// attribute words (tool indices) 0, 1, 0.
struct MoveScene
{
    // Moves run end to end along x, move m from x = m to m + 1, and the view is made last, once
    // the tools and moves are in the list. The rows below lean on the pattern: moves 0 and 1 share
    // an operation but not a tool index, moves 0 and 2 share a tool index but not an operation.
    MoveScene()
    {
        simulation.tools.AppendTool(qnvToolPointer(new qnvTool(enginetooltest::EndMill(), 1, 1)));
        simulation.tools.AppendTool(qnvToolPointer(new qnvTool(enginetooltest::EndMill(), 2, 1)));
        const std::int32_t operations[3] = {5, 5, 6};
        const std::int64_t attributes[3] = {0, 1, 0};
        for (int m = 0; m < 3; ++m)
        {
            qnvAdditionalMoveParameters parameters;
            parameters.toolIdx = attributes[m];
            parameters.operationId = operations[m];
            simulation.moveList.AppendMove(
                qnvGeneralLinearToolTrace(Frame(P(float(m), 0, 0), MATH::Quaternion<float>()),
                                          Frame(P(float(m) + 1.0f, 0, 0), MATH::Quaternion<float>())),
                parameters);
        }
        view = std::make_unique<qnvMoveListView>(simulation, qnvLocalMoveList::Region());
    }

    // Members are destroyed in reverse order, so the view goes before the list it was built from.
    // Keep this order when adding members.
    qnvSimulationList simulation;
    std::unique_ptr<qnvMoveListView> view;
};

// A vertex with the given move (-1 none), colour, tag and gouge/excess value.
struct SourceOf
{
    // The test rows fill these fields by position, so their order matters: {0, 7, 3} is move 0,
    // colour 7, tag 3 and deviation 0. A new field belongs at the end.
    std::int32_t move = -1;
    // Both vertices of a row that names no colour get 7, so such a row can differ only in what its
    // flags test.
    std::uint32_t colour = 7;
    std::uint8_t tag = 0;
    float deviation = 0.0f;
};

struct SurfaceVertex
{
    // The point keeps the address of this object's own data. A copied SurfaceVertex would still
    // point into the one it was copied from, so the tests construct each vertex in place.
    explicit SurfaceVertex(const SourceOf& s)
    {
        // A negative move skips the call and leaves the stamp at its default, which the classifier
        // is expected to read as no move.
        if (s.move >= 0)
            data.SetMoveIndex(s.move);
        data.flag0 = s.tag;
        // The vertex holds the encoded value, not the float. After encoding, the rows expect 0.25
        // and 0.2505 to be the same surface and 0.25 and 0.252 to be different ones.
        EncodeGougeExcessValue(data.deviation, s.deviation, 3);
        point.colour = s.colour;
        point.vertexData = &data;
    }
    qnvVertexData data;
    qnvNailPoint point;
};

TEST(EdgeVertexClassifier, SameSurfaceOverFlagWordsAndMoveStates)
{
    MoveScene scene;
    // A stamp that names a move past the list (index 9) and one below 4.
    const std::int32_t pastTheList = 9;
    // Rows that set two flags fix how the tests combine. Moves 0 and 1 with tags 3 and 4 are still
    // one surface under 0x02 | 0x04, because the equal operation 5 settles it and the tag is not
    // asked. Deviation is different: under 0x01 | 0x02 the same two moves fail on 1.0 against
    // 1.01, so there both must agree.
    const struct
    {
        const char* what;
        std::int32_t flags;
        bool withMoves;
        SourceOf a, b;
        bool same;
    } cases[] = {
        {"flags 0, any moves", 0, true, {0}, {2}, true},
        {"flags 0, colours differ", 0, true, {0, 7}, {0, 8}, false},
        {"no flag reads the tag", 0, true, {0, 7, 1}, {0, 7, 2}, true},
        {"deviation 0.0005 apart", 0x01, false, {-1, 7, 0, 0.25f}, {-1, 7, 0, 0.2505f}, true},
        {"deviation 0.002 apart", 0x01, false, {-1, 7, 0, 0.25f}, {-1, 7, 0, 0.252f}, false},
        {"deviation apart, colours first", 0x01, false, {-1, 7, 0, 0.25f}, {-1, 8, 0, 0.25f}, false},
        {"operation, both without move", 0x02, true, {-1}, {-1}, true},
        {"operation, a without move", 0x02, true, {-1}, {0}, false},
        {"operation, b without move", 0x02, true, {0}, {-1}, false},
        {"operation, equal ids", 0x02, true, {0}, {1}, true},
        {"operation, different ids", 0x02, true, {0}, {2}, false},
        {"operation, no move list", 0x02, false, {0}, {2}, true},
        {"operation, no move list, one stamp", 0x02, false, {0}, {-1}, true},
        {"operation, index past the list", 0x02, true, {pastTheList}, {-1}, true},
        {"operation, index past the list and a move", 0x02, true, {pastTheList}, {0}, false},
        {"attribute, equal words", 0x10, true, {0}, {2}, true},
        {"attribute, different words", 0x10, true, {0}, {1}, false},
        {"attribute, b without move", 0x10, true, {1}, {-1}, false},
        {"move, the same", 0x20, true, {1}, {1}, true},
        {"move, two moves", 0x20, true, {0}, {1}, false},
        {"move, no move list", 0x20, false, {0}, {1}, true},
        {"move, one without", 0x20, true, {-1}, {1}, false},
        {"tag, equal", 0x04, true, {0, 7, 3}, {2, 7, 3}, true},
        {"tag, different", 0x04, true, {0, 7, 3}, {0, 7, 4}, false},
        {"operation decides before tag", 0x02 | 0x04, true, {0, 7, 3}, {1, 7, 4}, true},
        {"operation decides before tag, differs", 0x02 | 0x04, true, {0, 7, 3}, {2, 7, 3}, false},
        {"attribute before move", 0x10 | 0x20, true, {0}, {2}, true},
        {"operation before attribute", 0x02 | 0x10, true, {0}, {1}, true},
        {"deviation and operation", 0x01 | 0x02, true, {0, 7, 0, 1.0f}, {1, 7, 0, 1.01f}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EdgeVertexClassifier classifier;
        classifier.testFlags = c.flags;
        // Without a move list there is nothing to look a stamp up in, and the rows expect the
        // operation and move tests to pass whatever the stamps are, even when just one vertex has
        // a move.
        classifier.moves = c.withMoves ? scene.view.get() : nullptr;
        const SurfaceVertex a(c.a), b(c.b);
        EXPECT_EQ(c.same, classifier.IsSameSurface(a.point, b.point));
        // The swapped call catches a comparison that handles a missing move on one side only.
        EXPECT_EQ(c.same, classifier.IsSameSurface(b.point, a.point)) << "symmetric";
    }
}

TEST(EdgeVertexClassifier, StampsBelowFourHaveNoMoveAndMissingDataIsDefault)
{
    MoveScene scene;
    EdgeVertexClassifier classifier;
    classifier.testFlags = EdgeVertexClassifier::kSameOperation;
    classifier.moves = scene.view.get();
    for (std::int32_t stamp : {0, 1, 2, 3})
    {
        SCOPED_TRACE(stamp);
        // Both vertices are rebuilt for each stamp, so b starts again with move 0 and the first
        // check compares a low stamp with a real move.
        SurfaceVertex a(SourceOf{}), b(SourceOf{0});
        a.data.stamp = stamp;
        EXPECT_FALSE(classifier.IsSameSurface(a.point, b.point));
        // Pairs stamp 0 with 3 and 1 with 2, so the two numbers differ each time. They must still
        // compare equal, since none of them names a move.
        b.data.stamp = 3 - stamp;
        EXPECT_TRUE(classifier.IsSameSurface(a.point, b.point));
    }
    // A vertex without source data reads as one without move, tag or value.
    qnvNailPoint bare;
    // Colour 0 replaces the default 7 because colours are compared whatever the flags are, and the
    // bare point is expected to match 0.
    SurfaceVertex none(SourceOf{-1, 0});
    EXPECT_TRUE(classifier.IsSameSurface(bare, none.point));
    classifier.testFlags = EdgeVertexClassifier::kSameDeviation;
    // Writes the encoded field directly, past the encoder that SurfaceVertex uses: -1 is the
    // stored value that a vertex without source data has to match.
    none.data.deviation = -1;
    EXPECT_TRUE(classifier.IsSameSurface(bare, none.point));
    // CellGrid::Tester passes a classifier in this state. With no flags set, the grid tests below
    // can separate surfaces by colour but not by move, tag or deviation.
    const EdgeVertexClassifier defaults;
    EXPECT_EQ(0, defaults.options.mode);
    EXPECT_EQ(1, defaults.options.first);
    EXPECT_EQ(1, defaults.options.second);
    EXPECT_EQ(0, defaults.options.third);
    EXPECT_EQ(0, defaults.testFlags);
    EXPECT_EQ(nullptr, defaults.moves);
}

// ------------------------------------------------------ hand-made cell grids

// Cells 0 .. side - 1 on each axis, nails 0 .. side - 1 per grid axis, filled
// vertex by vertex; the stock only gives the precision (1).
class CellGrid
{
public:
    // The nails start empty and take their memory from the arena of the cache that holds them. A
    // side of n gives nail indices 0 to n - 1, so a box's upper corner index must stay below n.
    explicit CellGrid(int side) : m_side(side), m_cached(std::make_shared<qnCachedSubvolume>(std::size_t(1) << 20))
    {
        m_stock.SetDirectionMode(true);
        m_stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(4, 4, 4)), 0.0f, Box(), 1.0f, Box());
        for (int block = 0; block < 3; ++block)
        {
            qnCachedSubvolume::DirectionBlock& b = m_cached->GetBlock(block);
            b.nailsPerSide = side;
            for (int q = 0; q < side * side; ++q)
                b.nails.emplace_back(qnvArenaAllocator<qnvNailPoint>(&m_cached->GetArena()));
        }
        // The triangle stores the address of m_stock and shares m_cached, so a CellGrid has to
        // stay where it was built. The triangle of a copy would still refer to the first grid's
        // stock.
        triangle.workpiece = &m_stock;
        triangle.cachedElements = m_cached;
        for (int i = 0; i < 3; ++i)
            triangle.fieldCount[i] = std::uint64_t(side);
        // The case tables are built around these two values. On a face line an offset of 1e-4
        // passes and 0.01 fails; on an inner nail 0.005 passes and 0.01 fails. Changing a
        // tolerance here means working the tables out again.
        triangle.smallTolerance = 3e-4f;
        triangle.largeTolerance = 6e-3f;
        triangle.maxError = 0.01f;
        // The plane fit rows use an offset of 0.05, which lies between this tolerance and the
        // decimation tolerance of 0.01, so the result shows which of the two was applied.
        triangle.renderTolerance = 0.1f;
        triangle.decimationTolerance = 0.01f;
    }

    // A vertex on the nail along k through grid (u, v) (u on axis k + 1, v
    // on axis k + 2), in cell `cell` along k, at the position with the normal.
    qnvNailPoint& Add(int k, int u, int v, int cell, const std::array<float, 3>& position,
                      const std::array<float, 3>& normal, std::uint32_t colour = 0)
    {
        // Nails along axis k sit in block (k + 1) % 3, with u running fastest. On a grid of side
        // 6, the z nail at x = 3, y = 1 is nail 3 + 1 * 6 = 9 of block 0.
        qnCachedSubvolume::Points& nail =
            m_cached->GetBlock((k + 1) % 3).nails[std::size_t(u) + std::size_t(v) * std::size_t(m_side)];
        qnvNailPoint p;
        // The cell is taken as given and not checked against the position. Some tests use this to
        // put a vertex at z = 2.7 into cell 1, so that it stays inside a box one cell high.
        p.cell = cell;
        p.colour = colour;
        for (int i = 0; i < 3; ++i)
        {
            p.position[i] = position[std::size_t(i)];
            p.normal[i] = normal[std::size_t(i)];
        }
        // Keeps the nail sorted by cell whatever the order of the calls. Vertices of the same cell
        // stay in the order they were added, because upper_bound lands behind the equal ones.
        const auto at = std::upper_bound(nail.begin(), nail.end(), cell,
                                         [](std::int32_t c, const qnvNailPoint& q) { return c < q.cell; });
        return *nail.insert(at, p);
    }

    // The tester reads the triangle at the time of each test, not when it is made. Tests change
    // atFarBorder, fieldCount and start afterwards and expect the next call to follow, so the grid
    // must outlive its tester.
    CellRefinementTester Tester() const { return CellRefinementTester(triangle, EdgeVertexClassifier()); }

    qnvCollectTriangle triangle;

private:
    int m_side;
    qnvExtFieldWorkpiece m_stock;
    std::shared_ptr<qnCachedSubvolume> m_cached;
};

const std::array<float, 3> kUp = {0, 0, 1};
const std::array<float, 3> kDown = {0, 0, -1};

TEST(CellRefinementTester, BoxesWithoutVertices)
{
    CellGrid grid(6);
    const CellRefinementTester tester = grid.Tester();
    EXPECT_FALSE(tester.TestTwoSheets(1, 1, 1, 2, 2, 2)) << "nothing to refine";
    EXPECT_FALSE(tester.TestTangentPlane(1, 1, 1, 2, 2, 2));
    // Here true means refine. With fewer than three samples the fit has no plane and asks for
    // refinement, while the other two tests accept the same empty box.
    EXPECT_TRUE(tester.TestPlaneFit(1, 1, 1, 2, 2, 2)) << "no plane from no sample";

    // The box starts at cell (1, 1, 1) and spans 2 cells per axis, so it reads nails 1 to 3 and
    // cells 1 and 2. This vertex lies on its lower corner nail.
    grid.Add(2, 1, 1, 1, {1, 1, 1.5f}, kUp);
    EXPECT_FALSE(tester.TestTangentPlane(1, 1, 1, 2, 2, 2)) << "a single vertex";
    EXPECT_FALSE(tester.TestTwoSheets(1, 1, 1, 2, 2, 2));
    grid.Add(2, 3, 1, 1, {3, 1, 1.5f}, kUp);
    EXPECT_TRUE(tester.TestPlaneFit(1, 1, 1, 2, 2, 2)) << "two samples";
    grid.Add(2, 1, 3, 1, {1, 3, 1.5f}, kUp);
    EXPECT_FALSE(tester.TestPlaneFit(1, 1, 1, 2, 2, 2)) << "three samples on one plane";
    // A vertex in the box's upper cell layer belongs to the next box.
    grid.Add(2, 2, 2, 3, {2, 2, 3.5f}, kDown);
    // A downward normal two units above the other three vertices would spoil both plane tests, so
    // the unchanged answers show that cell 3 was left out.
    EXPECT_FALSE(tester.TestTangentPlane(1, 1, 1, 2, 2, 2));
    EXPECT_FALSE(tester.TestPlaneFit(1, 1, 1, 2, 2, 2));
}

TEST(CellRefinementTester, BoxesBeyondTheFarBorderAreNotRead)
{
    CellGrid grid(6);
    // A zero normal would throw if the box were read.
    grid.Add(2, 3, 0, 0, {3, 0, 0.5f}, {0, 0, 0});
    const CellRefinementTester tester = grid.Tester();
    grid.triangle.atFarBorder = true;
    // With 2 or 3 nails the last one is at x = 1 or x = 2, before the box's start at 3, so the box
    // is accepted without a look at the zero normal.
    for (std::uint64_t count : {2u, 3u})
    {
        SCOPED_TRACE(count);
        grid.triangle.fieldCount[0] = count;
        EXPECT_FALSE(tester.TestTwoSheets(3, 0, 0, 1, 1, 1));
    }
    // Four nails make nail 3 the last one. The box now starts on it and is read, and the zero
    // normal surfaces as code 2189.
    grid.triangle.fieldCount[0] = 4;
    geometry_test::ExpectCadcamCode([&] { tester.TestTwoSheets(3, 0, 0, 1, 1, 1); }, 2189);
    grid.triangle.atFarBorder = false;
    geometry_test::ExpectCadcamCode([&] { tester.TestTwoSheets(3, 0, 0, 1, 1, 1); }, 2189);

    // The plane tests stop at the field's last nail: with three nails the
    // box's x range of nails (3 .. 2) is empty, with four it holds nail 3.
    grid.triangle.atFarBorder = true;
    grid.triangle.fieldCount[0] = 3;
    EXPECT_FALSE(tester.TestTangentPlane(3, 0, 0, 1, 1, 1));
    EXPECT_TRUE(tester.TestPlaneFit(3, 0, 0, 1, 1, 1));
    grid.triangle.fieldCount[0] = 4;
    geometry_test::ExpectCadcamCode([&] { tester.TestTangentPlane(3, 0, 0, 1, 1, 1); }, 2189);
    // Three samples, the nails at x = 4 not read.
    grid.Add(2, 4, 0, 0, {4, 0, 0.5f}, {0, 0, 0});
    // This vertex and the next bring the box to three samples. The fit answers true on fewer, as
    // the test above shows, so only now must the zero normal at (3, 0) be reported.
    grid.Add(2, 3, 1, 0, {3, 1, 0.5f}, kUp);
    grid.Add(0, 0, 0, 3, {3.5f, 0, 0.5f}, kUp);
    geometry_test::ExpectCadcamCode([&] { tester.TestPlaneFit(3, 0, 0, 1, 1, 1); }, 2189);
}

TEST(CellRefinementTester, ZeroNormalsThrowFromEveryTest)
{
    CellGrid grid(4);
    grid.Add(2, 1, 1, 1, {1, 1, 1.5f}, kUp);
    grid.Add(2, 2, 1, 1, {2, 1, 1.5f}, kUp);
    // The zero normal sits on an x nail while two z nails hold good ones, so checking just the
    // first vertex would not be enough. The three vertices also give the plane fit its minimum
    // number of samples.
    grid.Add(0, 1, 1, 1, {1.5f, 1, 1.5f}, {0, 0, 0});
    const CellRefinementTester tester = grid.Tester();
    geometry_test::ExpectCadcamCode([&] { tester.TestTwoSheets(1, 1, 1, 1, 1, 1); }, 2189);
    geometry_test::ExpectCadcamCode([&] { tester.TestPlaneFit(1, 1, 1, 1, 1, 1); }, 2189);
    geometry_test::ExpectCadcamCode([&] { tester.TestTangentPlane(1, 1, 1, 1, 1, 1); }, 2189);
}

// The whole message is compared, so its wording is part of what callers can rely on. An exception
// of another type passes the handler and is left to GoogleTest to report as a failure.
template <typename F> void ExpectOutOfRange(F&& call)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_EQ(std::string("vector::at out of range"), e.what());
    }
}

TEST(CellRefinementTester, CornerNailsPastTheGridThrow)
{
    CellGrid grid(4);
    const CellRefinementTester tester = grid.Tester();
    // The upper corner nails along y lie on grid row 4 of a 4 x 4 grid.
    ExpectOutOfRange([&] { tester.TestTwoSheets(0, 3, 0, 1, 1, 1); });
    // A box at y cell 3 with size 1 needs nail row 3 + 1 = 4, while the grid has rows 0 to 3. The
    // grid is empty, so the error comes from looking up the nail and not from a vertex.
    ExpectOutOfRange([&] { tester.TestPlaneFit(0, 3, 0, 1, 1, 1); });
    ExpectOutOfRange([&] { tester.TestTangentPlane(0, 3, 0, 1, 1, 1); });
    // A sub-volume that starts past the box.
    grid.triangle.start[2] = 2;
    // The box starts at cell 1 and the sub-volume at cell 2, so the box's place within it would be
    // 1 - 2, ahead of the first cell.
    ExpectOutOfRange([&] { tester.TestTwoSheets(0, 0, 1, 1, 1, 1); });
    geometry_test::ExpectRootMessage(
        [&]
        {
            // Neither the workpiece nor the cached elements are set, and the test expects an
            // exception in place of a read through a null pointer.
            qnvCollectTriangle bare;
            CellRefinementTester(bare, EdgeVertexClassifier()).TestTwoSheets(0, 0, 0, 1, 1, 1);
        },
        L"Accessing QN_NULL pointer");
}

TEST(CellRefinementTester, TheBackSideLiesMoreThanAPrecisionAway)
{
    const struct
    {
        // Height of the second vertex; the first lies at 1.2 and the precision is 1. So 2.2 is 1.0
        // away and 2.2005 is 1.0005 away, both under the limit of 1.001, while 2.7 is 1.5 away and
        // can start a back sheet.
        float backZ;
        std::array<float, 3> backNormal;
        bool refine;
    } cases[] = {
        {2.2f, kDown, true},                  // exactly 1.0 x precision
        {2.2005f, kDown, true},               // below 1.001 x precision
        {2.7f, kDown, false},                 // 1.5 x precision
        {2.7f, {0, 0.01f, -1}, true},         // not opposite within 1e-6
        {2.7f, {0.3f, 0, 1}, true},           // on neither sheet
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.backZ << " " << c.backNormal[1]);
        CellGrid grid(4);
        grid.Add(2, 1, 1, 1, {1, 1, 1.2f}, kUp);
        grid.Add(2, 2, 1, 1, {2, 1, c.backZ}, c.backNormal);
        EXPECT_EQ(c.refine, grid.Tester().TestTwoSheets(1, 1, 1, 1, 1, 1));
    }
}

TEST(CellRefinementTester, OneSheetTakesOneVertexPerEdgeAndSixInAll)
{
    // Sheet z = 1.5 (normal +z) on the four z edges of box (1, 1, 1), then
    // on x edges and y edges; the test reads the positions it is given.
    const auto fill = [](CellGrid& grid, int count)
    {
        // Rows are k, u, v as in Add: four z edges, two x edges and one y edge of the box. No edge
        // is used twice, so the limit per edge stays out of play and only the total counts.
        const int slots[7][3] = {{2, 1, 1}, {2, 2, 1}, {2, 1, 2}, {2, 2, 2}, {0, 1, 1}, {0, 2, 1}, {1, 1, 1}};
        for (int i = 0; i < count; ++i)
        {
            const int k = slots[i][0], u = slots[i][1], v = slots[i][2];
            std::array<float, 3> p{};
            p[std::size_t(k)] = 1.5f;
            p[std::size_t((k + 1) % 3)] = float(u);
            p[std::size_t((k + 2) % 3)] = float(v);
            // Overrides the height set above so that the vertices on x and y nails lie on the
            // sheet too. Slot {0, 2, 1} first gives (1.5, 2, 1) and ends as (1.5, 2, 1.5).
            p[2] = 1.5f;
            grid.Add(k, u, v, 1, p, kUp);
        }
    };
    for (int count = 1; count <= 7; ++count)
    {
        SCOPED_TRACE(count);
        CellGrid grid(4);
        fill(grid, count);
        // Six vertices of one flat sheet are accepted. The seventh asks for refinement although it
        // lies on the same plane with the same normal.
        EXPECT_EQ(count == 7, grid.Tester().TestTwoSheets(1, 1, 1, 1, 1, 1));
    }
    {
        SCOPED_TRACE("two of one sheet on one edge");
        CellGrid grid(4);
        grid.Add(2, 1, 1, 1, {1, 1, 1.5f}, kUp);
        // The second vertex is only 0.1 from the first, well within a precision of the plane, so
        // it is the count on this one edge that asks for refinement.
        grid.Add(2, 1, 1, 1, {1, 1, 1.6f}, kUp);
        EXPECT_TRUE(grid.Tester().TestTwoSheets(1, 1, 1, 1, 1, 1));
    }
    {
        SCOPED_TRACE("one of each sheet on one edge");
        CellGrid grid(4);
        grid.Add(2, 1, 1, 1, {1, 1, 1.2f}, kUp);
        // At 2.6 the back vertex is 1.4 above the front one, far enough for a sheet of its own. It
        // lies in cell 2, so the box below is two cells high to take it in.
        grid.Add(2, 1, 1, 2, {1, 1, 2.6f}, kDown);
        EXPECT_FALSE(grid.Tester().TestTwoSheets(1, 1, 1, 1, 1, 2));
    }
    {
        SCOPED_TRACE("off the first vertex's plane by more than a precision");
        CellGrid grid(4);
        grid.Add(2, 1, 1, 1, {1, 1, 1.2f}, kUp);
        // 2.3 - 1.2 = 1.1 is more than the precision of 1. The normal and colour match, so only
        // the distance can reject this vertex.
        grid.Add(2, 2, 1, 1, {2, 1, 2.3f}, kUp);
        EXPECT_TRUE(grid.Tester().TestTwoSheets(1, 1, 1, 1, 1, 1));
    }
    {
        SCOPED_TRACE("another colour");
        CellGrid grid(4);
        grid.Add(2, 1, 1, 1, {1, 1, 1.2f}, kUp);
        grid.Add(2, 2, 1, 1, {2, 1, 1.2f}, kUp, 5);
        EXPECT_TRUE(grid.Tester().TestTwoSheets(1, 1, 1, 1, 1, 1));
    }
    {
        SCOPED_TRACE("normals spread past the relative tolerance");
        CellGrid grid(4);
        grid.Add(2, 1, 1, 1, {1, 1, 1.2f}, kUp);
        grid.Add(2, 2, 1, 1, {2, 1, 1.2f}, {0.1f, 0, 1});
        EXPECT_TRUE(grid.Tester().TestTwoSheets(1, 1, 1, 1, 1, 1));
    }
}

TEST(CellRefinementTester, FaceNailsLieOnTheLineOfTheirFacesEdgeVertices)
{
    // Box (1, 1, 1) of 2 x 1 x 1 cells: its z-lower face holds the inner y
    // nail at x = 2. Sheet y = 1.5 (normal +y) on the face's y edges at x = 1
    // (slot 4) and x = 3 (slot 6) and on the inner nail.
    const std::array<float, 3> normal = {0, 1, 0};
    const struct
    {
        const char* what;
        // Whether the y edge at x = 3 has its vertex too. The line through a face needs two edge
        // vertices, so without this one the inner nail has nothing to be measured against.
        bool secondEdge;
        float innerY;
        std::array<float, 3> innerNormal;
        bool refine;
    } cases[] = {
        {"on the line", true, 1.5f, normal, false},
        {"one edge vertex on the face", false, 1.5f, normal, true},
        {"off the line by 1e-4", true, 1.5001f, normal, false},
        {"off the line by 0.01", true, 1.51f, normal, true},
        {"on neither sheet", true, 1.5f, {0, 1, 1}, true},
        {"on the back sheet without its line", true, 1.5f, {0, -1, 0}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CellGrid grid(5);
        // y nails: u on z, v on x.
        grid.Add(1, 1, 1, 1, {1, 1.5f, 1}, normal);
        if (c.secondEdge)
            grid.Add(1, 1, 3, 1, {3, 1.5f, 1}, normal);
        // The inner nail at x = 2 lies midway between the edges at x = 1 and x = 3, so the line
        // there is at y = 1.5. The rows miss it by 1e-4, below the small tolerance of 3e-4, and by
        // 0.01, above it.
        grid.Add(1, 1, 2, 1, {2, c.innerY, 1}, c.innerNormal);
        EXPECT_EQ(c.refine, grid.Tester().TestTwoSheets(1, 1, 1, 2, 1, 1));
    }
    {
        SCOPED_TRACE("a face nail before any edge vertex");
        CellGrid grid(5);
        // With no edge vertex there is neither a sheet nor a line for the inner vertex, so the box
        // is refined.
        grid.Add(1, 1, 2, 1, {2, 1.5f, 1}, normal);
        EXPECT_TRUE(grid.Tester().TestTwoSheets(1, 1, 1, 2, 1, 1));
    }
    {
        SCOPED_TRACE("a third edge vertex of one sheet on one face");
        CellGrid grid(5);
        grid.Add(1, 1, 1, 1, {1, 1.5f, 1}, normal);
        grid.Add(1, 1, 3, 1, {3, 1.5f, 1}, normal);
        // An x edge of the same lower z face, on top of the two y edges. Its height y = 1 is
        // within a precision of the sheet, so the distance does not reject it.
        grid.Add(0, 1, 1, 1, {1.5f, 1, 1}, {0, 1, 0});
        EXPECT_TRUE(grid.Tester().TestTwoSheets(1, 1, 1, 2, 1, 1));
        // In a box one cell wide the nail at x = 3 is outside and the face has no nail between its
        // edges. The two vertices left are then accepted without being compared with a line.
        EXPECT_FALSE(grid.Tester().TestTwoSheets(1, 1, 1, 1, 1, 1)) << "no inner nails, no face test";
    }
}

TEST(CellRefinementTester, InteriorNailsAndTheLargeTolerance)
{
    // Box (1, 1, 1) of 2 x 2 x 2 cells; sheet z = 1.5 on the four z edges;
    // the inner z nail (2, 2) carries one vertex.
    const struct
    {
        const char* what;
        // Measured against the sheet at 1.5 and the large tolerance of 0.006: 1.505 is off by
        // 0.005 and passes, 1.51 is off by 0.01 and fails.
        float z;
        std::array<float, 3> normal;
        int count;
        bool refine;
    } cases[] = {
        {"on the sheet", 1.5f, kUp, 1, false},
        {"within the large tolerance", 1.505f, kUp, 1, false},
        {"beyond it", 1.51f, kUp, 1, true},
        {"a back vertex without back sheet", 2.5f, kDown, 1, true},
        {"four vertices on one nail", 1.5f, kUp, 4, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CellGrid grid(5);
        // Nails 1 and 3 are the corners of a box two cells wide. One vertex on each sets up the
        // front sheet but leaves the back sheet empty, so a downward vertex inside has nothing to
        // belong to.
        for (int u : {1, 3})
            for (int v : {1, 3})
                grid.Add(2, u, v, 1, {float(u), float(v), 1.5f}, kUp);
        // The repeats share cell and position, so the row with four vertices fails by their number
        // on the nail and not by where they lie.
        for (int i = 0; i < c.count; ++i)
            grid.Add(2, 2, 2, 1, {2, 2, c.z}, c.normal);
        EXPECT_EQ(c.refine, grid.Tester().TestTwoSheets(1, 1, 1, 2, 2, 2));
    }
}

TEST(CellRefinementTester, PlaneFitAgainstItsToleranceAndSpread)
{
    const struct
    {
        const char* what;
        // Chooses the tolerance for the fit: the decimation tolerance of 0.01 when set, the render
        // tolerance of 0.1 otherwise. The same offset of 0.05 is refined with it and accepted
        // without it.
        bool overwrite;
        // Height of the fifth vertex above the mean of the five. For 0.05 it is put at 1.5625; the
        // mean of that and four times 1.5 is 1.5125, which leaves 0.05 between them.
        float offPlane;
        std::array<float, 3> normal;
        bool refine;
    } cases[] = {
        {"on the plane", false, 0.0f, kUp, false},
        {"within the render tolerance", false, 0.05f, kUp, false},
        {"beyond the decimation tolerance", true, 0.05f, kUp, true},
        {"beyond the render tolerance", false, 0.3f, kUp, true},
        {"normals within the spread", false, 0.0f, {0.2f, 0, 1}, false},
        {"normals beyond the spread", false, 0.0f, {0.6f, 0, 1}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CellGrid grid(4);
        grid.triangle.overwriteDecimationSettings = c.overwrite;
        grid.Add(2, 1, 1, 1, {1, 1, 1.5f}, kUp);
        grid.Add(2, 2, 1, 1, {2, 1, 1.5f}, kUp);
        grid.Add(2, 1, 2, 1, {1, 2, 1.5f}, kUp);
        grid.Add(2, 2, 2, 1, {2, 2, 1.5f}, kUp);
        // The centroid lies a quarter of offPlane above 1.5; the last vertex 3/4 above it.
        grid.Add(0, 1, 1, 1, {1.5f, 1, 1.5f + c.offPlane * 5.0f / 4.0f}, c.normal);
        EXPECT_EQ(c.refine, grid.Tester().TestPlaneFit(1, 1, 1, 1, 1, 1));
    }
}

TEST(CellRefinementTester, TangentPlaneOfTheFirstVertex)
{
    const struct
    {
        const char* what;
        // The second vertex, on the nail at x = 2. A position equal to the first vertex's gives a
        // zero offset with no direction, and that must be accepted too.
        std::array<float, 3> position;
        std::array<float, 3> normal;
        std::uint32_t colour;
        bool refine;
    } cases[] = {
        {"on the tangent plane", {2, 1, 1.5f}, kUp, 0, false},
        {"at the reference point", {1, 1, 1.5f}, kUp, 0, false},
        {"slightly off it", {2, 1, 1.55f}, kUp, 0, false},
        {"off it", {2, 1, 1.7f}, kUp, 0, true},
        {"another colour", {2, 1, 1.5f}, kUp, 3, true},
        {"normal beyond the error", {2, 1, 1.5f}, {0.05f, 0, 1}, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CellGrid grid(4);
        // Added on the lowest corner nail, this is the vertex whose tangent plane, z = 1.5, the
        // other one is held against.
        grid.Add(2, 1, 1, 1, {1, 1, 1.5f}, kUp);
        grid.Add(2, 2, 1, 1, c.position, c.normal, c.colour);
        EXPECT_EQ(c.refine, grid.Tester().TestTangentPlane(1, 1, 1, 1, 1, 1));
    }
}

// ---------------------------------------------------------- the plate oracle

using Vec = std::array<double, 3>;

double Dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Returns p + s * d. With a zero p it serves below to scale a vector.
Vec Axpy(const Vec& p, double s, const Vec& d)
{
    return {p[0] + s * d[0], p[1] + s * d[1], p[2] + s * d[2]};
}

// A box with frame e[0], e[1] (in the plate) and e[2] (across) and half sizes h.
struct Plate
{
    Vec centre;
    Vec e[3];
    double h[3];
};

// Tilts the plate about the y axis; e stays orthonormal, which WritePlate and the face test rely
// on when they project onto it. At 20 degrees the across direction e[2] is about (0.342, 0,
// 0.940).
Plate MakePlate(double thickness, double tiltDegrees)
{
    const double a = tiltDegrees * 3.14159265358979323846 / 180.0;
    Plate p;
    // Untilted, the side faces lie at x = 2.7137 and 9.3137 and at y = 3.3291 and 8.7291, none of
    // them a multiple of the precision of 0.25 used below.
    p.centre = {6.0137, 6.0291, 6.1173};
    p.e[0] = {std::cos(a), 0.0, -std::sin(a)};
    p.e[1] = {0.0, 1.0, 0.0};
    p.e[2] = {std::sin(a), 0.0, std::cos(a)};
    p.h[0] = 3.3;
    p.h[1] = 2.7;
    p.h[2] = thickness / 2.0;
    return p;
}

// A face of the plate: centre, in-face half axes, outward normal.
struct PlateFace
{
    Vec centre;
    Vec half[2];
    Vec normal;
    bool big;
};

std::vector<PlateFace> FacesOf(const Plate& p)
{
    std::vector<PlateFace> faces;
    for (int m = 0; m < 3; ++m)
    {
        const int a = (m + 1) % 3, b = (m + 2) % 3;
        for (double s : {-1.0, 1.0})
        {
            PlateFace f;
            f.centre = Axpy(p.centre, s * p.h[m], p.e[m]);
            f.half[0] = Axpy({0, 0, 0}, p.h[a], p.e[a]);
            f.half[1] = Axpy({0, 0, 0}, p.h[b], p.e[b]);
            f.normal = Axpy({0, 0, 0}, s, p.e[m]);
            // Axis 2 runs across the plate, so its two faces are the sheets that a box may hold.
            // The other four are sides, which the plate test counts apart.
            f.big = m == 2;
            faces.push_back(f);
        }
    }
    return faces;
}

// Whether the closed axis-aligned box [lo, hi] meets the face, by separating axes.
bool BoxMeetsFace(const Vec& lo, const Vec& hi, const PlateFace& f)
{
    const Vec c = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    const Vec r = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
    // Ten axes decide a box against a flat rectangle: three box normals, the face normal, and the
    // six cross products of a box edge with a face edge added below.
    std::vector<Vec> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, f.normal};
    for (int i = 0; i < 3; ++i)
        for (const Vec& h : f.half)
        {
            Vec e = {0, 0, 0};
            e[std::size_t(i)] = 1;
            axes.push_back(Cross(e, h));
        }
    for (const Vec& l : axes)
    {
        // A box edge parallel to a face edge gives a zero cross product. It separates nothing, so
        // it is skipped.
        if (Dot(l, l) < 1e-18)
            continue;
        const double boxReach = r[0] * std::fabs(l[0]) + r[1] * std::fabs(l[1]) + r[2] * std::fabs(l[2]);
        const double faceReach = std::fabs(Dot(f.half[0], l)) + std::fabs(Dot(f.half[1], l));
        // The axes need no unit length, because both sides of the comparison scale with l. The
        // strict sign makes a box that just touches the face count as meeting it.
        if (std::fabs(Dot(f.centre, l) - Dot(c, l)) > boxReach + faceReach)
            return false;
    }
    return true;
}

// Whether the segment [a, b] meets the closed box [lo, hi].
bool BoxMeetsSegment(const Vec& lo, const Vec& hi, const Vec& a, const Vec& b)
{
    // The part of the segment still inside, as a range of its parameter; each axis can only narrow
    // it. From 0 to 4 against a slab from 1 to 2 leaves 0.25 to 0.5.
    double t0 = 0.0, t1 = 1.0;
    for (std::size_t i = 0; i < 3; ++i)
    {
        const double d = b[i] - a[i];
        // Parallel to this slab the division below would blow up. The segment is then either
        // outside for its whole length or not limited by this axis.
        if (std::fabs(d) < 1e-15)
        {
            if (a[i] < lo[i] || a[i] > hi[i])
                return false;
            continue;
        }
        double s0 = (lo[i] - a[i]) / d, s1 = (hi[i] - a[i]) / d;
        // A segment running towards lower coordinates reaches hi first, so the two crossings are
        // put in order before the range is cut.
        if (s0 > s1)
            std::swap(s0, s1);
        t0 = std::max(t0, s0);
        t1 = std::min(t1, s1);
        if (t0 > t1)
            return false;
    }
    return true;
}

std::vector<std::pair<Vec, Vec>> EdgesOf(const Plate& p)
{
    std::vector<std::pair<Vec, Vec>> edges;
    for (int m = 0; m < 3; ++m)
    {
        const int a = (m + 1) % 3, b = (m + 2) % 3;
        for (double sa : {-1.0, 1.0})
            for (double sb : {-1.0, 1.0})
            {
                // Middle of one of the four edges along axis m, reached from the centre by half
                // sizes along the other two axes. The edge runs h[m] to both sides of it; three
                // axes give twelve edges.
                const Vec mid = Axpy(Axpy(p.centre, sa * p.h[a], p.e[a]), sb * p.h[b], p.e[b]);
                edges.push_back({Axpy(mid, -p.h[m], p.e[m]), Axpy(mid, p.h[m], p.e[m])});
            }
    }
    return edges;
}

// Replaces the material of every nail of the three fields by the plate:
// the nail line's entry into and exit from the box, normals outward in the
// nail's frame (grid axes, then the nail axis).
void WritePlate(qnvExtFieldWorkpiece& stock, const Plate& plate)
{
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface& surface = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int i = 0; i < surface.GetCountU(); ++i)
        {
            for (int j = 0; j < surface.GetCountV(); ++j)
            {
                qnvSurfaceElementList* nail = surface.GetNailForWrite(i, j);
                // Cleared before the plate is tested, so a nail that misses it ends up empty and
                // does not keep the material of the starting cube.
                nail->clear();
                // The origin has coordinate 0 along d, so the parameter t of the nail line is
                // itself the coordinate along d.
                Vec origin = {0, 0, 0};
                origin[std::size_t(u)] = surface.GetScalingU().GetCoordinate(i);
                origin[std::size_t(v)] = surface.GetScalingV().GetCoordinate(j);
                double tIn = -1e9, tOut = 1e9;
                Vec nIn = {0, 0, 0}, nOut = {0, 0, 0};
                bool miss = false;
                for (int m = 0; m < 3 && !miss; ++m)
                {
                    const Vec& e = plate.e[m];
                    const double o = Dot(origin, e) - Dot(plate.centre, e);
                    const double along = e[std::size_t(d)];
                    if (std::fabs(along) < 1e-12)
                    {
                        // The nail runs parallel to this pair of faces, so it lies between them
                        // over its whole length or misses the plate.
                        miss = std::fabs(o) > plate.h[m];
                        continue;
                    }
                    const double sign = along > 0 ? 1.0 : -1.0;
                    // Solves o + t * along = -sign * h for the face crossed first. For an untilted
                    // plate of thickness 1 and a z nail, o is -6.1173, which gives entry at 5.6173
                    // and exit at 6.6173.
                    const double enter = (-sign * plate.h[m] - o) / along;
                    const double leave = (sign * plate.h[m] - o) / along;
                    if (enter > tIn)
                    {
                        tIn = enter;
                        // The latest entry over the three pairs of faces is the true one, so the
                        // normal changes together with tIn. The sign turns it against the nail's
                        // direction, out of the material.
                        nIn = Axpy({0, 0, 0}, -sign, e);
                    }
                    if (leave < tOut)
                    {
                        tOut = leave;
                        nOut = Axpy({0, 0, 0}, sign, e);
                    }
                }
                // Entering one pair of faces after leaving another means that the line passes the
                // plate by. Equal values would give an element of no length, so they are dropped
                // too.
                if (miss || tIn >= tOut)
                    continue;
                const auto element = [&](double t, const Vec& n)
                {
                    qnvVertexData data;
                    data.normal[0] = float(n[std::size_t(u)]);
                    data.normal[1] = float(n[std::size_t(v)]);
                    data.normal[2] = float(n[std::size_t(d)]);
                    // The element's height counts from the surface's base offset, while t is a
                    // coordinate of the stock, so the offset is taken off.
                    return qnvSurfaceElement(float(t) - surface.GetBaseOffset(), data);
                };
                // Entry goes in before exit, so the heights on the nail rise.
                nail->push_back(element(tIn, nIn));
                nail->push_back(element(tOut, nOut));
            }
        }
    }
}

TEST(CellRefinementTester, TwoSheetsOnAPlateAgainstItsGeometry)
{
    constexpr float kPrecision = 0.25f;
    for (double thickness : {1.0, 2.0})
    {
        for (double tilt : {0.0, 20.0})
        {
            SCOPED_TRACE(testing::Message() << "thickness " << thickness << ", tilt " << tilt);
            qnvExtFieldWorkpiece stock;
            stock.SetDirectionMode(true);
            stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(12, 12, 12)), 0.0f, Box(), kPrecision,
                                         Box());
            const Plate plate = MakePlate(thickness, tilt);
            WritePlate(stock, plate);
            Scaling s[3];
            stock.GetFieldScaling(s[0], s[1], s[2]);
            // Counts are nails per axis, one more than the cells between them. The smallest axis
            // sets the limit because the cached sub-volume takes a single size for all three.
            const int cells = std::min(s[0].count, std::min(s[1].count, s[2].count)) - 1;
            ASSERT_GT(cells, 40);

            qnvCollectTriangle triangle;
            triangle.workpiece = &stock;
            // Starts at cell 0 and spans the full cell count, so the loops below must keep a +
            // size within cells. The clamp on last does that.
            triangle.cachedElements = stock.CreateCachedSubvolume(0, 0, 0, cells);
            for (int i = 0; i < 3; ++i)
                triangle.fieldCount[i] = std::uint64_t(s[i].count);
            triangle.smallTolerance = 3e-4f;
            triangle.largeTolerance = 6e-3f;
            const CellRefinementTester tester(triangle, EdgeVertexClassifier());

            const std::vector<PlateFace> faces = FacesOf(plate);
            const std::vector<std::pair<Vec, Vec>> edges = EdgesOf(plate);
            int empty = 0, acceptedOne = 0, acceptedTwo = 0, refined = 0;
            // Every box of each size near the plate: from the cell below its
            // bounding box to the one above.
            int first[3], last[3];
            for (std::size_t i = 0; i < 3; ++i)
            {
                double reach = 0.0;
                // Half the extent of the tilted plate along axis i: its half sizes projected onto
                // the axis and summed.
                for (int m = 0; m < 3; ++m)
                    reach += plate.h[m] * std::fabs(plate.e[m][i]);
                first[i] = std::max(0, int(std::floor((plate.centre[i] - reach - s[i].origin) / s[i].spacing)) - 1);
                last[i] = std::min(cells, int(std::ceil((plate.centre[i] + reach - s[i].origin) / s[i].spacing)) + 1);
            }
            for (int size : {1, 2, 4, 8, 16})
            {
                // Starts size cells below the plate's first cell, so boxes that only just reach
                // the plate with their upper side are tried as well.
                for (int a0 = std::max(0, first[0] - size); a0 + size <= last[0]; ++a0)
                    for (int a1 = std::max(0, first[1] - size); a1 + size <= last[1]; ++a1)
                        for (int a2 = std::max(0, first[2] - size); a2 + size <= last[2]; ++a2)
                        {
                            const int a[3] = {a0, a1, a2};
                            Vec lo, hi;
                            for (std::size_t i = 0; i < 3; ++i)
                            {
                                // Turns cell indices into stock coordinates, since the plate is
                                // described in those and the tester takes indices.
                                lo[i] = s[i].GetCoordinate(a[i]);
                                hi[i] = s[i].GetCoordinate(a[i] + size);
                            }
                            // Faces met by the box grown a little, edges met by the box itself.
                            const Vec grownLo = Axpy(lo, -1e-3, {1, 1, 1}), grownHi = Axpy(hi, 1e-3, {1, 1, 1});
                            int big = 0, side = 0;
                            for (const PlateFace& f : faces)
                                if (BoxMeetsFace(grownLo, grownHi, f))
                                    ++(f.big ? big : side);
                            // Edges use the box without growth. An edge in the thin margin around
                            // the box then does not count as inside, although its side face does,
                            // and such a box falls to neither expectation.
                            bool aroundEdge = false;
                            for (const auto& e : edges)
                                aroundEdge = aroundEdge || BoxMeetsSegment(lo, hi, e.first, e.second);
                            // One or both big faces and no side face: accepted. (With both,
                            // the back side's first vertex is held more than a precision from
                            // the front's along its own nail; on these plates, tilted by less
                            // than 45 degrees, both come from z nails, whose walk comes first,
                            // and lie far enough apart.)
                            const bool expectAccept = side == 0;
                            // A box that meets a side face but no edge is left out, because the
                            // plate's geometry alone does not say what the tester should answer
                            // there.
                            if (!expectAccept && !aroundEdge)
                                continue;
                            const bool refine = tester.TestTwoSheets(std::uint64_t(a0), std::uint64_t(a1),
                                                                     std::uint64_t(a2), std::uint64_t(size),
                                                                     std::uint64_t(size), std::uint64_t(size));
                            if (expectAccept)
                            {
                                // The conditional picks one of the three counters and the
                                // increment acts on it. Boxes that meet no big face are expected
                                // to be accepted as well.
                                ++(big == 0 ? empty : big == 1 ? acceptedOne : acceptedTwo);
                                ASSERT_FALSE(refine) << "box " << a0 << " " << a1 << " " << a2 << " of " << size
                                                     << " meets " << big << " big faces";
                            }
                            else
                            {
                                ++refined;
                                ASSERT_TRUE(refine)
                                    << "box " << a0 << " " << a1 << " " << a2 << " of " << size << " holds an edge";
                            }
                        }
            }
            // Guards against a loop that checks nothing: if the plate were not written, or the
            // ranges came out empty, the assertions above would hardly run and these counts would
            // fall short. The counters start afresh for each thickness and tilt.
            EXPECT_GT(empty, 0);
            EXPECT_GT(acceptedOne, 100);
            EXPECT_GT(acceptedTwo, 100);
            EXPECT_GT(refined, 1000);
        }
    }
}
} // namespace CellRefinementTesterTest
} // namespace cell_refinement_tester_test
