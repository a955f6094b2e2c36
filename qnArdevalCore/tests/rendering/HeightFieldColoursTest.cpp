// Triangle colours, feature edges and wall normals of the optimised
// height-field renderer, on the grid vertices of a rendered small stock.
#include "HeightFieldRenderStocks.h"
#include "../ScopedSettingSupport.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cstring>
#include <set>
#include <utility>

namespace height_field_colours_test
{
using namespace hfrendertest;
using Ardeval::qnvEngineDebug;
using settingstest::ScopedSetting;
using Triangle = qnvHeightFieldRendererOptimized::Triangle;
using Edge = std::pair<std::uint32_t, std::uint32_t>;

// Red lands in the lowest byte, so Rgba(1, 2, 3, 255) is 0xFF030201. Nothing is masked: each
// argument has to stay within 0 to 255, as a red of 256 would spill into green.
std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

// Nails hold their deviation as an integer word, so the tests store the float's bit pattern, not
// its rounded value: 1.0f becomes 0x3F800000. Copying the bytes keeps clear of the aliasing rules
// that a pointer cast would break.
std::int32_t Word(float deviation)
{
    std::int32_t word;
    std::memcpy(&word, &deviation, sizeof word);
    return word;
}

// Both vertex indices are copied in stored order, so a comparison with the result also checks the
// direction of an edge: (6, 18) differs from (18, 6).
std::vector<Edge> Edges(const qnvHeightFieldRendererOptimized& r)
{
    std::vector<Edge> edges;
    for (std::size_t k = 0; k < r.GetEdges().size(); ++k)
        edges.emplace_back(r.GetEdges()[k].v[0], r.GetEdges()[k].v[1]);
    return edges;
}

// A rendered 6 x 6 flat stock; grid vertex of nail (i, j) is i + 6 j.
struct Grid
{
    // The render runs in the constructor body, when both members exist. The stock is declared
    // before the renderer, so it is destroyed after it.
    Grid() : stock(BoxStock(6, 6, 1.0f, 2.0f)) { RenderSub(r, *stock, 0, 5, 0, 5); }
    // With six vertices to a row, V(2, 1) is 8 and V(1, 2) is 13. The indices are not checked, so
    // V(6, 0) would silently name the first vertex of the next row.
    std::uint32_t V(int i, int j) const { return std::uint32_t(i + 6 * j); }
    std::unique_ptr<qnvFieldWorkpiece> stock;
    qnvHeightFieldRendererOptimized r;
};

// Each case gives three corners their own colour and deviation, sends the triangle through
// ColorTriangles and expects one corner's colour on all three corners of the triangle that comes
// out.
TEST(HeightFieldColours, OneColourPerTriangleByRedThenGreenOrByDeviation)
{
    struct Case
    {
        const char* name;
        std::int32_t kind;
        // Without deviation colouring the highest red wins, then the highest green, then the
        // earliest corner: reds 0, 255, 255 with equal greens pick corner 1. Blue and alpha do not
        // take part.
        std::uint32_t color[3];
        float deviation[3];
        // Index into color of the corner that must win. For the deviations -1, 0.5, -2 it is 2,
        // the deepest gouge; for 0.5, 0.7, 0.7 it is 1, the earlier of the two largest.
        int expected;
    };
    const float none = 0.0f;
    const Case cases[] = {
        {"red 0 255 255", -1, {Rgba(0, 9, 9, 255), Rgba(255, 1, 1, 255), Rgba(255, 2, 2, 255)}, {none}, 1},
        {"equal red, green 100 250 250", -1, {Rgba(7, 100, 0, 255), Rgba(7, 250, 0, 255), Rgba(7, 250, 1, 255)}, {none}, 1},
        {"blue and alpha only", -1, {Rgba(7, 7, 0, 255), Rgba(7, 7, 200, 255), Rgba(7, 7, 0, 100)}, {none}, 0},
        {"all zero", 1, {Rgba(0, 0, 1, 255), Rgba(0, 0, 2, 255), Rgba(0, 0, 3, 255)}, {none}, 0},
        {"the most negative gouge", 2, {Rgba(1, 0, 0, 255), Rgba(2, 0, 0, 255), Rgba(3, 0, 0, 255)}, {-1.0f, 0.5f, -2.0f}, 2},
        {"equal gouges: the later", 16, {Rgba(1, 0, 0, 255), Rgba(2, 0, 0, 255), Rgba(3, 0, 0, 255)}, {-1.0f, -1.0f, 0.5f}, 1},
        {"no gouge: the largest, earlier on a tie", 2, {Rgba(1, 0, 0, 255), Rgba(2, 0, 0, 255), Rgba(3, 0, 0, 255)}, {0.5f, 0.7f, 0.7f}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // ColorTriangles appends to the renderer and the case overwrites vertex colours, so a
        // fresh grid keeps one case from leaking into the next.
        Grid g;
        Visualizer(*g.stock).SetColoringKind(c.kind);
        const Triangle t = {g.V(1, 1), g.V(2, 1), g.V(1, 2)};
        for (int k = 0; k < 3; ++k)
        {
            g.r.Vertices()[t[k]].color = c.color[k];
            // The colour belongs to the vertex but the deviation to the nail under it. The vertex
            // carries its nail's i and j, which lead from one to the other.
            const auto& v = g.r.GetVertices()[t[k]];
            g.stock->GetNail(v.i, v.j).vertexData.deviation = Word(c.deviation[k]);
        }
        // The count before the call doubles as the index of the appended triangle, which holds
        // because exactly one is added.
        const std::size_t before = g.r.GetTriangles().size();
        g.r.ColorTriangles({t});
        ASSERT_EQ(before + 1, g.r.GetTriangles().size());
        const auto& added = g.r.GetTriangles()[before];
        for (int k = 0; k < 3; ++k)
        {
            // Corners are reached through the new triangle's own indices, so the check holds
            // whether it reuses the old vertices or has its own. The positions below must match
            // corner by corner, which also fixes the winding.
            EXPECT_EQ(c.color[c.expected], g.r.GetVertices()[added.v[k]].color);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_EQ(g.r.GetVertices()[t[k]].position[axis], g.r.GetVertices()[added.v[k]].position[axis]);
        }
    }
}

TEST(HeightFieldColours, WithADeviationColouringANailWithoutDeviationWinsOverAGouge)
{
    Grid g;
    Visualizer(*g.stock).SetColoringKind(2);
    const Triangle t = {g.V(1, 1), g.V(2, 1), g.V(1, 2)};
    // INT_MAX marks a nail without a deviation. Its bits read as a float are a NaN, which compares
    // false with any number, so it can't be ranked like an ordinary deviation. Here it has to beat
    // even the gouge of -3.
    const std::int32_t words[3] = {Word(-3.0f), INT_MAX, Word(1.0f)};
    for (int k = 0; k < 3; ++k)
    {
        g.r.Vertices()[t[k]].color = Rgba(10 * std::uint32_t(k), 0, 0, 255);
        const auto& v = g.r.GetVertices()[t[k]];
        g.stock->GetNail(v.i, v.j).vertexData.deviation = words[k];
    }
    // The reds 0, 10 and 20 identify the corners, so a red of 10 means that corner 1, the nail
    // without a deviation, was chosen.
    EXPECT_EQ(Rgba(10, 0, 0, 255), g.r.ChooseDeviationColor(t));
}

// The second argument of AddColorBoundaryEdge is the colour looked for. An edge needs exactly one
// corner of that colour and the other two equal to each other; the edge then joins those two.
TEST(HeightFieldColours, AColourBoundaryEdgeOnlyWhenTheOtherTwoShareOneColour)
{
    const std::uint32_t k = Rgba(1, 1, 1, 255), x = Rgba(2, 2, 2, 255), y = Rgba(3, 3, 3, 255);
    struct Case
    {
        std::uint32_t color[3];
        bool edge;
        int first, second;
    };
    // With colours k, x, x the edge runs from corner 1 to corner 2, and with x, k, x from 0 to 2,
    // lower corner first. Where edge is false, first and second are unused.
    const Case cases[] = {{{k, x, x}, true, 1, 2}, {{x, k, x}, true, 0, 2}, {{k, x, y}, false, 0, 0},
                          {{k, k, x}, false, 0, 0}, {{k, k, k}, false, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.color[0] << " " << c.color[1] << " " << c.color[2]);
        Grid g;
        const Triangle t = {g.V(1, 1), g.V(2, 1), g.V(1, 2)};
        for (int v = 0; v < 3; ++v)
            g.r.Vertices()[t[v]].color = c.color[v];
        // Rendering the grid may already have left edges in the list, so the test measures growth
        // and looks at the last entry instead of expecting an empty list.
        const std::size_t before = g.r.GetEdges().size();
        EXPECT_EQ(c.edge, g.r.AddColorBoundaryEdge(t, k));
        ASSERT_EQ(before + (c.edge ? 1 : 0), g.r.GetEdges().size());
        if (c.edge)
        {
            EXPECT_EQ(Edge(t[c.first], t[c.second]), Edges(g.r).back());
        }
    }
}

// Both functions decide by how many corners lie on the outer rows of the grid, and they differ at
// three: a quad then gets two edges, a single triangle none.
TEST(HeightFieldColours, QuadAndGridBorderEdges)
{
    Grid g;
    struct QuadCase
    {
        const char* name;
        int corner[4][2];
        // Pairs of corner numbers, 0 to 3, not vertex indices. They are turned into vertices below
        // and compared in order, so the sequence of the edges counts as well.
        std::vector<std::pair<int, int>> edges;
    };
    // In the first case corners 0 and 3 have i = 0, giving the edge from vertex 6 to vertex 18.
    // With all four corners on the border no side can be told apart by the count, and nothing is
    // added.
    const QuadCase quads[] = {
        {"two border corners", {{0, 1}, {2, 1}, {2, 3}, {0, 3}}, {{0, 3}}},
        {"three (a grid corner)", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 1}, {0, 3}}},
        {"four (across the grid)", {{0, 1}, {5, 1}, {5, 3}, {0, 3}}, {}},
        {"none", {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, {}},
    };
    for (const QuadCase& c : quads)
    {
        SCOPED_TRACE(c.name);
        std::uint32_t w[4];
        for (int k = 0; k < 4; ++k)
            w[k] = g.V(c.corner[k][0], c.corner[k][1]);
        // The quads share one grid and its edge list keeps growing, so each case compares just the
        // entries from this position on.
        const std::size_t before = g.r.GetEdges().size();
        g.r.AddQuadBorderEdges(w[0], w[1], w[2], w[3]);
        const std::vector<Edge> all = Edges(g.r);
        std::vector<Edge> added(all.begin() + std::ptrdiff_t(before), all.end());
        std::vector<Edge> expected;
        for (const auto& e : c.edges)
            expected.emplace_back(w[e.first], w[e.second]);
        EXPECT_EQ(expected, added);
    }
    struct CellCase
    {
        const char* name;
        int corner[3][2];
        bool edge;
    };
    // Exactly two border corners make an edge. The far side case has (5, 2) and (5, 3) on the
    // border and (4, 3) inside; the corner cell has all three on it and gets none.
    const CellCase cells[] = {{"two on the border", {{1, 0}, {2, 0}, {1, 1}}, true},
                              {"a corner cell: three", {{0, 0}, {1, 0}, {0, 1}}, false},
                              {"one", {{1, 0}, {2, 1}, {1, 1}}, false},
                              {"far side", {{5, 2}, {4, 3}, {5, 3}}, true}};
    for (const CellCase& c : cells)
    {
        SCOPED_TRACE(c.name);
        const Triangle t = {g.V(c.corner[0][0], c.corner[0][1]), g.V(c.corner[1][0], c.corner[1][1]),
                            g.V(c.corner[2][0], c.corner[2][1])};
        const std::size_t before = g.r.GetEdges().size();
        g.r.AddGridBorderEdge(t);
        EXPECT_EQ(before + (c.edge ? 1 : 0), g.r.GetEdges().size());
    }
}

// Nails on the outer rows are refused even though the flat stock makes them as high as their
// neighbours. An inner nail counts when no neighbour is higher, so equal heights pass.
TEST(HeightFieldColours, LocalMaximaAreInnerAndPlateausCount)
{
    Grid g;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FALSE(g.r.IsLocalMaximum(i, 0));
        EXPECT_FALSE(g.r.IsLocalMaximum(i, 5));
        EXPECT_FALSE(g.r.IsLocalMaximum(0, i));
        EXPECT_FALSE(g.r.IsLocalMaximum(5, i));
    }
    EXPECT_TRUE(g.r.IsLocalMaximum(2, 2)) << "a plateau";
    // The height changes after the render and the answer follows at once, so it comes from the
    // nails and not from the rendered vertices. Nail (3, 3) is diagonal to (2, 2), which shows
    // that diagonal neighbours count.
    g.stock->GetNail(3, 3).height = 2.5f;
    EXPECT_FALSE(g.r.IsLocalMaximum(2, 2));
    EXPECT_TRUE(g.r.IsLocalMaximum(3, 3));
}

