// Polyline trees: the in-plane axes, the projection, the closed check, the
// region test with holes and islands (against a ray-parity count over all
// polylines of random laminar trees) and the crossing test.
#include <qnArdevalUtil/qnPolyLineTree.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace PolyLineTreeTest
{
using namespace ArdevalUtil;
using P2 = cadcam::qnTPoint2d<float>;
using P3 = cadcam::qnTPoint3d<float>;
using D3 = cadcam::qnTPoint3d<double>;

// Five points, the last repeating the first: that repetition is what makes the polyline closed.
// The corners run counterclockwise seen from positive z, all at the same height.
cadcam::qn3dPolyLine<float> Square3d(float x0, float y0, float x1, float y1, float z = 0.0f)
{
    cadcam::qn3dPolyLine<float> line;
    for (const auto& p : {P3(x0, y0, z), P3(x1, y0, z), P3(x1, y1, z), P3(x0, y1, z), P3(x0, y0, z)})
        line.AddPoint(p);
    return line;
}

// Projecting onto the x and y axes keeps the coordinates as given, so the tests can state 2D
// squares directly while still building them through ProjectPolyLine.
qnPolyLine2dTreeNode Square(float x0, float y0, float x1, float y1)
{
    return qnPolyLine2dTreeNode(ProjectPolyLine(Square3d(x0, y0, x1, y1), P3(1, 0, 0), P3(0, 1, 0)));
}

TEST(PolyLineTreeAxes, TheAxesOfTheDirections)
{
    struct Row
    {
        D3 d, u, v;
    };
    // The square root of 0.5 gives the slanted direction (0, h, h) unit length, since h * h + h *
    // h = 1.
    const double h = std::sqrt(0.5);
    // In each row the cross product of u and v is d. For (0, 0, -1), for instance, v turns to (0,
    // -1, 0) while u stays, which keeps the frame right-handed.
    const std::vector<Row> rows = {
        {D3(0, 0, 1), D3(1, 0, 0), D3(0, 1, 0)},
        {D3(0, 0, -1), D3(1, 0, 0), D3(0, -1, 0)},
        {D3(1, 0, 0), D3(0, 0, -1), D3(0, 1, 0)},
        {D3(0, h, h), D3(1, 0, 0), D3(0, h, -h)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.d.x) + ", " + std::to_string(row.d.y) + ", " + std::to_string(row.d.z));
        D3 u, v;
        GetPerpendicularAxes(row.d, u, v);
        EXPECT_NEAR(row.u.x, u.x, 1e-12);
        EXPECT_NEAR(row.u.y, u.y, 1e-12);
        EXPECT_NEAR(row.u.z, u.z, 1e-12);
        EXPECT_NEAR(row.v.x, v.x, 1e-12);
        EXPECT_NEAR(row.v.y, v.y, 1e-12);
        EXPECT_NEAR(row.v.z, v.z, 1e-12);
        // Both perpendicular to d, unit, and right-handed with it.
        EXPECT_NEAR(0.0, u.x * row.d.x + u.y * row.d.y + u.z * row.d.z, 1e-12);
        EXPECT_NEAR(0.0, v.x * row.d.x + v.y * row.d.y + v.z * row.d.z, 1e-12);
        P3 uf, vf;
        // The float overload is sampled by one component of each axis, with a tolerance widened to
        // float precision.
        GetPerpendicularAxes(P3(float(row.d.x), float(row.d.y), float(row.d.z)), uf, vf);
        EXPECT_NEAR(row.u.y, uf.y, 1e-6);
        EXPECT_NEAR(row.v.z, vf.z, 1e-6);
    }
    D3 u, v;
    try
    {
        // A null direction has no perpendicular plane, so it must be refused with code 2189
        // instead of yielding arbitrary axes.
        GetPerpendicularAxes(D3(0, 0, 0), u, v);
        FAIL() << "no exception";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(2189, e.GetCode());
    }
    P3 uf, vf;
    EXPECT_THROW(GetPerpendicularAxes(P3(0, 0, 0), uf, vf), qncadcamException);
}

TEST(PolyLineTreeProjection, PointsAlongTheDirectionCollapse)
{
    P3 u, v;
    GetPerpendicularAxes(P3(0, 0, 1), u, v);
    cadcam::qn3dPolyLine<float> line;
    // Along z these points fall on (1, 2), (1, 2), (4, 2), (4, 5), (1, 2). The second repeats its
    // predecessor and is dropped, leaving four; the last one stays because its neighbour differs,
    // and it closes the line.
    for (const auto& p : {P3(1, 2, 3), P3(1, 2, 7), P3(4, 2, 7), P3(4, 5, 0), P3(1, 2, 9)})
        line.AddPoint(p);
    const cadcam::qn2dPolyLine<float> flat = ProjectPolyLine(line, u, v);
    ASSERT_EQ(4u, flat.size());
    EXPECT_EQ(P2(1, 2), flat.GetPoints()[0]);
    EXPECT_EQ(P2(4, 2), flat.GetPoints()[1]);
    EXPECT_TRUE(flat.IsClosed());
    // A closing segment along d loses the closing point.
    cadcam::qn3dPolyLine<float> rising;
    // The flattened points are (0, 0), (1, 0), (1, 1), (0, 0), (0, 0). The last two coincide, so
    // four remain and the fourth already equals the first.
    for (const auto& p : {P3(0, 0, 0), P3(1, 0, 0), P3(1, 1, 0), P3(0, 0, 1), P3(0, 0, 0)})
        rising.AddPoint(p);
    const cadcam::qn2dPolyLine<float> folded = ProjectPolyLine(rising, u, v);
    EXPECT_EQ(4u, folded.size());
}

TEST(PolyLineTreeShape, EmptyTreesAndCollectionOrder)
{
    // A forest without nodes is closed by default, contains no point and is crossed by nothing.
    // This differs from a node whose polyline is empty, which throws.
    const std::vector<qnPolyLine2dTreeNode> none;
    EXPECT_TRUE(AreAllClosed(none));
    EXPECT_FALSE(IsPointInRegion(P2(0, 0), none));
    EXPECT_FALSE(AnyPolyLineCrosses(cadcam::qn2dLine<float>(P2(-1, -1), P2(1, 1)), none));
    std::vector<cadcam::qn3dPolyLine<float>> out;
    CollectPolyLines({}, out);
    EXPECT_TRUE(out.empty());

    // Root, first child with a child of its own, second child.
    std::vector<qnPolyLine3dTreeNode> roots(1);
    // Each square's height is the index it should get in the collected list: parent first, then
    // each child with its whole subtree before the next sibling.
    roots[0].polyline = Square3d(0, 0, 10, 10, 1);
    roots[0].children.resize(2);
    roots[0].children[0].polyline = Square3d(1, 1, 4, 4, 2);
    roots[0].children[0].children.resize(1);
    roots[0].children[0].children[0].polyline = Square3d(2, 2, 3, 3, 3);
    roots[0].children[1].polyline = Square3d(6, 6, 8, 8, 4);
    // This entry is there before the call, so finding it still at index 0 shows that
    // CollectPolyLines appends and doesn't clear.
    out.push_back(Square3d(0, 0, 1, 1, 0));
    CollectPolyLines(roots, out);
    ASSERT_EQ(5u, out.size());
    for (std::size_t k = 0; k < out.size(); ++k)
        EXPECT_EQ(float(k), out[k].GetPoints()[0].z) << k;
    // Projection must keep the shape of the tree: one root, two children, one grandchild under the
    // first.
    const std::vector<qnPolyLine2dTreeNode> flat = ProjectTree(roots, P3(1, 0, 0), P3(0, 1, 0));
    ASSERT_EQ(1u, flat.size());
    ASSERT_EQ(2u, flat[0].children.size());
    EXPECT_EQ(1u, flat[0].children[0].children.size());
    EXPECT_TRUE(AreAllClosed(flat));
}