// An edge between two equal points has no direction, and normalising it must raise an exception
// with this code and message instead of returning an answer.
TEST(HeightFieldColours, ACreaseTestOfCoincidingPointsThrows2189)
{
    Grid g;
    const float face[3] = {0, 0, 1};
    const float n[3] = {0, 0, 1};
    const float p[3] = {1, 2, 3};
    try
    {
        // The same point is passed for both ends, giving an edge vector of (0, 0, 0). The failure
        // added after the call is needed because a call that returned normally would otherwise
        // pass.
        g.r.IsAngleEdge(face, n, n, p, p);
        ADD_FAILURE() << "no throw";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(2189, e.GetCode());
        EXPECT_EQ(misc::qnstring(L"Can't normalize null vector."), e.GetMessage());
    }
    // A crease: normals leaving the face, a horizontal edge across them.
    const float tilted[3] = {0.0f, 0.8f, 0.6f};
    // From p to q the edge is (1, 0, 0), at right angles to the tilt in y and z. The tilted normal
    // has unit length, 0.64 + 0.36 = 1, and leans about 53 degrees from the face normal.
    const float q[3] = {2, 2, 3};
    Visualizer(*g.stock).SetEdgesThreshold(0.3f);
    EXPECT_TRUE(g.r.IsAngleEdge(face, tilted, tilted, p, q));
    EXPECT_FALSE(g.r.IsAngleEdge(face, n, n, p, q));
}