TEST(PolyLineTreeRegion, ASquareAnOpenRootAndEmptyPolylines)
{
    const std::vector<qnPolyLine2dTreeNode> square = {Square(0, 0, 2, 2)};
    struct Row
    {
        P2 point;
        bool inside;
    };
    // The border counts as inside, with a small tolerance: about 5e-7 beyond the edge at x = 2 is
    // still inside, 0.001 beyond is not.
    const std::vector<Row> rows = {{P2(1, 1), true},        {P2(2.0000005f, 1), true}, {P2(0, 0), true},
                                   {P2(2.001f, 1), false},  {P2(-0.01f, 1), false},    {P2(1, 3), false}};
    for (const Row& row : rows)
        EXPECT_EQ(row.inside, IsPointInRegion(row.point, square)) << row.point.x << ", " << row.point.y;
    // The segment leaves through the edge at x = 2. The next one lies wholly within the square,
    // and being inside alone is no crossing.
    EXPECT_TRUE(AnyPolyLineCrosses(cadcam::qn2dLine<float>(P2(1, 1), P2(3, 1)), square));
    EXPECT_FALSE(AnyPolyLineCrosses(cadcam::qn2dLine<float>(P2(0.5f, 0.5f), P2(1.5f, 1.5f)), square));

    // The four corners without the repeated first point. The region test then answers false even
    // for the middle of the square.
    cadcam::qn2dPolyLine<float> open;
    for (const auto& p : {P2(0, 0), P2(2, 0), P2(2, 2), P2(0, 2)})
        open.AddPoint(p);
    const std::vector<qnPolyLine2dTreeNode> openTree = {qnPolyLine2dTreeNode(open)};
    EXPECT_FALSE(AreAllClosed(openTree));
    EXPECT_FALSE(IsPointInRegion(P2(1, 1), openTree));

    const std::vector<qnPolyLine2dTreeNode> empty = {qnPolyLine2dTreeNode()};
    // Both functions have to refuse a polyline without points in the same way, so the two passes
    // share one set of checks and k picks the call.
    for (int k = 0; k < 2; ++k)
        try
        {
            if (k == 0)
                AreAllClosed(empty);
            else
                IsPointInRegion(P2(0, 0), empty);
            ADD_FAILURE() << "no exception";
        }
        catch (const qncadcamException& e)
        {
            EXPECT_EQ(2190, e.GetCode());
            EXPECT_EQ(L"Empty contour can't be checked for closeness", e.GetMessage());
        }
}

TEST(PolyLineTreeRegion, HolesAndIslandsAlternate)
{
    // A ring with an island in its hole.
    std::vector<qnPolyLine2dTreeNode> ring = {Square(0, 0, 10, 10)};
    ring[0].children.push_back(Square(2, 2, 8, 8));
    ring[0].children[0].children.push_back(Square(4, 4, 6, 6));
    struct Row
    {
        P2 point;
        bool inside;
    };
    // Inside and outside alternate with nesting: (1, 1) lies in one square, (3, 3) in two, (5, 5)
    // in three. Points on a hole's or an island's border, such as (2, 5) and (4, 5), count as
    // inside.
    const std::vector<Row> rows = {{P2(1, 1), true},  {P2(3, 3), false}, {P2(2, 5), true}, {P2(8, 3), true},
                                   {P2(5, 5), true},  {P2(4, 5), true},  {P2(7, 7), false}, {P2(11, 5), false}};
    for (const Row& row : rows)
        EXPECT_EQ(row.inside, IsPointInRegion(row.point, ring)) << row.point.x << ", " << row.point.y;
    // Inside the child's hole crossing: the island's edges are searched too.
    EXPECT_TRUE(AnyPolyLineCrosses(cadcam::qn2dLine<float>(P2(5, 5), P2(5, 6.5f)), ring));
}

// A laminar family: children strictly inside their parent, siblings apart;
// axis-aligned squares on a grid of quarters.
void Grow(qnPolyLine2dTreeNode& node, float x0, float y0, float x1, float y1, int depth, std::mt19937& random,
          std::vector<std::array<float, 4>>& all)
{
    if (depth == 0)
        return;
    const float w = (x1 - x0) / 2.0f, h = (y1 - y0) / 2.0f;
    for (int q = 0; q < 4; ++q)
    {
        // About one quadrant in three stays empty, which varies the number of children from none
        // to four.
        if (random() % 3u == 0u)
            continue;
        const float cx = x0 + float(q % 2) * w, cy = y0 + float(q / 2) * h;
        // The margin on each side is 10, 20 or 30 percent of the quadrant. With w = 4 and cx = 0,
        // a lies between 0.4 and 1.2 and c between 2.8 and 3.6, so a child never touches its
        // parent or a sibling.
        const float a = cx + w * 0.1f * float(1 + random() % 3u), b = cy + h * 0.1f * float(1 + random() % 3u);
        const float c = cx + w * (1.0f - 0.1f * float(1 + random() % 3u));
        const float d = cy + h * (1.0f - 0.1f * float(1 + random() % 3u));
        node.children.push_back(Square(a, b, c, d));
        // The same square goes into a flat list, from which the parity is counted without using
        // the tree.
        all.push_back({a, b, c, d});
        // The reference to the new child stays valid during the recursion, because deeper calls
        // add only to that child's own vector.
        Grow(node.children.back(), a, b, c, d, depth - 1, random, all);
    }
}

TEST(PolyLineTreeRegion, RandomLaminarTreesAgreeWithRayParity)
{
    std::mt19937 random(2024);
    // The roots cover 0 to 15.5 by 0 to 16, so the range also gives points outside both of them.
    std::uniform_real_distribution<float> coordinate(-1.0f, 17.0f);
    std::size_t compared = 0;
    for (int tree = 0; tree < 1000; ++tree)
    {
        std::vector<std::array<float, 4>> all;
        std::vector<qnPolyLine2dTreeNode> roots;
        for (int r = 0; r < 2; ++r)
        {
            // The two roots span 0 to 7.5 and 8 to 15.5, leaving a gap of 0.5 between them.
            const float x0 = float(r) * 8.0f;
            roots.push_back(Square(x0, 0, x0 + 7.5f, 16));
            all.push_back({x0, 0, x0 + 7.5f, 16});
            Grow(roots.back(), x0, 0, x0 + 7.5f, 16, 3, random, all);
        }
        for (int s = 0; s < 50; ++s)
        {
            const P2 p(coordinate(random), coordinate(random));
            bool near = false;
            int parity = 0;
            for (const auto& q : all)
            {
                const bool in = p.x > q[0] && p.x < q[2] && p.y > q[1] && p.y < q[3];
                // Distance to the rectangle for a point outside it: each term is zero while the
                // point is within that axis' range, so hypot gives the distance to a side or to a
                // corner.
                const float dx = std::max({q[0] - p.x, p.x - q[2], 0.0f}), dy = std::max({q[1] - p.y, p.y - q[3], 0.0f});
                const float out = std::hypot(dx, dy);
                const float inside = std::min({p.x - q[0], q[2] - p.x, p.y - q[1], q[3] - p.y});
                // Close to a border the strict comparisons and the tolerant region test may
                // rightly disagree, so such points are left out.
                near = near || (in ? inside : out) <= 1e-4f;
                parity += in ? 1 : 0;
            }
            if (near)
                continue;
            ++compared;
            // In a laminar family the number of squares around a point is its nesting depth, and
            // an odd depth means solid.
            ASSERT_EQ(parity % 2 == 1, IsPointInRegion(p, roots)) << "tree " << tree << " at " << p.x << ", " << p.y;
        }
    }
    // Of 50000 samples at most a tenth may be skipped, so the closeness filter can't quietly empty
    // the test.
    EXPECT_GT(compared, 45000u);
}
} // namespace PolyLineTreeTest