// A 12 x 12 stock, 5 high, with the rows j >= 6 lowered to 1: a straight
// wall between rows 5 and 6, stamped with move `stamp` when it is >= 0.
std::unique_ptr<qnvFieldWorkpiece> WallStock(std::int32_t stamp)
{
    auto stock = BoxStock(12, 12, 1.0f, 5.0f);
    for (int i = 0; i < 12; ++i)
        for (int j = 6; j < 12; ++j)
        {
            stock->GetNail(i, j).height = 1.0f;
            // The stamp is written for -1 too, the value that the cases use for an uncut nail, so
            // a wall without a cutting move still has a defined state.
            stock->GetNail(i, j).vertexData.SetMoveIndex(stamp);
        }
    return stock;
}

// Keeps what a case needs to work out its expected normal: the normal of the triangle's first
// vertex and the place of its lowest vertex, from which the direction to a path is measured.
struct WallTriangle
{
    std::array<float, 3> normal;
    // The lowest vertex, earliest on a tie.
    float lowX, lowY;
};

// The appended wall triangles of the inner cells of row 5.
std::vector<WallTriangle> WallNormals(const qnvHeightFieldRendererOptimized& r)
{
    std::vector<WallTriangle> normals;
    for (std::size_t k = 0; k < r.GetTriangles().size(); ++k)
    {
        const auto& t = r.GetTriangles()[k];
        const auto& a = r.GetVertices()[t.v[0]];
        // Grid vertices come first in the vertex array, so an index below the grid count belongs
        // to the plain surface. Appended vertices, the walls among them, start at the count.
        if (t.v[0] < r.GetVertices().GetGridCount())
            continue;
        // The extremes start far outside the stock so that the first vertex replaces both. At the
        // end they span the triangle's extent in y.
        float y[2] = {1e9f, -1e9f};
        bool inner = true;
        for (int c = 0; c < 3; ++c)
        {
            const auto& v = r.GetVertices()[t.v[c]];
            y[0] = std::min(y[0], v.position[1]);
            y[1] = std::max(y[1], v.position[1]);
            // The stock reaches from x = 0 to 11; keeping to 2 to 9 leaves out the triangles near
            // its ends, where the outer sides meet the wall.
            inner = inner && v.position[0] >= 2.0f && v.position[0] <= 9.0f;
        }
        const auto* low = &a;
        // The strict comparison keeps the earlier vertex on equal heights. The expected normals
        // are computed at this vertex, so a different tie rule would shift them.
        for (int c = 1; c < 3; ++c)
            if (r.GetVertices()[t.v[c]].position[2] < low->position[2])
                low = &r.GetVertices()[t.v[c]];
        // Exact comparison works because nails one unit apart give whole-number positions. A wall
        // triangle must span rows 5 to 6 fully, and those facing straight down are dropped, as
        // they belong to the underside.
        if (y[0] == 5.0f && y[1] == 6.0f && inner && a.normal[2] != -1.0f)
            normals.push_back({{a.normal[0], a.normal[1], a.normal[2]}, low->position[0], low->position[1]});
    }
    return normals;
}

using WallMove = qnvHeightFieldRendererOptimized::WallMove;

// The empty braces zero the remaining members, so isArc is false unless a caller sets it
// afterwards.
WallMove Linear(float x0, float y0, float x1, float y1)
{
    WallMove m{};
    m.start[0] = x0;
    m.start[1] = y0;
    m.end[0] = x1;
    m.end[1] = y1;
    return m;
}

TEST(HeightFieldColours, CutWallsAreLitFromTheMoveThatCutThem)
{
    // The wall drops from 5 to 1 over one unit of y, so its geometric normal is (0, 4, 1) divided
    // by the square root of 17, about (0, 0.970, 0.243).
    const float faceY = 4.0f / std::sqrt(17.0f), faceZ = 1.0f / std::sqrt(17.0f);
    // Runs parallel to the wall on its low side and past both ends of the stock. From a low vertex
    // at y = 6 the shortest way to it is straight along +y.
    const WallMove beside = Linear(-5.0f, 8.0f, 20.0f, 8.0f);
    // Lies well off the 12 x 12 stock, so it can't have cut the wall and the search has to go past
    // it.
    const WallMove far = Linear(100.0f, 50.0f, 110.0f, 50.0f);
    struct Case
    {
        const char* name;
        std::int32_t stamp;
        std::vector<WallMove> moves;
        bool known;
        // The expected normal at the lowest vertex.
        std::function<std::array<float, 3>(float, float)> normal;
    };
    const auto fixed = [](float x, float y, float z) {
        return [x, y, z](float, float) { return std::array<float, 3>{x, y, z}; };
    };
    // Gives the horizontal unit vector from the lowest vertex to a point. From (4, 6) towards (6,
    // 20) it is (2, 14) over 14.142, about (0.141, 0.990, 0).
    const auto towards = [](float px, float py) {
        return [px, py](float x, float y) {
            const float dx = px - x, dy = py - y, length = std::sqrt(dx * dx + dy * dy);
            return std::array<float, 3>{dx / length, dy / length, 0.0f};
        };
    };
    // In the third case the stamp is 1: moves 1 to 6 all miss, and the search then steps back to
    // move 0. In the fourth, move 0 has no length yet is accepted, so the move beside the wall at
    // index 1 is not used.
    const Case cases[] = {
        {"uncut low side: face normal", -1, {beside}, true, fixed(0.0f, faceY, faceZ)},
        {"straight move: towards the path, downhill", 0, {beside}, true, fixed(0.0f, 1.0f, 0.0f)},
        {"five further moves miss, the one before has it", 1, {beside, far, far, far, far, far, far}, true,
         fixed(0.0f, 1.0f, 0.0f)},
        {"a zero-length move counts as beside and ends the search", 0, {Linear(6.0f, 20.0f, 6.0f, 20.0f), beside},
         true, towards(6.0f, 20.0f)},
        {"the move cannot be had: face normal", 0, {beside}, false, fixed(0.0f, faceY, faceZ)},
    };
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    ScopedSetting<int> step(&qnvEngineDebug::m_DecimationStep3x, 100);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = WallStock(c.stamp);
        qnvHeightFieldRendererOptimized r;
        const std::vector<WallMove> moves = c.moves;
        const bool known = c.known;
        // The lookup has to be set before the render, which computes the wall normals. It refuses
        // indices outside the list and captures copies, so it does not depend on the loop's case.
        r.SetWallMoveLookup(std::int32_t(moves.size()), [moves, known](std::int32_t m, WallMove& out) {
            if (!known || m < 0 || m >= std::int32_t(moves.size()))
                return false;
            out = moves[std::size_t(m)];
            return true;
        });
        RenderSub(r, *stock, 0, 11, 0, 11);
        const auto normals = WallNormals(r);
        // Without this check an empty list would skip the loop below and the case would pass
        // without comparing a normal.
        ASSERT_FALSE(normals.empty());
        for (const WallTriangle& w : normals)
        {
            const std::array<float, 3> expected = c.normal(w.lowX, w.lowY);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(expected[k], w.normal[k], 1e-5f) << k << " at " << w.lowX << ", " << w.lowY;
        }
    }
}

// Which height the uncut-base test compares with: the lowest vertex's, but
// the first vertex's under a deviation or chunk colouring. The wall's
// triangles all start on the high row 5, so the colourings that take a's
// height see the high side's state, the others the low side's.
TEST(HeightFieldColours, DeviationAndChunkColouringsTakeTheFirstVertexAsReference)
{
    const float faceY = 4.0f / std::sqrt(17.0f), faceZ = 1.0f / std::sqrt(17.0f);
    const std::array<float, 3> face = {0.0f, faceY, faceZ}, wall = {0.0f, 1.0f, 0.0f};
    struct Case
    {
        std::int32_t kind;
        // Tells which side carries move 0. The heights are the same either way, so a different
        // normal can come only from the stamps.
        bool highCut;
        // With kind 2 and only the low side cut, the first vertex on the high row reads as uncut
        // and the face normal stays. Kind -1 looks at the low vertex, finds the cut and gives the
        // wall normal.
        std::array<float, 3> normal;
    };
    // highCut false: the low side cut, the high row uncut; true: the high
    // side stamped, the low side uncut (heights as before).
    const Case cases[] = {
        {-1, false, wall}, {1, false, wall}, {2, false, face}, {16, false, face}, {10, false, face},
        {-1, true, face},  {1, true, face},  {2, true, wall},  {16, true, wall},  {10, true, wall},
    };
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    ScopedSetting<int> step(&qnvEngineDebug::m_DecimationStep3x, 100);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << (c.highCut ? ", high side cut" : ", low side cut"));
        auto stock = WallStock(c.highCut ? -1 : 0);
        // WallStock stamps just the lowered rows, so the high rows 0 to 5 get their move here.
        if (c.highCut)
            for (int i = 0; i < 12; ++i)
                for (int j = 0; j < 6; ++j)
                    stock->GetNail(i, j).vertexData.SetMoveIndex(0);
        Visualizer(*stock).SetColoringKind(c.kind);
        qnvHeightFieldRendererOptimized r;
        const WallMove beside = Linear(-5.0f, 8.0f, 20.0f, 8.0f);
        // Only move 0 exists. The output is filled for other indices as well, so the return value
        // alone tells whether the move may be used.
        r.SetWallMoveLookup(1, [beside](std::int32_t m, WallMove& out) {
            out = beside;
            return m == 0;
        });
        RenderSub(r, *stock, 0, 11, 0, 11);
        const auto normals = WallNormals(r);
        ASSERT_FALSE(normals.empty());
        for (const WallTriangle& w : normals)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(c.normal[k], w.normal[k], 1e-5f) << k << " at " << w.lowX << ", " << w.lowY;
    }
}

// A round pocket of radius 6 is cut into the middle of the stock, so the wall normals have to turn
// with the position instead of sharing one direction.
TEST(HeightFieldColours, HelixWallsAreLitRadiallyTowardsTheCentre)
{
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    ScopedSetting<int> step(&qnvEngineDebug::m_DecimationStep3x, 100);
    auto stock = BoxStock(21, 21, 1.0f, 5.0f);
    const float cx = 10.0f, cy = 10.0f;
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 21; ++j)
            if ((float(i) - cx) * (float(i) - cx) + (float(j) - cy) * (float(j) - cy) <= 36.0f)
            {
                stock->GetNail(i, j).height = 1.0f;
                stock->GetNail(i, j).vertexData.SetMoveIndex(0);
            }
    // Start and end coincide far to the right of the pocket. A normal aimed at them would point to
    // x = 100, so the expected radial normals can come only from the arc flag and the centre.
    WallMove helix = Linear(100.0f, 10.0f, 100.0f, 10.0f);
    helix.isArc = true;
    helix.centre[0] = cx;
    helix.centre[1] = cy;
    qnvHeightFieldRendererOptimized r;
    r.SetWallMoveLookup(1, [helix](std::int32_t m, WallMove& out) {
        out = helix;
        return m == 0;
    });
    RenderSub(r, *stock, 0, 20, 0, 20);
    int checked = 0;
    for (std::size_t k = 0; k < r.GetTriangles().size(); ++k)
    {
        const auto& t = r.GetTriangles()[k];
        if (t.v[0] < r.GetVertices().GetGridCount())
            continue;
        const auto& a = r.GetVertices()[t.v[0]];
        // Drops sloping normals, triangles that start at the base, and normals exactly along an
        // axis, such as those of the outer sides. Pocket walls straight above or beside the centre
        // go with them, for example at (10, 16) with (0, -1).
        if (a.normal[2] != 0.0f || a.position[2] == 0.0f || std::fabs(a.normal[0]) + std::fabs(a.normal[1]) == 1.0f)
            continue;
        // The lowest vertex is the cut one the normal is taken at.
        const auto* low = &a;
        for (int c = 1; c < 3; ++c)
            if (r.GetVertices()[t.v[c]].position[2] < low->position[2])
                low = &r.GetVertices()[t.v[c]];
        // For a lowest vertex at (13, 5) the vector to the centre is (-3, 5) with length 5.83, so
        // the normal must be about (-0.514, 0.857).
        const float dx = cx - low->position[0], dy = cy - low->position[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        EXPECT_NEAR(dx / length, a.normal[0], 1e-4f);
        EXPECT_NEAR(dy / length, a.normal[1], 1e-4f);
        ++checked;
    }
    // The filters above may skip a lot, so a minimum count makes sure that the radial check has
    // really been applied.
    EXPECT_GT(checked, 20);
}
} // namespace height_field_colours_test
